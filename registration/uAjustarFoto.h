#pragma once

#include "registration/PhotoFraming.h"

#include <QDialog>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace quorvel::registration {

// The picture turned as the operator set it, the frame over it, the rest
// dimmed. The mouse drags the frame, the wheel scales it; the arrows move it
// (Shift: further), + and - scale it.
class PhotoFrameView : public QWidget
{
    Q_OBJECT
public:
    PhotoFrameView(PhotoFraming &framing, QWidget *parent = nullptr);

    // Where the frame lies on the widget.
    QRectF frameOnScreen() const;
    void refresh(); // the picture was turned

Q_SIGNALS:
    void frameChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void wheelEvent(QWheelEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    double scale() const; // widget pixels per picture pixel
    QPointF centreOnScreen() const;
    void rebuild();

    PhotoFraming &m_framing;
    QImage m_shown; // the turned picture at the widget's size
    QPointF m_dragFrom;
    bool m_dragging = false;
};

} // namespace quorvel::registration

// "Ajustar Foto": frames a picture for the card's photo box. Accepted with
// "Usar", photoJpeg() is what goes into the photo box.
class TformAjustarFoto : public QDialog
{
    Q_OBJECT
public:
    // `boxMm`: the photo box of the loaded single-badge template.
    TformAjustarFoto(QImage picture, QSizeF boxMm, QWidget *parent = nullptr);
    ~TformAjustarFoto() override;

    QByteArray photoJpeg() const { return m_jpeg; }
    quorvel::registration::PhotoFraming &framing() { return *m_framing; }

    quorvel::registration::PhotoFrameView *imgQuadro;
    QLabel *imgPrevia;
    QPushButton *btnGirarEsquerda;
    QPushButton *btnGirarDireita;
    QSlider *sldInclinacao;
    QLabel *lblInclinacao;
    QCheckBox *ckNiveis;
    QPushButton *btnUsar;
    QPushButton *btnCancelar;

    // The largest picture the editor decodes; more never reaches a badge.
    static constexpr int kMaxSide = 6000;
    // Nor a picture of more pixels than this: decoding it whole would take
    // gigabytes, and no camera gives one.
    static constexpr qint64 kMaxPixels = 60LL * 1000 * 1000;
    // A picture file or stored photo read upright, at most kMaxSide a side.
    // Throws quorvel::Failure with a clear message.
    static QImage readPicture(const QByteArray &bytes, const QString &origin);

private:
    void updatePreview();
    void btnUsarClick();

    std::unique_ptr<quorvel::registration::PhotoFraming> m_framing;
    QByteArray m_jpeg;
};
