/*
 * Wraps a QPainter for one chart drawn in a rectangle. The constructor saves the painter, moves
 * its origin to the rectangle's corner and clips to it, and the destructor restores it, so the
 * painter must outlive the frame and every setting changed while drawing is undone afterwards.
 * Coordinates are whole device pixels inside the rectangle; px converts screen pixels through the
 * paint scale. The plot starts after a 50-pixel margin, divides into twelve columns or twenty-four
 * slots, and has its zero line at half height. The drawing primitives pass each colour through the
 * paint's ink, and the chart parts are built from them.
 */
#include "analysis/charts/chartframe.h"

#include "core/formats.h"

#include <QFontMetrics>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace vyra {

ChartFrame::ChartFrame(QPainter& painter, const QRectF& rect, const ChartPaint& paint)
    : p_(painter), paint_(paint)
{
    p_.save();
    p_.translate(rect.topLeft());
    p_.setClipRect(QRectF(QPointF(0, 0), rect.size()), Qt::IntersectClip);
    // Shapes are drawn unsmoothed, so lines and fills land on whole pixels; only text is
    // antialiased.
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    p_.setBackgroundMode(Qt::TransparentMode);
    // Example: at scale 2, a rectangle 900.6 by 401 gives Wc 900, x0 100, W 800 and y0 200, since
    // H is halved as an integer.
    Wc = int(std::floor(rect.width()));
    H = int(std::floor(rect.height()));
    x0 = px(50);
    W = Wc - x0;
    y0 = H / 2;
    w_ = W;
}

ChartFrame::~ChartFrame()
{
    p_.restore();
}

int ChartFrame::round(double v)
{
    return int(roundHalfEven(v));
}

int ChartFrame::px(double screenPixels) const
{
    return round(screenPixels * paint_.scale);
}

// Columns are 1-based from x0. With x0 50 and W 1200, column 3 starts at 250 and is centred at
// 300, and slot 1 is centred at 75.
int ChartFrame::columnLeft(int c) const
{
    return x0 + round(w_ / 12 * (c - 1));
}

int ChartFrame::columnCentre(int c) const
{
    return x0 + round(w_ / 12 * (c - 1) + w_ / 24);
}

int ChartFrame::slotLeft(int s) const
{
    return x0 + round(w_ / 24 * (s - 1));
}

int ChartFrame::slotCentre(int s) const
{
    return x0 + round(w_ / 24 * (s - 1) + w_ / 48);
}

int ChartFrame::levelY(double d, double averageEnergy) const
{
    if (!(averageEnergy > 0) || !std::isfinite(d))
        return y0;
    if (d >= 0) {
        // A deviation equal to the average reaches the top, so with y0 200 and average 30, d = 15
        // lands at 100. Anything higher stops px(5) below the top.
        const int y = round(y0 - y0 / averageEnergy * d);
        return std::max(y, px(5));
    }
    // Below the line the same scale runs downward: d = -45 gives 500, and any y past H is drawn at
    // H - px(5).
    const int y = round(y0 + y0 / averageEnergy * std::fabs(d));
    return y > H ? H - px(5) : y;
}

namespace {
// The ink of a text relative to its origin on the base line. The text's
// own tight rectangle misses part of the height when it mixes scripts, so
// the height is taken over its characters one by one.
QRectF inkOf(const QFontMetricsF& fm, const QString& s)
{
    QRectF ink = fm.tightBoundingRect(s);
    // Empty ink, as for an empty or all-space text, is returned as it is, and textInFont then
    // leaves the position unchanged.
    if (ink.isEmpty())
        return ink;
    double top = ink.top(), bottom = ink.bottom();
    for (const QChar c : s) {
        // Spaces have no ink to add, and a lone surrogate half is no character to measure.
        if (c.isSpace() || c.isSurrogate())
            continue;
        const QRectF g = fm.tightBoundingRect(QString(c));
        if (!g.isEmpty()) {
            top = std::min(top, g.top());
            bottom = std::max(bottom, g.bottom());
        }
    }
    ink.setTop(top);
    ink.setBottom(bottom);
    return ink;
}
} // namespace

// ---------------------------------------------------------------------------

