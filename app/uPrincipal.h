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

    QWidget *pnlToolbar = nullptr;
    quorvel::ui::ClickableImage *imgMenu = nullptr;
    QLabel *lblTitle = nullptr;
    quorvel::ui::ClickableImage *Image1 = nullptr;
    quorvel::ui::SplitView *SV = nullptr;
    quorvel::ui::CategoryButtons *catMenuItems = nullptr;
    QWidget *pnlSettings = nullptr;
    QStatusBar *StatusBar2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QList<QIcon> imlIcons;
    QList<QAction *> ActionListMenu;
    QAction *actPrincipal = nullptr;
    QAction *actCadPessoas = nullptr;
    QAction *actImpressaoUnica = nullptr;
    QAction *actConfiguracao = nullptr;
    QAction *actSair = nullptr;
    QAction *actImpressaoGeral = nullptr;
    QAction *actSobrePrograma = nullptr;
    QAction *actRenovacoes = nullptr;
    QAction *actImportarPlanilha = nullptr;
    QAction *actEmissoes = nullptr;
    QAction *actEditorModelos = nullptr;
    QAction *actCalibrarImpressora = nullptr;
    QColorDialog *ColorDlgMenu = nullptr;
    quorvel::ui::TEvMsgDlg *EvMsgDlg1 = nullptr;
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
    void actRenovacoesExecute();
    void actImportarPlanilhaExecute();
    void actEmissoesExecute();
    // Says once, in the status bar, when the register keeps no print history.
    void showHistoryState();
    void actSairExecute();

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QColor m_chosenColor = Qt::black; // the colour dialog's last accepted colour

    bool confirmExit();
    QAction *makeAction(const char *name, const QString &caption, int icon);
};

extern QPointer<TformPrincipal> formPrincipal;
