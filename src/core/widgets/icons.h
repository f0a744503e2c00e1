#pragma once

#include <QIcon>
#include <QPixmap>

namespace vyra::Icons {

// Tool-bar pictures drawn for this program: a coloured tile with one
// character. The disabled and hover variants come from the same drawing.
QIcon toolIcon(const QString& glyph, const QColor& colour);
// The picture area of the main window.
QPixmap background(const QSize& size);
QPixmap sidePicture(const QSize& size, int which);

} // namespace vyra::Icons
