#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>

class QAction;
class QToolBar;
class QWidget;
class QToolButton;

namespace vyra::Icons {

// Tool-bar pictures drawn for this program: a coloured tile with one
// character. The disabled and hover variants come from the same drawing.
QIcon toolIcon(const QString& glyph, const QColor& colour);
// The main window's tool-bar look for a window's own tool bar: a tile over
// each caption, the button raised when the pointer is over it.
void styleToolBar(QToolBar* bar);
void setToolTile(QToolButton* button, const QString& glyph, const QColor& colour);

// One command of a window's tool bar: caption, hint, the character of its
// tile and the tile's colour, and the object name of its action.
struct ToolCommand
{
    const char* caption;
    const char* hint;
    const char* glyph;
    QColor colour;
    const char* name;
};
// A window's tool bar ("toolBar") with tiles of `iconSize` over the captions.
QToolBar* commandBar(QWidget* parent, int iconSize = 28);
// Adds one action per command, in order, with its tile, hints and object
// name; a separator follows each command whose index is in `separatorsAfter`.
QList<QAction*> addToolCommands(QToolBar* bar, std::initializer_list<ToolCommand> commands,
                                std::initializer_list<int> separatorsAfter = {});
// The picture area of the main window.
QPixmap background(const QSize& size);
QPixmap sidePicture(const QSize& size, int which);

} // namespace vyra::Icons
