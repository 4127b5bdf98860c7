#pragma once

#include <QObject>

namespace quorvel::ui {

// Moves the focus with Enter/Down (next) and Esc/Up (previous) in the active
// window, by the kind of the focused control. Watches the whole application
// from its creation on; several navigators chain, and one key press moves the
// focus once.
class TEvKeyNavigator : public QObject
{
    Q_OBJECT
public:
    explicit TEvKeyNavigator(QObject *parent = nullptr);
    ~TEvKeyNavigator() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace quorvel::ui
