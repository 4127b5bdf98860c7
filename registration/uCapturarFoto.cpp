/*
 * Takes a holder's photo from a camera, with a framing guide drawn over the picture. CameraView
 * paints either a picture scaled to fit, with the guide box, head oval and eye line over it, or a
 * centred text notice. TformCapturarFoto routes camera frames through a QMediaCaptureSession to a
 * video sink, and frameArrived keeps the newest one in m_live and shows it until a still is taken.
 * takeStill freezes the photo in m_taken and swaps which buttons are enabled; Repetir returns to
 * the live picture. The chosen camera and resolution are read from and written to the ini section
 * "Camera", and m_filling silences the combo handlers while the lists are refilled.
 */
#include "registration/uCapturarFoto.h"

#include "platform/report/IniSection.h"
#include "platform/ui/Fonts.h"

#include <QCamera>
#include <QCameraDevice>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>

namespace quorvel::registration {

CameraView::CameraView(double boxAspect, QWidget *parent) : QWidget(parent), m_aspect(boxAspect)
{
    setMinimumSize(480, 360);
    // paintEvent fills the whole rect before drawing anything, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus); // Space and Enter reach the window, not a button
}

void CameraView::setPicture(const QImage &picture)
{
    m_picture = picture;
    // paintEvent shows the text whenever a notice is set, so the notice must be dropped for the
    // picture to appear.
    m_notice.clear();
    update();
}

void CameraView::setNotice(const QString &text)
{
    m_notice = text;
    if (!text.isEmpty())
        m_picture = QImage();
    update();
}

QRectF CameraView::pictureRect() const
{
    if (m_picture.isNull())
        return QRectF(rect());
    // Example: a 1280×720 frame in a 640×480 widget scales to 640×360 and is placed at (0, 60),
    // leaving bars above and below.
    const QSizeF size = QSizeF(m_picture.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QRectF CameraView::guideBox() const
{
    // The box as tall as most of the picture, centred: the holder sits so the
    // face fills the oval.
    const QRectF picture = pictureRect();
    // Example: a 640×360 picture with aspect 0.75 gives h=324 and w=243, which fits. With aspect
    // 2.0, w would be 648 > 576, so w becomes 576 and h becomes 288.
    double h = picture.height() * 0.9;
    double w = h * m_aspect;
    if (w > picture.width() * 0.9) {
        w = picture.width() * 0.9;
        h = w / m_aspect;
    }
    return QRectF(picture.center() - QPointF(w / 2, h / 2), QSizeF(w, h));
}

void CameraView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x30, 0x30, 0x30));
    // A notice or a missing picture shows only text, without the guide.
    if (!m_notice.isEmpty() || m_picture.isNull()) {
        p.setPen(Qt::white);
        p.setFont(ui::fonts::segoeUi(15));
        p.drawText(rect().adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap,
                   m_notice.isEmpty() ? QStringLiteral("Aguardando a imagem da câmera...") : m_notice);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), m_picture);
    const QRectF box = guideBox();
    // Outside the card's box dimmed; the oval for the head, the line for the eyes.
    QPainterPath outside;
    outside.addRect(pictureRect());
    // The path holds two rectangles and uses the default odd-even fill, so the box cancels out and
    // only the area around it is dimmed.
    outside.addRect(box);
    p.fillPath(outside, QColor(0, 0, 0, 110));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(box);
    // The oval is 60% of the box width, runs from 12% to 74% of its height, and is centred
    // horizontally.
    const QRectF head(box.center().x() - box.width() * 0.3, box.top() + box.height() * 0.12, box.width() * 0.6,
                      box.height() * 0.62);
    p.setPen(QPen(QColor(0xFF, 0xC8, 0x00), 2, Qt::DashLine));
    p.drawEllipse(head);
    // The eye line sits at 45% of the oval's height and is inset by 10% of its width on each side.
    const double eyes = head.top() + head.height() * 0.45;
    p.drawLine(QPointF(head.left() + head.width() * 0.1, eyes), QPointF(head.right() - head.width() * 0.1, eyes));
}

} // namespace quorvel::registration

using quorvel::registration::CameraView;
namespace ini = quorvel::report::ini;

