#pragma once

#include "app/core/Messages.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QStyleOptionViewItem;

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
        return OpcaoClick(reference, [](T *) {});
    }

    // The same, with the window's show handler: it runs before the window is
    // on the screen, as a show event does; its failure is reported in the
    // standard error box, and the window is shown afterwards all the same.
    template<typename T, typename ShowHandler>
    static T *OpcaoClick(QPointer<T> &reference, ShowHandler &&onShow)
    {
        if (!reference) {
            reference = new T();
            adopt(reference.data());
        } else if (reference->isMinimized()) {
            reference->setWindowState(reference->windowState() & ~Qt::WindowMinimized);
        }
        T *window = reference.data();
        quorvel::messages::guard([&] { onShow(window); });
        if (!reference)
            return nullptr;
        reference->show();
        reference->raise();
        reference->activateWindow();
        return reference.data();
    }

    // Shows the notice window with the text, modally.
    static void MenssagemPadrao(const QString &text);

    // Zebra rows of a list: record numbers count from 1 in the order shown; the
    // even ones get the light grey ground unless selected.
    static void GridZebrado(int recNo, QStyleOptionViewItem &option);

    // Destroys the windows OpcaoClick made; the orderly end of the program.
    static void destroyWindows();

private:
    static void adopt(QWidget *window);
};
