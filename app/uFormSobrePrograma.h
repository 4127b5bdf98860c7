#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace quorvel::ui {
class TEvWallPaper;
}

// The about window: maker, product and version over a landscape picture, in a
// window with rounded corners.
class TFormSobrePrograma : public QWidget
{
    Q_OBJECT
public:
    explicit TFormSobrePrograma(QWidget *parent = nullptr);

    quorvel::ui::TEvWallPaper *EvWallPaper1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label2 = nullptr;

    static constexpr int kCornerEllipse = 25;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
};

extern QPointer<TFormSobrePrograma> FormSobrePrograma;