namespace {

// Section under which both "Dispositivo" and "Resolucao" are stored.
const QString kSection = QStringLiteral("Camera");

QString resolutionText(const QSize &size)
{
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

} // namespace

QString TformCapturarFoto::noCameraMessage()
{
    return QStringLiteral("Nenhuma câmera foi encontrada neste computador. Ligue uma câmera: ela aparece aqui assim "
                          "que for reconhecida. Para usar um arquivo, feche esta janela e clique em \"Busca Foto\".");
}

QString TformCapturarFoto::unpluggedMessage()
{
    return QStringLiteral("A câmera foi desconectada. Ligue-a de novo ou escolha outra câmera.");
}

QString TformCapturarFoto::cameraFailedMessage(const QString &detail)
{
    QString text = QStringLiteral("A câmera não pôde ser usada; ela pode estar em uso por outro programa. "
                                  "Feche o outro programa e escolha a câmera de novo.");
    // Any detail from Qt is added on its own line, in parentheses.
    if (!detail.isEmpty())
        text += QStringLiteral("\n(%1)").arg(detail);
    return text;
}

TformCapturarFoto::TformCapturarFoto(QSizeF boxMm, QString settingsPath, QWidget *parent)
    : QDialog(parent),
      m_settingsPath(std::move(settingsPath)),
      m_session(new QMediaCaptureSession(this)),
      m_sink(new QVideoSink(this)),
      m_capture(new QImageCapture(this)),
      m_devices(new QMediaDevices(this))
{
    setObjectName(QStringLiteral("formCapturarFoto"));
    setWindowTitle(QStringLiteral("Capturar Foto"));
    setModal(true);
    setFont(quorvel::ui::fonts::segoeUi(12));
    // Width over height of the card's photo box, for example 30×40 mm gives 0.75; an invalid size
    // or zero height falls back to 0.75.
    const double aspect = boxMm.isValid() && boxMm.height() > 0 ? boxMm.width() / boxMm.height() : 0.75;

    imgCamera = new CameraView(aspect, this);
    imgCamera->setObjectName(QStringLiteral("imgCamera"));
    cbCamera = new QComboBox(this);
    cbCamera->setObjectName(QStringLiteral("cbCamera"));
    cbResolucao = new QComboBox(this);
    cbResolucao->setObjectName(QStringLiteral("cbResolucao"));
    lblAviso = new QLabel(this);
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setWordWrap(true);
    lblAviso->setStyleSheet(QStringLiteral("color: #B00000;"));
    lblAviso->hide();
    btnCapturar = new QPushButton(QStringLiteral("Capturar (Espaço)"), this);
    btnCapturar->setObjectName(QStringLiteral("btnCapturar"));
    btnRepetir = new QPushButton(QStringLiteral("Repetir"), this);
    btnRepetir->setObjectName(QStringLiteral("btnRepetir"));
    btnUsarFoto = new QPushButton(QStringLiteral("Usar Foto"), this);
    btnUsarFoto->setObjectName(QStringLiteral("btnUsarFoto"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    for (QPushButton *b : {btnCapturar, btnRepetir, btnUsarFoto, btnCancelar})
        b->setAutoDefault(false); // Enter captures; it never presses a button by itself

    auto *choices = new QGridLayout;
    choices->addWidget(new QLabel(QStringLiteral("Câmera:"), this), 0, 0);
    choices->addWidget(cbCamera, 0, 1);
    choices->addWidget(new QLabel(QStringLiteral("Resolução:"), this), 0, 2);
    choices->addWidget(cbResolucao, 0, 3);
    choices->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnCapturar);
    buttons->addWidget(btnRepetir);
    buttons->addStretch(1);
    buttons->addWidget(btnUsarFoto);
    buttons->addWidget(btnCancelar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(imgCamera, 1);
    layout->addWidget(lblAviso);
    layout->addLayout(buttons);

    // The session feeds frames to m_sink and stills to m_capture; the camera itself is attached
    // later, in startCamera.
    m_session->setVideoSink(m_sink);
    m_session->setImageCapture(m_capture);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &TformCapturarFoto::frameArrived);
    connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) { takeStill(image); });
    connect(m_capture, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString &text) {
        // The still could not be had: the live frame on screen is taken instead.
        if (!m_still && !m_live.isNull())
            takeStill(m_live);
        else
            showNotice(cameraFailedMessage(text));
    });
    connect(m_devices, &QMediaDevices::videoInputsChanged, this, &TformCapturarFoto::devicesChanged);
    // While listCameras or listResolutions refill the combos, m_filling stops this handler from
    // restarting the camera or overwriting the saved choice. A new camera has its resolutions
    // relisted first, because the sizes depend on the device.
    connect(cbCamera, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        listResolutions();
        startCamera();
        remember();
    });
    connect(cbResolucao, &QComboBox::currentIndexChanged, this, [this] {
        if (m_filling)
            return;
        startCamera();
        remember();
    });
    connect(btnCapturar, &QPushButton::clicked, this, &TformCapturarFoto::btnCapturarClick);
    connect(btnRepetir, &QPushButton::clicked, this, &TformCapturarFoto::btnRepetirClick);
    // Only accepted once a still exists.
    connect(btnUsarFoto, &QPushButton::clicked, this, [this] {
        if (m_still)
            accept();
    });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    btnCapturar->setEnabled(false); // until the camera shows a picture
    btnRepetir->setEnabled(false);
    btnUsarFoto->setEnabled(false);
    resize(760, 600);
    // The combos must hold a device and a size before startCamera reads them.
    listCameras();
    startCamera();
    imgCamera->setFocus();
}

