// The badge cards as a reader sees them: rendered into images from the built-in
// definitions and from the template files, the QR symbol read back with zbar.
#include "ImageCheck.h"
#include "SystemDifferences.h"
#include "platform/Failure.h"
#include "platform/report/DeviceSettings.h"
#include "platform/report/Report.h"
#include "platform/report/TemplateFile.h"
#include "printing/BadgeReports.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace quorvel;
using namespace quorvel::report;

namespace {

// Resolution every render uses: the 85 × 54 mm card becomes round(85 / 25.4 × 300) = 1004 by
// round(54 / 25.4 × 300) = 638 pixels.
constexpr int kDpi = 300;

// Sizes the image from the page's millimetres at kDpi and paints the page over all of it; the
// white fill is what any unpainted area compares as, which noRecordsGiveOneBlankCard depends on.
QImage renderPage(const PageSource &pages, int index)
{
    const QSizeF mm = pages.pageSizeMm();
    QImage image(qRound(mm.width() / 25.4 * kDpi), qRound(mm.height() / 25.4 * kDpi), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    pages.paintPage(index, p, QRectF(image.rect()));
    return image;
}

QImage renderOne(const Report &report, const QVariantMap &record)
{
    // The page source exists only for this expression, which is long enough because the image is
    // returned by value before it goes.
    return renderPage(*report.pages(std::make_shared<MemoryPipeline>(QList<QVariantMap>{record})), 0);
}

// Millimetres on the card to the image's pixels.
QRect pixels(const QImage &image, QRectF mm)
{
    // The scale comes from the width alone and takes the card as 85 mm wide: 1004 / 85 ≈ 11.81 px
    // per mm; toAlignedRect then rounds outward so the whole box is covered.
    const double s = image.width() / 85.0;
    return QRectF(mm.x() * s, mm.y() * s, mm.width() * s, mm.height() * s).toAlignedRect();
}

using imagecheck::differences;
using imagecheck::sameInside;

// A solid-colour JPEG at quality 90, used as a photo field's bytes so the picture decoder is
// exercised.
QByteArray jpeg(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}


// Gives the message of a thrown Failure, or an empty string when run returns normally; callers
// compare with QString() to mean success, and other exception types are not caught.
QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const Failure &f) {
        return f.message();
    }
    return {};
}

