/*
 * Implements the program's modal boxes and the text of failures. Every box is a single-OK
 * QMessageBox over the active window, showing plain text. failureMessage digs through nested
 * exceptions for the innermost message.
 */
#include "app/core/Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace quorvel::messages {

namespace {

void showBox(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // user data is never read as markup
    box.exec();
}

} // namespace

QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

void ShowMessage(const QString &text)
{
    showBox(QMessageBox::NoIcon, applicationTitle(), text);
}

void MessageDlgError(const QString &text)
{
    showBox(QMessageBox::Critical, QStringLiteral("Error"), text);
}

void showStandardError(const QString &message)
{
    showBox(QMessageBox::Critical, applicationTitle(), withFullStop(message));
}

QString withFullStop(const QString &message)
{
    // Compares code points. "Salvo!" ends in '!' (33) and stays as is, "Salvo" gains a full stop,
    // and an empty message stays empty.
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + u'.';
}

QString failureMessage(const std::exception_ptr &failure)
{
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        const auto *failureWithText = dynamic_cast<const Failure *>(&e);
        message = failureWithText ? failureWithText->message() : QString::fromLocal8Bit(e.what());
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            // Recursing into the nested failure replaces the outer text only when the inner one
            // yields something, so the deepest non-empty message wins.
            const QString inner = failureMessage(std::current_exception());
            if (!inner.isEmpty())
                message = inner;
        }
    } catch (...) {
        // A thrown value that is not a std::exception gets this fixed text.
        message = QStringLiteral("Erro inesperado");
    }
    return message;
}

} // namespace quorvel::messages
