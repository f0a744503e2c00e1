#pragma once

class QWidget;

namespace vyra {

// Where a window opens: over the window it opens from (centred on it), or
// centred on the screen. Either way it opens wholly on the screen's
// available area, frame and title bar included.
enum class Placement
{
    OverParent,
    CentredOnScreen,
};

// Chooses where `window` opens; windows that say nothing open over their
// parent (centred on the screen when they have none).
void setPlacement(QWidget* window, Placement placement);

// Places a window that is about to be shown: at its first showing where its
// placement says, at later showings where it was, and both times held inside
// the available area of its screen with the frame the window system gives
// it (its own once known, else that of the window it opens over).
void placeWindow(QWidget* window);

// Places every top-level window of the program each time it is shown, and
// once more when the window system has given it its frame. Installed once,
// when the program starts; later calls do nothing.
void placeWindowsWhenShown();

} // namespace vyra
