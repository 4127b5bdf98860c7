// The print history where the operators see it, on the real widgets and both
// engines: the registration window's line and list for the loaded holder, and
// the window "Emissões" with its counts, its printed report and its CSV.
#include "DialogAnswerer.h"
#include "TempDataRoot.h"
#include "TestEngines.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/QuorvelApplication.h"
#include "app/uPrincipal.h"
#include "data/PrintHistory.h"
#include "data/uDM.h"
#include "platform/report/PrintPreview.h"
#include "platform/ui/CategoryButtons.h"
#include "registration/IssuesReport.h"
#include "registration/uCadastro.h"
#include "registration/uEmissoes.h"
#include "registration/uEmissoesTitular.h"
#include "resources/QuorvelResources.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QMenu>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using quorvel::data::Engine;
using quorvel::data::PrintHistory;

// Each slot runs once per engine row from initTestCase_data. init gives it a fresh data root
// holding the card table and the history table, plus a TDM over that root. cleanup first checks
// that every queued dialog answer was used, then closes the windows, and only then frees dm and
// root, in that order.
class TestEmissoes : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> root;
    // The data module over root's folder. Its FDConn is the connection the helpers write history
    // through, and it is reset before root in cleanup.
    std::unique_ptr<TDM> dm;

    static Engine engine() { return QUORVEL_ENGINE(); }

    // A 40 x 50 picture filled with one colour and encoded as JPEG, so each holder row carries a
    // readable FOTO.
    static QByteArray jpeg()
    {
        QImage image(40, 50, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }

    // Inserts a card holder straight through root's own SQL connection, not the data module. Every
    // holder gets empty first name and CPF, the same VALIDADE, IMPRIME 0 and the JPEG above.
    void holder(int id, const QString &name)
    {
        QSqlQuery q(root->sql());
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, PRIMEIRO_NOME, CPF, VALIDADE, FOTO, IMPRIME) "
                                 "VALUES (?, ?, '', '', '2030-01-01', ?, 0)"));
        q.addBindValue(id);
        q.addBindValue(name);
        q.addBindValue(jpeg());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // A job as a desk hands it over.
    void issue(const QList<qint64> &codes, const QDateTime &when, const QString &user, bool batch = false,
               const QString &desk = QStringLiteral("balcao1"))
    {
        quorvel::data::PrintJob job;
        job.codes = codes;
        job.handedOver = when;
        job.operatorName = user;
        job.desk = desk;
        job.batch = batch;
        // Batch jobs carry Modelo01.rtm and single ones Modelo02.rtm. csvBytes expects exactly
        // this pairing in its rows, so changing it changes that file.
        job.templateName = batch ? QStringLiteral("Modelo01.rtm") : QStringLiteral("Modelo02.rtm");
        // A 64-character digest text, which csvBytes compares against QByteArray(64, '0').
        job.templateSha256 = QString(64, u'0');
        job.printerName = QStringLiteral("Zebra ZXP Series 3 USB Card Printer");
        // Writes through dm's connection, the one the registration and issues windows read.
        PrintHistory::record(dm->FDConn, job);
    }

    // Reads one column's texts from top to bottom. Every row must have an item in that column,
    // because item() is used without a check.
    static QStringList column(QTableWidget *grid, int column)
    {
        QStringList out;
        for (int row = 0; row < grid->rowCount(); ++row)
            out << grid->item(row, column)->text();
        return out;
    }

    // Opens the registration window, loads the holder by typing the code into edtID and clicking
    // btnBuscaID. It returns nullptr if the window never becomes active, so the caller's
    // QVERIFY(w) fails.
    TformCadastro *openForm(const QString &code)
    {
        TformCadastro *w = TAcoes::OpcaoClick(formCadastro);
        if (!QTest::qWaitForWindowActive(w))
            return nullptr;
        w->edtID->setFocus();
        w->edtID->clear();
        QTest::keyClicks(w->edtID, code);
        w->btnBuscaID->click();
        return w;
    }

