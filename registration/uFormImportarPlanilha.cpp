/*
 * Runs a two-step import of holders from a CSV file and a photo folder. Conferir builds a plan on
 * a worker thread without writing; Importar then writes the plan's accepted rows on the window's
 * thread through a connection opened for the purpose. setStep is the one place that enables
 * inputs, actions and the progress bar for the Idle, Checking and Writing states. The window and
 * the worker share a PlanJob: a timer polls its counts and planFinished takes its plan or failure
 * once the thread ends. Cancelar sets the flags that both steps read through their progress
 * callbacks.
 */
#include "registration/uFormImportarPlanilha.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "data/Connection.h"
#include "data/uDM.h"
#include "importing/Import.h"
#include "platform/ui/Colors.h"
#include "platform/ui/EvMsgDlg.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/SystemIntegration.h"
#include "registration/ImportPlanModel.h"
#include "app/core/WindowBars.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <exception>

// Global handle to the window; QPointer turns null once the widget is destroyed.
QPointer<TFormImportarPlanilha> FormImportarPlanilha;

using namespace quorvel;
using importing::Action;
namespace fonts = quorvel::ui::fonts;
namespace msg = quorvel::messages;

// The registration library's icons (Qt's resource system, not its own here).
static void initImportResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this sits in a file-scope
    // function called from the constructor.
    Q_INIT_RESOURCE(registration);
}

namespace {

using quorvel::ui::kBarColor;
// Background of the file group box.
const QColor kFormGrey(0xF4, 0xF4, 0xF4);

// Zebra rows, as the search list.
class ZebraDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The helper is given a 1-based row number, hence the + 1 on the model row.
        TAcoes::GridZebrado(index.row() + 1, *option);
    }
};

// Long steps hand the event loop a turn this often: the bar moves and Cancelar answers.
constexpr int kEventsEveryMs = 40;

} // namespace

// A plan being made on its worker thread: the window reads its progress and
// may ask it to stop; the rest is the worker's until the thread has finished.
struct TFormImportarPlanilha::PlanJob
{
    // Set by the window (Cancelar or the destructor) and read by the worker's progress callback,
    // which returns false once it is set.
    std::atomic<bool> cancel = false;
    // Written by the worker's callback and polled by showPlanProgress on the window's thread,
    // hence atomic.
    std::atomic<int> step = int(importing::PlanStep::Rows);
    std::atomic<qsizetype> done = 0;
    std::atomic<qsizetype> total = 0;
    // These three are plain fields: the worker writes them, and planFinished reads them only after
    // wait() has joined the thread.
    importing::Plan plan;
    bool cancelled = false;
    std::exception_ptr failure;
};

