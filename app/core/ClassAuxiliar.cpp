/*
 * Keeps the shared window operations. A function-local list holds guarded pointers to every window
 * that OpcaoClick has created, so that destroyWindows can delete the ones still alive at the end.
 * The notice box is built, filled, centred and run modally, and the global MsgForm points at it
 * only while it runs. List rows get a zebra ground from their record number.
 */
#include "app/core/ClassAuxiliar.h"

#include "app/core/MsgFrm.h"
#include "platform/ui/Colors.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <memory>

namespace {

QList<QPointer<QWidget>> &openedWindows()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

} // namespace

void TAcoes::adopt(QWidget *window)
{
    openedWindows().append(window);
}

void TAcoes::destroyWindows()
{
    // std::exchange leaves the list empty before any deletion starts. QPointer yields null for a
    // window already destroyed, and deleting null does nothing.
    auto windows = std::exchange(openedWindows(), {});
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
}

void TAcoes::MenssagemPadrao(const QString &text)
{
    std::unique_ptr<TMsgForm> form(new TMsgForm());
    MsgForm = form.get();
    struct ClearReference
    {
        // clearReference is declared after form, so it is destroyed first. MsgForm is therefore
        // nulled on every way out, a throw included, before unique_ptr deletes the form.
        ~ClearReference() { MsgForm = nullptr; }
    } clearReference;

    // The system's hot-light colour behind highlight-coloured text.
    quorvel::ui::setColor(form->PnlTop, QPalette::Window, form->palette().color(QPalette::Link));
    quorvel::ui::setColor(form->PnlTop, QPalette::WindowText, form->palette().color(QPalette::HighlightedText));

    form->MemoMessagem->clear();
    form->MemoMessagem->appendPlainText(text);
    form->MemoMessagem->moveCursor(QTextCursor::Start);

    // Centred over the main window, the first window of the program.
    const QWidget *anchor = nullptr;
    // The last visible window named "formPrincipal" is the anchor. Without one, the primary
    // screen's free area is used, and with no screen at all a fixed 1024×768 rectangle.
    for (const QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("formPrincipal") && top->isVisible())
            anchor = top;
    const QRect area = anchor ? anchor->frameGeometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect(0, 0, 1024, 768));
    form->move(area.center() - form->rect().center());
    form->exec();
}

void TAcoes::GridZebrado(int recNo, QStyleOptionViewItem &option)
{
    // Odd numbers and selected rows keep the style's own ground. For example, recNo 4 unselected
    // turns grey, while recNo 3 or a selected recNo 4 does not.
    if (recNo % 2 != 0 || option.state.testFlag(QStyle::State_Selected))
        return;
    option.backgroundBrush = QColor(0xE9, 0xE9, 0xE9);
}
