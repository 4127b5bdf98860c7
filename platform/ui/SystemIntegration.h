#pragma once

#include <QSize>

class QWidget;

// The few things that differ between Windows and the rest live here.
namespace quorvel::ui::system {

enum class Sound { Default, Question };
void playSound(Sound sound);

// Gives the window an outline with rounded corners, made from its outer size
// (frame and title bar included) as the window system gives it at the moment
// of the call; call it once the window is on the screen, or the frame is not
// known yet. The outline is kept as it is when the window is resized later.
// Windows: a window region over the whole window, frame and title bar
// included, in physical pixels. Elsewhere the window manager owns the frame:
// the client area is shaped along the same outline.
void applyRoundedOutline(QWidget *window, int cornerEllipse);

// Makes the title bar and the task bar show no caption for a window whose
// own title is empty (Qt would put the program's name there instead).
void showEmptyCaption(QWidget *window);

} // namespace quorvel::ui::system
