#pragma once

#include "importing/Plan.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;
class QTimer;
class QToolButton;

namespace quorvel::ui {
class TEvMsgDlg;
}
namespace quorvel::registration {
class ImportPlanModel;
}

// "Importar Planilha": holders from a spreadsheet (CSV) with the photos of a
// folder. Conferir shows what would happen, row by row; Importar then writes
// every accepted row in one transaction, with a progress bar, and Cancelar
// stops either step with nothing written. Closing hides the window. The plan
// is made on a thread of its own: the window answers while photos decode.
class TFormImportarPlanilha : public QWidget
{
    Q_OBJECT
public:
    explicit TFormImportarPlanilha(QWidget *parent = nullptr);
    ~TFormImportarPlanilha() override;

    QWidget *PnlTop = nullptr;
    QLabel *lblTitle = nullptr;
    QWidget *pnlLinhaAmarela = nullptr;
    QGroupBox *GrArquivos = nullptr;
    QLineEdit *edtPlanilha = nullptr;
    QPushButton *btnPlanilha = nullptr;
    QLineEdit *edtFotos = nullptr;
    QPushButton *btnFotos = nullptr;
    QCheckBox *ckAtualizar = nullptr;
    QPushButton *btnConferir = nullptr;
    QLabel *lblResumo = nullptr;
    QTableView *gridPlano = nullptr;
    QProgressBar *pbProgresso = nullptr;
    QWidget *pnlBottom = nullptr;
    QToolButton *BtImportar = nullptr;
    QToolButton *BtCancelar = nullptr;
    QToolButton *BtSair = nullptr;
    QAction *actImportar = nullptr;
    QAction *actCancelar = nullptr;
    QAction *actSair = nullptr;
    QFileDialog *OpenDialogPlanilha = nullptr;
    QFileDialog *OpenDialogFotos = nullptr;
    quorvel::ui::TEvMsgDlg *EvMsgDlg1 = nullptr;
    quorvel::registration::ImportPlanModel *dsPlano = nullptr;

    void btnPlanilhaClick();
    void btnFotosClick();
    // The first step: the plan, row by row. Writes nothing.
    void btnConferirClick();
    // The second: every accepted row of the plan in one transaction.
    void actImportarExecute();
    void actCancelarExecute();
    void actSairExecute();

    bool isRunning() const { return m_running; }
    const quorvel::importing::Plan &plan() const { return m_plan; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Step { Idle, Checking, Writing };
    void setStep(Step step);
    void forgetPlan();
    bool reportProgress(qsizetype done, qsizetype total);
    void showPlanProgress();
    void planFinished();

    struct PlanJob;
    std::shared_ptr<PlanJob> m_job;
    QThread *m_worker = nullptr;
    QTimer *m_planTimer = nullptr;

    quorvel::importing::Plan m_plan;
    bool m_hasPlan = false;
    bool m_running = false;
    bool m_cancel = false;
    QElapsedTimer m_sinceEvents;
};

extern QPointer<TFormImportarPlanilha> FormImportarPlanilha;