// A failed QVERIFY or QCOMPARE here records the failure and returns from this helper only; the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Reads a template from the Qt resources under :/modelos/; a missing resource gives empty bytes,
// which then surfaces as a parse or comparison failure.
QByteArray resource(const char *name)
{
    QFile f(QStringLiteral(":/modelos/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The record most renders use; it has no FOTO, so its photo box stays empty unless a test adds
// one.
const QVariantMap kHolder = {{"ID", 7},
                             {"NOME", QStringLiteral("JOSÉ DA SILVA")},
                             {"CPF", QStringLiteral("123.456.789-09")},
                             {"VALIDADE", QDate(2027, 12, 31)}};

} // namespace

class TestBadgeCard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void definitionsFollowTheLayout();
    void onePagePerRecordInOrder();
    void noRecordsGiveOneBlankCard();
    void qrCodeOnlyOnTheSingleBadge();
    void longNameCutAtItsBox();
    void photoInsideItsBox();
    void templateErrors();
    void replacedTemplateChangesNextRender();
    void defaultTemplatesMatchTheBuiltInCards();
};

void TestBadgeCard::definitionsFollowTheLayout()
{
    // Sizes are in thousandths of a millimetre: 85000 × 54000 is the 85 × 54 mm that pageSizeMm
    // reports in noRecordsGiveOneBlankCard.
    const ReportDefinition unico = printing::ppReportUnicoDefinition();
    const ReportDefinition geral = printing::ppReportGeralDefinition();
    QCOMPARE(unico.pipeline, QStringLiteral("UnicoImprime"));
    QCOMPARE(geral.pipeline, QStringLiteral("SelecaoImprime"));
    QCOMPARE(unico.elements.size(), 14);
    QCOMPARE(geral.elements.size(), 13);
    QCOMPARE(unico.page.paperWidth, 85000);
    QCOMPARE(unico.page.paperHeight, 54000);
    QCOMPARE(unico.page.printerName, QStringLiteral("Zebra ZXP Series 3 USB Card Printer"));
    QCOMPARE(unico.bandHeight, 53446);
    // The artwork came decoded from the program's pictures.
    QCOMPARE(unico.elements[0].picture.size(), QSize(1024, 631));
    QCOMPARE(unico.elements[1].picture.size(), QSize(144, 144));
    QVERIFY(unico.elements[0].picture.hasAlphaChannel());
    // The driver's block: its length word, the cut device name, the private part's text.
    const QByteArray dev = unico.page.deviceSettings;
    // The block is 8224 bytes and its leading little-endian word is 8220, the size without the
    // four-byte word itself.
    QCOMPARE(dev.size(), 8224);
    QCOMPARE(qFromLittleEndian<quint32>(dev.constData()), 8220u);
    // The name is read as UTF-16 from offset 4 up to its terminator, and is expected cut to 30
    // characters.
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t *>(dev.constData() + 4)), QStringLiteral("Zebra ZXP Series 3 USB Card Pr"));
    QVERIFY(dev.contains("DZ3CG.02.00.11.00"));
    // Read back: the card printer's settings, for that printer only.
    const DeviceSettings settings = DeviceSettings::fromBlock(dev);
    QVERIFY(settings.valid);
    QCOMPARE(settings.resolution, std::optional<int>(300));
    // madeFor accepts the full printer name only: neither a shorter prefix nor another printer
    // matches.
    QVERIFY(settings.madeFor(QStringLiteral("Zebra ZXP Series 3 USB Card Printer")));
    QVERIFY(!settings.madeFor(QStringLiteral("Zebra ZXP Series 3")));
    QVERIFY(!settings.madeFor(QStringLiteral("QuorvelPDF")));
    // Both cards carry the same driver block.
    QCOMPARE(geral.page.deviceSettings, dev);
}

void TestBadgeCard::onePagePerRecordInOrder()
{
    Report report(printing::ppReportGeralDefinition());
    QList<QVariantMap> records;
    // The names are out of alphabetical order, so the check shows pages follow the record order
    // rather than a sort.
    for (const char *name : {"CARLA", "ANA", "BRUNO"})
        records.append({{"NOME", QString::fromLatin1(name)}, {"FOTO", jpeg({60, 80}, Qt::darkGreen)}});
    const auto pages = report.pages(std::make_shared<MemoryPipeline>(records));
    pages->setCaptionField(QStringLiteral("NOME"));
    QCOMPARE(pages->pageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QStringList texts;
        for (const PageText &t : pages->pageTexts(i))
            texts.append(t.text);
        // Per page, the static labels and the record's name come in this drawing order; index 4 is
        // "APOSENTADO", the text replacedTemplateChangesNextRender swaps.
        QCOMPARE(texts, QStringList({"Clube Brandovel", "Departamento de Tênis", "Tênis Manutenção", records[i]["NOME"].toString(),
                                     "APOSENTADO", "Sócio(a):", "Matr.:", "Data:"}));
        QCOMPARE(pages->pageCaption(i), records[i]["NOME"].toString());
    }
    // Only the name differs between records, so the images must differ too.
    QVERIFY(renderPage(*pages, 0) != renderPage(*pages, 1));
}