TformCapturarFoto::~TformCapturarFoto()
{
    // Detaches the camera from the session and deletes it before the children go.
    stopCamera();
}

void TformCapturarFoto::showNotice(const QString &text)
{
    lblAviso->setText(text);
    // An empty text hides the label.
    lblAviso->setVisible(!text.isEmpty());
    // The whole message under the picture; where the picture would be, only that there is none.
    if (!text.isEmpty() && m_live.isNull() && !m_still)
        imgCamera->setNotice(QStringLiteral("Sem imagem da câmera"));
    // Capturar stays enabled only while there is a live frame and no still is held.
    btnCapturar->setEnabled(!m_still && !m_live.isNull());
}

void TformCapturarFoto::listCameras()
{
    m_filling = true;
    // On the first fill the combo is empty, so the saved "Dispositivo" is used (empty when the
    // section or key is missing). Later fills keep the current selection by its id.
    const QString wanted = cbCamera->count() > 0 ? cbCamera->currentData().toString()
                                                 : ini::readSection(m_settingsPath, kSection)
                                                       .value_or(QMap<QString, QString>())
                                                       .value(QStringLiteral("Dispositivo"));
    cbCamera->clear();
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice &camera : cameras)
        cbCamera->addItem(camera.description(), QString::fromLatin1(camera.id()));
    int index = cbCamera->findData(wanted);
    // If the wanted id is gone, the system default device is used. When there is no default
    // either, index stays -1 and becomes 0.
    if (index < 0)
        for (int i = 0; i < cameras.size(); ++i)
            if (cameras.at(i).isDefault())
                index = i;
    cbCamera->setCurrentIndex(std::max(0, index));
    cbCamera->setEnabled(!cameras.isEmpty());
    // Cleared before listResolutions, which sets and clears the flag itself.
    m_filling = false;
    listResolutions();
}

void TformCapturarFoto::listResolutions()
{
    m_filling = true;
    // The match is by display text, such as "1920 × 1080", so a saved size is found again only if
    // the new camera offers it.
    const QString wanted = cbResolucao->count() > 0 ? cbResolucao->currentText()
                                                    : ini::readSection(m_settingsPath, kSection)
                                                          .value_or(QMap<QString, QString>())
                                                          .value(QStringLiteral("Resolucao"));
    cbResolucao->clear();
    const QByteArray id = cbCamera->currentData().toString().toLatin1();
    QList<QSize> sizes;
    // Several formats (pixel formats, frame rates) can share one size, so each resolution of the
    // selected device is kept once.
    for (const QCameraDevice &camera : QMediaDevices::videoInputs())
        if (camera.id() == id)
            for (const QCameraFormat &format : camera.videoFormats())
                if (!sizes.contains(format.resolution()))
                    sizes << format.resolution();
    // Largest area first, so that the fallback index 0 is the highest resolution. For example,
    // 1920×1080 (2073600 pixels) comes before 1280×720.
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize &a, const QSize &b) { return a.width() * a.height() > b.width() * b.height(); });
    for (const QSize &size : sizes)
        cbResolucao->addItem(resolutionText(size), size);
    const int index = cbResolucao->findText(wanted);
    cbResolucao->setCurrentIndex(index >= 0 ? index : 0);
    cbResolucao->setEnabled(!sizes.isEmpty());
    m_filling = false;
}

void TformCapturarFoto::stopCamera()
{
    if (m_camera) {
        // The camera is detached from the session before it is deleted. m_camera is a QPointer, so
        // it becomes null afterwards.
        m_session->setCamera(nullptr);
        delete m_camera;
    }
    // An empty m_cameraId marks that no camera is running; devicesChanged relies on this.
    m_cameraId.clear();
}