TFormImportarPlanilha::TFormImportarPlanilha(QWidget *parent) : QWidget(parent)
{
    initImportResources();
    setObjectName(QStringLiteral("FormImportarPlanilha"));
    setWindowTitle(QString()); // no caption, as the program's other windows
    setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
    setFont(fonts::segoeUi(12));
    setAutoFillBackground(true);
    ui::setColor(this, QPalette::Window, Qt::white);
    resize(1000, 600);
    setMinimumSize(760, 460);

    // Actions use a window-wide shortcut context, so F8 and Escape work from any child widget.
    // Because setStep disables the actions, their shortcuts also stop while the action cannot run.
    const auto makeAction = [this](const char *name, const QString &caption, const char *icon, QKeySequence key) {
        auto *a = new QAction(QIcon(QLatin1String(icon)), caption, this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    actImportar = makeAction("actImportar", QStringLiteral("Importar"), ":/cadastro/4-gravar.png", Qt::Key_F8);
    actCancelar = makeAction("actCancelar", QStringLiteral("Cancelar"), ":/cadastro/3-cancelar.png", Qt::Key_Escape);
    actSair = makeAction("actSair", QStringLiteral("Fechar"), ":/cadastro/5-fechar.png", {});
    msg::connectCommand(actImportar, this, [this] { actImportarExecute(); });
    msg::connectCommand(actCancelar, this, [this] { actCancelarExecute(); });
    msg::connectCommand(actSair, this, [this] { actSairExecute(); });

    EvMsgDlg1 = new ui::TEvMsgDlg(this);
    EvMsgDlg1->setObjectName(QStringLiteral("EvMsgDlg1"));
    EvMsgDlg1->messageFont = fonts::tahoma(11);
    EvMsgDlg1->buttonFont = fonts::tahoma(11);

    // Header band and the yellow line, as the registration window.
    const auto header = ui::headerBand(this, QStringLiteral("Importar Planilha"), 400);
    PnlTop = header.band;
    lblTitle = header.title;
    pnlLinhaAmarela = header.line;

    // The files.
    GrArquivos = new QGroupBox(QStringLiteral("Planilha e fotos"), this);
    GrArquivos->setObjectName(QStringLiteral("GrArquivos"));
    GrArquivos->setAutoFillBackground(true);
    ui::setColor(GrArquivos, QPalette::Window, kFormGrey);
    const auto makeEdit = [this](const char *name, const QString &hint) {
        auto *e = new QLineEdit(GrArquivos);
        e->setObjectName(QLatin1String(name));
        e->setPlaceholderText(hint);
        e->setMinimumHeight(27);
        return e;
    };
    const auto makeButton = [this](const char *name, const QString &caption, const char *icon) {
        auto *b = new QPushButton(caption, GrArquivos);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(true);
        b->setMinimumHeight(29);
        if (icon)
            b->setIcon(QIcon(QLatin1String(icon)));
        return b;
    };
    // Shown as a native path; btnConferirClick trims it and converts it back to '/' separators
    // before use.
    edtPlanilha = makeEdit("edtPlanilha", QStringLiteral("arquivo .csv exportado da planilha (separador ; ou ,)"));
    btnPlanilha = makeButton("btnPlanilha", QStringLiteral("..."), nullptr);
    btnPlanilha->setFixedWidth(34);
    edtFotos = makeEdit("edtFotos", QStringLiteral("pasta com as fotos: 101.jpg, 12345678909.png ..."));
    btnFotos = makeButton("btnFotos", QStringLiteral("..."), nullptr);
    btnFotos->setFixedWidth(34);
    ckAtualizar = new QCheckBox(QStringLiteral("Atualizar os registros que já existem no cadastro"), GrArquivos);
    ckAtualizar->setObjectName(QStringLiteral("ckAtualizar"));
    btnConferir = makeButton("btnConferir", QStringLiteral("Conferir"), ":/cadastro/lupa16.png");
    btnConferir->setMinimumWidth(130);
    btnConferir->setFont(fonts::segoeUi(12, true));
    btnConferir->setDefault(true);
    auto *grid = new QGridLayout(GrArquivos);
    grid->setContentsMargins(18, 14, 18, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    auto *lblPlanilha = new QLabel(QStringLiteral("Planilha (CSV):"), GrArquivos);
    lblPlanilha->setBuddy(edtPlanilha);
    auto *lblFotos = new QLabel(QStringLiteral("Pasta das fotos:"), GrArquivos);
    lblFotos->setBuddy(edtFotos);
    grid->addWidget(lblPlanilha, 0, 0);
    grid->addWidget(edtPlanilha, 0, 1);
    grid->addWidget(btnPlanilha, 0, 2);
    grid->addWidget(lblFotos, 1, 0);
    grid->addWidget(edtFotos, 1, 1);
    grid->addWidget(btnFotos, 1, 2);
    grid->addWidget(ckAtualizar, 2, 1);
    // Conferir spans rows 1–2 in column 3, aligned to the bottom so it sits beside the checkbox
    // row.
    grid->addWidget(btnConferir, 1, 3, 2, 1, Qt::AlignBottom);
    grid->setColumnStretch(1, 1);

    OpenDialogPlanilha = new QFileDialog(this, QStringLiteral("Escolha a planilha"));
    OpenDialogPlanilha->setObjectName(QStringLiteral("OpenDialogPlanilha"));
    OpenDialogPlanilha->setFileMode(QFileDialog::ExistingFile);
    OpenDialogPlanilha->setNameFilters({QStringLiteral("Planilhas CSV (*.csv *.CSV *.txt)"),
                                        QStringLiteral("Todos os arquivos (*)")});
    OpenDialogFotos = new QFileDialog(this, QStringLiteral("Escolha a pasta das fotos"));
    OpenDialogFotos->setObjectName(QStringLiteral("OpenDialogFotos"));
    OpenDialogFotos->setFileMode(QFileDialog::Directory);
    OpenDialogFotos->setOption(QFileDialog::ShowDirsOnly, true);

    // The plan.
    lblResumo = new QLabel(QStringLiteral("Escolha a planilha e a pasta das fotos e clique em Conferir: nada é "
                                          "gravado antes de Importar."),
                           this);
    lblResumo->setObjectName(QStringLiteral("lblResumo"));
    lblResumo->setContentsMargins(18, 8, 18, 6);
    lblResumo->setWordWrap(true);
    dsPlano = new registration::ImportPlanModel(this);
    dsPlano->setObjectName(QStringLiteral("dsPlano"));
    gridPlano = new QTableView(this);
    gridPlano->setObjectName(QStringLiteral("gridPlano"));
    gridPlano->setModel(dsPlano);
    gridPlano->setItemDelegate(new ZebraDelegate(gridPlano));
    gridPlano->verticalHeader()->hide();
    gridPlano->verticalHeader()->setDefaultSectionSize(22);
    gridPlano->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridPlano->setSelectionMode(QAbstractItemView::SingleSelection);
    gridPlano->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPlano->setWordWrap(false);
    gridPlano->setFrameShape(QFrame::Box);
    gridPlano->horizontalHeader()->setFont(fonts::segoeUi(12, true));
    gridPlano->horizontalHeader()->setHighlightSections(false);
    gridPlano->setColumnWidth(registration::ImportPlanModel::Line, 60);
    gridPlano->setColumnWidth(registration::ImportPlanModel::Code, 80);
    gridPlano->setColumnWidth(registration::ImportPlanModel::Name, 250);
    gridPlano->setColumnWidth(registration::ImportPlanModel::Outcome, 160);
    gridPlano->horizontalHeader()->setStretchLastSection(true);
    pbProgresso = new QProgressBar(this);
    pbProgresso->setObjectName(QStringLiteral("pbProgresso"));
    pbProgresso->setTextVisible(true);
    // A 0..1 range at value 0 with no text gives an empty bar; setStep(Idle) restores exactly this
    // state.
    pbProgresso->setRange(0, 1);
    pbProgresso->setValue(0);
    pbProgresso->setFormat(QString());
    auto *middle = new QVBoxLayout;
    middle->setContentsMargins(10, 10, 10, 8);
    middle->setSpacing(4);
    middle->addWidget(GrArquivos);
    middle->addWidget(lblResumo);
    middle->addWidget(gridPlano, 1);
    middle->addWidget(pbProgresso);

    // Command bar.
    pnlBottom = quorvel::ui::bottomBar(this);
    const auto makeBarButton = [this](const char *name, QAction *action) {
        QToolButton *b = quorvel::ui::barButton(pnlBottom, name);
        b->setDefaultAction(action);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(37);
        b->setMinimumWidth(124);
        return b;
    };
    BtImportar = makeBarButton("BtImportar", actImportar);
    BtCancelar = makeBarButton("BtCancelar", actCancelar);
    BtSair = makeBarButton("BtSair", actSair);
    auto *bar = new QHBoxLayout(pnlBottom);
    bar->setContentsMargins(11, 6, 1, 6);
    bar->setSpacing(6);
    bar->addWidget(BtImportar);
    bar->addWidget(BtCancelar);
    bar->addStretch(1);
    bar->addWidget(BtSair);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(PnlTop);
    outer->addWidget(pnlLinhaAmarela);
    outer->addLayout(middle, 1);
    outer->addWidget(pnlBottom);

    // Each click is wrapped in msg::guard, so a Failure thrown in a handler (such as no open
    // register in Conferir) goes there instead of out of the signal.
    connect(btnPlanilha, &QPushButton::clicked, this, [this] { msg::guard([this] { btnPlanilhaClick(); }); });
    connect(btnFotos, &QPushButton::clicked, this, [this] { msg::guard([this] { btnFotosClick(); }); });
    connect(btnConferir, &QPushButton::clicked, this, [this] { msg::guard([this] { btnConferirClick(); }); });
    // A plan holds only for the choices it was made with.
    connect(edtPlanilha, &QLineEdit::textChanged, this, [this] { forgetPlan(); });
    connect(edtFotos, &QLineEdit::textChanged, this, [this] { forgetPlan(); });
    connect(ckAtualizar, &QCheckBox::toggled, this, [this] { forgetPlan(); });
    // Enter in either path field runs Conferir.
    connect(edtPlanilha, &QLineEdit::returnPressed, btnConferir, &QPushButton::click);
    connect(edtFotos, &QLineEdit::returnPressed, btnConferir, &QPushButton::click);

    setTabOrder(edtPlanilha, btnPlanilha);
    setTabOrder(btnPlanilha, edtFotos);
    setTabOrder(edtFotos, btnFotos);
    setTabOrder(btnFotos, ckAtualizar);
    setTabOrder(ckAtualizar, btnConferir);
    setTabOrder(btnConferir, gridPlano);
    // The timer polls the job's counts every 40 ms while a check runs; btnConferirClick starts it
    // and planFinished stops it.
    m_planTimer = new QTimer(this);
    m_planTimer->setInterval(kEventsEveryMs);
    connect(m_planTimer, &QTimer::timeout, this, [this] { showPlanProgress(); });

    // Starts idle: no plan, so Importar is off, Cancelar is off and the bar is hidden.
    setStep(Step::Idle);
    ui::system::showEmptyCaption(this);
}

TFormImportarPlanilha::~TFormImportarPlanilha()
{
    // The worker stops after its current photo; it must not outlive the window.
    if (m_worker) {
        // This is the same flag the worker's callback reads; wait() then blocks until planFile has
        // returned or thrown.
        m_job->cancel = true;
        m_worker->wait();
        // Deleted here directly: the window is going, so planFinished and its deleteLater will not
        // run.
        delete m_worker;
    }
}

// m_running follows the step. Importar needs idle, a plan and at least one row to write. Inputs
// and Fechar are off while any step runs.
void TFormImportarPlanilha::setStep(Step step)
{
    m_running = step != Step::Idle;
    for (QWidget *w : std::initializer_list<QWidget *>{edtPlanilha, btnPlanilha, edtFotos, btnFotos, ckAtualizar,
                                                       btnConferir})
        w->setEnabled(!m_running);
    actImportar->setEnabled(!m_running && m_hasPlan && m_plan.writeCount() > 0);
    actCancelar->setEnabled(m_running);
    actSair->setEnabled(!m_running);
    // The bar shows only while a step runs.
    pbProgresso->setVisible(m_running);
    if (step == Step::Idle) {
        pbProgresso->setFormat(QString());
        pbProgresso->setRange(0, 1);
        pbProgresso->setValue(0);
    } else {
        // A new step starts uncancelled; this flag is the one reportProgress returns during
        // writing.
        m_cancel = false;
        // During checking, showPlanProgress soon swaps this for the rows or photos text, depending
        // on the worker's current step.
        pbProgresso->setFormat(step == Step::Checking ? QStringLiteral("Conferindo as fotos: %v de %m")
                                                      : QStringLiteral("Gravando: %v de %m registros"));
        // A 0..0 range shows a busy bar until the first count sets a real range.
        pbProgresso->setRange(0, 0);
        // Starts the clock that reportProgress uses to space out event processing.
        m_sinceEvents.start();
    }
}

void TFormImportarPlanilha::forgetPlan()
{
    // Skipped while a step runs and when there is no plan, so editing an empty form keeps the
    // opening hint in lblResumo.
    if (m_running || !m_hasPlan)
        return;
    m_hasPlan = false;
    m_plan = {};
    dsPlano->clear();
    lblResumo->setText(QStringLiteral("As escolhas mudaram: clique em Conferir de novo."));
    // Re-run so Importar turns off now that there is no plan.
    setStep(Step::Idle);
}

// Called by writePlan for each step on the window's thread. It moves the bar and returns false
// once Cancelar has set m_cancel, which asks writePlan to stop.
bool TFormImportarPlanilha::reportProgress(qsizetype done, qsizetype total)
{
    // A total of 0 still gets a 0..1 range, since a 0..0 range would show the busy bar instead of
    // a count.
    if (pbProgresso->maximum() != int(total))
        pbProgresso->setRange(0, int(std::max<qsizetype>(total, 1)));
    pbProgresso->setValue(int(done));
    // Events are processed on the first and last call and otherwise at most every 40 ms. For
    // example, after 25 ms and then 45 ms since the last turn, only the second call lets repaints
    // and a Cancelar click through.
    if (done == 0 || done == total || m_sinceEvents.elapsed() >= kEventsEveryMs) {
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
    return !m_cancel;
}

void TFormImportarPlanilha::btnPlanilhaClick()
{
    // Modal; only the first selected file is kept, shown with native separators.
    if (OpenDialogPlanilha->exec() == QDialog::Accepted && !OpenDialogPlanilha->selectedFiles().isEmpty())
        edtPlanilha->setText(QDir::toNativeSeparators(OpenDialogPlanilha->selectedFiles().constFirst()));
}

void TFormImportarPlanilha::btnFotosClick()
{
    if (OpenDialogFotos->exec() == QDialog::Accepted && !OpenDialogFotos->selectedFiles().isEmpty())
        edtFotos->setText(QDir::toNativeSeparators(OpenDialogFotos->selectedFiles().constFirst()));
}

void TFormImportarPlanilha::btnConferirClick()
{
    // A check or write already running ignores a second Conferir, such as one coming from Enter in
    // a field.
    if (m_running)
        return;
    const QString file = QDir::fromNativeSeparators(edtPlanilha->text().trimmed());
    if (file.isEmpty()) {
        msg::ShowMessage(QStringLiteral("Escolha a planilha (CSV) a importar."));
        edtPlanilha->setFocus();
        return;
    }
    // The empty-file check comes first, so a missing file is reported even without an open
    // register.
    if (!DM)
        throw Failure(QStringLiteral("O cadastro não está aberto"));
    importing::ImportOptions options;
    options.photoDir = QDir::fromNativeSeparators(edtFotos->text().trimmed());
    options.update = ckAtualizar->isChecked();

    // The old plan is dropped before starting, so a failed or cancelled check leaves nothing that
    // Importar could write.
    m_hasPlan = false;
    m_plan = {};
    dsPlano->clear();
    lblResumo->setText(QStringLiteral("Conferindo a planilha…"));
    // The register's connection (and the busy pointer) belong to this
    // thread: the worker reads the register through a connection of its own.
    const data::DatabaseSettings settings = DM->FDConn.settings();
    // Settings and path are copied by value into the lambda, so the worker needs nothing from DM
    // once it runs.
    const QString sqlitePath = DM->FDConn.path();
    auto job = std::make_shared<PlanJob>();
    // The lambda holds its own shared_ptr to the job, so the job outlives the window's reference
    // until the thread function ends.
    m_worker = QThread::create([job, file, options, settings, sqlitePath] {
        try {
            data::Connection connection;
            connection.open(settings, sqlitePath);
            // The callback publishes step and counts; its false return once cancel is set is how
            // Cancelar reaches planFile, whose Cancelled exception is caught below.
            job->plan = importing::planFile(file, options, connection,
                                            [&job](importing::PlanStep step, qsizetype done, qsizetype total) {
                                                job->step = int(step);
                                                job->total = total;
                                                job->done = done;
                                                return !job->cancel.load();
                                            });
        } catch (const importing::Cancelled &) {
            // Marks a cancelled check; planFinished shows this instead of a plan.
            job->cancelled = true;
        } catch (...) {
            // Whatever it was, the window gets it back and stays usable.
            job->plan = {};
            // The exception is kept, not handled here, so planFinished can rethrow it on the
            // window's thread.
            job->failure = std::current_exception();
        }
    });
    m_worker->setObjectName(QStringLiteral("ImportarPlanilhaConferir"));
    m_job = job;
    // finished is emitted from the worker, but because the receiver context is this window, the
    // lambda runs queued on the window's thread.
    connect(m_worker, &QThread::finished, this, [this] { planFinished(); });
    // The state goes to Checking before the thread starts, so inputs are off and Cancelar is on
    // before the worker can report anything.
    setStep(Step::Checking);
    m_planTimer->start();
    m_worker->start();
}

void TFormImportarPlanilha::showPlanProgress()
{
    // Ignores a tick that arrives after planFinished has taken the job.
    if (!m_job)
        return;
    const qsizetype total = m_job->total.load();
    const qsizetype done = m_job->done.load();
    const QString format = m_job->step.load() == int(importing::PlanStep::Photos)
                               ? QStringLiteral("Conferindo as fotos: %v de %m")
                               : QStringLiteral("Conferindo as linhas: %v de %m");
    if (pbProgresso->format() != format)
        pbProgresso->setFormat(format);
    // With no total yet, the busy bar from setStep stays.
    if (total <= 0)
        return;
    if (pbProgresso->maximum() != int(total))
        pbProgresso->setRange(0, int(total));
    pbProgresso->setValue(int(done));
}

void TFormImportarPlanilha::planFinished()
{
    // Returns at once if no check is pending.
    if (!m_worker)
        return;
    m_planTimer->stop();
    // finished fires as the thread ends; waiting ensures the thread function has returned before
    // the plain fields are read.
    m_worker->wait();
    // deleteLater, because this runs from the thread's own finished signal.
    m_worker->deleteLater();
    m_worker = nullptr;
    // Taking the job clears m_job, so later timer ticks and Cancelar clicks ignore it.
    const std::shared_ptr<PlanJob> job = std::move(m_job);
    // Called before the branches so a cancelled or failed check also returns the window to idle.
    setStep(Step::Idle);
    if (job->cancelled) {
        lblResumo->setText(QStringLiteral("Conferência cancelada."));
        return;
    }
    if (job->failure) {
        lblResumo->setText(QStringLiteral("A planilha não pôde ser conferida."));
        // Rethrown inside msg::guard so the worker's exception goes through the same handling as
        // any handler failure.
        msg::guard([&job] { std::rethrow_exception(job->failure); });
        return;
    }
    m_plan = std::move(job->plan);
    m_hasPlan = true;
    dsPlano->setPlan(m_plan);
    // How the file was read, so a garbled sheet is seen for what it is.
    QString summary = QStringLiteral("Planilha lida como %1, separador \"%2\".\n")
                          .arg(m_plan.encoding, QString(m_plan.separator)) +
                      importing::summaryText(m_plan);
    if (!m_plan.ignoredHeaders.isEmpty())
        summary += QStringLiteral("\nColunas ignoradas: %1").arg(m_plan.ignoredHeaders.join(QStringLiteral(", ")));
    // For example, 12 accepted rows give "Clique em Importar para gravar os 12 registros aceitos
    // de uma só vez.".
    summary += m_plan.writeCount() > 0
                   ? QStringLiteral("\nClique em Importar para gravar os %1 registros aceitos de uma só vez.")
                         .arg(m_plan.writeCount())
                   : QStringLiteral("\nNão há registros a gravar.");
    lblResumo->setText(summary);
    // Called again now that m_hasPlan is true, so Importar turns on when there are rows to write.
    setStep(Step::Idle);
}

// Runs synchronously on the window's thread; the bar and Cancelar work only through the event
// turns reportProgress gives.
void TFormImportarPlanilha::actImportarExecute()
{
    if (m_running || !m_hasPlan || m_plan.writeCount() == 0)
        return;
    if (!DM)
        throw Failure(QStringLiteral("O cadastro não está aberto"));
    // A connection of its own: while its transaction is open, what other
    // windows do goes beside it, never into it.
    data::Connection connection;
    // Opened before setStep, so a failure to open leaves the window idle and the plan intact.
    connection.open(DM->FDConn.settings(), DM->FDConn.path());

    setStep(Step::Writing);
    importing::Outcome outcome;
    try {
        // reportProgress returns false once Cancelar is clicked, which writePlan answers with
        // Cancelled.
        outcome = importing::writePlan(m_plan, connection,
                                       [this](qsizetype done, qsizetype total) { return reportProgress(done, total); });
    } catch (const importing::Cancelled &) {
        setStep(Step::Idle);
        lblResumo->setText(QStringLiteral("Importação cancelada: nada foi gravado."));
        EvMsgDlg1->MsgInformation(QStringLiteral("Importação cancelada: nada foi gravado."));
        return;
    } catch (const Failure &failure) {
        setStep(Step::Idle);
        lblResumo->setText(QStringLiteral("A importação falhou: nada foi gravado."));
        // The message gains "; nada foi gravado"; the plan is kept, so Importar can be tried
        // again.
        throw Failure(failure.message() + QStringLiteral("; nada foi gravado"));
    }
    // Closed only on success; on the exception paths the local connection goes out of scope
    // instead.
    connection.close();
    m_hasPlan = false; // written: a second Importar would find them all stored
    // The model is told the rows are now written, while the plan shown stays in the grid.
    dsPlano->markWritten();
    setStep(Step::Idle);
    // For example, 3 inserted and 2 updated give "Importação concluída: 3 novos e 2 atualizados,
    // gravados de uma só vez.".
    const QString done = QStringLiteral("Importação concluída: %1 novos e %2 atualizados, gravados de uma só vez.")
                             .arg(outcome.inserted)
                             .arg(outcome.updated);
    lblResumo->setText(done);
    EvMsgDlg1->MsgInformation(done);
}

void TFormImportarPlanilha::actCancelarExecute()
{
    // Both flags are set because only one step runs at a time: m_cancel stops writing and the
    // job's flag stops checking.
    m_cancel = true;
    if (m_job)
        m_job->cancel = true;
}

void TFormImportarPlanilha::actSairExecute()
{
    close();
}

void TFormImportarPlanilha::closeEvent(QCloseEvent *event)
{
    // Closing while a step runs stops it first; the window stays.
    if (m_running) {
        // The close is refused while a step runs; the step is asked to stop, and a second close
        // after it ends succeeds.
        actCancelarExecute();
        event->ignore();
        return;
    }
    event->accept();
}