void TestBadgeCard::noRecordsGiveOneBlankCard()
{
    Report report(printing::ppReportUnicoDefinition());
    // An empty pipeline still yields one card-sized page with no texts and nothing drawn on the
    // white fill.
    const auto pages = report.pages(std::make_shared<MemoryPipeline>());
    QCOMPARE(pages->pageCount(), 1);
    QCOMPARE(pages->pageSizeMm(), QSizeF(85, 54));
    QVERIFY(pages->pageTexts(0).isEmpty());
    QImage white(renderPage(*pages, 0).size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    QCOMPARE(renderPage(*pages, 0), white);
}

void TestBadgeCard::qrCodeOnlyOnTheSingleBadge()
{
    // The QR symbol is read back with an external tool, so the test is skipped where that is not
    // available.
    SYSTEMDIFF_NEED_LINUX_TOOLS();
    // The single badge's QR holds the fixed text "2DBarCode", not the holder's data; the batch
    // card has no symbol at all.
    QCOMPARE(imagecheck::readQrSymbols(renderOne(Report(printing::ppReportUnicoDefinition()), kHolder)), QStringList{"2DBarCode"});
    QCOMPARE(imagecheck::readQrSymbols(renderOne(Report(printing::ppReportGeralDefinition()), kHolder)), QStringList{});
}

void TestBadgeCard::longNameCutAtItsBox()
{
    const Report report(printing::ppReportGeralDefinition());
    QVariantMap longName = kHolder;
    // Sixty wide 'M's overflow the name box; the render without a name isolates which pixels the
    // name alone produces.
    longName["NOME"] = QString(60, u'M');
    QVariantMap noName = kHolder;
    noName.remove("NOME");
    const QImage cut = renderOne(report, longName);
    const QImage empty = renderOne(report, noName);
    // DBText1: 2.646 mm from the left, 81.492 mm wide, 24.342 mm from the top.
    const QRect box = pixels(cut, QRectF(2.646, 24.342, 81.492, 4.763));
    // The last 30 pixels inside the box differ, so the text reaches the box's right edge.
    QVERIFY(!sameInside(cut, empty, QRect(box.right() - 30, box.top(), 30, box.height()))); // written up to the edge
    // From one pixel past the right edge to the image's width, with 10 pixels of margin above and
    // below, nothing differs: the text is clipped at the box.
    QVERIFY(sameInside(cut, empty, QRect(box.right() + 1, box.top() - 10, cut.width(), box.height() + 20))); // nothing beyond
    // One line: nothing changes below or above the name's line.
    QVERIFY(sameInside(cut, empty, QRect(0, box.bottom() + 12, box.right(), pixels(cut, QRectF(0, 0, 0, 5)).height())));
}

void TestBadgeCard::photoInsideItsBox()
{
    const Report report(printing::ppReportGeralDefinition());
    QVariantMap withPhoto = kHolder;
    // A landscape 1600 × 1200 red photo going into a portrait box: keeping its aspect would leave
    // bands, and stretching fills the box.
    withPhoto["FOTO"] = jpeg({1600, 1200}, Qt::red);
    const QImage with = renderOne(report, withPhoto);
    const QImage without = renderOne(report, kHolder);
    // DBImage1: 67.004, 28.961, 16.018 x 22.382 mm, stretched to fill it.
    const QRect box = pixels(with, QRectF(67.004, 28.961, 16.018, 22.382));
    // Everything that differs between the two renders lies inside the box grown by one pixel for
    // edge rounding.
    QVERIFY(box.adjusted(-1, -1, 1, 1).contains(differences(with, without)));
    // Centre and corners 3 px in are nearly pure red, so the photo covers the whole box.
    for (const QPoint &at : {box.center(), box.topLeft() + QPoint(3, 3), box.bottomRight() - QPoint(3, 3)}) {
        const QColor c = with.pixelColor(at);
        QVERIFY2(c.red() > 230 && c.green() < 30 && c.blue() < 30, qPrintable(c.name()));
    }
    // Without a photo the rest of the card is all there.
    QStringList texts;
    for (const PageText &t : report.pages(std::make_shared<MemoryPipeline>(QList<QVariantMap>{kHolder}))->pageTexts(0))
        texts.append(t.text);
    // The date is written as dd/MM/yyyy, QDate(2027, 12, 31) becoming "31/12/2027".
    QVERIFY(texts.contains("JOSÉ DA SILVA") && texts.contains("123.456.789-09") && texts.contains("31/12/2027"));
}

void TestBadgeCard::templateErrors()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Modelo02.rtm"));
    Report report(printing::ppReportUnicoDefinition());
    // The message names the path with the platform's native separators.
    const QString notFound = QStringLiteral("Arquivo não encontrado: ") + QDir::toNativeSeparators(path);
    QCOMPARE(failureOf([&] { printing::loadBadgeTemplate(report, path); }), notFound);
    // The report keeps the template's name even when loading fails.
    QCOMPARE(report.templateFileName(), path);

    // The lower-case name is another file where the file system tells cases apart.
    writeFile(QDir(dir.path()).filePath(QStringLiteral("modelo02.rtm")), resource("Modelo02.rtm"));
    // Only where the file system tells cases apart does the target still not exist; elsewhere the
    // write just created it, and the check is skipped.
    if (!QFileInfo::exists(path))
        QCOMPARE(failureOf([&] { printing::loadBadgeTemplate(report, path); }), notFound);

    // The right object name with no content is refused as a bad format.
    writeFile(path, "object ppReportUnico: TppReport\nend\n");
    QCOMPARE(failureOf([&] { printing::loadBadgeTemplate(report, path); }), QStringLiteral("Formato de matriz inválido"));
    // The batch window's template names the other pipeline.
    writeFile(path, resource("Modelo01.rtm"));
    // Modelo01 belongs to the batch card, whose pipeline is SelecaoImprime, while this report's is
    // UnicoImprime.
    QCOMPARE(failureOf([&] { printing::loadBadgeTemplate(report, path); }), QStringLiteral("Formato de matriz inválido"));
    writeFile(path, resource("Modelo02.rtm"));
    QCOMPARE(failureOf([&] { printing::loadBadgeTemplate(report, path); }), QString());
}

