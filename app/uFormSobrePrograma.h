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

    quorvel::ui::TEvWallPaper *EvWallPaper1;
    QLabel *Label1;
    QLabel *Image1;
    QLabel *Label3;
    QLabel *Label2;

    static constexpr int kCornerEllipse = 25;

private:
    void FormCreate();
};

extern QPointer<TFormSobrePrograma> FormSobrePrograma;
