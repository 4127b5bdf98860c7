#include "DialogAnswerer.h"
#include "TempDataRoot.h"
#include "data/Backup.h"
#include "data/ChangeRecord.h"
#include "data/DatabaseSettings.h"
#include "app/core/QuorvelApplication.h"
#include "app/core/Messages.h"
#include "app/Startup.h"
#include "data/Query.h"
#include "data/uDM.h"
#include "app/uPrincipal.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QSqlQuery>
#include <QStatusBar>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The whole program in this process: start-up, message loop and the end.
class TestStartup : public QObject
{
    Q_OBJECT

    // Runs the program with a step scheduled inside its message loop; a
    // watchdog ends a loop that would otherwise never end.
    int runWith(const QString &root, std::function<void()> step)
    {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(30000);
        // The step runs once the main window is up (the splash already lets
        // events through while the window is being built).
        QTimer starter;
        starter.setInterval(10);
        connect(&starter, &QTimer::timeout, [&] {
            if (formPrincipal && formPrincipal->isVisible()) {
                starter.stop();
                step();
            }
        });
        starter.start();
        return quorvel::runProgram(root);
    }

private Q_SLOTS:
    void initTestCase() { QuorvelApplication::configure(*qApp); }
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
    }

    void missingDatabaseFolder()
    {
        TempDataRoot root(TempDataRoot::Empty);
        bool windowShown = true;
        auto seen = dialogs::answer([&](QWidget *d) {
            windowShown = !formPrincipal.isNull();
            dialogs::clickButton(QStringLiteral("OK"))(d);
        });
        QCOMPARE(quorvel::runProgram(root.root()), 1);
        QCOMPARE(seen->title, QStringLiteral("Application Error"));
        QVERIFY(seen->text.contains(QDir::toNativeSeparators(root.databasePath())));
        QVERIFY(!windowShown);
        QVERIFY(!QFile::exists(root.databasePath()));
    }

    // A start makes the day's copy of the register once the window is up,
    // says so in the status bar, and the copy opens with every row.
    void backupAtStart()
    {
        TempDataRoot root(TempDataRoot::WithChangeRecord);
        QByteArray photo(64 * 1024, '\0');
        for (int i = 0; i < photo.size(); ++i)
            photo[i] = char(i * 31 % 253);
        {
            QSqlQuery q(root.sql());
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, FOTO, IMPRIME) VALUES (?, ?, ?, 0)")));
            for (int id = 1; id <= 3; ++id) {
                q.addBindValue(id);
                q.addBindValue(QStringLiteral("PESSOA %1").arg(id));
                q.addBindValue(photo);
                QVERIFY(q.exec());
            }
        }
        QVERIFY(quorvel::data::backup::isDue(root.root(), QDate::currentDate()));
        QString said;
        const int code = runWith(root.root(), [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!formPrincipal->StatusBar1->currentMessage().isEmpty(), 20000);
            said = formPrincipal->StatusBar1->currentMessage();
            dialogs::answerButton(QStringLiteral("Sim"));
            formPrincipal->actSair->trigger();
        });
        QCOMPARE(code, 0);
        const QString copy = quorvel::data::backup::folder(root.root()) + u'/'
                             + quorvel::data::backup::fileName(QDate::currentDate());
        QCOMPARE(said, QStringLiteral("Cópia de segurança do cadastro feita: %1. Registro de alterações íntegro: 0 linhas.")
                           .arg(QDir::toNativeSeparators(copy)));
        QCOMPARE(quorvel::data::backup::check(copy), 3);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copia"));
            db.setDatabaseName(copy);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT ID, NOME, FOTO FROM CRACHAS ORDER BY ID")));
            int rows = 0;
            while (q.next()) {
                ++rows;
                QCOMPARE(q.value(1).toString(), QStringLiteral("PESSOA %1").arg(rows));
                QCOMPARE(q.value(2).toByteArray(), photo);
            }
            QCOMPARE(rows, 3);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copia"));
        // One copy a day: the next start leaves it alone.
        QVERIFY(!quorvel::data::backup::isDue(root.root(), QDate::currentDate()));
    }

    // A copy that cannot be made is said in the status bar; the program goes on.
    void backupFailureSaidOnce()
    {
        TempDataRoot root(TempDataRoot::WithChangeRecord);
        // A file where the copies' folder should be.
        QFile blocker(quorvel::data::backup::folder(root.root()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QString said;
        bool running = false;
        const int code = runWith(root.root(), [&] {
            QTRY_VERIFY_WITH_TIMEOUT(!formPrincipal->StatusBar1->currentMessage().isEmpty(), 20000);
            said = formPrincipal->StatusBar1->currentMessage();
            running = formPrincipal->isVisible() && !QApplication::activeModalWidget();
            dialogs::answerButton(QStringLiteral("Sim"));
            formPrincipal->actSair->trigger();
        });
        QCOMPARE(code, 0);
        QVERIFY(running);
        QVERIFY2(said.startsWith(QStringLiteral("Cópia de segurança do cadastro não foi feita: ")), qPrintable(said));
    }

    // A register made before the change record says once that nothing is
    // recorded; the day's copy walks the record's chain and tells a break.
    void changeRecordSaidAtStart_data()
    {
        QTest::addColumn<bool>("withRecord");
        QTest::addColumn<QString>("expected");
        QTest::newRow("older register") << false << QString::fromUtf8(quorvel::data::changerecord::kOffNotice);
        QTest::newRow("broken chain") << true
                                      << QStringLiteral("Registro de alterações rompido na linha 1, de "
                                                        "2026-12-01T10:00:00.000-03:00: o conteúdo da linha não "
                                                        "confere com o seu código SHA-256 (linha alterada).");
    }
    void changeRecordSaidAtStart()
    {
        QFETCH(bool, withRecord);
        QFETCH(QString, expected);
        TempDataRoot root(withRecord ? TempDataRoot::WithChangeRecord : TempDataRoot::WithTable);
        if (withRecord) {
            QSqlQuery q(root.sql());
            QVERIFY(q.exec(QStringLiteral("INSERT INTO ALTERACOES VALUES (1, '2026-12-01T10:00:00.000-03:00', 'ana', "
                                          "'mesa1', 'Inclusão', 5, 'NOME', '%1', '%1')")
                               .arg(QString::fromLatin1(quorvel::data::changerecord::kGenesis))));
        }
        QString said;
        const int code = runWith(root.root(), [&] {
            QTRY_VERIFY_WITH_TIMEOUT(formPrincipal->StatusBar1->currentMessage().contains(QStringLiteral("Cópia de")),
                                     20000);
            said = formPrincipal->StatusBar1->currentMessage();
            dialogs::answerButton(QStringLiteral("Sim"));
            formPrincipal->actSair->trigger();
        });
        QCOMPARE(code, 0);
        QVERIFY2(said.contains(expected), qPrintable(said));
        QCOMPARE(said.count(QStringLiteral("Registro de alterações")), 1);
    }

    // [Database] names a PostgreSQL server that does not answer: the same
    // box with the driver's words, no window, exit code 1.
    void serverUnreachable()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            QSKIP("Qt's PostgreSQL driver is not installed (package libqt6sql6-psql)");
        TempDataRoot root(TempDataRoot::FoldersOnly);
        QTemporaryDir nowhere;
        quorvel::data::DatabaseSettings settings;
        settings.engine = quorvel::data::Engine::PostgreSQL;
        settings.host = nowhere.path();
        settings.port = 5432;
        settings.name = QStringLiteral("registro");
        settings.user = QStringLiteral("quorvel");
        settings.write(root.root());
        bool windowShown = true;
        auto seen = dialogs::answer([&](QWidget *d) {
            windowShown = !formPrincipal.isNull();
            dialogs::clickButton(QStringLiteral("OK"))(d);
        });
        QCOMPARE(quorvel::runProgram(root.root()), 1);
        QCOMPARE(seen->title, QStringLiteral("Application Error"));
        QVERIFY2(seen->text.contains(QStringLiteral("Não foi possível conectar ao banco de dados PostgreSQL")),
                 qPrintable(seen->text));
        QVERIFY2(seen->text.contains(nowhere.path() + QStringLiteral("/.s.PGSQL.5432")), qPrintable(seen->text));
        QVERIFY(!windowShown);
        QVERIFY(!QFile::exists(root.databasePath()));
    }

    // File absent: it is created and the program starts; a statement then
    // reports the missing table in the standard error box and the program goes on.
    void sairAnsweredSim()
    {
        TempDataRoot root(TempDataRoot::FoldersOnly);
        bool maximised = false;
        std::shared_ptr<dialogs::Seen> failure;
        const int code = runWith(root.root(), [&] {
            maximised = formPrincipal && formPrincipal->isMaximized();
            failure = dialogs::answerButton(QStringLiteral("OK"));
            quorvel::messages::guard([] {
                DM->qryBuscaPorID->setInteger(QStringLiteral("ID"), 1);
                DM->qryBuscaPorID->open();
            });
            dialogs::answerButton(QStringLiteral("Sim"));
            formPrincipal->actSair->trigger();
        });
        QCOMPARE(code, 0);
        QVERIFY(maximised);
        QCOMPARE(failure->title, QStringLiteral("Quorvel"));
        QCOMPARE(failure->text, QStringLiteral("no such table: CRACHAS."));
        QVERIFY(formPrincipal.isNull()); // destroyed in the orderly end
        QVERIFY(QFile::exists(root.databasePath()));
    }

    // Não and Esc keep it running, from the menu and from the close button;
    // then closing with Sim ends it in order.
    void closeHonoursTheAnswer()
    {
        TempDataRoot root;
        QList<bool> runningAfter;
        const int code = runWith(root.root(), [&] {
            dialogs::answerButton(QStringLiteral("Não"));
            formPrincipal->actSair->trigger();
            runningAfter << formPrincipal->isVisible();
            dialogs::answerKey(Qt::Key_Escape);
            runningAfter << !formPrincipal->close();
            dialogs::answerButton(QStringLiteral("Não"));
            runningAfter << !formPrincipal->close();
            dialogs::answerButton(QStringLiteral("Sim"));
            formPrincipal->close();
        });
        QCOMPARE(code, 0);
        QCOMPARE(runningAfter, (QList<bool>{true, true, true}));
        QVERIFY(formPrincipal.isNull());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