void TformCapturarFoto::startCamera()
{
    stopCamera();
    const QByteArray id = cbCamera->currentData().toString().toLatin1();
    QCameraDevice device;
    for (const QCameraDevice &camera : QMediaDevices::videoInputs())
        if (camera.id() == id)
            device = camera;
    // No device with that id, including when the list is empty: a notice is shown, and m_cameraId
    // stays empty.
    if (device.isNull()) {
        showNotice(noCameraMessage());
        return;
    }
    showNotice(QString());
    m_camera = new QCamera(device, this);
    m_cameraId = id;
    // The size is stored as item data. With no resolutions it is invalid, no format matches, and
    // the camera keeps its own default format.
    const QSize wanted = cbResolucao->currentData().toSize();
    // Of the formats at that size, the one with the most frames a second.
    QCameraFormat best;
    // Example: formats at 1280×720 with 30 and 60 frames a second give the 60 one.
    for (const QCameraFormat &format : device.videoFormats())
        if (format.resolution() == wanted && (best.isNull() || format.maxFrameRate() > best.maxFrameRate()))
            best = format;
    if (!best.isNull())
        m_camera->setCameraFormat(best);
    connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error != QCamera::NoError)
            showNotice(cameraFailedMessage(text));
    });
    m_session->setCamera(m_camera);
    m_camera->start();
}

void TformCapturarFoto::devicesChanged()
{
    // The id of the running camera, which is empty if none is running.
    const QByteArray current = m_cameraId;
    listCameras();
    bool stillThere = false;
    for (const QCameraDevice &camera : QMediaDevices::videoInputs())
        stillThere = stillThere || camera.id() == current;
    // The running camera was unplugged. The live frame is dropped before showNotice so that
    // Capturar disables and the view shows its notice.
    if (!current.isEmpty() && !stillThere) {
        stopCamera();
        m_live = QImage();
        showNotice(unpluggedMessage());
        return;
    }
    // No camera was running and one is now listed: it starts at once.
    if (current.isEmpty() && cbCamera->count() > 0)
        startCamera(); // a camera came: it shows at once
}

void TformCapturarFoto::frameArrived(const QVideoFrame &frame)
{
    // Invalid frames and frames that do not convert to an image are ignored.
    if (!frame.isValid())
        return;
    QImage image = frame.toImage();
    if (image.isNull())
        return;
    m_live = std::move(image);
    // The first real frame clears only the no-camera message; other notices stay.
    if (lblAviso->isVisible() && lblAviso->text() == noCameraMessage())
        showNotice(QString());
    // While a still is held, m_live keeps updating but the view keeps the still.
    if (!m_still) {
        imgCamera->setPicture(m_live);
        btnCapturar->setEnabled(true);
    }
}

void TformCapturarFoto::btnCapturarClick()
{
    // Ignored while a still is held.
    if (m_still)
        return;
    // The camera's still when it gives one; otherwise the frame on screen.
    if (m_camera && m_capture->isReadyForCapture())
        m_capture->capture();
    else if (!m_live.isNull())
        takeStill(m_live);
}

void TformCapturarFoto::takeStill(const QImage &image)
{
    if (image.isNull())
        return;
    // Converted so that picture() always returns one pixel format.
    m_taken = image.convertToFormat(QImage::Format_RGB32);
    m_still = true;
    imgCamera->setPicture(m_taken);
    btnCapturar->setEnabled(false);
    btnRepetir->setEnabled(true);
    btnUsarFoto->setEnabled(true);
    imgCamera->setFocus();
}

void TformCapturarFoto::btnRepetirClick()
{
    m_still = false;
    m_taken = QImage();
    if (!m_live.isNull())
        imgCamera->setPicture(m_live);
    // With no live frame, Capturar stays disabled until a frame arrives.
    btnCapturar->setEnabled(!m_live.isNull());
    btnRepetir->setEnabled(false);
    btnUsarFoto->setEnabled(false);
    imgCamera->setFocus();
}

void TformCapturarFoto::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On the live picture, Space and Enter capture. On a still, Enter or Return accepts and
        // Space does nothing. The key is consumed either way, while Escape and other keys go to
        // QDialog.
        if (!m_still)
            btnCapturarClick();
        else if (e->key() != Qt::Key_Space)
            accept(); // Enter on the picture taken uses it
        return;
    default: QDialog::keyPressEvent(e);
    }
}

void TformCapturarFoto::remember() const
{
    // With no cameras nothing is saved, so the stored choice is not overwritten with empty values.
    if (cbCamera->count() == 0)
        return;
    ini::writeSection(m_settingsPath, kSection,
                      {{QStringLiteral("Dispositivo"), cbCamera->currentData().toString()},
                       {QStringLiteral("Resolucao"), cbResolucao->currentText()}});
}
