#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace quorvel::ui {

// Paints a picture stretched over the whole of its parent's client area,
// beneath the parent's other children. The picture is decoded at the size it
// is drawn, so a large photograph costs no more memory than the window.
class TEvWallPaper : public QWidget
{
    Q_OBJECT
public:
    TEvWallPaper(const QString &pictureFile, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_file;
    QImage m_scaled;
    bool m_unreadable = false;
};

} // namespace quorvel::ui
