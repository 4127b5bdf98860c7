/*
 * Builds the frame both print windows share: a panel filling the window, a top bar and, when the
 * bar has an inner height, a coloured panel inside it that holds the Fechar and Calibrar
 * Impressora buttons. The constructor creates the widgets, and layoutBar places them, again on
 * every resize, so the buttons stay at the right end of the bar.
 */
#include "printing/PrintWindow.h"

#include "app/core/Messages.h"
#include "calibration/uCalibrarImpressora.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

namespace quorvel::printing {

namespace {

const QColor kBarColor(0x00, 0x69, 0x9B);

QFrame *panel(QWidget *parent, const char *name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::NoFrame);
    return frame;
}

} // namespace

PrintWindow::PrintWindow(const char *objectName, const QSize &designSize, const Bar &bar, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_bar(bar)
{
    setObjectName(QLatin1String(objectName));
    resize(designSize);
    setWindowState(Qt::WindowMaximized);
    setFont(ui::fonts::tahoma(11));
    setAutoFillBackground(true);
    ui::setColor(this, QPalette::Window, palette().color(QPalette::Button));

    PanelPrincipal = panel(this, "PanelPrincipal");
    PanelTopo = panel(PanelPrincipal, "PanelTopo");
    QWidget *colored = PanelTopo;
    // With an inner height the colour and buttons go on pnlBottom; otherwise PanelTopo itself is
    // coloured and holds them, and pnlBottom stays null, which layoutBar tests.
    if (bar.innerHeight > 0) {
        pnlBottom = panel(PanelTopo, "pnlBottom");
        colored = pnlBottom;
    }
    colored->setAutoFillBackground(true);
    ui::setColor(colored, QPalette::Window, kBarColor);

    btnFechar = new QPushButton(QStringLiteral("Fechar"), colored);
    btnFechar->setObjectName(QStringLiteral("btnFechar"));
    btnFechar->setIcon(QIcon(closeGlyph()));
    btnFechar->setIconSize(QSize(16, 16));
    btnFechar->setFixedSize(bar.buttonSize);
    btnFechar->setCursor(Qt::PointingHandCursor);
    connect(btnFechar, &QPushButton::clicked, this, [this] { btnFecharClick(); });

    // Where the card lands on the printer is set where the cards are printed.
    btnCalibrar = new QPushButton(QStringLiteral("Calibrar Impressora"), colored);
    btnCalibrar->setObjectName(QStringLiteral("btnCalibrar"));
    // The width is the caption's size hint plus 16 pixels; the height matches Fechar's.
    btnCalibrar->setFixedSize(btnCalibrar->sizeHint().width() + 16, bar.buttonSize.height());
    btnCalibrar->setCursor(Qt::PointingHandCursor);
    connect(btnCalibrar, &QPushButton::clicked, this, [] { messages::guard([] { calibration::openCalibration(); }); });

    layoutBar();
}

QPixmap PrintWindow::closeGlyph()
{
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xD0, 0x10, 0x10), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    return glyph;
}

void PrintWindow::btnFecharClick()
{
    close();
}

void PrintWindow::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, then the bar is laid out again for the new size.
    QWidget::resizeEvent(event);
    layoutBar();
}

void PrintWindow::layoutBar()
{
    PanelPrincipal->setGeometry(rect());
    PanelTopo->setGeometry(0, 0, width(), m_bar.topHeight);
    QWidget *colored = PanelTopo;
    if (pnlBottom) {
        pnlBottom->setGeometry(0, 0, width(), m_bar.innerHeight);
        colored = pnlBottom;
    }
    // Buttons are centred in the smaller of the coloured panel's height and topHeight: with a 57
    // bar, no inner panel and 55-pixel buttons, y is (57 − 55) / 2 = 1. Fechar sits 1 pixel from
    // the right edge and Calibrar 6 pixels to its left.
    btnFechar->move(colored->width() - btnFechar->width() - 1,
                    (std::min(colored->height(), m_bar.topHeight) - btnFechar->height()) / 2);
    btnCalibrar->move(btnFechar->x() - btnCalibrar->width() - 6, btnFechar->y());
}

} // namespace quorvel::printing