void ChartFrame::line(int x1, int y1, int x2, int y2, const QColor& colour, double width, Dash dash)
{
    QPen pen(paint_.ink(colour));
    pen.setWidthF(std::max(1.0, width * paint_.scale));
    pen.setStyle(dash == Dash::Dot ? Qt::DotLine : Qt::SolidLine);
    // A flat cap ends the line exactly at its end points, and the width never drops below one
    // device pixel.
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
    p_.drawLine(x1, y1, x2, y2);
}

void ChartFrame::rectangle(int x1, int y1, int x2, int y2, const QColor& fill,
                           const QColor& outline)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x1 == x2 || y1 == y2)
        return;
    // An invalid QColor, as a default-constructed one is, skips the fill; the outline follows the
    // same rule.
    if (fill.isValid())
        p_.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), paint_.ink(fill));
    if (outline.isValid()) {
        const QColor c = paint_.ink(outline);
        // The outline is four strips inside the rectangle, one scaled pixel thick but no thicker
        // than the rectangle: with t = 2, a rectangle 1 high gets strips 1 high.
        const int t = std::max(1, px(1));
        const int w = x2 - x1, h = y2 - y1;
        p_.fillRect(QRect(x1, y1, w, std::min(t, h)), c);
        p_.fillRect(QRect(x1, y2 - std::min(t, h), w, std::min(t, h)), c);
        p_.fillRect(QRect(x1, y1, std::min(t, w), h), c);
        p_.fillRect(QRect(x2 - std::min(t, w), y1, std::min(t, w), h), c);
    }
}

void ChartFrame::polygon(const QPolygon& points, const QColor& fill, const QColor& outline)
{
    if (outline.isValid()) {
        QPen pen(paint_.ink(outline));
        pen.setWidthF(std::max(1.0, paint_.scale));
        p_.setPen(pen);
    } else {
        p_.setPen(Qt::NoPen);
    }
    p_.setBrush(fill.isValid() ? QBrush(paint_.ink(fill)) : QBrush());
    p_.drawPolygon(points);
    p_.setBrush(QBrush());
}

QFont ChartFrame::fontFor(bool bold, int sizeDelta) const
{
    QFont f = paint_.font;
    // A pixel-sized font is scaled by the paint. A point-sized one is not scaled, and takes each
    // size step as 0.75 point, one pixel at 96 dpi. Bold can be added but never removed.
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, px(f.pixelSize() + sizeDelta)));
    else
        f.setPointSizeF(std::max(1.0, f.pointSizeF() + sizeDelta * 0.75));
    f.setBold(bold || f.bold());
    return f;
}

void ChartFrame::text(int x, int y, const QString& s, const QColor& colour, bool bold,
                      int sizeDelta)
{
    textInFont(x, y, s, colour, fontFor(bold, sizeDelta));
}

void ChartFrame::textCentred(int cx, int y, const QString& s, const QColor& colour, bool bold)
{
    text(cx - textWidth(s, bold) / 2, y, s, colour, bold);
}

int ChartFrame::textWidth(const QString& s, bool bold, int sizeDelta) const
{
    return QFontMetrics(fontFor(bold, sizeDelta), p_.device()).horizontalAdvance(s);
}

int ChartFrame::textHeight(bool bold, int sizeDelta) const
{
    return QFontMetrics(fontFor(bold, sizeDelta), p_.device()).height();
}

QFont ChartFrame::namedFont(const QString& family, double points, bool bold) const
{
    QFont f(family);
    // Chinese in a Latin face comes from the chart's own font.
    f.setFamilies({family, paint_.font.family()});
    f.setStyleHint(family.startsWith(QLatin1String("Times")) ? QFont::Serif : QFont::SansSerif);
    // Points on a 96 dpi screen, as pixels so that every device scales alike.
    f.setPixelSize(std::max(1, px(points * 96.0 / 72.0)));
    f.setBold(bold);
    return f;
}

