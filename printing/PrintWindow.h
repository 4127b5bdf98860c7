#pragma once

#include <QWidget>

class QFrame;
class QPushButton;

namespace quorvel::printing {

// The frame both print windows share: borderless, maximised, a top bar in the
// bar colour with "Fechar" at its right end and "Calibrar Impressora" beside it. Closing hides it; the window
// lives on for the next print run.
class PrintWindow : public QWidget
{
    Q_OBJECT
public:
    struct Bar
    {
        int topHeight;      // PanelTopo
        int innerHeight;    // panel inside the top bar that carries the colour; 0 for none
        QSize buttonSize;   // btnFechar
    };

    PrintWindow(const char *objectName, const QSize &designSize, const Bar &bar, QWidget *parent = nullptr);

    QFrame *PanelPrincipal = nullptr;
    QFrame *PanelTopo = nullptr;
    QFrame *pnlBottom = nullptr; // only where the bar has an inner panel
    QPushButton *btnFechar = nullptr;
    QPushButton *btnCalibrar = nullptr; // "Calibrar Impressora", left of Fechar

    // The 16 x 16 red cross of "Fechar".
    static QPixmap closeGlyph();

protected:
    void btnFecharClick();
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutBar();
    Bar m_bar;
};

} // namespace quorvel::printing
