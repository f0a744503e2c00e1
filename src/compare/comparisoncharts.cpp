/*
 * Paints the two-panel deviation chart and the multiple comparison chart through ChartFrame, and
 * multiplies every fixed pixel distance by ChartPaint::scale. Both charts label their twelve
 * display columns the same way: PointTables maps display column k to a meridian and to its left
 * and right points. So each of the 24 slots is one side of column (j + 1) / 2. The geometry
 * helpers comparisonPanel, comparisonSlotLeft and multipleGeometry give the same positions the
 * painters draw at.
 */
#include "compare/comparisoncharts.h"

#include "analysis/charts/chartframe.h"
#include "core/formats.h"

#include <QFontMetrics>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

const QColor Black = ChartColours::Black;
const QColor Navy = ChartColours::Navy;
const QColor Blue = ChartColours::Blue;
const QColor Red = ChartColours::Red;
const QColor Green = ChartColours::Green;
const QColor Olive = ChartColours::Olive;
const QColor Grey = ChartColours::Grey;
const QColor Silver = ChartColours::Silver;

// Rounds half to even through roundHalfEven, then converts to int.
int rounded(double v)
{
    return int(roundHalfEven(v));
}

// Text centred on x with its top at y, or vertically centred on cy.
void textAt(ChartFrame& f, int cx, int y, const QString& s, const QColor& c)
{
    f.textCentred(cx, y, s, c);
}

// Measures the frame's font on the painter's device, so screens and printers each get their own
// metrics. A font sized in pixels is first scaled by the frame, to at least 1 px. A point-sized
// font reports a pixel size of -1 and is measured unchanged.
int textHeight(ChartFrame& f)
{
    QFont font = f.paint().font;
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, f.px(font.pixelSize())));
    return QFontMetrics(font, f.painter().device()).height();
}

// Draws a polyline whose width is multiplied by the paint scale but never falls below 1.
void styledLine(ChartFrame& f, const QPolygonF& points, const QColor& colour, Qt::PenStyle style,
                double width)
{
    QPen pen(f.paint().ink(colour));
    pen.setWidthF(std::max(1.0, width * f.paint().scale));
    pen.setStyle(style);
    f.painter().setPen(pen);
    f.painter().setBrush(Qt::NoBrush);
    f.painter().drawPolyline(points);
}

// The meridian name and its phase under every display column, and the side
// and limb words below them.
void columnWords(ChartFrame& f, const PointTables& tables, int left, double w, int nameY,
                 int phaseY, int limbY)
{
    // Column k is centred at left + w (k - 1) / 12 + w / 24. With w = 480, column 1 sits 20 px
    // right of left and column 12 sits 460 px right of left.
    for (int k = 1; k <= 12; ++k) {
        const int xk = left + rounded(w * (k - 1) / 12 + w / 24);
        const MeridianRecord& m = MeridianTable(tables.ColumnOrder(k));
        textAt(f, xk, nameY, m.Name, Green);
        textAt(f, xk, phaseY, m.Phase, Blue);
    }
    // Uses the same centre formula for the side and limb words under columns 1, 4, 7 and 10.
    const auto column = [&](int k) { return left + rounded(w * (k - 1) / 12 + w / 24); };
    textAt(f, column(1), limbY, QStringLiteral("左    右"), Red);
    textAt(f, column(7), limbY, QStringLiteral("左    右"), Red);
    textAt(f, column(4), limbY, QStringLiteral("Hand  手"), Red);
    textAt(f, column(10), limbY, QStringLiteral("Foot 足"), Red);
}

} // namespace

// --- two measurements --------------------------------------------------------

ComparisonPanel comparisonPanel(int panel, int H, const ChartPaint& paint)
{
    const auto px = [&](double v) { return rounded(v * paint.scale); };
    ComparisonPanel p;
    // Any panel other than 1 is laid out as panel 2. With H = 600 at scale 1, panel 1 spans 5 to
    // 275 (middle 140) and panel 2 spans 310 to 570 (middle 440).
    if (panel == 1) {
        p.top = px(5);
        p.bottom = H / 2 - px(25);
    } else {
        p.top = H / 2 + px(10);
        p.bottom = H - px(30);
    }
    p.middle = rounded(p.top + (p.bottom - p.top) / 2.0);
    return p;
}

