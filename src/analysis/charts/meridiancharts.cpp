/*
 * Paints three per-point charts of an analysis result across 12 columns. Each column has two
 * slots, left point then right point, in the order the input's tables give. The bar and slope
 * charts share one frame: deviationFrameBefore draws the axes, divider, column lines and labels
 * before the points, and deviationFrameAfter draws side arrows, reference lines, ticks and legend
 * over them. DrawRyodoraku draws its own frame on a 0–150 scale. All three return without painting
 * when there is no result or its average energy is not positive.
 */
#include "analysis/charts/meridiancharts.h"

#include "analysis/charts/chartframe.h"
#include "core/formats.h"

#include <algorithm>
#include <cstdlib>

namespace vyra {

namespace {

using CC = ChartFrame::Dash;

// Frame steps shared by the two deviation charts before their points.
void deviationFrameBefore(ChartFrame& f, const ChartInput& in, int dividerTop, int centreTop)
{
    // Callers check usable first, so the result is non-null here.
    const AnalysisResult& r = *in.result;
    f.axes(r.averageEnergy, Format::f5_1(r.averageEnergy));
    f.handFootDivider(f.round(f.H / 8.0));
    f.columnLines(dividerTop, centreTop, f.H - f.round(f.H / 10.0));
    f.columnLabels(in.tables, f.H - f.px(46), f.H - f.px(30));
}

void deviationFrameAfter(ChartFrame& f, const ChartInput& in)
{
    const AnalysisResult& r = *in.result;
    // Side arrows are indexed by meridian (ColumnOrder), not by column position.
    for (int c = 1; c <= 12; ++c)
        f.sideArrow(c, r.sideDiffClass[std::size_t(in.tables.ColumnOrder(c) - 1)]);
    f.referenceLines(r);
    f.ticks();
    f.sideAndLimbLabels(f.H - f.px(15));
    f.legend();
}

bool usable(const ChartInput& in)
{
    return in.result && in.result->averageEnergy > 0;
}

} // namespace

void DrawMeridianBars(QPainter& painter, const QRectF& rect, const ChartInput& in,
                      const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    ChartFrame f(painter, rect, paint);
    deviationFrameBefore(f, in, f.round(f.H / 6.0), f.y0);
    for (int c = 1; c <= 12; ++c) {
        const int points[2] = {in.tables.ColumnLeftPoint(c), in.tables.ColumnRightPoint(c)};
        for (int side = 0; side < 2; ++side) {
            const int p = points[side];
            const int s = 2 * c - 1 + side;
            // A bar runs from the baseline y0 to the point's deviation level, coloured by the
            // point's class.
            const int y = f.levelY(r.deviation[std::size_t(p - 1)], r.averageEnergy);
            f.rectangle(f.slotLeft(s), f.y0, f.slotRight(s), y,
                        ChartColours::ofClass(r.classOfPoint(p)), ChartColours::Black);
        }
    }
    deviationFrameAfter(f, in);
}

void DrawMeridianSlopes(QPainter& painter, const QRectF& rect, const ChartInput& in,
                        const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    ChartFrame f(painter, rect, paint);
    deviationFrameBefore(f, in, f.round(f.H / 12.0), f.round(f.H / 10.0));
    const double w = f.W;
    for (int c = 1; c <= 12; ++c) {
        const int lp = in.tables.ColumnLeftPoint(c), rp = in.tables.ColumnRightPoint(c);
        const double dl = r.deviation[std::size_t(lp - 1)], dr = r.deviation[std::size_t(rp - 1)];
        const int yl = f.levelY(dl, r.averageEnergy), yr = f.levelY(dr, r.averageEnergy);
        const int sl = 2 * c - 1, sr = 2 * c;
        // Slot centres: slots are w/24 wide and the centre is w/48 in; e.g. w = 960 and c = 1 give
        // x0 + 20 and x0 + 60.
        const int xl = f.x0 + f.round(w / 24 * (sl - 1) + w / 48);
        const int xr = f.x0 + f.round(w / 24 * (sr - 1) + w / 48);
        // Blue when the right deviation is greater, red otherwise, equal values included.
        f.line(xl, yl, xr, yr, dr > dl ? ChartColours::Blue : ChartColours::Red, 2, CC::Dot);
        const int ys[2] = {yl, yr};
        const int ps[2] = {lp, rp};
        for (int side = 0; side < 2; ++side) {
            const int s = sl + side;
            f.rectangle(f.slotLeft(s) + f.px(2), ys[side] - f.px(5), f.slotRight(s) - f.px(1),
                        ys[side] + f.px(5), ChartColours::ofClass(r.classOfPoint(ps[side])),
                        ChartColours::Black);
        }
    }
    deviationFrameAfter(f, in);
}

void DrawRyodoraku(QPainter& painter, const QRectF& rect, const ChartInput& in,
                   const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    ChartFrame f(painter, rect, paint);
    const int hp = f.H - f.px(50);
    const double w = f.W;
    // 0 maps to hp and 150 to the top; pointY keeps points at least 5 scaled pixels below the top
    // edge.
    const auto yOf = [&](double v) { return hp - f.round(hp / 150.0 * v); };
    const auto pointY = [&](double v) { return std::max(yOf(v), f.px(5)); };

    // Verticals first, so that the axis and the points lie over them.
    for (int i = 1; i <= 24; ++i) {
        const int x = f.x0 + f.round(w / 24 * i);
        // Odd i marks the split inside a column with a short dotted grey line; even i marks column
        // edges. i == 12 is the solid centre line and 24 is skipped.
        if (i % 2 == 1)
            f.line(x, f.round(hp / 12.0), x, hp, ChartColours::Grey, 1, CC::Dot);
        else if (i == 12)
            f.line(x, f.round(hp / 16.0), x, hp + f.px(50), ChartColours::Grey, 2);
        else if (i < 24)
            f.line(x, f.round(hp / 16.0), x, hp + f.px(50), ChartColours::Blue, 1, CC::Dot);
    }
    f.line(f.x0, 0, f.x0, hp + f.px(50), ChartColours::Black, 3);

    const double a = r.averageEnergy;
    const int ya = pointY(a);
    const int tick = f.round(w / 80);
    for (int v = 0; v <= 150; v += 10) {
        const int y = yOf(v);
        f.line(f.x0, y, f.x0 + tick, y, ChartColours::Black);
        // The average's figure stands in for a scale figure it would cover.
        if (std::abs(y - ya) >= f.px(12))
            f.text(f.px(12), y - f.px(6), Format::integer(v, 3), ChartColours::Navy);
    }

    // Red outer limits and olive inner limits, above and below the average.
    const double levels[] = {a + r.highLimit2, a - r.lowLimit2, a + r.highLimit1, a - r.lowLimit1};
    const QColor colours[] = {ChartColours::Red, ChartColours::Red, ChartColours::Olive,
                              ChartColours::Olive};
    for (int i = 0; i < 4; ++i) {
        const int y = pointY(levels[i]);
        f.line(f.x0, y, f.x0 + f.W, y, colours[i], 1, CC::Dot);
    }
    f.line(f.x0, ya, f.x0 + f.W, ya, ChartColours::Blue, 2, CC::Dot);
    f.text(f.px(8), ya - f.px(6), Format::f3_1(a), ChartColours::Red, true);

    for (int c = 1; c <= 12; ++c) {
        const int ps[2] = {in.tables.ColumnLeftPoint(c), in.tables.ColumnRightPoint(c)};
        for (int side = 0; side < 2; ++side) {
            const int s = 2 * c - 1 + side;
            // This chart plots the compensated value of each point, not its deviation.
            const int y = pointY(r.compensatedOfPoint(ps[side]));
            f.rectangle(f.x0 + f.round(w / 24 * (s - 1) + f.px(2)), y - f.px(5),
                        f.x0 + f.round(w / 24 * s - f.px(1)), y + f.px(5),
                        ChartColours::ofClass(r.classOfPoint(ps[side])), ChartColours::Black);
        }
    }
    for (int c = 1; c <= 12; ++c)
        f.sideArrow(c, r.sideDiffClass[std::size_t(in.tables.ColumnOrder(c) - 1)]);

    f.columnLabels(in.tables, hp + f.px(4), hp + f.px(20));
    f.sideAndLimbLabels(hp + f.px(35));
    f.legend(7, 8, 7);
}

} // namespace vyra
