/*
 * PhotoFrameView draws the turned picture scaled into the widget with the frame over it. It turns
 * mouse drags, wheel notches and keys into moves and scales of a shared PhotoFraming, emitting
 * frameChanged after each change. TformAjustarFoto owns that PhotoFraming and places the view
 * beside a preview label, turn buttons, a tilt slider and a levels check box. Turns and tilt must
 * call refresh() because the view caches the turned picture, while frame moves only repaint. Usar
 * stores the result as JPEG and accepts. readPicture decodes bytes upright, refusing pictures with
 * too many pixels and decoding overlong sides at a reduced size.
 */
#include "registration/uAjustarFoto.h"

#include "app/core/Messages.h"
#include "platform/Failure.h"
#include "platform/report/UprightPhoto.h"
#include "platform/ui/Fonts.h"

#include <QBuffer>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace quorvel::registration {

PhotoFrameView::PhotoFrameView(PhotoFraming &framing, QWidget *parent) : QWidget(parent), m_framing(framing)
{
    // Strong focus lets the arrow and +/- keys reach the view.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(420, 420);
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Arraste o quadro com o mouse; a roda do mouse, + e - mudam o tamanho; "
                              "as setas o movem (com Shift, mais depressa)"));
}

// The scale is screen pixels per picture pixel, keeping an 8 px margin on each side. For example,
// a 436×436 widget and a 1000×2000 turned picture give min(0.42, 0.21) = 0.21.
double PhotoFrameView::scale() const
{
    const QSizeF turned = m_framing.turnedSize();
    // An empty turned size returns 1, which avoids dividing by zero.
    if (turned.isEmpty())
        return 1;
    return std::min((width() - 16) / turned.width(), (height() - 16) / turned.height());
}

QPointF PhotoFrameView::centreOnScreen() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

QRectF PhotoFrameView::frameOnScreen() const
{
    const double s = scale();
    // The picture is drawn centred in the widget, and the frame's centre is measured from the
    // turned picture's centre, so the two offsets simply add.
    const QPointF c = centreOnScreen() + m_framing.frameCentre() * s;
    const QSizeF size(m_framing.frameWidth() * s, m_framing.frameHeight() * s);
    return QRectF(c - QPointF(size.width() / 2, size.height() / 2), size);
}

void PhotoFrameView::rebuild()
{
    // The turned picture drawn once at the widget's size; moving the frame only repaints over it.
    const double s = scale();
    const QSizeF turned = m_framing.turnedSize() * s;
    // Sizes are rounded up and kept at least 1 px, so a tiny scale still gives a valid image.
    m_shown = QImage(std::max(1, int(std::ceil(turned.width()))), std::max(1, int(std::ceil(turned.height()))),
                     QImage::Format_ARGB32_Premultiplied);
    // The transparent fill lets the corners outside a tilted picture show the dark background.
    m_shown.fill(Qt::transparent); // the turned picture's own edges show
    const QImage &picture = m_framing.picture();
    // From a copy near the shown size: smooth and quick.
    const QSize near = (QSizeF(picture.size()) * s).toSize().expandedTo(QSize(1, 1));
    const QImage small = picture.scaled(near, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&m_shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translating to the centre, rotating, then shifting back by half the small image turns the
    // picture about its own centre.
    p.translate(m_shown.width() / 2.0, m_shown.height() / 2.0);
    p.rotate(m_framing.degrees());
    p.translate(-small.width() / 2.0, -small.height() / 2.0);
    p.drawImage(0, 0, small);
}

void PhotoFrameView::refresh()
{
    rebuild();
    update();
}

void PhotoFrameView::resizeEvent(QResizeEvent *)
{
    // The scale depends on the widget's size, so the cached picture is redrawn on every resize.
    rebuild();
}

void PhotoFrameView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x40, 0x40, 0x40));
    const QPointF corner = centreOnScreen() - QPointF(m_shown.width() / 2.0, m_shown.height() / 2.0);
    p.drawImage(corner, m_shown);
    const QRectF frame = frameOnScreen();
    // Outside the frame dimmed: what stays out of the card.
    QPainterPath outside;
    // A path holding both rectangles fills with the odd-even rule by default, so only the area
    // outside the frame is dimmed.
    outside.addRect(QRectF(rect()));
    outside.addRect(frame);
    p.fillPath(outside, QColor(0, 0, 0, 130));
    p.setRenderHint(QPainter::Antialiasing);
    // The amber outline shows that the view has the focus and the keys act on the frame.
    p.setPen(QPen(hasFocus() ? QColor(0xFF, 0xC8, 0x00) : Qt::white, 2));
    p.drawRect(frame);
    // Thirds, to place the eyes and the chin.
    p.setPen(QPen(QColor(255, 255, 255, 110), 1, Qt::DashLine));
    // The values i = 1 and 2 draw two lines each way, cutting the frame into thirds.
    for (int i = 1; i < 3; ++i) {
        p.drawLine(QPointF(frame.left() + frame.width() * i / 3, frame.top()),
                   QPointF(frame.left() + frame.width() * i / 3, frame.bottom()));
        p.drawLine(QPointF(frame.left(), frame.top() + frame.height() * i / 3),
                   QPointF(frame.right(), frame.top() + frame.height() * i / 3));
    }
}

