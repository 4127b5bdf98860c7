// The renewals window on the real widgets and both engines: which validities
// it lists at the edges of the period, its count, and the print marks it
// writes, read back with SQL.
#include "DialogAnswerer.h"
#include "TempDataRoot.h"
#include "TestEngines.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/QuorvelApplication.h"
#include "app/uPrincipal.h"
#include "data/uDM.h"
#include "platform/ui/CategoryButtons.h"
#include "registration/SearchListModel.h"
#include "registration/uRenovacoes.h"
#include "resources/QuorvelResources.h"

#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <ctime>
#include <memory>

using quorvel::data::Engine;

namespace {

// A validity as the test writes it: days from today, or none.
struct Validity
{
    // Days is an offset from today. Null binds SQL NULL, EmptyText binds a non-null empty string,
    // and WithTime binds the date for days with 08:30:00 appended. Together they test how the
    // window reads VALIDADE, not only clean dates.
    enum Kind { Days, Null, EmptyText, WithTime } kind = Days;
    int days = 0;
};

} // namespace

// Lets Validity travel through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(Validity)

class TestRenovacoes : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> root;
    std::unique_ptr<TDM> dm;
    // Set by open() from FormRenovacoes and cleared in init. column(), selectRows() and the checks
    // dereference it, so open() must come first.
    TFormRenovacoes *w = nullptr;

    // The engine of the current global data row, so each test function runs once per engine added
    // in initTestCase_data.
    static Engine engine() { return QUORVEL_ENGINE(); }

    // A date as text in yyyy-MM-dd, the form written into VALIDADE. It is computed from the date
    // at the moment of the call, which matters once the tests change TZ.
    static QString day(int offset)
    {
        return QDate::currentDate().addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
    }

    void insert(int id, const QString &name, const Validity &validity, int marked = 0)
    {
        QVariant value;
        switch (validity.kind) {
        case Validity::Days: value = day(validity.days); break;
        // A null QVariant of string type, which binds as SQL NULL.
        case Validity::Null: value = QVariant(QMetaType(QMetaType::QString)); break;
        case Validity::EmptyText: value = QStringLiteral(""); break; // not null
        case Validity::WithTime: value = day(validity.days) + QStringLiteral(" 08:30:00"); break;
        }
        QSqlQuery q(root->sql());
        // SETOR is always PORTARIA and PRIMEIRO_NOME and CPF are empty, so orderAndColumns has a
        // known sector column; marked goes into IMPRIME.
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, PRIMEIRO_NOME, SETOR, CPF, VALIDADE, IMPRIME) "
                                 "VALUES (?, ?, '', 'PORTARIA', '', ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(name);
        q.addBindValue(value);
        q.addBindValue(marked);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    void insertDays(int id, const QString &name, int days, int marked = 0)
    {
        insert(id, name, Validity{Validity::Days, days}, marked);
    }

    // Reads the marks back with SQL, apart from the window's model. A failed query returns {-1},
    // which never equals an expected list, so the test fails instead of passing as "nothing
    // marked".
    QList<int> markedCodes()
    {
        QSqlQuery q(root->sql());
        if (!q.exec(QStringLiteral("SELECT ID FROM CRACHAS WHERE IMPRIME = 1 ORDER BY ID")))
            return {-1};
        QList<int> codes;
        while (q.next())
            codes << q.value(0).toInt();
        return codes;
    }

    // The display text of one column for each model row, so dates and IMPRIME come out as the
    // window shows them (dd/MM/yyyy, Sim/Não) and not as stored.
    QStringList column(const QString &field)
    {
        QStringList out;
        auto *model = w->dsRenovacoes;
        const int c = model->columnOf(field);
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->data(model->index(r, c), Qt::DisplayRole).toString();
        return out;
    }

    // After openRenewals the window is taken from FormRenovacoes. The wait for exposure comes
    // before any check on what it lists.
    void open()
    {
        quorvel::registration::openRenewals();
        w = FormRenovacoes;
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    // Clears first so that exactly the given rows are selected. Rows makes each one a whole-row
    // selection. The indices are positions in the model's current listed order.
    void selectRows(const QList<int> &rows)
    {
        auto *selection = w->DBGrid1->selectionModel();
        selection->clearSelection();
        for (const int row : rows)
            selection->select(w->dsRenovacoes->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private Q_SLOTS:
    // Adds one global data row per engine; every test function is run for each row.
    void initTestCase_data() { testengines::addEngineRows(); }
    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
    }
    void init()
    {
        // Skips the row when its engine cannot be used here, before any table is made.
        QUORVEL_REQUIRE_ENGINE(engine());
        root = std::make_unique<TempDataRoot>(TempDataRoot::WithTable, engine());
        dm = std::make_unique<TDM>(root->root());
        w = nullptr;
    }
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        TAcoes::destroyWindows();
        // Confirms that destroyWindows took the renewals window away, so the next test's open()
        // gets a new one.
        QVERIFY(!FormRenovacoes);
        dm.reset();
        root.reset();
    }

    // The period runs from today to today plus spnDias, both ends included. So -1 and 0 separate
    // "passed" from "to expire", and 30 and 31 mark the far end. Null and empty text are never
    // listed, and a time of day must not push the 30th day out. Rows flagged sqliteOnly need
    // VALIDADE to hold text.
    void validityEdges_data()
    {
        QTest::addColumn<Validity>("validity");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<bool>("sqliteOnly");
        QTest::newRow("passed a year ago") << Validity{Validity::Days, -365} << true << true << false;
        QTest::newRow("passed yesterday") << Validity{Validity::Days, -1} << true << true << false;
        QTest::newRow("ends today") << Validity{Validity::Days, 0} << true << false << false;
        QTest::newRow("ends tomorrow") << Validity{Validity::Days, 1} << true << false << false;
        QTest::newRow("ends in 30 days") << Validity{Validity::Days, 30} << true << false << false;
        QTest::newRow("ends in 31 days") << Validity{Validity::Days, 31} << false << false << false;
        QTest::newRow("ends in 10 years") << Validity{Validity::Days, 3650} << false << false << false;
        QTest::newRow("no date") << Validity{Validity::Null, 0} << false << false << false;
        // Forms another tool may leave in SQLite's text column.
        QTest::newRow("empty text") << Validity{Validity::EmptyText, 0} << false << false << true;
        QTest::newRow("in 30 days with a time") << Validity{Validity::WithTime, 30} << true << false << true;
        QTest::newRow("in 31 days with a time") << Validity{Validity::WithTime, 31} << false << false << true;
    }
    void validityEdges()
    {
        QFETCH(Validity, validity);
        QFETCH(bool, listed);
        QFETCH(bool, passed);
        QFETCH(bool, sqliteOnly);
        if (sqliteOnly)
            QUORVEL_SQLITE_ONLY(engine(), "a date column holds no text");
        insert(7, QStringLiteral("ANA"), validity);
        open();
        // The window opens with a 30-day period counted from the system's date.
        QCOMPARE(w->spnDias->value(), 30);
        QCOMPARE(w->today(), QDate::currentDate());
        QCOMPARE(w->listedCodes(), listed ? QList<qint64>{7} : QList<qint64>{});
        // The count label and the enabled state of BtMarcar follow whether the one holder is
        // listed. A listed date shows as dd/MM/yyyy even when stored with a time, since the
        // expected text comes from the offset alone.
        if (listed) {
            QCOMPARE(column(QStringLiteral("VALIDADE")),
                     QStringList{QDate::currentDate().addDays(validity.days).toString(QStringLiteral("dd/MM/yyyy"))});
            QCOMPARE(w->lblContagem->text(), passed ? QStringLiteral("1 titular: 1 com a validade vencida, 0 a vencer")
                                                    : QStringLiteral("1 titular: 0 com a validade vencida, 1 a vencer"));
            QVERIFY(w->BtMarcar->isEnabled());
        } else {
            QCOMPARE(w->lblContagem->text(), QStringLiteral("Nenhum titular a renovar."));
            QVERIFY(!w->BtMarcar->isEnabled());
        }
    }

    // Soonest first, then by name; the columns of the search list.
    void orderAndColumns()
    {
        // Expected order 2, 3, 1: BRUNO at -3 comes first, then ANA and CARLA, both at 10, by
        // name. DANIEL at 90 is past 30 days and EDUARDO has no date, so neither is listed.
        insertDays(1, QStringLiteral("CARLA"), 10);
        insertDays(2, QStringLiteral("BRUNO"), -3);
        insertDays(3, QStringLiteral("ANA"), 10);
        insertDays(4, QStringLiteral("DANIEL"), 90);
        insert(5, QStringLiteral("EDUARDO"), Validity{Validity::Null, 0});
        open();
        QCOMPARE(w->listedCodes(), (QList<qint64>{2, 3, 1}));
        QCOMPARE(column(QStringLiteral("NOME")), (QStringList{"BRUNO", "ANA", "CARLA"}));
        QCOMPARE(column(QStringLiteral("SETOR")), (QStringList{"PORTARIA", "PORTARIA", "PORTARIA"}));
        QStringList titles;
        for (int c = 0; c < w->dsRenovacoes->columnCount(); ++c)
            titles << w->dsRenovacoes->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(titles, (QStringList{"ID", "NOME", "SETOR", "VALIDADE", "IMPRIME"}));
        QCOMPARE(w->lblContagem->text(), QStringLiteral("3 titulares: 1 com a validade vencida, 2 a vencer"));
    }

    // The number of days is the operator's; the list follows it.
    void daysAdjusted()
    {
        insertDays(1, QStringLiteral("ANA"), -5);
        insertDays(2, QStringLiteral("BRUNO"), 10);
        insertDays(3, QStringLiteral("CARLA"), 45);
        insertDays(4, QStringLiteral("DANIEL"), 60);
        open();
        // With 30 days only -5 and 10 are listed. At 60 the limit is today + 60, so 45 and 60
        // join, because the end is inclusive. At 0 only the passed holder remains, since 10 days
        // is beyond today.
        QCOMPARE(w->listedCodes(), (QList<qint64>{1, 2}));
        w->spnDias->setValue(60);
        QCOMPARE(w->limit(), QDate::currentDate().addDays(60));
        QCOMPARE(w->listedCodes(), (QList<qint64>{1, 2, 3, 4}));
        w->spnDias->setValue(0);
        QCOMPARE(w->listedCodes(), (QList<qint64>{1}));
        QVERIFY(w->lblPeriodo->text().contains(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))));
    }

    // Selected rows only, or the whole list when none is selected; nobody else.
    void marksSelectedOrAll()
    {
        insertDays(1, QStringLiteral("ANA"), -5);
        insertDays(2, QStringLiteral("BRUNO"), 3);
        insertDays(3, QStringLiteral("CARLA"), 20);
        insertDays(4, QStringLiteral("DANIEL"), 200);
        insertDays(5, QStringLiteral("EDUARDO"), 400, 1);
        open();
        // Rows 0 and 2 are ANA (ID 1) and CARLA (ID 3) in soonest-first order. EDUARDO (ID 5) was
        // marked already and is outside the period, so his mark stays untouched. The label adds
        // the selection count.
        selectRows({0, 2});
        QCOMPARE(w->lblContagem->text(),
                 QStringLiteral("3 titulares: 1 com a validade vencida, 2 a vencer — 2 selecionados"));
        auto seen = dialogs::answerButton(QStringLiteral("OK"));
        QTest::mouseClick(w->BtMarcar, Qt::LeftButton);
        QVERIFY(seen->appeared);
        QCOMPARE(seen->text, QStringLiteral("2 titulares marcados para impressão."));
        QCOMPARE(markedCodes(), (QList<int>{1, 3, 5}));
        // Read again: the marks show, nothing stays selected.
        QCOMPARE(column(QStringLiteral("IMPRIME")), (QStringList{"Sim", "Não", "Sim"}));
        QVERIFY(w->DBGrid1->selectionModel()->selectedRows().isEmpty());

        // The whole list: the holders it marks are counted, not those already marked.
        seen = dialogs::answerButton(QStringLiteral("OK"));
        QTest::mouseClick(w->BtMarcar, Qt::LeftButton);
        QCOMPARE(seen->text, QStringLiteral("1 titular marcado para impressão; os demais já estavam marcados."));
        QCOMPARE(markedCodes(), (QList<int>{1, 2, 3, 5}));
        QCOMPARE(column(QStringLiteral("IMPRIME")), (QStringList{"Sim", "Sim", "Sim"}));

        // A third click on the whole list, then a selection of one row that is already marked:
        // both mark nobody and say so, and the table stays as it was.
        seen = dialogs::answerButton(QStringLiteral("OK"));
        QTest::mouseClick(w->BtMarcar, Qt::LeftButton);
        QCOMPARE(seen->text, QStringLiteral("Nenhum titular foi marcado: já estavam marcados para impressão."));
        selectRows({1});
        seen = dialogs::answerButton(QStringLiteral("OK"));
        QTest::mouseClick(w->BtMarcar, Qt::LeftButton);
        QCOMPARE(seen->text, QStringLiteral("Nenhum titular foi marcado: já estavam marcados para impressão."));
        QCOMPARE(markedCodes(), (QList<int>{1, 2, 3, 5}));
    }

    // The whole list is marked by its period as the register holds it at
    // the click: a holder another desk renewed meanwhile is left, one whose
    // validity came into the period is marked.
    void wholeListByItsPeriod()
    {
        insertDays(1, QStringLiteral("ANA"), -5);
        insertDays(2, QStringLiteral("BRUNO"), 3);
        insertDays(3, QStringLiteral("CARLA"), 20);
        insertDays(4, QStringLiteral("DANIEL"), 200);
        open();
        QCOMPARE(w->listedCodes(), (QList<qint64>{1, 2, 3}));
        // The updates happen behind the open window: BRUNO moves to 400 days and DANIEL into the
        // period. The click marks by the period as the register holds it then, giving 1, 3, 4, and
        // the list is read again to show them.
        QSqlQuery q(root->sql());
        QVERIFY2(q.exec(QStringLiteral("UPDATE CRACHAS SET VALIDADE = '%1' WHERE ID = 2").arg(day(400))),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(QStringLiteral("UPDATE CRACHAS SET VALIDADE = '%1' WHERE ID = 4").arg(day(30))),
                 qPrintable(q.lastError().text()));
        auto seen = dialogs::answerButton(QStringLiteral("OK"));
        QTest::mouseClick(w->BtMarcar, Qt::LeftButton);
        QVERIFY(seen->appeared);
        QCOMPARE(seen->text, QStringLiteral("3 titulares marcados para impressão."));
        QCOMPARE(markedCodes(), (QList<int>{1, 3, 4}));
        QCOMPARE(w->listedCodes(), (QList<qint64>{1, 3, 4}));
    }

    // Left open past midnight, the window lists the new day's period: when
    // it comes back to the front, and before it marks anything. The day is
    // moved by the process's time zone.
    void readAgainOnAnotherDay()
    {
        const QByteArray zone = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        // Restores the saved TZ, or unsets it, and calls tzset on every exit, including QSKIP and
        // failed checks, so later tests see the process's own zone.
        const auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", zone);
            else
                qunsetenv("TZ");
            tzset();
        });
        // UTC0 fixes the first day. tzset makes the C library read TZ again so that
        // QDate::currentDate follows it.
        qputenv("TZ", "UTC0");
        tzset();
        const QDate first = QDate::currentDate();
        insertDays(1, QStringLiteral("ANA"), 29);
        // Validities at 29, 30 and 31 days from the first day: codes 1 and 2 are inside the
        // period, and code 3 is one day past it.
        insertDays(2, QStringLiteral("BRUNO"), 30);
        insertDays(3, QStringLiteral("CARLA"), 31);
        open();
        QCOMPARE(w->listedCodes(), (QList<qint64>{1, 2}));

        // Thirteen hours east or eleven west of UTC: another day either way.
        qputenv("TZ", QTime::currentTime().hour() >= 11 ? "QRV-13" : "QRV+11");
        tzset();
        const QDate next = QDate::currentDate();
        if (next == first)
            QSKIP("the time zone does not move this system's date");
        QList<qint64> expected;
        // Code c has validity first + 28 + c and is listed when that is no later than next + 30.
        // If next is first + 1, the limit is first + 31 and all three are listed. If next is first
        // − 1, the limit is first + 29 and only code 1 is.
        for (const int code : {1, 2, 3}) {
            if (first.addDays(28 + code) <= next.addDays(30))
                expected << code;
        }

        // Marking first reads the new period and marks nothing.
        auto seen = dialogs::answerButton(QStringLiteral("OK"));
        // The first click after the date change only reads the list again and tells the operator;
        // the second click marks the newly listed codes, which are converted to int for
        // markedCodes.
        QTest::mouseClick(w->BtMarcar, Qt::LeftButton);
        QVERIFY(seen->appeared);
        QCOMPARE(seen->text, QStringLiteral("A data mudou para %1 e a lista foi lida de novo; nenhum titular foi "
                                            "marcado. Confira a lista e clique em Marcar para Impressão outra vez.")
                                 .arg(next.toString(QStringLiteral("dd/MM/yyyy"))));
        QCOMPARE(markedCodes(), QList<int>{});
        QCOMPARE(w->today(), next);
        QCOMPARE(w->listedCodes(), expected);
        QVERIFY(w->lblPeriodo->text().contains(next.toString(QStringLiteral("dd/MM/yyyy"))));
        seen = dialogs::answerButton(QStringLiteral("OK"));
        QTest::mouseClick(w->BtMarcar, Qt::LeftButton);
        QList<int> marked;
        for (const qint64 code : expected)
            marked << int(code);
        QCOMPARE(markedCodes(), marked);

        // Back to the first day while another window is in front: the list
        // is read again when the window is brought back.
        QWidget other;
        // Another top-level window takes the focus, and the zone returns to UTC0 while the
        // renewals window still holds next. It reads again only when brought back with
        // activateWindow, so QTRY waits for today() to change.
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        qputenv("TZ", "UTC0");
        tzset();
        QCOMPARE(QDate::currentDate(), first);
        QCOMPARE(w->today(), next);
        w->activateWindow();
        QTRY_COMPARE(w->today(), first);
        QCOMPARE(w->listedCodes(), (QList<qint64>{1, 2}));
    }

    // Codes beyond 32 bits (written by other tools) are marked by their
    // stored value: a selection of them marks exactly them, never the list.
    void marksExactlyTheSelection_data()
    {
        // 4294967296 is 2^32. 2147483648 and -2147483649 each lie one past the signed 32-bit
        // range, and 7 fits inside it. A selection of such rows must mark exactly those codes.
        QTest::addColumn<QList<qint64>>("selected");
        QTest::newRow("one code beyond 32 bits") << QList<qint64>{4294967296LL};
        QTest::newRow("two codes beyond 32 bits") << QList<qint64>{2147483648LL, -2147483649LL};
        QTest::newRow("beyond and within") << QList<qint64>{2147483648LL, 7};
    }
    void marksExactlyTheSelection()
    {
        QFETCH(QList<qint64>, selected);
        QUORVEL_SQLITE_ONLY(engine(), "the table on the server holds 32-bit codes only");
        const QList<qint64> codes{2147483648LL, -2147483649LL, 4294967296LL, 7};
        QSqlQuery q(root->sql());
        // Each code is written as a literal in the SQL text, so it keeps its full 64-bit value.
        // All four are at 5 days, so each is listed.
        for (const qint64 code : codes)
            QVERIFY(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, VALIDADE, IMPRIME) VALUES (%1, 'T%1', '%2', 0)")
                               .arg(code)
                               .arg(day(5))));
        open();
        QList<int> rows;
        const QList<qint64> listed = w->listedCodes();
        // Selected codes become row positions through their place in listedCodes, so the test does
        // not depend on the order the list shows them in.
        for (const qint64 code : selected)
            rows << int(listed.indexOf(code));
        selectRows(rows);
        auto seen = dialogs::answerButton(QStringLiteral("OK"));
        QTest::mouseClick(w->BtMarcar, Qt::LeftButton);
        QVERIFY(seen->appeared);
        QVERIFY(q.exec(QStringLiteral("SELECT ID FROM CRACHAS WHERE IMPRIME = 1")));
        QList<qint64> marked;
        while (q.next())
            marked << q.value(0).toLongLong();
        // Both lists are sorted because the SELECT has no ORDER BY.
        std::sort(marked.begin(), marked.end());
        std::sort(selected.begin(), selected.end());
        QCOMPARE(marked, selected);
    }

    // Shown again, the window reads the register afresh.
    void readAgainWhenShown()
    {
        insertDays(1, QStringLiteral("ANA"), 2);
        open();
        QCOMPARE(w->listedCodes(), QList<qint64>{1});
        // BtFechar leaves the window not visible. A holder at 1 day is then added and must be
        // listed first on reopening, which proves the rows were read again rather than kept.
        w->BtFechar->click();
        QVERIFY(!w->isVisible());
        insertDays(2, QStringLiteral("BRUNO"), 1);
        open();
        QCOMPARE(w->listedCodes(), (QList<qint64>{2, 1}));
    }

    // "Renovações" in the main window's group "Ferramentas", after "Configuracão".
    void fromTheMainWindow()
    {
        insertDays(9, QStringLiteral("ANA"), 0);
        auto main = std::make_unique<TformPrincipal>();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QStringList order;
        // Gathers catMenuItems' direct children: buttons by their text and non-empty labels in
        // brackets, each tagged with its y. They are then sorted by y and the tag is stripped, so
        // the compared order is the one seen on screen from top to bottom.
        for (QWidget *child : main->catMenuItems->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (auto *button = qobject_cast<QPushButton *>(child))
                order << QStringLiteral("%1@%2").arg(button->text()).arg(button->y());
            else if (auto *label = qobject_cast<QLabel *>(child); label && !label->text().isEmpty())
                order << QStringLiteral("[%1]@%2").arg(label->text()).arg(label->y());
        }
        std::sort(order.begin(), order.end(), [](const QString &a, const QString &b) {
            return a.section(u'@', 1).toInt() < b.section(u'@', 1).toInt();
        });
        for (QString &entry : order)
            entry = entry.section(u'@', 0, 0);
        QCOMPARE(order, (QStringList{"Principal", "Cadastro de Pessoas", "Impressão Geral", "Configuracão",
                                     "[Ferramentas]", "Importar Planilha", "Renovações", "Emissões", "Editor de Modelos",
                                     "Calibrar Impressora", "Sobre o Programa", "Sair"}));
        QPushButton *button = nullptr;
        // Finds the Renovações button. Clicking it must open the renewals window listing holder 9,
        // whose validity ends today.
        for (QPushButton *b : main->catMenuItems->buttons())
            if (b->text() == QStringLiteral("Renovações"))
                button = b;
        QVERIFY(button);
        QVERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        w = FormRenovacoes;
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->listedCodes(), QList<qint64>{9});
        // A second choice brings the same window back.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(FormRenovacoes.data(), w);
        // Destroys the windows while main still exists, then main itself; cleanup checks again
        // that FormRenovacoes is gone.
        TAcoes::destroyWindows();
        main.reset();
    }
};

QTEST_MAIN(TestRenovacoes)
#include "tst_renovacoes.moc"
