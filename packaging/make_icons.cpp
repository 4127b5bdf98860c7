// Build step: the program's icon at the sizes of the hicolor theme.
// make_icons <source.png> <output folder> <size>...
// writes <output folder>/<N>x<N>/apps/quorvel.png for each size.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Fewer than four arguments means no size was given; exit code 2 marks bad arguments, 1 a read
    // or write failure.
    if (argc < 4) {
        std::fprintf(stderr, "uso: %s <origem.png> <pasta> <tamanho>...\n", argv[0]);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "make_icons: não foi possível ler %s\n", argv[1]);
        return 1;
    }
    // Scaling premultiplied pixels keeps colour from bleeding in at transparent edges.
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        // Icons are only scaled down and only the width is checked: a 256-pixel-wide source
        // refuses 512.
        if (!ok || size <= 0 || size > argb.width()) {
            std::fprintf(stderr, "make_icons: tamanho inválido: %s\n", argv[i]);
            return 2;
        }
        // %2 appears twice, so folder "out" and size 48 give out/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "make_icons: não foi possível criar %s\n", qPrintable(folder));
            return 1;
        }
        // Other sizes are squashed to a square whatever the source's aspect ratio.
        const QImage icon = size == argb.width()
                                ? argb
                                : argb.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString target = folder + QStringLiteral("/quorvel.png");
        // The first size that fails stops the run; sizes already written stay on disk.
        if (!icon.convertToFormat(QImage::Format_ARGB32).save(target, "PNG")) {
            std::fprintf(stderr, "make_icons: não foi possível gravar %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
