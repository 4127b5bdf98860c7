/*
 * Builds the borderless notice dialog from fixed pixel geometry: a title label holding a drawn
 * close mark, and a white body framed by silver left, right and bottom panels around a read-only
 * text area and an Ok button. The Ok button, the close mark and the left image all accept the
 * dialog. An event filter on the children turns Enter into accept and swallows Esc, and reject is
 * empty, so acceptance is the only way the window closes. The guarded global MsgForm lives here
 * and is set by whoever shows the notice.
 */
#include "app/core/MsgFrm.h"

#include "platform/ui/ClickableImage.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

QPointer<TMsgForm> MsgForm;

namespace {

QWidget *solidPanel(QWidget *parent, const char *name, const QColor &color)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAutoFillBackground(true);
    quorvel::ui::setColor(panel, QPalette::Window, color);
    return panel;
}

// The close mark: a white X drawn to fit its box.
QPixmap closeMark(QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    // The cross spans a third of the shorter side. In the 47×57 box, s is 15 and each stroke runs
    // 7 pixels each way from the centre (23, 28).
    const int s = std::min(size.width(), size.height()) / 3;
    const QPoint c(size.width() / 2, size.height() / 2);
    p.drawLine(c + QPoint(-s / 2, -s / 2), c + QPoint(s / 2, s / 2));
    p.drawLine(c + QPoint(s / 2, -s / 2), c + QPoint(-s / 2, s / 2));
    return pm;
}

} // namespace

TMsgForm::TMsgForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("MsgForm"));
    setWindowTitle(QStringLiteral("Atenção"));
    // Every child geometry below is worked out from these 703 and 286 figures, so changing the
    // size means changing those too.
    setFixedSize(703, 286);
    const QColor silver(0xC0, 0xC0, 0xC0);

    PnlTop = new QLabel(QStringLiteral("Atenção"), this);
    PnlTop->setObjectName(QStringLiteral("PnlTop"));
    PnlTop->setAlignment(Qt::AlignCenter);
    PnlTop->setFont(quorvel::ui::fonts::segoeUi(27, true));
    PnlTop->setAutoFillBackground(true);
    PnlTop->setGeometry(0, 0, 703, 57);

    ImgClose = new quorvel::ui::ClickableImage(PnlTop);
    ImgClose->setObjectName(QStringLiteral("ImgClose"));
    // The close mark fills the title's rightmost 47 pixels, from x 656 to the window's edge.
    ImgClose->setGeometry(703 - 47, 0, 47, 57);
    ImgClose->setPixmap(closeMark(QSize(47, 57)));

    Panel2 = solidPanel(this, "Panel2", Qt::white);
    // The body fills what lies under the 57-pixel title: 229 pixels high.
    Panel2->setGeometry(0, 57, 703, 286 - 57);

    PnlLeft = solidPanel(Panel2, "PnlLeft", silver);
    PnlLeft->setGeometry(0, 0, 105, Panel2->height());
    Image1 = new quorvel::ui::ClickableImage(PnlLeft);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 105, 177);

    PnlRight = solidPanel(Panel2, "PnlRight", silver);
    PnlRight->setGeometry(703 - 9, 0, 9, Panel2->height());

    PnlBottom = solidPanel(Panel2, "PnlBottom", silver);
    // The strip sits between the 105-pixel left panel and the 9-pixel right panel, 589 wide at y
    // 174 (229 − 55).
    PnlBottom->setGeometry(105, Panel2->height() - 55, 703 - 105 - 9, 55);

    MemoMessagem = new QPlainTextEdit(Panel2);
    MemoMessagem->setObjectName(QStringLiteral("MemoMessagem"));
    MemoMessagem->setReadOnly(true);
    MemoMessagem->setFrameShape(QFrame::NoFrame);
    MemoMessagem->setFont(quorvel::ui::fonts::segoeUi(24, true));
    MemoMessagem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoMessagem->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoMessagem->setFocusPolicy(Qt::ClickFocus);
    quorvel::ui::setColor(MemoMessagem, QPalette::Base, Qt::white);
    quorvel::ui::setColor(MemoMessagem, QPalette::Text, Qt::black);
    // The text area stops at y 174, exactly where the bottom strip begins.
    MemoMessagem->setGeometry(105, 0, 592, 174);

    BTOK = new QPushButton(QStringLiteral("Ok"), Panel2);
    BTOK->setObjectName(QStringLiteral("BTOK"));
    BTOK->setGeometry(111, 180, 146, 45);
    // The button lies inside the bottom strip's area (y 180 to 225) and was created before it, so
    // it must be raised or the strip would cover it.
    BTOK->raise();

    connect(BTOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ImgClose, &quorvel::ui::ClickableImage::clicked, this, &QDialog::accept);
    connect(Image1, &quorvel::ui::ClickableImage::clicked, this, &QDialog::accept);

    // The window sees the keys before its controls do.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

bool TMsgForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
        // Esc is consumed before any child can act on it, while the empty reject covers the
        // dialog's own Esc handling.
        if (key == Qt::Key_Escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TMsgForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus moves to Ok on every show, after the base class has run. Because the text area takes
    // focus only by click, it stays without focus.
    BTOK->setFocus(Qt::OtherFocusReason);
}
