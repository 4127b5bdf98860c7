#include "platform/ui/EvKeyNavigator.h"

namespace quorvel::ui {

// Placeholder until the full behaviour lands.
TEvKeyNavigator::TEvKeyNavigator(QObject *parent) : QObject(parent) {}
TEvKeyNavigator::~TEvKeyNavigator() = default;

bool TEvKeyNavigator::eventFilter(QObject *watched, QEvent *event)
{
    return QObject::eventFilter(watched, event);
}

} // namespace quorvel::ui