int comparisonSlotLeft(int j, int W, const ChartPaint& paint)
{
    // Slot j starts (j - 1) / 24 of the plot width to the right of the 30 px axis. With W = 510 at
    // scale 1, j = 13 starts at 30 + 480 x 12 / 24 = 270.
    const int left = rounded(30 * paint.scale);
    return left + rounded(double(W - left) * (j - 1) / 24);
}

void DrawComparisonChart(QPainter& painter, const QRectF& rect, const ComparisonChartInput& in,
                         const ChartPaint& paint)
{
    ChartFrame f(painter, rect, paint);
    const int W = f.Wc, H = f.H;
    const int left = f.px(30);
    const double w = W - left;
    // Measured once and used to centre each scale label vertically on its line.
    const int th = textHeight(f);

    for (int panel = 1; panel <= 2; ++panel) {
        const ComparisonPanel P = comparisonPanel(panel, H, paint);
        const int h = P.bottom - P.top;
        // Panel 1 shows the current side and panel 2 the comparison side. A null side leaves only
        // the axes, the grid and the column words.
        const ComparisonSide* side = panel == 1 ? in.current : in.comparison;

        f.line(left, P.top, left, P.bottom, Black, 2);
        const int half = left + rounded(w / 2);
        // The solid middle line ends h / 20 below the panel top, under the panel's title.
        f.line(half, P.bottom, half, P.top + h / 20, Black, 2);
        f.textCentred(left + rounded(w / 2), P.top - f.px(3),
                      panel == 1 ? QStringLiteral("1.原始資料") : QStringLiteral("2.比對資料"),
                      Blue);
        // Only panel 1 draws the silver rule between the panels, 6 px below half the height.
        if (panel == 1)
            f.line(left, H / 2 + f.px(6), W, H / 2 + f.px(6), Silver, 2);
        f.line(left, P.middle, W, P.middle, Black, 2);

        // Draws nineteen ticks at twentieths of the panel. The tenth would fall on the base line,
        // so it is skipped.
        for (int i = 1; i <= 19; ++i)
            if (i != 10) {
                const int y = P.top + rounded(double(h) * i / 20);
                f.line(left, y, left + rounded(w / 80), y, Black);
            }
        // Draws dotted column dividers at twelfths. The sixth coincides with the solid middle line
        // and is skipped.
        for (int i = 1; i <= 12; ++i)
            if (i != 6) {
                const int x = left + rounded(w * i / 12);
                f.line(x, P.bottom, x, P.top + h / 15, Grey, 1, ChartFrame::Dash::Dot);
            }

        if (side) {
            const double a = side->scaleAverage();
            // A deviation equal to the scale average reaches the panel edge. With h = 270 and a
            // scale average of 50, perUnit is 2.7, so a deviation of 21 sits about 57 px above the
            // base line.
            const double perUnit = h / (2 * a);
            f.text(f.px(1), P.middle - th / 2, Format::f3_1(side->average).trimmed(), Navy);
            struct Band
            {
                double offset; // pixels from the base line, up positive
                double value;
                QColor colour;
            };
            // Outer limits are red and inner limits olive. Each label shows the absolute value, a
            // plus or minus the limit, rather than the deviation.
            const Band bands[] = {
                {side->highLimit2 * perUnit, a + side->highLimit2, Red},
                {-side->lowLimit2 * perUnit, a - side->lowLimit2, Red},
                {side->highLimit1 * perUnit, a + side->highLimit1, Olive},
                {-side->lowLimit1 * perUnit, a - side->lowLimit1, Olive},
            };
            for (const Band& b : bands) {
                const int y = rounded(P.middle - b.offset);
                // A band that would fall outside the panel is neither drawn nor labelled.
                if (y < P.top || y > P.bottom)
                    continue;
                f.line(left, y, W, y, b.colour, 1, ChartFrame::Dash::Dot);
                f.text(f.px(1), y - th / 2, Format::f3_1(b.value).trimmed(), b.colour);
            }

            QPolygonF curve;
            std::array<QRect, 24> squares{};
            std::array<QColor, 24> colours{};
            for (int j = 1; j <= 24; ++j) {
                // Slots j = 1 and 2 take column 1's left and right points, j = 3 and 4 take column
                // 2's, and so on.
                const int k = (j + 1) / 2;
                const int point =
                    j % 2 == 1 ? in.tables.ColumnLeftPoint(k) : in.tables.ColumnRightPoint(k);
                const double d = side->deviation(point);
                const QColor colour = side->colourOf(d);
                int y = 0;
                // A non-finite deviation is drawn on the base line. Finite ones are clamped to the
                // panel's top and bottom.
                if (!std::isfinite(d))
                    y = P.middle;
                else if (d >= 0)
                    y = std::max(P.top, rounded(P.middle - d * perUnit));
                else
                    y = std::min(P.bottom, rounded(P.middle + std::fabs(d) * perUnit));
                const int x1 = left + rounded(w * (j - 1) / 24);
                const int x2 = left + rounded(w * j / 24);
                if (in.style == ComparisonStyle::Bars) {
                    // Each bar runs from the base line to y, upward or downward with the sign of
                    // the deviation.
                    f.rectangle(x1, P.middle, x2, y, colour, Black);
                } else {
                    // Curve points sit at slot centres, half a slot (w / 48) right of x1.
                    const int cx = left + rounded(w * (j - 1) / 24 + w / 48);
                    curve << QPointF(cx, y);
                    const int s = f.px(4);
                    squares[std::size_t(j - 1)] = QRect(cx - s, y - s, 2 * s, 2 * s);
                    colours[std::size_t(j - 1)] = colour;
                }
            }
            // The squares are painted after the dotted line, so the markers lie on top of it.
            if (in.style == ComparisonStyle::Curve) {
                styledLine(f, curve, Black, Qt::DotLine, 1);
                for (int j = 0; j < 24; ++j) {
                    const QRect& r = squares[std::size_t(j)];
                    f.rectangle(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(),
                                colours[std::size_t(j)], Black);
                }
            }
        }
        // The column words are drawn even when the side is null.
        columnWords(f, in.tables, left, w, P.bottom - f.px(16), P.bottom, P.bottom + f.px(15));
    }
}

