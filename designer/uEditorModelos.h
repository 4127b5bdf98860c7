#pragma once

#include "designer/ProofChecks.h"
#include "designer/ProofHolder.h"
#include "data/DataRoot.h"
#include "platform/report/ReportDefinition.h"

#include <QMap>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace quorvel::designer {
class DesignCanvas;
class PropertiesPanel;
class TemplateDocument;
} // namespace quorvel::designer

// "Editor de Modelos": an office designs its badge card, front and back, and
// proofs it with a holder of the register, drawn by the renderer that prints.
// The template lives in a TemplateDocument; this window holds the commands,
// the palette, the canvas, the properties and the checks around it.
class TFormEditorModelos : public QWidget
{
    Q_OBJECT
public:
    explicit TFormEditorModelos(QWidget *parent = nullptr);
    ~TFormEditorModelos() override;

    quorvel::designer::TemplateDocument *document() const { return m_document; }
    quorvel::designer::DesignCanvas *canvas() const { return cnvCartao; }

    // Commands (each runs inside the command guard when bound to an action).
    void Novo(const QString &copyOf = {}); // blank, or a copy of a template of modelos/
    void Abrir();
    bool Salvar();      // false when not saved (cancelled or failed: the failure is thrown)
    bool SalvarComo();
    void UsarNaImpressao(quorvel::data::PrintUse use);
    void AdicionarElemento(quorvel::report::ElementKind kind);
    void Copiar();
    void Colar();

    // Opens `path`; throws quorvel::Failure with the loader's message.
    void openFile(const QString &path);
    // Saves to `path`, confirming first when a print uses that file.
    bool saveTo(const QString &path);
    // Asks Salvar / Descartar / Cancelar when there are unsaved changes;
    // false when the operator cancels (or the save did not happen).
    bool maybeSave();

    // The proof's holder: one of the register's by code, or the sample.
    void setProofHolder(qint64 code);
    const QVariantMap &proofHolder() const { return m_holder; }
    const QList<quorvel::designer::ProofCheck> &checks() const { return m_checks; }
    void refreshChecks();

    // Widgets the tests reach by name.
    QToolBar *tbrComandos = nullptr;
    QTabBar *tabLados = nullptr;
    quorvel::designer::DesignCanvas *cnvCartao = nullptr;
    quorvel::designer::PropertiesPanel *pnlPropriedades = nullptr;
    QListWidget *lstVerificacoes = nullptr;
    QComboBox *cbTitular = nullptr;
    QComboBox *cbZoom = nullptr;
    QStatusBar *sbEditor = nullptr;
    QLabel *lblPosicao = nullptr;

    QAction *actNovo = nullptr;
    QAction *actAbrir = nullptr;
    QAction *actSalvar = nullptr;
    QAction *actSalvarComo = nullptr;
    QAction *actDesfazer = nullptr;
    QAction *actRefazer = nullptr;
    QAction *actCopiar = nullptr;
    QAction *actColar = nullptr;
    QAction *actDuplicar = nullptr;
    QAction *actExcluir = nullptr;
    QAction *actTrazerFrente = nullptr;
    QAction *actEnviarTras = nullptr;
    QAction *actBloquear = nullptr;
    QAction *actRelativoCartao = nullptr;
    QMap<int, QAction *> actAlinhar;   // by quorvel::designer::Align
    QAction *actDistribuirH = nullptr;
    QAction *actDistribuirV = nullptr;
    QAction *actGrade = nullptr;
    QAction *actEncaixar = nullptr;
    QAction *actVisualizar = nullptr;
    QAction *actFrente = nullptr;
    QAction *actVerso = nullptr;
    QAction *actUsarUnica = nullptr;
    QAction *actUsarGeral = nullptr;
    QMap<int, QToolButton *> paleta;  // by quorvel::report::ElementKind

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildActions();
    void buildLayout();
    void updateTitle();
    void updateActions();
    void proofToggled(bool on);
    void holderTyped(const QString &text);
    void checkClicked(int row);
    void readLongestValues();
    QPoint newElementPlace() const;

    QString m_root;
    quorvel::designer::TemplateDocument *m_document = nullptr;
    QVariantMap m_holder;
    QMap<QString, QString> m_longest;
    bool m_longestRead = false;
    QList<quorvel::designer::ProofCheck> m_checks;
    QTimer *m_checkTimer = nullptr;
    QTimer *m_holderTimer = nullptr;
    int m_placed = 0;
};

extern QPointer<TFormEditorModelos> FormEditorModelos;

namespace quorvel::designer {
// Opens the window, or brings it back.
void openDesigner();
} // namespace quorvel::designer
