#pragma once

#include "platform/Failure.h"
#include "platform/ui/EvMsgDlg.h"

#include <QAction>
#include <QString>
#include <exception>
#include <utility>

// The message kinds of the program, in one place. All are modal.
namespace quorvel::messages {

using ui::mrCancel;
using ui::mrNo;
using ui::mrOk;
using ui::mrYes;

// The application's title: the caption of the plain message and error boxes.
QString applicationTitle();

// Plain message box: the text and one OK button, captioned with the title.
void ShowMessage(const QString &text);

// Error message box: error icon, the text, one OK button.
void MessageDlgError(const QString &text);

// The standard error box for a failure no code handled.
void showStandardError(const QString &message);

// Adds a full stop unless the message already ends in ".", a blank or any
// other character whose code is 46 or lower.
QString withFullStop(const QString &message);

// The message of the innermost failure that carries one.
QString failureMessage(const std::exception_ptr &failure);

// Runs one command: a silent stop is dropped, any other failure is shown in
// the standard error box, and the program goes on.
template<typename F>
void guard(F &&command) noexcept
{
    try {
        std::forward<F>(command)();
    } catch (const Abort &) {
    } catch (...) {
        showStandardError(failureMessage(std::current_exception()));
    }
}

// Binds a command to its handler through the guard.
template<typename F>
void connectCommand(QAction *action, QObject *context, F handler)
{
    QObject::connect(action, &QAction::triggered, context, [handler] { guard(handler); });
}

} // namespace quorvel::messages
