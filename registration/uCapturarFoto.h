#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QCamera;
class QComboBox;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QMediaDevices;
class QPushButton;
class QVideoFrame;
class QVideoSink;

namespace quorvel::registration {

// The camera's live picture (or the picture taken), with the framing guide
// over it: the card's photo box in its proportions, an oval for the head and
// a line for the eyes.
class CameraView : public QWidget
{
    Q_OBJECT
public:
    CameraView(double boxAspect, QWidget *parent = nullptr);
    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    void setNotice(const QString &text); // shown where the picture would be
    // Where the guide's box lies on the widget.
    QRectF guideBox() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRectF pictureRect() const;
    double m_aspect;
    QImage m_picture;
    QString m_notice;
};

} // namespace quorvel::registration

// "Capturar Foto": the holder's photo taken with a camera. Space or Enter
// takes it, "Repetir" takes it again, "Usar Foto" hands it on (accepts).
// The camera and its resolution chosen are kept in Quorvel.ini, [Camera].
class TformCapturarFoto : public QDialog
{
    Q_OBJECT
public:
    TformCapturarFoto(QSizeF boxMm, QString settingsPath, QWidget *parent = nullptr);
    ~TformCapturarFoto() override;

    // The picture taken, once "Usar Foto" was pressed.
    QImage picture() const { return m_taken; }

    // Where the live frames arrive; a test feeds its own here.
    QVideoSink *videoSink() const { return m_sink; }
    QImageCapture *imageCapture() const { return m_capture; }

    quorvel::registration::CameraView *imgCamera;
    QComboBox *cbCamera;
    QComboBox *cbResolucao;
    QLabel *lblAviso;
    QPushButton *btnCapturar;
    QPushButton *btnRepetir;
    QPushButton *btnUsarFoto;
    QPushButton *btnCancelar;

    static QString noCameraMessage();
    static QString unpluggedMessage();
    static QString cameraFailedMessage(const QString &detail);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void listCameras();
    void listResolutions();
    void startCamera();
    void stopCamera();
    void frameArrived(const QVideoFrame &frame);
    void devicesChanged();
    void btnCapturarClick();
    void btnRepetirClick();
    void takeStill(const QImage &image);
    void remember() const;
    void showNotice(const QString &text);

    QString m_settingsPath;
    QMediaCaptureSession *m_session;
    QVideoSink *m_sink;
    QImageCapture *m_capture;
    QMediaDevices *m_devices;
    QPointer<QCamera> m_camera;
    QByteArray m_cameraId;
    QImage m_live;
    QImage m_taken;
    bool m_still = false;
    bool m_filling = false;
};
