// Renders a badge card to a PNG file, and writes the default template files
// from the built-in definitions (the only writer of templates there is).
#include "platform/ConsoleOutput.h"
#include "platform/Failure.h"
#include "platform/ProcessSetup.h"
#include "platform/report/Report.h"
#include "platform/report/TemplateFile.h"
#include "printing/BadgeReports.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>

using namespace quorvel;

namespace {

// A drawn stand-in for a photograph: a head and shoulders on a studio ground.
QByteArray samplePhoto()
{
    // Each shape covers the ones before it, so the drawing order matters: the ground first, then
    // the shoulders, the neck and the face, and the hair last so that it sits over the top of the
    // face.
    QImage image(480, 640, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, 640);
    ground.setColorAt(0, QColor(205, 214, 224));
    ground.setColorAt(1, QColor(150, 164, 182));
    p.fillRect(image.rect(), ground);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(38, 52, 77));
    // The rectangle reaches y = 430 + 300 = 730, past the 640-pixel bottom edge, so only its
    // rounded top shows as the shoulders.
    p.drawRoundedRect(QRectF(40, 430, 400, 300), 160, 120);
    p.setBrush(QColor(222, 184, 150));
    p.drawRect(QRectF(200, 360, 80, 90));
    p.drawEllipse(QRectF(140, 150, 200, 250));
    p.setBrush(QColor(60, 40, 30));
    QPainterPath hair;
    hair.moveTo(135, 290);
    hair.cubicTo(110, 120, 370, 90, 345, 290);
    hair.cubicTo(330, 200, 160, 190, 135, 290);
    p.drawPath(hair);
    // Painting has to be ended before the image is encoded, so that every shape is in the saved
    // pixels.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The card gets the photo as encoded JPEG bytes (quality 90) in the FOTO field, not as a
    // QImage.
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the path only on commit. A failed open, a
    // short write or a failed commit therefore leaves any existing file unchanged, and each of
    // them throws a Failure carrying errorString().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(QStringLiteral("Não foi possível gravar \"%1\": %2.").arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and painting need a GUI application, but this tool never shows a
    // window. Windows' own platform needs no display, and its installs carry
    // no offscreen plugin.
#if !defined(Q_OS_WIN)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    quorvel::prepareProcess();
    QGuiApplication app(argc, argv);
    const quorvel::ConsoleOutput console;
    QGuiApplication::setApplicationName(QStringLiteral("quorvel-cartao"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Desenha um cartão de crachá em PNG, ou grava os modelos padrão Modelo01.rtm e Modelo02.rtm."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("comando"), QStringLiteral("\"png <arquivo.png>\" ou \"modelos <pasta>\""));
    const QCommandLineOption modelo(QStringLiteral("modelo"), QStringLiteral("Modelo a usar no lugar do embutido."),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption geral(QStringLiteral("geral"), QStringLiteral("Cartão da impressão geral (sem código QR)."));
    const QCommandLineOption dpi(QStringLiteral("dpi"), QStringLiteral("Resolução do PNG (padrão 300)."),
                                 QStringLiteral("n"), QStringLiteral("300"));
    parser.addOptions({modelo, geral, dpi});
    // Handles --help and unknown options by itself, before any of the checks below run.
    parser.process(app);
    QTextStream err(stderr);
    const QStringList args = parser.positionalArguments();
    // Anything other than a known command plus one path prints the help and exits with 2, which
    // keeps it apart from the exit code 1 used for a Failure.
    if (args.size() != 2 || (args[0] != QLatin1String("png") && args[0] != QLatin1String("modelos"))) {
        err << parser.helpText();
        return 2;
    }
    try {
        if (args[0] == QLatin1String("modelos")) {
            const QDir dir(args[1]);
            // Each template is serialized from its built-in definition under its fixed file name
            // inside the given folder. If that folder does not exist, writeFile throws.
            writeFile(dir.filePath(QString::fromLatin1(printing::kBatchTemplate)),
                      report::writeTemplate(printing::ppReportGeralDefinition()));
            writeFile(dir.filePath(QString::fromLatin1(printing::kSingleBadgeTemplate)),
                      report::writeTemplate(printing::ppReportUnicoDefinition()));
            return 0;
        }
        // --geral picks the batch definition; without it the single-badge definition is used.
        report::Report card(parser.isSet(geral) ? printing::ppReportGeralDefinition() : printing::ppReportUnicoDefinition());
        if (parser.isSet(modelo)) {
            try {
                printing::loadBadgeTemplate(card, parser.value(modelo));
            } catch (const Failure &) {
                // A template of the other card is a wrong option, not a damaged file.
                report::Report other(parser.isSet(geral) ? printing::ppReportUnicoDefinition()
                                                         : printing::ppReportGeralDefinition());
                // If the file fails here too, this Failure is the one reported, because the file
                // is damaged. Reaching the throw below means the file loads as the other card, so
                // the message tells the user to add or remove --geral.
                printing::loadBadgeTemplate(other, parser.value(modelo)); // damaged: its own failure
                throw Failure(parser.isSet(geral)
                                  ? QStringLiteral("O modelo \"%1\" é o do crachá único: tire --geral.")
                                        .arg(QDir::toNativeSeparators(parser.value(modelo)))
                                  : QStringLiteral("O modelo \"%1\" é o da impressão geral: acrescente --geral.")
                                        .arg(QDir::toNativeSeparators(parser.value(modelo))));
            }
        }
        bool ok = false;
        // Text that is not a number fails through ok, and accepted values run from 50 to 1200
        // inclusive.
        const int resolution = parser.value(dpi).toInt(&ok);
        if (!ok || resolution < 50 || resolution > 1200)
            throw Failure(QStringLiteral("Resolução inválida: %1").arg(parser.value(dpi)));

        auto data = std::make_shared<report::MemoryPipeline>();
        // One sample record, whose field names are what the card definitions bind to.
        data->append({{QStringLiteral("ID"), 1042},
                      {QStringLiteral("NOME"), QStringLiteral("MARIA APARECIDA DOS SANTOS OLIVEIRA")},
                      {QStringLiteral("CPF"), QStringLiteral("123.456.789-09")},
                      {QStringLiteral("VALIDADE"), QDate(2027, 12, 31)},
                      {QStringLiteral("FOTO"), samplePhoto()}});
        const auto pages = card.pages(data);
        const QSizeF mm = pages->pageSizeMm();
        // Millimetres become pixels at the chosen resolution, rounded to the nearest pixel. For
        // example, 85.6 mm at 300 dpi gives 85.6 / 25.4 × 300 = 1011.02, and adding 0.5 then
        // truncating gives 1011.
        QImage image(int(mm.width() / 25.4 * resolution + 0.5), int(mm.height() / 25.4 * resolution + 0.5),
                     QImage::Format_ARGB32_Premultiplied);
        // 300 dpi is 300 / 0.0254 = 11811.02, stored as 11811 dots per metre, so the PNG carries
        // its resolution.
        image.setDotsPerMeterX(int(resolution / 0.0254 + 0.5));
        image.setDotsPerMeterY(int(resolution / 0.0254 + 0.5));
        // A new QImage holds undefined pixels, so it is filled white before the card is painted.
        image.fill(Qt::white);
        QPainter painter(&image);
        // Only the first page is painted, scaled to fill the whole image.
        pages->paintPage(0, painter, QRectF(image.rect()));
        painter.end();
        if (!image.save(args[1], "PNG"))
            throw Failure(QStringLiteral("Não foi possível gravar \"%1\".").arg(QDir::toNativeSeparators(args[1])));
    } catch (const Failure &f) {
        // Every Failure, from either command, ends here with its message on stderr and exit code
        // 1.
        err << f.message() << Qt::endl;
        return 1;
    }
    return 0;
}
