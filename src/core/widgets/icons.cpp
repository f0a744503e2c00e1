/*
 * Draws the program's pictures with QPainter: icon tiles, the main window's background and side
 * pictures, and tool-bar helpers that put those tiles on buttons and actions. toolIcon builds each
 * icon from three tiles made by one private painter, and setToolTile and addToolCommands reuse it.
 * Every picture is drawn afresh at the size asked for.
 */
#include "core/widgets/icons.h"

#include "core/meridian.h"

#include <QAction>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace vyra::Icons {

namespace {
// Mode 0 draws the given colour, mode 1 a fixed grey and mode 2 a lighter tint; toolIcon pairs
// these with the Normal, Disabled and Active icon modes.
QPixmap tile(const QString& glyph, const QColor& colour, int mode)
{
    QPixmap p(32, 32);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QColor c = colour;
    if (mode == 1) // disabled
        c = QColor(170, 170, 170);
    else if (mode == 2) // hover
        c = colour.lighter(125);
    QLinearGradient grad(0, 0, 0, 32);
    grad.setColorAt(0, c.lighter(140));
    grad.setColorAt(1, c);
    g.setPen(QPen(c.darker(150), 1));
    g.setBrush(grad);
    // The 1.5 inset keeps the 1-pixel border inside the 32-pixel square.
    g.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    QFont f(QStringLiteral("Noto Sans CJK TC"));
    f.setBold(true);
    f.setPixelSize(19);
    g.setFont(f);
    g.setPen(Qt::white);
    // A rectangle one pixel short of the tile's height lifts the centred glyph slightly.
    g.drawText(QRectF(0, 0, 32, 31), Qt::AlignCenter, glyph);
    return p;
}
} // namespace

QIcon toolIcon(const QString& glyph, const QColor& colour)
{
    QIcon icon;
    icon.addPixmap(tile(glyph, colour, 0), QIcon::Normal);
    icon.addPixmap(tile(glyph, colour, 1), QIcon::Disabled);
    icon.addPixmap(tile(glyph, colour, 2), QIcon::Active);
    return icon;
}

QPixmap background(const QSize& size)
{
    // A zero or negative size becomes at least 1x1, so the pixmap is never null and can be painted
    // on.
    QPixmap p(size.expandedTo(QSize(1, 1)));
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient grad(0, 0, size.width(), size.height());
    grad.setColorAt(0, QColor(232, 240, 252));
    grad.setColorAt(1, QColor(196, 214, 242));
    g.fillRect(p.rect(), grad);
    // Twelve flowing lines, one for each meridian, in the deviation colours.
    const QColor colours[] = {Colours::ChartA, Colours::ChartB, QColor(90, 160, 90)};
    for (int m = 0; m < 12; ++m) {
        QPainterPath path;
        // Lines start 10% of the height down and sit 7% apart, so the twelfth is at 87%. Each is a
        // sine wave of 18 pixels amplitude, sampled every 16 pixels, with its phase shifted per
        // line.
        const double y0 = size.height() * (0.1 + 0.07 * m);
        path.moveTo(0, y0);
        for (int x = 0; x <= size.width(); x += 16)
            path.lineTo(x, y0 + 18 * std::sin(x / 90.0 + m * 0.7));
        // The colours repeat every three lines, each faint at alpha 70.
        QColor c = colours[m % 3];
        c.setAlpha(70);
        g.setPen(QPen(c, 2));
        g.drawPath(path);
    }
    return p;
}

QPixmap sidePicture(const QSize& size, int which)
{
    QPixmap p(size.expandedTo(QSize(1, 1)));
    p.fill(which == 0 ? QColor(1, 47, 155) : QColor(20, 80, 180));
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    const double r = std::min(size.width(), size.height()) * 0.38;
    // The meridian clock: twelve two-hour sectors.
    for (int m = 1; m <= 12; ++m) {
        const QColor sector = m % 2 ? QColor(255, 255, 255, 60) : QColor(255, 210, 90, 90);
        g.setPen(QPen(QColor(255, 255, 255, 120), 1));
        g.setBrush(sector);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
        // 90 and spanning -30 draws clockwise, so sector 1 runs from twelve to one o'clock and
        // each later sector follows on.
        g.drawPie(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), (90 - (m - 1) * 30) * 16, -30 * 16);
    }
    QFont f(QStringLiteral("Noto Sans CJK TC"));
    f.setPixelSize(int(r / 7));
    g.setFont(f);
    g.setPen(Qt::white);
    for (int m = 1; m <= 12; ++m) {
        // Screen y grows downward, so -90 degrees is the top and angles grow clockwise. Adding 15
        // centres label m in its sector; for m=1 the label sits at -75 degrees.
        const double a = (-90 + (m - 1) * 30 + 15) * M_PI / 180.0;
        const QPointF at(c.x() + std::cos(a) * r * 0.74, c.y() + std::sin(a) * r * 0.74);
        g.drawText(QRectF(at.x() - r / 3, at.y() - r / 6, 2 * r / 3, r / 3), Qt::AlignCenter,
                   which == 0 ? MeridianTable(m).Name : MeridianTable(m).Code);
    }
    return p;
}

void styleToolBar(QToolBar* bar)
{
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

void setToolTile(QToolButton* button, const QString& glyph, const QColor& colour)
{
    button->setIcon(toolIcon(glyph, colour));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
}

QToolBar* commandBar(QWidget* parent, int iconSize)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(iconSize, iconSize));
    return bar;
}

QList<QAction*> addToolCommands(QToolBar* bar, std::initializer_list<ToolCommand> commands,
                                std::initializer_list<int> separatorsAfter)
{
    QList<QAction*> actions;
    for (const ToolCommand& c : commands) {
        QAction* a = bar->addAction(toolIcon(QString::fromUtf8(c.glyph), c.colour),
                                    QString::fromUtf8(c.caption));
        // Object names are read as Latin-1, while the visible texts are read as UTF-8.
        a->setObjectName(QString::fromLatin1(c.name));
        a->setToolTip(QString::fromUtf8(c.hint));
        a->setStatusTip(a->toolTip());
        // actions.size() is the index of the command just added, because it is appended only
        // afterwards; separatorsAfter {2} puts a separator after the third command.
        if (std::find(separatorsAfter.begin(), separatorsAfter.end(), int(actions.size())) !=
            separatorsAfter.end())
            bar->addSeparator();
        actions << a;
    }
    return actions;
}

} // namespace vyra::Icons
