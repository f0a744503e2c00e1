#pragma once

#include <QIcon>
#include <QPixmap>

class QToolBar;
class QToolButton;

namespace vyra::Icons {

// Tool-bar pictures drawn for this program: a coloured tile with one
// character. The disabled and hover variants come from the same drawing.
QIcon toolIcon(const QString& glyph, const QColor& colour);
// The main window's tool-bar look for a window's own tool bar: a tile over
// each caption, the button raised when the pointer is over it.
void styleToolBar(QToolBar* bar);
void setToolTile(QToolButton* button, const QString& glyph, const QColor& colour);
// The picture area of the main window.
QPixmap background(const QSize& size);
QPixmap sidePicture(const QSize& size, int which);

} // namespace vyra::Icons
