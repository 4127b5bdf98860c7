#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// Shared operations of the windows; no state of its own.
class TAcoes
{
public:
    TAcoes() = delete;

    // Open-or-show: creates the window on first use (no owner), otherwise
    // restores it when minimised; then shows it and brings it to the front,
    // without blocking. Never a second window while the reference holds one.
    template<typename T>
    static T *OpcaoClick(QPointer<T> &reference)
    {
        if (!reference) {
            reference = new T();
            adopt(reference.data());
        } else if (reference->isMinimized()) {
            reference->setWindowState(reference->windowState() & ~Qt::WindowMinimized);
        }
        reference->show();
        reference->raise();
        reference->activateWindow();
        return reference.data();
    }

    // Shows the notice window with the text, modally.
    static void MenssagemPadrao(const QString &text);

    // Destroys the windows OpcaoClick made; the orderly end of the program.
    static void destroyWindows();

private:
    static void adopt(QWidget *window);
};
