/*
 * Builds the fixed-size about window: a wallpaper, three captions, and a logo decoded for the
 * screen's pixel ratio, centred on the primary screen. Construction creates the native window and
 * starts watching its handle. The first real exposure applies the rounded outline, then stops
 * watching. The guarded global FormSobrePrograma is declared here.
 */
#include "app/uFormSobrePrograma.h"

#include "platform/ui/Colors.h"
#include "platform/ui/EvWallPaper.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/SystemIntegration.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QWindow>

QPointer<TFormSobrePrograma> FormSobrePrograma;

namespace {

// Every caption uses the rounded Arial in bold at the given pixel size, placed at an absolute
// rectangle.
QLabel *caption(QWidget *parent, const char *name, const QString &text, const QRect &at, int pixels,
                const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(at);
    label->setFont(quorvel::ui::fonts::arialRounded(pixels, true));
    quorvel::ui::setColor(label, QPalette::WindowText, color);
    return label;
}

} // namespace

TFormSobrePrograma::TFormSobrePrograma(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormSobrePrograma"));
    setWindowTitle(QStringLiteral("Sobre o Programa"));
    resize(624, 364);
    setFont(quorvel::ui::fonts::tahoma(11));

    EvWallPaper1 = new quorvel::ui::TEvWallPaper(QStringLiteral(":/wallpaper.jpg"), this);

    Label1 = caption(this, "Label1", QStringLiteral("Tamblico Rudadivari "), QRect(160, 0, 307, 28), 24,
                     QColor(0x0B, 0x2A, 0x40));
    Label3 = caption(this, "Label3", QStringLiteral("www.tamblico.com.br"), QRect(8, 328, 211, 22), 19,
                     palette().color(QPalette::Base));
    Label2 = caption(this, "Label2", QStringLiteral("Software Quorvel 4.0"), QRect(392, 328, 224, 22), 19,
                     palette().color(QPalette::Base));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(240, 112, 137, 137);
    Image1->setScaledContents(true);
    QImageReader logo(QStringLiteral(":/logo.png"));
    // The logo is decoded straight to the label's size in device pixels, for example 274×274 at a
    // ratio of 2. It is then tagged with that ratio, so it draws at 137 logical pixels without
    // scaling blur.
    logo.setScaledSize(Image1->size() * devicePixelRatioF());
    QPixmap logoPixmap = QPixmap::fromImage(logo.read());
    logoPixmap.setDevicePixelRatio(devicePixelRatioF());
    Image1->setPixmap(logoPixmap);

    // With no primary screen, the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

// The outline is made from the outer size, frame and title bar included, and
// the window system gives the frame only once the window is on the screen: so
// creation arms it, and the first exposure makes it, before the first paint.
// Showing the window again later does not make it again.
void TFormSobrePrograma::FormCreate()
{
    // winId forces the native window to exist, so windowHandle() on the next line is not null.
    winId();
    windowHandle()->installEventFilter(this);
}

bool TFormSobrePrograma::eventFilter(QObject *watched, QEvent *event)
{
    // An Expose that reports the window as not exposed does not count. The filter removes itself
    // before the outline is applied, so later exposures pass straight through.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        quorvel::ui::system::applyRoundedOutline(this, kCornerEllipse);
    }
    return QWidget::eventFilter(watched, event);
}
