#pragma once

#include <QSize>

class QWidget;

// The few things that differ between Windows and the rest live here.
namespace quorvel::ui::system {

enum class Sound { Default, Question };
void playSound(Sound sound);

// Gives the window an outline with rounded corners, made from its outer size
// (frame and title bar included) at the moment of the call. The outline is
// kept as it is when the window is resized later.
void applyRoundedOutline(QWidget *window, int cornerEllipse);

} // namespace quorvel::ui::system