private Q_SLOTS:
    // One data row per engine, so every slot below runs on each engine.
    void initTestCase_data() { testengines::addEngineRows(); }
    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
    }
    void init()
    {
        QUORVEL_REQUIRE_ENGINE(engine());
        root = std::make_unique<TempDataRoot>(TempDataRoot::WithTable, engine());
        // Adds the history table, the one registrationWithoutTheHistory drops again.
        root->addHistoryTable();
        dm = std::make_unique<TDM>(root->root());
    }
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        TAcoes::destroyWindows();
        dm.reset();
        root.reset();
    }

    // The loaded holder's issued cards under the photo: none, then the last
    // copy's number and date; F9 lists them, first copy first.
    void registrationShowsTheHoldersCards()
    {
        // ANA is named in two jobs, a single one on 01/10 and a batch on 03/11, so her line reads
        // "2ª via" on 03/11/2026. BRUNO appears only in that batch, so his line reads "1ª via" on
        // the same date.
        holder(1, QStringLiteral("ANA"));
        holder(2, QStringLiteral("BRUNO"));
        issue({1}, QDateTime(QDate(2026, 10, 1), QTime(9, 0)), QStringLiteral("maria"));
        issue({1, 2}, QDateTime(QDate(2026, 11, 3), QTime(15, 30)), QStringLiteral("joao"), true,
              QStringLiteral("balcao2"));

        TformCadastro *w = openForm(QStringLiteral("1"));
        QVERIFY(w);
        QVERIFY(w->lblEmissoes->isVisible());
        QCOMPARE(w->lblEmissoes->text(), QStringLiteral("2ª via impressa em 03/11/2026"));
        // Beside the form's own controls, none of them moved.
        QCOMPARE(w->btnImprimir->geometry(), QRect(343, 337, 170, 32));
        QCOMPARE(w->btnBuscaFoto->geometry(), QRect(651, 272, 193, 25));
        QVERIFY(!w->lblEmissoes->geometry().intersects(w->btnBuscaFoto->geometry()));
        QVERIFY(!w->lblEmissoes->geometry().intersects(w->btnDadosTitular->geometry()));
        QVERIFY(w->actCrachasEmitidos->isVisible() && w->btnDadosTitular->menu()->actions().contains(w->actCrachasEmitidos));

        QStringList listed;
        QString holderLine, count;
        // The answer is queued before F9 because the list opens as a dialog. The callback reads
        // the holder line, the count and six cells per row, then closes the dialog with Escape.
        dialogs::answer([&](QWidget *dialog) {
            auto *list = qobject_cast<TFormEmissoesTitular *>(dialog);
            QVERIFY(list);
            holderLine = list->lblTitular->text();
            count = list->lblContagem->text();
            for (int row = 0; row < list->grdEmissoes->rowCount(); ++row) {
                QStringList cells;
                for (int c = 0; c < 6; ++c)
                    cells << list->grdEmissoes->item(row, c)->text();
                listed << cells.join(u'|');
            }
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::keyClick(w->edtNome, Qt::Key_F9);
        QTRY_VERIFY(dialogs::allAnswered());
        QCOMPARE(holderLine, QStringLiteral("Código 1 — ANA"));
        QCOMPARE(count, QStringLiteral("2 crachás impressos."));
        // One row per copy, first copy first. The columns are copy, date and time, "Única" for a
        // single job or "Geral" for a batch, operator, desk and printer.
        QCOMPARE(listed, (QStringList{"1ª|01/10/2026 09:00|Única|maria|balcao1|Zebra ZXP Series 3 USB Card Printer",
                                      "2ª|03/11/2026 15:30|Geral|joao|balcao2|Zebra ZXP Series 3 USB Card Printer"}));

        // Another holder, none printed; a new form says nothing.
        w->edtID->clear();
        QTest::keyClicks(w->edtID, QStringLiteral("2"));
        w->btnBuscaID->click();
        QCOMPARE(w->lblEmissoes->text(), QStringLiteral("1ª via impressa em 03/11/2026"));
        holder(3, QStringLiteral("CARLA"));
        w->edtID->clear();
        QTest::keyClicks(w->edtID, QStringLiteral("3"));
        w->btnBuscaID->click();
        QCOMPARE(w->lblEmissoes->text(), QStringLiteral("Nenhum crachá impresso"));
        // A new record (actIncluir) empties the label rather than showing "Nenhum".
        w->actIncluir->trigger();
        QCOMPARE(w->lblEmissoes->text(), QString());
    }

    // Without the history's table the window looks as it always did.
    void registrationWithoutTheHistory()
    {
        {
            // Drops the history table that init created, so the form must work without it.
            QSqlQuery q(root->sql());
            QVERIFY2(q.exec(QStringLiteral("DROP TABLE EMISSOES")), qPrintable(q.lastError().text()));
        }
        holder(1, QStringLiteral("ANA"));
        TformCadastro *w = openForm(QStringLiteral("1"));
        QVERIFY(w);
        QCOMPARE(w->edtNome->text(), QStringLiteral("ANA"));
        QVERIFY(!w->lblEmissoes->isVisible());
        QVERIFY(!w->actCrachasEmitidos->isVisible());
        // The main window says once that the history is off.
        TformPrincipal main;
        main.showHistoryState();
        QCOMPARE(main.StatusBar2->currentMessage(),
                 QStringLiteral("Histórico de emissões desligado: execute o quorvel-setup."));
    }

    // The period's cards with their counts per day and per operator; the
    // period chosen with the keyboard.
    void periodsAndCounts()
    {
        holder(1, QStringLiteral("ANA"));
        holder(2, QStringLiteral("BRUNO"));
        // Worked data: BRUNO on the last day of last month and, unless today is the 1st, on the
        // 1st at 07:00. Then ANA today at 08:00 and ANA with BRUNO today at 09:00. Today's rows
        // are ANA 1ª, ANA 2ª and BRUNO 2ª, or 3ª when the 1st-of-month job exists. Per operator
        // that gives joao 2 and maria 1.
        const QDate today = QDate::currentDate();
        const QDate monthStart(today.year(), today.month(), 1);
        issue({2}, QDateTime(monthStart.addDays(-1), QTime(17, 0)), QStringLiteral("maria")); // last month
        if (monthStart != today)
            issue({2}, QDateTime(monthStart, QTime(7, 0)), QStringLiteral("maria"));
        issue({1}, QDateTime(today, QTime(8, 0)), QStringLiteral("maria"));
        issue({1, 2}, QDateTime(today, QTime(9, 0)), QStringLiteral("joao"), true);

        quorvel::registration::openIssues();
        TFormEmissoes *w = FormEmissoes;
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(w->cbPeriodo->currentText(), QStringLiteral("Hoje"));
        QCOMPARE(column(w->grdEmissoes, 2), (QStringList{"ANA", "ANA", "BRUNO"}));
        QCOMPARE(column(w->grdEmissoes, 3),
                 (QStringList{"1ª", "2ª", monthStart != today ? QStringLiteral("3ª") : QStringLiteral("2ª")}));
        QCOMPARE(column(w->grdPorOperador, 0), (QStringList{"joao", "maria"}));
        QCOMPARE(column(w->grdPorOperador, 1), (QStringList{"2", "1"}));
        QCOMPARE(column(w->grdPorDia, 1), QStringList{"3"});
        QCOMPARE(w->lblContagem->text(), QStringLiteral("3 crachás emitidos no período."));

        // Este mês, by keys.
        w->cbPeriodo->setFocus();
        QTest::keyClick(w->cbPeriodo, Qt::Key_Down);
        QCOMPARE(w->cbPeriodo->currentText(), QStringLiteral("Este mês"));
        // This month counts today's 3 rows plus the 07:00 job on the 1st, so 4 rows over 2 days.
        // When today is the 1st it is 3 rows over 1 day.
        const int month = monthStart != today ? 4 : 3;
        QCOMPARE(w->grdEmissoes->rowCount(), month);
        QCOMPARE(column(w->grdPorDia, 1).size(), monthStart != today ? 2 : 1);
        // Preset periods keep the date fields off; the next Down picks the chosen range, which
        // turns them on.
        QVERIFY(!w->dtDe->isEnabled());

        // A chosen range: the last day of last month alone.
        QTest::keyClick(w->cbPeriodo, Qt::Key_Down);
        QVERIFY(w->dtDe->isEnabled() && w->dtAte->isEnabled());
        w->dtDe->setDate(monthStart.addDays(-1));
        w->dtAte->setDate(monthStart.addDays(-1));
        // Column 1 is the code. Only BRUNO's job from last month falls in that day, and it is his
        // first copy.
        QCOMPARE(column(w->grdEmissoes, 1), QStringList{"2"});
        QCOMPARE(column(w->grdEmissoes, 3), QStringList{"1ª"});
        QCOMPARE(column(w->grdPorDia, 0), QStringList{monthStart.addDays(-1).toString(QStringLiteral("dd/MM/yyyy"))});
        // Nothing in it: the commands are off.
        w->dtDe->setDate(QDate(2001, 1, 1));
        w->dtAte->setDate(QDate(2001, 1, 2));
        QCOMPARE(w->grdEmissoes->rowCount(), 0);
        QVERIFY(!w->BtImprimir->isEnabled() && !w->BtExportar->isEnabled());
        QCOMPARE(w->lblContagem->text(), QStringLiteral("Nenhum crachá emitido no período."));
    }

    // The CSV a Brazilian spreadsheet opens as it stands, byte for byte; a
    // text that would run as a formula is defused.
    void csvBytes()
    {
        // Names that start with '=' or hold a ';', an operator starting with '@' and a desk
        // starting with '-'. They exercise quoting, doubled quotes, and the apostrophe put in
        // front of text that would run as a formula.
        holder(1, QStringLiteral("=HYPERLINK(\"x\";\"y\")"));
        holder(2, QStringLiteral("JOSÉ; DA SILVA"));
        const QDate today = QDate::currentDate();
        issue({1}, QDateTime(today, QTime(8, 5, 7)), QStringLiteral("@maria"));
        issue({2}, QDateTime(today, QTime(9, 0)), QStringLiteral("joao"), true, QStringLiteral("-balcao"));

        quorvel::registration::openIssues();
        TFormEmissoes *w = FormEmissoes;
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("emissoes.csv"));
        // Ctrl+S asks for a file, and the queued answer picks the temporary path.
        dialogs::answer(dialogs::chooseFile(path));
        QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(dialogs::allAnswered());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString d = today.toString(QStringLiteral("dd/MM/yyyy"));
        // Semicolon separators and CRLF line ends, with seconds kept in the time (08:05:07). Via
        // is 1 on both rows, because each holder has only one job.
        const QByteArray expected =
            "\xEF\xBB\xBF"
            "Data;Hora;C\xC3\xB3" "digo;Nome;Via;Impress\xC3\xA3o;Operador;Esta\xC3\xA7\xC3\xA3o;Impressora;Modelo;"
            "SHA-256 do modelo\r\n"
            + d.toLatin1() + ";08:05:07;1;\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\";1;\xC3\x9A" "nica;'@maria;balcao1;"
            "Zebra ZXP Series 3 USB Card Printer;Modelo02.rtm;" + QByteArray(64, '0') + "\r\n"
            + d.toLatin1() + ";09:00:00;2;\"JOS\xC3\x89; DA SILVA\";1;Geral;joao;'-balcao;"
            "Zebra ZXP Series 3 USB Card Printer;Modelo01.rtm;" + QByteArray(64, '0') + "\r\n";
        QCOMPARE(file.readAll(), expected);
        QVERIFY2(w->lblContagem->text().startsWith(QStringLiteral("Lista gravada em")),
                 qPrintable(w->lblContagem->text()));
    }

    // Imprimir shows the list and its counts in the program's preview.
    void printedThroughThePreview()
    {
        holder(1, QStringLiteral("ANA"));
        const QDate today = QDate::currentDate();
        // 70 jobs one minute apart from 08:00. Those with i % 3 == 0 (0, 3, …, 69) belong to joao,
        // which makes 24, and the other 46 belong to maria.
        for (int i = 0; i < 70; ++i)
            issue({1}, QDateTime(today, QTime(8, 0).addSecs(i * 60)), i % 3 ? QStringLiteral("maria")
                                                                               : QStringLiteral("joao"));
        quorvel::registration::openIssues();
        TFormEmissoes *w = FormEmissoes;
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QString pages, found;
        bool isPreview = false;
        // Inside the preview the callback reads the page total, searches for "Por operador" and
        // keeps the status text. The search must land on page 2 of 2, which places the
        // per-operator counts on the second page.
        dialogs::answer([&](QWidget *dialog) {
            isPreview = qobject_cast<quorvel::report::TPrintPreview *>(dialog) != nullptr;
            pages = dialog->findChild<QLabel *>(QStringLiteral("lblTotalPaginas"))->text().trimmed();
            dialog->findChild<QLineEdit *>(QStringLiteral("edtLocalizar"))->setText(QStringLiteral("Por operador"));
            dialog->findChild<QAction *>(QStringLiteral("actLocalizarProxima"))->trigger();
            found = dialog->findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::keyClick(w, Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(dialogs::allAnswered());
        QVERIFY(isPreview);
        QCOMPARE(pages, QStringLiteral("de 2"));
        QVERIFY2(found.startsWith(QStringLiteral("Página 2 de 2")), qPrintable(found));

        // The counts the report prints.
        const quorvel::registration::IssuesInPeriod &issues = w->issues();
        // In both tests the operator with more cards comes first: here maria 46 before joao 24.
        QCOMPARE(issues.perOperator(), (QList<QPair<QString, int>>{{"maria", 46}, {"joao", 24}}));
        quorvel::registration::IssuesPages report(issues);
        QStringList texts;
        // Builds the report's page layout again from the window's own issues and collects the
        // texts placed on page 1.
        for (const auto &t : report.pageTexts(1))
            texts << t.text;
        QVERIFY2(texts.contains(QStringLiteral("maria")) && texts.contains(QStringLiteral("46")),
                 qPrintable(texts.join(u',')));
    }

    // "Emissões" in the side panel's group "Ferramentas".
    void fromTheMainWindow()
    {
        TformPrincipal main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QPushButton *button = nullptr;
        // Finds the side panel button by its text; if several match, the last one wins.
        for (QPushButton *b : main.catMenuItems->buttons())
            if (b->text() == QStringLiteral("Emissões"))
                button = b;
        QVERIFY(button && button->isVisible());
        QVERIFY(!button->icon().isNull());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(FormEmissoes);
        QVERIFY(QTest::qWaitForWindowExposed(FormEmissoes));
        QTest::keyClick(FormEmissoes, Qt::Key_Escape);
        QTRY_VERIFY(!FormEmissoes->isVisible());
        // The status bar stays empty here, since init created the history table.
        QVERIFY(main.StatusBar2->currentMessage().isEmpty());
    }
};

// Qt Test's entry point, which runs every private slot for each engine row.
QTEST_MAIN(TestEmissoes)
#include "tst_emissoes.moc"