void PhotoFrameView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Each move applies only the change since the last event, so the frame follows the pointer
    // without drifting.
    m_dragFrom = e->position();
    setCursor(Qt::ClosedHandCursor);
}

void PhotoFrameView::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_dragging)
        return;
    // Screen pixels become picture pixels: 21 px at scale 0.21 moves the frame 100 picture pixels.
    const QPointF by = (e->position() - m_dragFrom) / scale();
    m_dragFrom = e->position();
    m_framing.moveFrame(by);
    update();
    Q_EMIT frameChanged();
}

void PhotoFrameView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void PhotoFrameView::wheelEvent(QWheelEvent *e)
{
    // One wheel notch is 120 units, and fine-scrolling devices give fractions of a notch.
    const double notches = e->angleDelta().y() / 120.0;
    if (notches == 0)
        return;
    // Up makes the frame smaller: the face comes closer, as in a viewer.
    m_framing.scaleFrame(std::pow(0.9, notches));
    update();
    Q_EMIT frameChanged();
    e->accept();
}

void PhotoFrameView::keyPressEvent(QKeyEvent *e)
{
    // The step is 2% of the frame's width, or 10% with Shift; a 500 px frame moves 10 or 50
    // picture pixels. Tying the step to the frame makes it feel the same at any frame size.
    const double step = m_framing.frameWidth() * (e->modifiers() & Qt::ShiftModifier ? 0.1 : 0.02);
    switch (e->key()) {
    case Qt::Key_Left: m_framing.moveFrame({-step, 0}); break;
    case Qt::Key_Right: m_framing.moveFrame({step, 0}); break;
    case Qt::Key_Up: m_framing.moveFrame({0, -step}); break;
    case Qt::Key_Down: m_framing.moveFrame({0, step}); break;
    case Qt::Key_Plus:
    // Equal is accepted too, so the unshifted key enlarges the frame on layouts where + shares the
    // = key.
    case Qt::Key_Equal: m_framing.scaleFrame(1 / 0.9); break;
    case Qt::Key_Minus: m_framing.scaleFrame(0.9); break;
    // Other keys go to the base class, with no repaint and no signal.
    default: QWidget::keyPressEvent(e); return;
    }
    update();
    Q_EMIT frameChanged();
}

} // namespace quorvel::registration

using quorvel::registration::PhotoFrameView;
using quorvel::registration::PhotoFraming;
namespace msg = quorvel::messages;

