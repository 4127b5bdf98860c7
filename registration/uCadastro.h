#pragma once

#include <optional>

#include "data/Photo.h"
#include "registration/SearchGrid.h"

#include <QList>
#include <optional>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;

namespace quorvel::data {
class Query;
}
namespace quorvel::ui {
class TEvDateEdit;
class TEvKeyNavigator;
class TEvMsgDlg;
class TMaskEdit;
} // namespace quorvel::ui
namespace quorvel::registration {
class SearchListModel;
}

// The registration window: the search list ("Consulta") and the record form
// ("Manutenção") with the command bar. Every write is one direct statement.
class TformCadastro : public QWidget
{
    Q_OBJECT
public:
    explicit TformCadastro(QWidget *parent = nullptr);
    ~TformCadastro() override;

    // Header band, yellow line, pages, command bar.
    QWidget *PnlTop;
    QLabel *lblTitle;
    QWidget *pnlLinhaAmarela;
    QTabWidget *PageCadastro;
    QWidget *Tab1;
    QWidget *Tab2;
    QWidget *pnlBottom;
    QToolButton *BtInc;
    QToolButton *BtAlt;
    QToolButton *BtExc;
    QToolButton *BtCan;
    QToolButton *BtGrv;
    QToolButton *BtSair;

    // Record form.
    QGroupBox *GrManutencao;
    QLineEdit *edtID;
    QLineEdit *edtNome;
    quorvel::ui::TMaskEdit *mskDataNasc;
    QLineEdit *edtPrimeiroNome;
    QLineEdit *edtCargo_Funcao;
    QLineEdit *edtSetor;
    quorvel::ui::TEvDateEdit *mskDataAdmissao;
    QLineEdit *edtCPF;
    QLineEdit *edtRG;
    quorvel::ui::TEvDateEdit *mskValidade;
    QLineEdit *edtPai;
    QLineEdit *edtMae;
    QPushButton *btnBuscaFoto;
    QCheckBox *ckImprime;
    QPushButton *btnBuscaID;
    QPushButton *btnDesmarcar;
    QPushButton *btnImprimir;
    // The holder's data on request (LGPD): a menu of its own under the photo.
    QPushButton *btnDadosTitular;
    QAction *actExportarTitular;
    QAction *actAnonimizarTitular;
    QLabel *imgFoto;
    // The loaded holder's issued cards: how many and the last one's date,
    // and the command that lists them (in the holder's menu, F9). Hidden
    // without the print history.
    QLabel *lblEmissoes;
    QAction *actCrachasEmitidos;
    // The photo desk, beside the photo box: the camera and the framing editor.
    QPushButton *btnCamera;
    QPushButton *btnAjustarFoto;
    QAction *actCamera;
    QAction *actAjustarFoto;
    QAction *actAjustarArquivo;

    // Search page.
    QWidget *pnlPesquisa;
    QLabel *LblPesquisa;
    QLineEdit *EdPesquisar;
    QPushButton *BtFiltrar;
    quorvel::registration::SearchGrid *DBGrid1;

    // Commands (ActionManutencao, in list order) and their icons.
    QList<QAction *> ActionManutencao;
    QAction *actIncluir;
    QAction *actAlterar;
    QAction *actExcluir;
    QAction *actCancelar;
    QAction *actGravar;
    QAction *actFiltrar;
    QAction *actSair;

    quorvel::data::Query *qryFiltro;
    quorvel::data::Query *qryCad;
    quorvel::registration::SearchListModel *dsFiltro;
    quorvel::ui::TEvMsgDlg *EvMsgDlg1;
    quorvel::ui::TEvMsgDlg *EvMsgDlgDeletar;
    quorvel::ui::TEvKeyNavigator *EvKeyNavigator1;
    int OldColumn = -1; // logical column whose title was clicked last

    // True from Incluir until a Gravar that writes or Cancelar.
    bool isEditing() const { return m_editing; }
    // The photograph the form holds (what Gravar and Alterar store).
    const quorvel::data::Photo &photo() const { return m_photo; }

    // Checks and conversions of the form's texts.
    static bool ValidaMaskEdit(const QString &text);
    static bool IsNumeric(const QString &text);
    static QString PrimeiroNome(const QString &fullName);
    // dd/MM/yyyy (blanks and "_" ignored); a null date when the text is no valid date.
    static QDate dateOf(const QString &text);
    // The code as a 32-bit integer; throws the invalid-integer failure otherwise.
    static qint32 codeOf(const QString &text);

    void SetBut();

    // Command handlers (run inside the command guard by the actions and buttons).
    void actIncluirExecute();
    void actAlterarExecute();
    void actExcluirExecute();
    void actCancelarExecute();
    void actGravarExecute();
    void actSairExecute();
    void BtFiltrarClick();
    void btnDesmarcarClick();
    void btnBuscaFotoClick();
    // "Câmera": a picture taken with "Capturar Foto", then framed.
    void btnCameraClick();
    // "Ajustar Foto": frames the photo in the box, or a chosen file when the box is empty.
    void btnAjustarFotoClick();
    void ajustarArquivo();
    // Opens "Ajustar Foto" on `picture`; what it gives goes into the photo box.
    void ajustarFoto(const QImage &picture);
    // The single-badge template's photo box, in millimetres.
    QSizeF cardPhotoBoxMm() const;
    void btnBuscaIDClick();
    // Fills the form with the stored record of this code (a list row's may exceed 32 bits).
    void showRecord(qint64 code);
    void btnImprimirClick();
    void actExportarTitularExecute();
    void actAnonimizarTitularExecute();
    void actCrachasEmitidosExecute();
    // What lblEmissoes says for the holder with this code (none: the form holds no stored record).
    void showIssued(std::optional<qint64> code);
    void DBGrid1DblClick();
    void DBGrid1TitleClick(int logicalColumn);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override; // FormClose
    void changeEvent(QEvent *event) override;     // FormActivate

private:
    // The three date checks of Gravar and Alterar, in their order; one message, then a silent stop.
    void checkDates();
    void Salvar();
    void Editar();
    void Deletar();
    void edtNomeExit();
    void EdPesquisarChange();
    void qryFiltroAfterOpen();
    void BuscaFoto(const QByteArray &bytes);
    void setPhoto(const quorvel::data::Photo &photo);
    void writeRecord(const char *statement);
    void deleteListRow();
    void setSearchEntered(bool in);
    // The listed row's code, or a failure that says the row's stored code is not one.
    qint64 listedCode(int row, const QString &consequence) const;
    void setListColumnWidths();
    void enterEditing(bool on);
    // The stored holder the form shows, while its code is the one in the code field.
    std::optional<qint64> shownHolder() const;
    void updateHolderCommands();

    QAction *makeAction(const char *name, const QString &caption, int icon, int key);
    QLineEdit *makeEdit(const char *name, const QString &label, int left, int top, int width, bool upper);
    QLabel *makeLabel(const QString &text, QWidget *buddy);

    quorvel::data::Photo m_photo;
    bool m_editing = false;
    bool m_searchEntered = false;
    bool m_listStarted = false; // the list is being filled by a search
    std::optional<qint64> m_loadedCode; // read from the store by showRecord
};

extern QPointer<TformCadastro> formCadastro;