void ChartFrame::textInFont(int x, int y, const QString& s, const QColor& colour, const QFont& font)
{
    p_.setFont(font);
    p_.setPen(paint_.ink(colour));
    // x and y give the top-left of the text line; drawText wants the base line, so the ascent is
    // added when drawing.
    const QFontMetrics fm(font, p_.device());
    // A text is kept whole inside the chart: one placed across an edge (a
    // label under the bottom columns, a tick figure at the end of a scale)
    // moves in until its ink ends at that edge.
    const QRectF ink = inkOf(QFontMetricsF(font, p_.device()), s);
    if (!ink.isEmpty()) {
        const auto up = [](double v) { return int(std::ceil(v)); };
        const auto down = [](double v) { return int(std::floor(v)); };
        // Ink whose first pixel is only partly covered stays off the top
        // and left edges, whose own pixel is left free.
        const int m = std::max(1, px(1));
        // Left and top ink are floored, right and bottom ceiled. Example: with Wc 800 and ink
        // right at 30, x stays at 770 or less. The outer max wins, so a text wider or taller than
        // the chart stays against the left or top edge.
        x = std::max(m - down(ink.left()), std::min(x, Wc - up(ink.right())));
        y = std::max(m - fm.ascent() - down(ink.top()),
                     std::min(y, H - fm.ascent() - up(ink.bottom())));
    }
    p_.drawText(x, y + fm.ascent(), s);
}

void ChartFrame::textCentredOn(int cx, int cy, const QString& s, const QColor& colour,
                               const QFont& font, bool useFont)
{
    const QFont f = useFont ? font : fontFor(false, 0);
    const QFontMetrics fm(f, p_.device());
    textInFont(cx - fm.horizontalAdvance(s) / 2, cy - fm.height() / 2, s, colour, f);
}

void ChartFrame::path(const QPainterPath& path, const QColor& fill, const QColor& outline,
                      double width, Dash dash)
{
    if (outline.isValid()) {
        QPen pen(paint_.ink(outline));
        pen.setWidthF(std::max(1.0, width * paint_.scale));
        pen.setStyle(dash == Dash::Dot ? Qt::DotLine : Qt::SolidLine);
        p_.setPen(pen);
    } else {
        p_.setPen(Qt::NoPen);
    }
    p_.setBrush(fill.isValid() ? QBrush(paint_.ink(fill)) : QBrush());
    p_.drawPath(path);
    p_.setBrush(QBrush());
}

void ChartFrame::ellipse(const QRectF& bounds, const QColor& fill, const QColor& outline,
                         double width, Dash dash)
{
    QPainterPath e;
    e.addEllipse(bounds);
    path(e, fill, outline, width, dash);
}

QSize ChartFrame::pictureSize(const QImage& image) const
{
    return QSize(px(image.width()), px(image.height()));
}

void ChartFrame::picture(const QImage& image, int x, int y)
{
    // A null image draws nothing; otherwise the image is stretched to its scaled size.
    if (image.isNull())
        return;
    const QSize size = pictureSize(image);
    p_.drawImage(QRect(QPoint(x, y), size), image);
}

// ---------------------------------------------------------------------------

void ChartFrame::axes(double, const QString& figure)
{
    line(x0, 0, x0, H, ChartColours::Black, 3);
    line(x0, y0, x0 + W, y0, ChartColours::Black, 3);
    text(px(10), y0 - px(8), figure, ChartColours::Navy);
}

void ChartFrame::handFootDivider(int top)
{
    line(x0 + W / 2, H, x0 + W / 2, top, ChartColours::Black, 2);
}

void ChartFrame::columnLines(int dividerTop, int centreTop, int centreBottom)
{
    // Column boundaries 1 to 11 are dotted, except the one after column 6. That boundary is the
    // middle of the plot, where handFootDivider draws a solid line.
    for (int c = 1; c <= 11; ++c) {
        if (c == 6)
            continue;
        const int x = x0 + round(w_ / 12 * c);
        line(x, dividerTop, x, H, ChartColours::Navy, 1, Dash::Dot);
    }
    for (int c = 1; c <= 12; ++c)
        line(columnCentre(c), centreTop, columnCentre(c), centreBottom, ChartColours::Grey, 1,
             Dash::Dot);
}