TformAjustarFoto::TformAjustarFoto(QImage picture, QSizeF boxMm, QWidget *parent)
    : QDialog(parent), m_framing(std::make_unique<PhotoFraming>(std::move(picture), boxMm))
{
    setObjectName(QStringLiteral("formAjustarFoto"));
    setWindowTitle(QStringLiteral("Ajustar Foto"));
    setModal(true);
    setFont(quorvel::ui::fonts::segoeUi(12));

    imgQuadro = new PhotoFrameView(*m_framing, this);
    imgQuadro->setObjectName(QStringLiteral("imgQuadro"));

    auto *previa = new QLabel(QStringLiteral("Como sai no crachá:"), this);
    imgPrevia = new QLabel(this);
    imgPrevia->setObjectName(QStringLiteral("imgPrevia"));
    // The card's box in its own proportions, about as large as the registration window's.
    const QSize previewSize(int(std::lround(241 * m_framing->aspect())), 241);
    imgPrevia->setFixedSize(previewSize);
    imgPrevia->setFrameShape(QFrame::Box);
    // The pixmap is rendered at the label's fixed size, and scaled contents keep it filling the
    // label.
    imgPrevia->setScaledContents(true);

    btnGirarEsquerda = new QPushButton(QStringLiteral("Girar 90° ⟲"), this);
    btnGirarEsquerda->setObjectName(QStringLiteral("btnGirarEsquerda"));
    btnGirarEsquerda->setToolTip(QStringLiteral("Girar a foto 90° para a esquerda (Ctrl+L)"));
    btnGirarEsquerda->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    btnGirarDireita = new QPushButton(QStringLiteral("Girar 90° ⟳"), this);
    btnGirarDireita->setObjectName(QStringLiteral("btnGirarDireita"));
    btnGirarDireita->setToolTip(QStringLiteral("Girar a foto 90° para a direita (Ctrl+R)"));
    btnGirarDireita->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    lblInclinacao = new QLabel(this);
    lblInclinacao->setObjectName(QStringLiteral("lblInclinacao"));
    sldInclinacao = new QSlider(Qt::Horizontal, this);
    sldInclinacao->setObjectName(QStringLiteral("sldInclinacao"));
    // The slider's range matches kMaxFineDegrees, in whole degrees.
    sldInclinacao->setRange(-int(PhotoFraming::kMaxFineDegrees), int(PhotoFraming::kMaxFineDegrees));
    sldInclinacao->setPageStep(5);
    sldInclinacao->setTickPosition(QSlider::TicksBelow);
    sldInclinacao->setTickInterval(5);
    sldInclinacao->setToolTip(QStringLiteral("Endireitar a foto, grau a grau"));
    ckNiveis = new QCheckBox(QStringLiteral("Brilho e contraste automáticos"), this);
    ckNiveis->setObjectName(QStringLiteral("ckNiveis"));
    ckNiveis->setChecked(m_framing->autoLevels());
    btnUsar = new QPushButton(QStringLiteral("Usar"), this);
    btnUsar->setObjectName(QStringLiteral("btnUsar"));
    btnUsar->setDefault(true);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));

    auto *side = new QVBoxLayout;
    side->addWidget(previa);
    side->addWidget(imgPrevia, 0, Qt::AlignHCenter);
    side->addSpacing(8);
    auto *turns = new QHBoxLayout;
    turns->addWidget(btnGirarEsquerda);
    turns->addWidget(btnGirarDireita);
    side->addLayout(turns);
    side->addWidget(lblInclinacao);
    side->addWidget(sldInclinacao);
    side->addWidget(ckNiveis);
    side->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnUsar);
    buttons->addWidget(btnCancelar);
    side->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(imgQuadro, 1);
    layout->addLayout(side);

    // The view repaints itself after a frame change, so only the preview needs updating.
    connect(imgQuadro, &PhotoFrameView::frameChanged, this, [this] { updatePreview(); });
    connect(btnGirarEsquerda, &QPushButton::clicked, this, [this] {
        // A turn changes the cached turned picture, so the view is rebuilt before the preview.
        m_framing->turnQuarter(-1);
        imgQuadro->refresh();
        updatePreview();
    });
    connect(btnGirarDireita, &QPushButton::clicked, this, [this] {
        m_framing->turnQuarter(1);
        imgQuadro->refresh();
        updatePreview();
    });
    connect(sldInclinacao, &QSlider::valueChanged, this, [this](int degrees) {
        m_framing->setFineDegrees(degrees);
        imgQuadro->refresh();
        updatePreview();
    });
    connect(ckNiveis, &QCheckBox::toggled, this, [this](bool on) {
        m_framing->setAutoLevels(on);
        updatePreview();
    });
    connect(btnUsar, &QPushButton::clicked, this, [this] { msg::guard([this] { btnUsarClick(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(imgQuadro, btnGirarEsquerda);
    setTabOrder(btnGirarEsquerda, btnGirarDireita);
    setTabOrder(btnGirarDireita, sldInclinacao);
    setTabOrder(sldInclinacao, ckNiveis);
    setTabOrder(ckNiveis, btnUsar);
    setTabOrder(btnUsar, btnCancelar);
    // The focus starts on the view, so the arrow keys move the frame at once.
    imgQuadro->setFocus();
    resize(900, 560);
    // The preview is drawn once at start, so the label is not empty before the first change.
    updatePreview();
}

TformAjustarFoto::~TformAjustarFoto() = default;

void TformAjustarFoto::updatePreview()
{
    // The tilt label is taken from the slider's value.
    lblInclinacao->setText(QStringLiteral("Inclinação: %1°").arg(sldInclinacao->value()));
    imgPrevia->setPixmap(QPixmap::fromImage(m_framing->preview(imgPrevia->size())));
}

void TformAjustarFoto::btnUsarClick()
{
    // An empty result means encoding failed. The throw comes before accept, so the dialog stays
    // open.
    m_jpeg = m_framing->resultJpeg();
    if (m_jpeg.isEmpty())
        throw quorvel::Failure(QStringLiteral("Não foi possível gravar a foto ajustada em JPEG"));
    accept();
}

QImage TformAjustarFoto::readPicture(const QByteArray &bytes, const QString &origin)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is read before decoding, so an oversized picture is refused without being decoded.
    const QSize size = quorvel::report::uprightSize(reader);
    if (!size.isValid() || size.isEmpty())
        throw quorvel::Failure(QStringLiteral("%1 não contém uma imagem que possa ser lida").arg(origin));
    // The product is taken in qint64 because, for example, 50000×50000 = 2.5e9 would overflow int.
    if (qint64(size.width()) * size.height() > kMaxPixels)
        throw quorvel::Failure(QStringLiteral("%1 tem %2 × %3 pixels, mais do que os %4 milhões que se pode ajustar")
                                   .arg(origin)
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(kMaxPixels / 1000000));
    // A picture whose longer side exceeds kMaxSide is decoded at a reduced size that keeps its
    // proportions.
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        quorvel::report::setUprightScaledSize(reader, size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    QImage image;
    // A failed decode reports the reader's own error text.
    if (!reader.read(&image))
        throw quorvel::Failure(QStringLiteral("%1 não pôde ser lida: %2").arg(origin, reader.errorString()));
    return image;
}
