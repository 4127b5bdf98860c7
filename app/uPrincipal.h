#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;
class QColorDialog;
class QLabel;
class QStatusBar;

namespace quorvel::ui {
class CategoryButtons;
class ClickableImage;
class SplitView;
class TEvMsgDlg;
class TEvSplashScreen;
} // namespace quorvel::ui

// The main window: top bar, collapsible side panel with the navigation list,
// and the empty work area. Every other window is opened from here.
class TformPrincipal : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBarColor = 0x00699B;

    explicit TformPrincipal(QWidget *parent = nullptr);
    ~TformPrincipal() override;

    QWidget *pnlToolbar;
    quorvel::ui::ClickableImage *imgMenu;
    QLabel *lblTitle;
    quorvel::ui::ClickableImage *Image1;
    quorvel::ui::SplitView *SV;
    quorvel::ui::CategoryButtons *catMenuItems;
    QWidget *pnlSettings;
    QStatusBar *StatusBar2;
    QStatusBar *StatusBar1;
    QList<QIcon> imlIcons;
    QList<QAction *> ActionListMenu;
    QAction *actPrincipal;
    QAction *actCadPessoas;
    QAction *actImpressaoUnica;
    QAction *actConfiguracao;
    QAction *actSair;
    QAction *actImpressaoGeral;
    QAction *actSobrePrograma;
    QColorDialog *ColorDlgMenu = nullptr;
    quorvel::ui::TEvMsgDlg *EvMsgDlg1;
    QPointer<quorvel::ui::TEvSplashScreen> EvSplashScreen1;

    // Paints both bars (and the navigation list beneath the captions).
    void setBarColor(const QColor &color);
    QColor barColor() const;

    void imgMenuClick();
    void SVOpening();
    void SVOpened();
    void SVClosed();
    void actCadPessoasExecute();
    void actImpressaoUnicaExecute();
    void actImpressaoGeralExecute();
    void actConfiguracaoExecute();
    void actSobreProgramaExecute();
    void actSairExecute();

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool confirmExit();
    QAction *makeAction(const char *name, const QString &caption, int icon);
};

extern QPointer<TformPrincipal> formPrincipal;
