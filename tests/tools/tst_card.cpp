// The card tool run as an administrator runs it.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each data row runs the card tool once, in a fresh temporary folder, and checks its exit code,
// its error text and its output file.
class tst_Card : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a template, whether --geral is passed, the expected exit code and a piece of
    // text that standard error must contain. An empty piece matches any output.
    void templateMatchesTheCard_data()
    {
        QTest::addColumn<QString>("templateFile");
        QTest::addColumn<bool>("geral");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("single badge") << "Modelo02.rtm" << false << 0 << "";
        QTest::newRow("batch with --geral") << "Modelo01.rtm" << true << 0 << "";
        QTest::newRow("batch without --geral") << "Modelo01.rtm" << false << 1 << "acrescente --geral";
        QTest::newRow("single with --geral") << "Modelo02.rtm" << true << 1 << "tire --geral";
        // "damaged" is not a file in the templates folder. The test writes a small file with an
        // unexpected format value in its place.
        QTest::newRow("damaged") << "damaged" << false << 1 << "Formato de matriz inválido";
    }
    void templateMatchesTheCard()
    {
        QFETCH(QString, templateFile);
        QFETCH(bool, geral);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QString path = QStringLiteral(QUORVEL_MODELOS_DIR "/") + templateFile;
        if (templateFile == QLatin1String("damaged")) {
            path = dir.filePath(QStringLiteral("x.rtm"));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"format\": 7}");
        }
        const QString png = dir.filePath(QStringLiteral("card.png"));
        QStringList args{QStringLiteral("--modelo"), path, QStringLiteral("png"), png};
        // prepend puts --geral ahead of --modelo on the command line.
        if (geral)
            args.prepend(QStringLiteral("--geral"));
        QProcess tool;
        tool.start(QStringLiteral(QUORVEL_CARD_EXE), args);
        // The test fails if the tool has not exited within 60 seconds.
        QVERIFY(tool.waitForFinished(60000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitCode(), exitCode);
        QVERIFY2(err.contains(said), qPrintable(err));
        // A PNG may exist only when the run succeeds, so a refused run must not leave a partial
        // image behind.
        QCOMPARE(QFile::exists(png), exitCode == 0);
    }
};

QTEST_GUILESS_MAIN(tst_Card)
#include "tst_card.moc"
