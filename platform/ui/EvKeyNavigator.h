#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace quorvel::ui {

// Moves the focus with Enter/Down (next) and Esc/Up (previous) in the active
// window, by the kind of the focused control. Watches the whole application
// from its creation on; several navigators chain, and one key press moves the
// focus once.
//
// By the focused control: line edits (masked and date edits among them, not
// multi-line text) and check boxes take all four keys; a combo box all four
// while its list is closed; a list box and a radio button Enter and Esc; any
// other button Esc, Up and Down, and Enter presses it. Everything else (grids,
// tree views, spin boxes, text areas) gets its keys itself.
//
// Modal windows (message boxes, file dialogs, the print preview) and popups
// keep their own keys: there Enter still answers and Esc still closes.
class TEvKeyNavigator : public QObject
{
    Q_OBJECT
public:
    explicit TEvKeyNavigator(QObject *parent = nullptr);
    ~TEvKeyNavigator() override;

    // The control that Enter (forward) or Esc (backward) moves to from `from`:
    // the next one in tab order in its window that can take the focus and is
    // a tab stop, wrapping at the ends; nullptr when there is no other.
    static QWidget *neighbour(QWidget *from, bool forward);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handle(QWidget *focus, QKeyEvent *key);
};

} // namespace quorvel::ui