// --- multiple comparison -----------------------------------------------------

int MultipleGeometry::yOf(double v) const
{
    // Maps 0 to bottom and 180 to top. With bottom 570 and top 22, v = 90 gives 570 - 274 = 296.
    // Values outside 0 to 180 are not clamped.
    return bottom - rounded(v * (bottom - top) / 180);
}

int MultipleGeometry::slotX(int j) const
{
    // Slot j is centred half a slot (width / 48) inside its 24th of the width, so j = 0 is the
    // leftmost point.
    return left + rounded(double(width) * j / 24 + double(width) / 48);
}

MultipleGeometry multipleGeometry(int W, int H, const ChartPaint& paint)
{
    // Only bottom depends on H and only width depends on W; the margins are fixed distances. The
    // printout measures them on a 1000 x 1000 chart for that reason.
    const auto px = [&](double v) { return rounded(v * paint.scale); };
    MultipleGeometry g;
    g.left = px(30);
    g.top = px(22);
    g.bottom = H - px(30);
    g.width = W - g.left;
    return g;
}

void DrawMultipleComparisonChart(QPainter& painter, const QRectF& rect,
                                 const MultipleChartInput& in, const ChartPaint& paint)
{
    ChartFrame f(painter, rect, paint);
    const int W = f.Wc, H = f.H;
    const MultipleGeometry g = multipleGeometry(W, H, paint);
    const double w = g.width;
    const int th = textHeight(f);

    f.line(g.left, g.top, g.left, g.bottom, Black, 3);
    // Draws dashed column dividers from value 170 down to the bottom; the middle one (k = 6) is
    // twice as wide.
    for (int k = 1; k <= 12; ++k) {
        const int x = g.left + rounded(w * k / 12);
        QPolygonF l;
        l << QPointF(x, g.yOf(170)) << QPointF(x, g.bottom);
        styledLine(f, l, Grey, Qt::DashLine, k == 6 ? 2 : 1);
    }
    // Draws ticks and three-digit labels every 10 from 0 to 170, each label lifted 6 px above its
    // tick.
    for (int v = 0; v <= 17; ++v) {
        const int y = g.yOf(v * 10);
        f.line(g.left, y, g.left + rounded(w / 80), y, Black);
        f.text(f.px(2), y - f.px(6) - th / 2, Format::integer(v * 10, 3), Navy);
    }
    columnWords(f, in.tables, g.left, w, g.bottom - f.px(46), g.bottom - f.px(30),
                g.bottom - f.px(15));

    if (!in.set)
        return;
    const ComparisonSet& set = *in.set;
    // Limits are drawn only for a chosen entry within 1 to size. Zero or any other value draws
    // none.
    if (in.chosen >= 1 && in.chosen <= set.size()) {
        const EntryLimits l = set.entry(in.chosen).limits();
        const std::pair<double, QColor> lines[] = {
            {l.upperOuter, Red}, {l.lowerOuter, Red}, {l.upperInner, Olive}, {l.lowerInner, Olive}};
        for (const auto& [value, colour] : lines)
            f.line(g.left, g.yOf(value), W, g.yOf(value), colour, 1, ChartFrame::Dash::Dot);
    }
    for (int n = 1; n <= set.size(); ++n) {
        // The style repeats every six entries. Legend items sit at n sevenths of the plot width,
        // so six fit side by side.
        const SeriesStyle style = seriesStyle(n);
        const ComparisonEntry& e = set.entry(n);
        // Legend above the plot.
        const int xn = g.left + rounded(w * n / 7);
        // The chosen entry reads "[ n]:" in red.
        if (n == in.chosen)
            f.text(xn - f.textWidth(QStringLiteral("[")), f.px(2),
                   QLatin1Char('[') + Format::integer(n, 2) + QStringLiteral("]:"), Red);
        else
            f.text(xn, f.px(2), Format::integer(n, 2) + QLatin1Char(':'), Black);
        // The legend sample is a 44 px stretch of the entry's line with a marker at its middle, 42
        // px from xn.
        QPolygonF sample;
        sample << QPointF(xn + f.px(20), f.px(10)) << QPointF(xn + f.px(64), f.px(10));
        styledLine(f, sample, style.line, style.dash, 2);
        f.rectangle(xn + f.px(33), f.px(6), xn + f.px(51), f.px(14), style.fill, Black);

        QPolygonF curve;
        // Here j counts from 0, so even j is the left point of column j / 2 + 1.
        for (int j = 0; j < 24; ++j) {
            const int k = j / 2 + 1;
            const int point =
                j % 2 == 0 ? in.tables.ColumnLeftPoint(k) : in.tables.ColumnRightPoint(k);
            const double c = e.valueOfPoint(point);
            // A non-finite value is plotted as 0, on the bottom of the plot.
            curve << QPointF(g.slotX(j), g.yOf(std::isfinite(c) ? c : 0));
        }
        styledLine(f, curve, style.line, style.dash, 2);
        // Each vertex gets an 18 x 8 px marker painted over the line.
        for (const QPointF& p : curve) {
            const int x = int(p.x()), y = int(p.y());
            f.rectangle(x - f.px(9), y - f.px(4), x + f.px(9), y + f.px(4), style.fill, Black);
        }
    }
}

} // namespace vyra
