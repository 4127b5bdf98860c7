// A card printed through the Windows printing system, on Windows' own
// platform: the preview of one badge, its Imprimir, the system's print
// dialog accepted, the template's driver block handed to the driver; then
// the same card calibrated, then with a back. Run by
// tests/packaging/windows/tst_print.sh under Wine, where the print server's
// PDF queue is a Windows printer; that script reads the PDFs that arrive,
// in this order.
#include "DialogAnswerer.h"
#include "TempDataRoot.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/QuorvelApplication.h"
#include "data/DataRoot.h"
#include "data/uDM.h"
#include "platform/report/Calibration.h"
#include "platform/report/DriverBlock.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/TemplateFile.h"
#include "printing/SingleBadge.h"
#include "resources/QuorvelResources.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>

#include <QtPrintSupport/private/qprintengine_win_p.h>
#include <windows.h>

using namespace quorvel;

namespace {

// The system's own dialogs of this process that are on the screen.
QList<HWND> systemDialogs()
{
    QList<HWND> found;
    EnumWindows(
        [](HWND hwnd, LPARAM list) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            wchar_t cls[64] = {};
            GetClassNameW(hwnd, cls, 64);
            if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770")
                reinterpret_cast<QList<HWND> *>(list)->append(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

QString titleOf(HWND hwnd)
{
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    return QString::fromWCharArray(title);
}

// The template's driver block made for `printer`: the stored name is the
// card printer's, and a print queue's name cannot hold its blanks.
QByteArray blockNamedFor(QByteArray block, const QString &printer)
{
    const int nameOffset = 4; // after the block's length
    std::wstring name = printer.left(CCHDEVICENAME - 1).toStdWString();
    name.resize(CCHDEVICENAME, L'\0');
    memcpy(block.data() + nameOffset, name.data(), CCHDEVICENAME * sizeof(wchar_t));
    return block;
}

// What a printer's DEVMODE says of two sides: its dmDuplex, or 0 when
// dmFields does not flag it.
int duplexOf(QPrinter &printer)
{
    auto *engine = dynamic_cast<QWin32PrintEngine *>(printer.printEngine());
    const HGLOBAL held = engine ? engine->globalDevMode() : nullptr;
    const auto *mode = held ? static_cast<const DEVMODEW *>(GlobalLock(held)) : nullptr;
    if (!mode)
        return -1;
    const int duplex = (mode->dmFields & DM_DUPLEX) ? mode->dmDuplex : 0;
    GlobalUnlock(held);
    return duplex;
}

} // namespace

class TstWinPrint : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<TDM> m_dm;
    QString m_printer;

private Q_SLOTS:
    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
        m_printer = qEnvironmentVariable("QUORVEL_TEST_PRINTER");
        if (m_printer.isEmpty())
            QSKIP("no print queue for this test: QUORVEL_TEST_PRINTER is not set (scripts/windows/test.sh sets it)");
        if (QGuiApplication::platformName() != QLatin1String("windows"))
            QSKIP("the system's printing needs Windows' own platform (QT_QPA_PLATFORM=windows)");
        const QStringList printers = QPrinterInfo::availablePrinterNames();
        QVERIFY2(printers.contains(m_printer), qPrintable(QStringLiteral("%1 not among the system's printers: %2")
                                                             .arg(m_printer, printers.join(QStringLiteral(", ")))));

        m_root = std::make_unique<TempDataRoot>();
        // The installed single-badge template, its printer being this queue.
        QFile source(QStringLiteral(":/modelos/Modelo02.rtm"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QJsonObject doc = QJsonDocument::fromJson(source.readAll()).object();
        QJsonObject page = doc.value(QStringLiteral("page")).toObject();
        const QByteArray block = QByteArray::fromBase64(page.value(QStringLiteral("deviceSettings")).toString().toLatin1());
        QVERIFY(block.size() > 4 + int(sizeof(DEVMODEW)));
        page.insert(QStringLiteral("printerName"), m_printer);
        page.insert(QStringLiteral("deviceSettings"), QString::fromLatin1(blockNamedFor(block, m_printer).toBase64()));
        doc.insert(QStringLiteral("page"), page);
        QFile target(m_root->root() + QStringLiteral("/modelos/Modelo02.rtm"));
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(QJsonDocument(doc).toJson());
        target.close();

        QSqlQuery q(m_root->sql());
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, CPF, VALIDADE, IMPRIME) VALUES (?,?,?,?,0)"));
        q.addBindValue(7);
        q.addBindValue(QStringLiteral("JOSÉ DA SILVA"));
        q.addBindValue(QStringLiteral("123.456.789-09"));
        q.addBindValue(QStringLiteral("2027-12-31"));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        m_dm = std::make_unique<TDM>(m_root->root());
        DM = m_dm.get();
    }

    void cleanupTestCase()
    {
        dialogs::reset();
        TAcoes::destroyWindows();
        DM = nullptr;
        m_dm.reset();
        m_root.reset();
    }

    // The driver takes the card printer's block through Qt's Windows print
    // engine: its public fields merged into the queue's own settings; its
    // private part, written by another driver (version), is left out and the
    // queue's own stays. A block the system finds malformed is not given.
    void driverTakesTheBlock()
    {
        const QByteArray block = storedBlock();
        QVERIFY(!block.isEmpty());
        const auto *stored = reinterpret_cast<const DEVMODEW *>(block.constData() + 4);

        QPrinter printer(QPrinterInfo::printerInfo(m_printer), QPrinter::HighResolution);
        const std::shared_ptr<void> handed = report::handDriverBlock(printer, block);
        QVERIFY(handed);
        // The block asks for a landscape card.
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        const auto *used = static_cast<const DEVMODEW *>(GlobalLock(static_cast<HGLOBAL>(handed.get())));
        QVERIFY(used);
        QVERIFY(used->dmDriverVersion != stored->dmDriverVersion || used->dmDriverExtra != stored->dmDriverExtra);
        QVERIFY2(used->dmDriverExtra == 0
                     || memcmp(reinterpret_cast<const char *>(used) + used->dmSize,
                               reinterpret_cast<const char *>(stored) + stored->dmSize,
                               std::min<size_t>(used->dmDriverExtra, stored->dmDriverExtra))
                            != 0,
                 "the card printer's private data reached another driver");
        GlobalUnlock(static_cast<HGLOBAL>(handed.get()));

        QByteArray malformed = block;
        reinterpret_cast<DEVMODEW *>(malformed.data() + 4)->dmSize = 12; // no DEVMODE is that small
        QPrinter again(QPrinterInfo::printerInfo(m_printer), QPrinter::HighResolution);
        QVERIFY(!report::handDriverBlock(again, malformed));
    }

    // DMDUP_ values name the sheet's edge as fed: the card's long edge is
    // its 85 mm one, VERTICAL, landscape or not.
    void askingBothSides()
    {
        const QByteArray block = storedBlock();
        QVERIFY(!block.isEmpty());
        for (const auto &[mode, expected] : {std::pair{QPrinter::DuplexLongSide, DMDUP_VERTICAL},
                                             std::pair{QPrinter::DuplexShortSide, DMDUP_HORIZONTAL}}) {
            QPrinter printer(QPrinterInfo::printerInfo(m_printer), QPrinter::HighResolution);
            const std::shared_ptr<void> handed = report::handDriverBlock(printer, block);
            QVERIFY(handed);
            QCOMPARE(duplexOf(printer), int(DMDUP_SIMPLEX)); // the block asks for one side
            const std::shared_ptr<void> asked = report::askBothSides(printer, mode);
            QVERIFY(asked);
            QCOMPARE(duplexOf(printer), int(expected));
            QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        }
    }

    // Imprimir in the preview of one badge, the system's dialog accepted with
    // its Print button: one job to the queue.
    void printFromThePreview() { printOnce(); }

    // The same card, the queue calibrated: the script measures it against the one before.
    void calibratedPrint()
    {
        const QString ini = data::iniPath(m_root->root());
        QVERIFY(report::calibration::save(ini, m_printer, QPointF(1.5, -0.8)));
        printOnce();
        QVERIFY(report::calibration::save(ini, m_printer, QPointF()));
    }

    // A template with a back: both sides in one job, the driver told to turn
    // the card on its long edge in the DEVMODE the system's dialog gets.
    void printBothSides()
    {
        const QString path = m_root->root() + QStringLiteral("/modelos/Modelo02.rtm");
        report::ReportDefinition twoSided = report::readTemplateFile(path);
        twoSided.hasBack = true;
        for (const report::Element &e : std::as_const(twoSided.elements))
            if (e.kind != report::ElementKind::Picture)
                twoSided.backElements << e;
        QFile target(path);
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(report::writeTemplate(twoSided));
        target.close();
        QVERIFY(report::readTemplateFile(path).hasBack);

        int duplexInDialog = -1;
        printOnce([&duplexInDialog](QWidget *preview) {
            if (auto *dialog = preview->findChild<QPrintDialog *>(); dialog && duplexInDialog < 0)
                duplexInDialog = duplexOf(*dialog->printer());
        });
        qInfo("dmDuplex in the print dialog: %d", duplexInDialog);
        QCOMPARE(duplexInDialog, int(DMDUP_VERTICAL));
    }

private:
    // The driver block the template holds.
    QByteArray storedBlock() const
    {
        QFile file(m_root->root() + QStringLiteral("/modelos/Modelo02.rtm"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonObject page = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("page")).toObject();
        return QByteArray::fromBase64(page.value(QStringLiteral("deviceSettings")).toString().toLatin1());
    }

    void printOnce(const std::function<void(QWidget *)> &whileDialogShows = {})
    {
        QString dialogTitle;
        QWidget *preview = nullptr;
        QTimer okay;
        okay.setInterval(200);
        connect(&okay, &QTimer::timeout, [&] {
            const QList<HWND> open = systemDialogs();
            if (open.isEmpty())
                return;
            if (whileDialogShows)
                whileDialogShows(preview);
            dialogTitle = titleOf(open.first());
            PostMessageW(open.first(), WM_COMMAND, IDOK, 0);
        });

        bool previewShown = false;
        dialogs::answer([&](QWidget *dialog) {
            previewShown = qobject_cast<report::TPrintPreview *>(dialog) != nullptr;
            preview = dialog;
            okay.start();
            dialog->findChild<QAction *>(QStringLiteral("actImprimir"))->trigger();
            okay.stop();
            static_cast<QDialog *>(dialog)->reject();
        }, 60000);
        messages::guard([] { printing::openSingleBadge([] { return QStringLiteral("7"); }); });
        QVERIFY(previewShown);
        QVERIFY2(!dialogTitle.isEmpty(), "the system's print dialog never appeared");
        qInfo("print dialog: %s", qPrintable(dialogTitle));
        QVERIFY(dialogs::allAnswered());
    }
};

QTEST_MAIN(TstWinPrint)
#include "tst_winprint.moc"
