#include "platform/ui/EvKeyNavigator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>

namespace quorvel::ui {

namespace {

enum NavKey { Enter = 1, Escape = 2, Up = 4, Down = 8, AllKeys = Enter | Escape | Up | Down };

NavKey navKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Enter;
    case Qt::Key_Escape: return Escape;
    case Qt::Key_Up: return Up;
    case Qt::Key_Down: return Down;
    default: return NavKey(0);
    }
}

// The keys the navigator takes from the focused control, by its kind.
int keysTakenFrom(QWidget *control)
{
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        // The edit inside a combo box or a spin box belongs to it.
        QWidget *owner = edit->parentWidget();
        if (qobject_cast<QComboBox *>(owner))
            return keysTakenFrom(owner);
        if (qobject_cast<QAbstractSpinBox *>(owner))
            return 0;
        return AllKeys;
    }
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->view() && combo->view()->isVisible() ? 0 : AllKeys;
    if (qobject_cast<QListView *>(control))
        return Enter | Escape;
    if (qobject_cast<QRadioButton *>(control))
        return Enter | Escape;
    if (qobject_cast<QCheckBox *>(control))
        return AllKeys;
    if (qobject_cast<QAbstractButton *>(control))
        return AllKeys; // Enter presses the button instead of moving on
    return 0;
}

bool isTabStop(QWidget *w, QWidget *window)
{
    return !w->isWindow() && w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
           && !w->focusProxy() && w->isEnabled() && w->isVisibleTo(window);
}

} // namespace

TEvKeyNavigator::TEvKeyNavigator(QObject *parent) : QObject(parent)
{
    // The filter installed last runs first: a newer navigator stands in
    // front of the older ones, and the one that moves the focus eats the key.
    qApp->installEventFilter(this);
}

TEvKeyNavigator::~TEvKeyNavigator()
{
    qApp->removeEventFilter(this);
}

QWidget *TEvKeyNavigator::neighbour(QWidget *from, bool forward)
{
    if (!from)
        return nullptr;
    QWidget *window = from->window();
    QWidget *w = from;
    // The focus chain is a ring through every widget of the window.
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (isTabStop(w, window))
            return w;
    }
}

bool TEvKeyNavigator::eventFilter(QObject *watched, QEvent *event)
{
    // Only the key on its way to the focused control; the same event passing
    // on to the control's parents is not looked at again.
    if (event->type() != QEvent::KeyPress)
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (!focus || watched != focus)
        return false;
    return handle(focus, static_cast<QKeyEvent *>(event));
}

bool TEvKeyNavigator::handle(QWidget *focus, QKeyEvent *key)
{
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const NavKey which = navKey(key->key());
    if (!which)
        return false;
    // Popups (a combo's list, a calendar) and modal windows keep their keys:
    // Esc closes a message box instead of moving between its buttons.
    if (QApplication::activePopupWidget() || focus->window()->isModal())
        return false;
    if (!(keysTakenFrom(focus) & which))
        return false;

    if (which == Enter) {
        auto *button = qobject_cast<QAbstractButton *>(focus);
        if (button && !qobject_cast<QCheckBox *>(button) && !qobject_cast<QRadioButton *>(button)) {
            button->click();
            return true;
        }
    }
    const bool forward = which == Enter || which == Down;
    if (QWidget *next = neighbour(focus, forward))
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace quorvel::ui
