#pragma once

#include <QPixmap>

namespace vyra::Pictures {

// Pictures drawn for this program.
enum class Message
{
    Question,
    Caution,
    Important
};
QPixmap message(Message kind, int size = 48);
// The product mark: used for the window icon, the about box and the logo.
QPixmap productMark(int size);
// The tray icon for an instrument on-line or off-line.
QPixmap instrument(bool online, int size = 32);

} // namespace vyra::Pictures
