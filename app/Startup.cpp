#include "app/Startup.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/uPrincipal.h"
#include "data/uDM.h"
#include "resources/QuorvelResources.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

namespace quorvel {

namespace {

int reportStartupFailure(const std::exception_ptr &failure)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"),
                    messages::withFullStop(messages::failureMessage(failure)), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 1;
}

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

    const int exitCode = QApplication::exec();

    TAcoes::destroyWindows();
    mainWindow.reset();
    dataModule.reset();
    return exitCode;
}

} // namespace quorvel
