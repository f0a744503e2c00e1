#pragma once

class QTabWidget;

namespace vyra {

// Ctrl+Tab and Ctrl+PgDown turn to the next page of `pages`, Ctrl+Shift+Tab
// and Ctrl+PgUp to the previous one (round the end, over disabled pages),
// wherever the focus is in the window: a list or a text box that takes the
// keys for itself does not keep them from the pages.
void keepPageKeys(QTabWidget* pages);

} // namespace vyra