void ChartFrame::referenceLines(const AnalysisResult& r)
{
    const double a = r.averageEnergy;
    struct Ref
    {
        double d;
        double level;
        QColor colour;
    };
    // Each limit is placed by its offset from the average but labelled with its absolute level: at
    // average 30, the upper red line reads 30 + 17.46.
    const Ref refs[] = {
        {r.highLimit2, a + r.highLimit2, ChartColours::Red},
        {-r.lowLimit2, a - r.lowLimit2, ChartColours::Red},
        {r.highLimit1, a + r.highLimit1, ChartColours::Olive},
        {-r.lowLimit1, a - r.lowLimit1, ChartColours::Olive},
    };
    for (const Ref& ref : refs) {
        const int y = levelY(ref.d, a);
        line(x0, y, x0 + W, y, ref.colour, 1, Dash::Dot);
        text(px(10), y - px(8), Format::f5_1(ref.level), ref.colour);
    }
}

void ChartFrame::ticks()
{
    const int len = round(w_ / 80);
    // Ticks fall at H/20 steps 1 to 18, skipping step 10 at half height, which gives 17 ticks,
    // each w_/80 long.
    for (int i = 1; i <= 18; ++i) {
        if (i == 10)
            continue;
        const int y = round(H / 20.0 * i);
        line(x0, y, x0 + len, y, ChartColours::Black);
    }
}

void ChartFrame::legend(int top, int height, int swatchInset, int width)
{
    const QString texts[] = {QStringLiteral("正常"), QStringLiteral("注意"),
                             QStringLiteral("警告")};
    legend(texts, top, height, swatchInset, width);
}

void ChartFrame::legend(const QString (&texts)[3], int top, int height, int swatchInset, int width)
{
    // Swatches start at slot boundaries 15, 18 and 21 plus the inset. Labels sit 32 pixels right
    // of each boundary at a fixed height of 4, whatever top is.
    const int ks[] = {15, 18, 21};
    const QColor fills[] = {ChartColours::NormalColour, ChartColours::AttentionColour,
                            ChartColours::WarningColour};
    for (int i = 0; i < 3; ++i) {
        const int x = x0 + round(w_ / 24 * ks[i]) + px(swatchInset);
        rectangle(x, px(top), x + px(width), px(top) + px(height), fills[i], ChartColours::Black);
        text(x0 + round(w_ / 24 * ks[i] + px(32)), px(4), texts[i], ChartColours::Blue);
    }
}

void ChartFrame::columnLabels(const PointTables& tables, int nameY, int phaseY)
{
    for (int c = 1; c <= 12; ++c) {
        // Column c shows the meridian that tables.ColumnOrder gives for it: its name in green
        // above its phase in blue.
        const MeridianRecord& m = MeridianTable(tables.ColumnOrder(c));
        textCentred(columnCentre(c), nameY, m.Name, ChartColours::Green);
        textCentred(columnCentre(c), phaseY, m.Phase, ChartColours::Blue);
    }
}

void ChartFrame::sideArrow(int c, int cls, const QColor& mild, const QColor& strong)
{
    // Class 0 draws no arrow; class 1 or -1 uses mild and any larger class uses strong.
    if (cls == 0)
        return;
    const QColor fill = std::abs(cls) == 1 ? mild : strong;
    const int cx = columnCentre(c);
    // Example for class -2: s = -1, so the stem spans cx + 1 to cx + 5, the triangle's base stands
    // at cx - 1 and its tip at cx - 13, pointing left.
    const int s = cls < 0 ? -1 : 1; // -1 points left
    // The stem sits on the side the arrow comes from, the triangle on the
    // side it points to.
    const int stemA = cx - s * px(1), stemB = cx - s * px(5);
    rectangle(std::min(stemA, stemB), px(22), std::max(stemA, stemB), px(40), fill);
    const int baseX = cx + s * px(1);
    QPolygon tri;
    tri << QPoint(baseX, px(22)) << QPoint(baseX, px(38)) << QPoint(cx + s * px(13), px(30));
    polygon(tri, fill);
}

void ChartFrame::sideAndLimbLabels(int y)
{
    // The side label goes over columns 1 and 7, the first column of each half, and Hand and Foot
    // go over columns 4 and 10.
    const QString sides = QStringLiteral("左    右");
    textCentred(columnCentre(1), y, sides, ChartColours::Red);
    textCentred(columnCentre(7), y, sides, ChartColours::Red);
    textCentred(columnCentre(4), y, QStringLiteral("Hand  手"), ChartColours::Navy);
    textCentred(columnCentre(10), y, QStringLiteral("Foot 足"), ChartColours::Navy);
}

} // namespace vyra
