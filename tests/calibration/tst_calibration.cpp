// Quorvel.ini [Calibracao]: what a value means, which printer it is for, and
// the save that keeps the rest of the file.
#include "platform/report/Calibration.h"
#include "platform/report/IniSection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace cal = quorvel::report::calibration;
namespace ini = quorvel::report::ini;

Q_DECLARE_METATYPE(QPointF)

class TstCalibration : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the text to Quorvel.ini in the temporary folder, replacing what was there, so each
    // row or test sees only what it wrote. It returns an empty path when the file cannot be opened
    // or fully written, which callers check before using it.
    QString iniWith(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("Quorvel.ini"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            return {};
        return path;
    }

private Q_SLOTS:
    // Each row is the body of [Calibracao] and the reading expected for the printer "Zebra ZXP3".
    // A bad value gives no offset and the raw text in the last column. An empty value or a missing
    // key gives neither an offset nor a bad value.
    void readsWhatTheIniSays_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QString>("bad"); // the value as written, when it is bad

        const QString zebra = QStringLiteral("Zebra ZXP3");
        QTest::newRow("comma") << QByteArray("Zebra ZXP3=1,5;-0,8") << zebra << QPointF(1.5, -0.8) << QString();
        QTest::newRow("point") << QByteArray("Zebra ZXP3=1.5;-0.8") << zebra << QPointF(1.5, -0.8) << QString();
        QTest::newRow("spaces") << QByteArray("Zebra ZXP3 =  2 ; 0,25 ") << zebra << QPointF(2, 0.25) << QString();
        QTest::newRow("negative both") << QByteArray("Zebra ZXP3=-0,3;-4,9") << zebra << QPointF(-0.3, -4.9)
                                       << QString();
        // The limits are inclusive and a leading plus sign is accepted: -5;+5 reads as (-5, 5).
        QTest::newRow("the limits") << QByteArray("Zebra ZXP3=-5;+5") << zebra << QPointF(-5, 5) << QString();
        QTest::newRow("name in other case") << QByteArray("zebra zxp3=1;1") << zebra << QPointF(1, 1) << QString();
        // Just past the limit, 5,1 is bad rather than clamped to 5.
        QTest::newRow("out of range") << QByteArray("Zebra ZXP3=5,1;0") << zebra << QPointF() << QString("5,1;0");
        QTest::newRow("far out") << QByteArray("Zebra ZXP3=0;-900") << zebra << QPointF() << QString("0;-900");
        QTest::newRow("letters") << QByteArray("Zebra ZXP3=abc") << zebra << QPointF() << QString("abc");
        QTest::newRow("letter in a number") << QByteArray("Zebra ZXP3=1,5;x") << zebra << QPointF() << QString("1,5;x");
        QTest::newRow("missing semicolon") << QByteArray("Zebra ZXP3=1,5") << zebra << QPointF() << QString("1,5");
        QTest::newRow("three numbers") << QByteArray("Zebra ZXP3=1;2;3") << zebra << QPointF() << QString("1;2;3");
        QTest::newRow("exponent") << QByteArray("Zebra ZXP3=1e0;0") << zebra << QPointF() << QString("1e0;0");
        QTest::newRow("not a number") << QByteArray("Zebra ZXP3=nan;inf") << zebra << QPointF() << QString("nan;inf");
        QTest::newRow("empty value") << QByteArray("Zebra ZXP3=") << zebra << QPointF() << QString();
        QTest::newRow("missing key") << QByteArray("") << zebra << QPointF() << QString();
        // Keys that only begin like the printer's name, or that are another printer's, do not
        // count for it, so "Zebra=abc" here is neither read nor reported.
        QTest::newRow("other printer") << QByteArray("Evolis Primacy=1;1\nZebra=abc") << zebra << QPointF()
                                       << QString();
    }

    void readsWhatTheIniSays()
    {
        QFETCH(QByteArray, section);
        QFETCH(QString, printer);
        QFETCH(QPointF, offset);
        QFETCH(QString, bad);
        // The section sits between two others, and [Modelos] holds its own "Zebra ZXP3=2;2". The
        // expected offsets show that only [Calibracao] is read.
        const QString ini =
            iniWith("[PreviewForm]\nShowCmd=1\n\n[Calibracao]\n" + section + "\n\n[Modelos]\nZebra ZXP3=2;2\n");
        QVERIFY(!ini.isEmpty());
        const cal::Lookup found = cal::lookUp(ini, printer);
        QCOMPARE(found.offsetMm, offset);
        // A row expects isBad exactly when it gives a bad text.
        QCOMPARE(found.isBad, !bad.isEmpty());
        QCOMPARE(found.badValue, bad);
    }

    // A missing file, a file without [Calibracao] and an empty path all read as no offset and not
    // bad.
    void noFileOrNoSectionIsNoCalibration()
    {
        QCOMPARE(cal::lookUp(m_dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("Zebra")).offsetMm,
                 QPointF());
        QCOMPARE(cal::lookUp(iniWith("[Modelos]\nZebra=1;1\n"), QStringLiteral("Zebra")).isBad, false);
        QCOMPARE(cal::lookUp(QString(), QStringLiteral("Zebra")).offsetMm, QPointF());
    }

    void savesAndReadsBack()
    {
        // The file starts with a comment line and uses CRLF line ends, and the save must keep the
        // other section.
        const QString ini = iniWith("; the desk's settings\r\n[Modelos]\r\nImpressaoUnica=Meu.rtm\r\n");
        QVERIFY(cal::save(ini, QStringLiteral("Zebra ZXP3"), QPointF(1.5, -0.8)));
        QVERIFY(cal::save(ini, QStringLiteral("Evolis"), QPointF(-0.04, 5)));
        QCOMPARE(cal::lookUp(ini, QStringLiteral("Zebra ZXP3")).offsetMm, QPointF(1.5, -0.8));
        // Values are written with one decimal and a comma: -0.04 becomes "0,0" and 5 becomes
        // "5,0".
        QCOMPARE(ini::readSection(ini, QStringLiteral("Calibracao"))->value(QStringLiteral("Evolis")),
                 QStringLiteral("0,0;5,0"));
        QCOMPARE(ini::readSection(ini, QStringLiteral("Modelos"))->value(QStringLiteral("ImpressaoUnica")),
                 QStringLiteral("Meu.rtm"));
        // Saved again, the key is replaced, not repeated.
        QVERIFY(cal::save(ini, QStringLiteral("Zebra ZXP3"), QPointF(0, 0.1)));
        QCOMPARE(cal::lookUp(ini, QStringLiteral("Zebra ZXP3")).offsetMm, QPointF(0, 0.1));
        // Two keys after three saves: the second save for Zebra ZXP3 replaced its line.
        QCOMPARE(ini::readSection(ini, QStringLiteral("Calibracao"))->size(), 2);

        // What could not be read back as it was meant is not written.
        QVERIFY(!cal::save(ini, QStringLiteral("Zebra ZXP3"), QPointF(6, 0)));
        // A name holding '=' or brackets would read back as another key or a section header, so
        // the save refuses it, as it refuses 6, which is past the limit.
        QVERIFY(!cal::save(ini, QStringLiteral("a=b"), QPointF(1, 1)));
        QVERIFY(!cal::save(ini, QStringLiteral("[x]"), QPointF(1, 1)));
        // Refused saves leave the last good value, (0, 0.1), in place.
        QCOMPARE(cal::lookUp(ini, QStringLiteral("Zebra ZXP3")).offsetMm, QPointF(0, 0.1));
    }

    void namesThePrinterWhenBad()
    {
        // The message names the printer, the file and section, and the value as written.
        QCOMPARE(cal::badValueText(QStringLiteral("Zebra ZXP3"), QStringLiteral("abc")),
                 QStringLiteral("Calibração inválida para a impressora Zebra ZXP3 em Quorvel.ini [Calibracao]: "
                                "\"abc\"; o cartão sai sem calibração."));
    }
};

QTEST_MAIN(TstCalibration)
#include "tst_calibration.moc"