void TestBadgeCard::replacedTemplateChangesNextRender()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Modelo01.rtm"));
    writeFile(path, resource("Modelo01.rtm"));
    Report report(printing::ppReportGeralDefinition());
    printing::loadBadgeTemplate(report, path);
    const QImage before = renderOne(report, kHolder);

    ReportDefinition changed = printing::ppReportGeralDefinition();
    // Label5 normally reads "APOSENTADO", the fifth text on the page; value(4) yields an empty
    // text rather than a crash if the index is missing.
    changed.elements[6].text = QStringLiteral("ATIVO"); // Label5
    writeFile(path, writeTemplate(changed));
    // Loading again reads the file anew, so the next render follows the changed file.
    printing::loadBadgeTemplate(report, path);
    const auto pages = report.pages(std::make_shared<MemoryPipeline>(QList<QVariantMap>{kHolder}));
    QCOMPARE(pages->pageTexts(0).value(4).text, QStringLiteral("ATIVO"));
    QVERIFY(renderPage(*pages, 0) != before);
}

void TestBadgeCard::defaultTemplatesMatchTheBuiltInCards()
{
    QVariantMap holder = kHolder;
    // A photo is added so the photo box is compared between the two renders as well.
    holder["FOTO"] = jpeg({300, 400}, Qt::darkCyan);
    // Modelo02 goes with the single badge and Modelo01 with the batch card.
    const std::pair<const char *, ReportDefinition> cases[] = {
        {"Modelo02.rtm", printing::ppReportUnicoDefinition()},
        {"Modelo01.rtm", printing::ppReportGeralDefinition()},
    };
    for (const auto &[file, builtIn] : cases) {
        // The files are made from the built-in definitions and must stay so.
        QVERIFY2(parseTemplate(resource(file)).sameAs(builtIn), file);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QLatin1String(file));
        writeFile(path, resource(file));
        Report loaded(builtIn);
        printing::loadBadgeTemplate(loaded, path);
        // A template loaded from the file must render pixel for pixel like the built-in
        // definition.
        QVERIFY2(renderOne(loaded, holder) == renderOne(Report(builtIn), holder), file);
    }
}

QTEST_MAIN(TestBadgeCard)
#include "tst_badgecard.moc"
