#pragma once

class QWidget;

namespace vyra {

// Fades a window out over `ms` milliseconds (opacity from full to none),
// letting events run meanwhile, then hides it. Without a real display the
// window is hidden at once.
void fadeOut(QWidget* window, int ms);

} // namespace vyra
