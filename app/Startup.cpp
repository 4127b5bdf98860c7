#include "app/Startup.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/uPrincipal.h"
#include "data/Backup.h"
#include "data/ChangeRecord.h"
#include "data/uDM.h"
#include "platform/Failure.h"
#include "resources/QuorvelResources.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

namespace quorvel {

namespace {

// Adds a line to what the status bar says, so that one outcome does not hide another.
void tell(const QString &said)
{
    if (!formPrincipal || !formPrincipal->StatusBar1)
        return;
    const QString now = formPrincipal->StatusBar1->currentMessage();
    formPrincipal->StatusBar1->showMessage(now.isEmpty() ? said : now + QStringLiteral("  •  ") + said);
}

// Said once: a register made before the change record keeps working without it.
void tellWhetherRecording()
{
    if (!DM)
        return;
    try {
        if (quorvel::data::changerecord::present(DM->FDConn.database(), DM->FDConn.engine()))
            return;
    } catch (const Failure &) {
        return; // the first command will tell what is wrong with the register
    }
    tell(QString::fromUtf8(quorvel::data::changerecord::kOffNotice));
}

int reportStartupFailure(const std::exception_ptr &failure)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    messages::withFullStop(messages::failureMessage(failure)), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 1;
}

// The day's copy of a SQLite register, made beside the running program on a
// thread with connections of its own: the main window never waits for it. Its
// outcome is told once, in the status bar; a failure stops nothing.
class StartupBackup
{
public:
    ~StartupBackup() { stop(); }

    void stop()
    {
        m_cancel = true;
        if (m_worker.joinable())
            m_worker.join();
    }

    void start(const QString &root)
    {
        if (!DM || DM->FDConn.engine() != data::Engine::SQLite)
            return;
        const QDate today = QDate::currentDate();
        if (!data::backup::isDue(root, today))
            return;
        m_worker = std::thread([this, root, today] {
            QString said;
            try {
                const QString copy = data::backup::make(root, today, &m_cancel);
                said = QStringLiteral("Cópia de segurança do cadastro feita: %1").arg(QDir::toNativeSeparators(copy));
                // The copy is a still picture of the register: its record is walked there.
                try {
                    if (const auto outcome = data::changerecord::verifyFile(copy))
                        said += QStringLiteral(". ") + outcome->message();
                } catch (const Failure &failure) {
                    said += QStringLiteral(". Registro de alterações não conferido: %1").arg(failure.message());
                }
            } catch (const Failure &failure) {
                said = QStringLiteral("Cópia de segurança do cadastro não foi feita: %1").arg(failure.message());
            } catch (const std::exception &failure) {
                said = QStringLiteral("Cópia de segurança do cadastro não foi feita: %1").arg(QString::fromLocal8Bit(failure.what()));
            }
            if (m_cancel)
                return;
            QMetaObject::invokeMethod(
                qApp,
                [said] { tell(said); },
                Qt::QueuedConnection);
        });
    }

private:
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
};

} // namespace

int runProgram(const QString &dataRoot)
{
    initQuorvelResources();

    std::unique_ptr<TDM> dataModule;
    std::unique_ptr<TformPrincipal> mainWindow;
    try {
        dataModule = std::make_unique<TDM>(dataRoot);
        mainWindow = std::make_unique<TformPrincipal>();
    } catch (...) {
        return reportStartupFailure(std::current_exception());
    }
    formPrincipal = mainWindow.get();
    mainWindow->showMaximized();
    StartupBackup backup;
    QTimer::singleShot(0, mainWindow.get(), [&backup, dataRoot] {
        tellWhetherRecording();
        formPrincipal->showHistoryState();
        backup.start(dataRoot);
    });

    const int exitCode = QApplication::exec();
    // A copy still running is cut short; the register is never touched by it.
    backup.stop();

    TAcoes::destroyWindows();
    mainWindow.reset();
    dataModule.reset();
    return exitCode;
}

} // namespace quorvel
