/*
 * Supplies the captions, normal ranges, range texts and reference level of each progress index,
 * computes one ProgressPoint per analysable measurement, and draws the chart. progressOf() runs
 * AnalyseMeasurement on each record and sorts the points by time. DrawProgressChart() needs that
 * order, since it takes the first and last points as the ends of the time axis. Each lane asks
 * progressNormalRange() and progressReferenceLevel() for its band or line, and progressLane()
 * repeats the chart's lane arithmetic so that other code can find a lane's vertical position.
 */
#include "compare/progress.h"

#include "analysis/analysis.h"
#include "analysis/charts/chartframe.h"
#include "core/daynumber.h"
#include "core/formats.h"

#include <QFontMetrics>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vyra {

QString progressCaption(ProgressIndex i)
{
    switch (i) {
    case ProgressIndex::AverageEnergy:
        return QStringLiteral("平均體能");
    case ProgressIndex::Eci:
        return QStringLiteral("E.C.I.");
    case ProgressIndex::BalanceIndex:
        return QStringLiteral("經絡平衡指標");
    case ProgressIndex::UpperLower:
        return QStringLiteral("上 / 下");
    case ProgressIndex::LeftRight:
        return QStringLiteral("左 / 右");
    case ProgressIndex::YinYang:
        return QStringLiteral("陰 / 陽");
    case ProgressIndex::Autonomic:
        return QStringLiteral("自律神經");
    }
    // Reached only for a value outside the enum, which gets an empty caption.
    return {};
}

ProgressRange progressNormalRange(ProgressIndex i, bool male)
{
    // The ranges in which the analysis gives class 0 (normal); the balance
    // index counts as normal from 8 of 10, as the charts colour its scores.
    switch (i) {
    case ProgressIndex::AverageEnergy:
        return male ? ProgressRange{30, 65} : ProgressRange{28, 62};
    case ProgressIndex::Eci:
        // An empty range (high not above low) makes the chart draw no band; the E.C.I. gets the
        // reference line instead.
        return {};
    case ProgressIndex::BalanceIndex:
        return {8, 10};
    case ProgressIndex::UpperLower:
        return male ? ProgressRange{0.88, 1.2} : ProgressRange{0.78, 1.1};
    case ProgressIndex::LeftRight:
        return {0.88, 1.15};
    case ProgressIndex::YinYang:
        return {0.82, 1.25};
    case ProgressIndex::Autonomic:
        return {1.0, 1.5};
    }
    return {};
}

QString progressRangeText(ProgressIndex i, bool male)
{
    // The shared range texts carry parentheses, which the chart lanes leave off.
    const auto bare = [](QString s) { return s.remove(QLatin1Char('(')).remove(QLatin1Char(')')); };
    switch (i) {
    case ProgressIndex::AverageEnergy:
        return bare(energyRangeText(male));
    case ProgressIndex::Eci:
        return {};
    case ProgressIndex::BalanceIndex:
        return QStringLiteral("8 - 10");
    case ProgressIndex::UpperLower:
        return bare(upperLowerRangeText(male));
    case ProgressIndex::LeftRight:
        return bare(leftRightRangeText());
    case ProgressIndex::YinYang:
        return bare(yinYangRangeText());
    case ProgressIndex::Autonomic:
        return bare(autonomicRangeText());
    }
    return {};
}

double progressReferenceLevel(ProgressIndex i)
{
    // NaN means no line. The chart draws a line only for a finite level, and uses the level in
    // place of a range to seed the lane's scale.
    return i == ProgressIndex::Eci ? 90.0 : std::numeric_limits<double>::quiet_NaN();
}

std::vector<ProgressPoint> progressOf(const SubjectRecord& subject,
                                      const std::vector<MeasurementRecord>& measurements,
                                      const PointTables& tables)
{
    std::vector<ProgressPoint> out;
    out.reserve(measurements.size());
    AnalysisInput input;
    input.male = subject.Sex;
    input.birthday = birthdayKnown(subject.DBirth, BirthdayUse::Progress) ? subject.DBirth : 0;
    // The sex, birthday and meridian factors are the same for every measurement, so they are set
    // once and the loop changes only the per-measurement fields.
    for (int m = 1; m <= 12; ++m)
        input.meridianFactor[std::size_t(m - 1)] = tables.MeridianFactor(m);
    for (const MeasurementRecord& m : measurements) {
        input.values = m.EK;
        input.measuredAt = m.EkDate;
        input.highPotential = m.EkVota;
        input.measurementKey = m.MKEY;
        const auto r = AnalyseMeasurement(input);
        // Measurements the analysis cannot evaluate give no point, so the result may be shorter
        // than the input.
        if (!r)
            continue;
        ProgressPoint p;
        p.takenAt = m.EkDate;
        p.mkey = m.MKEY;
        p.simulated = m.Simulated;
        p.value = {r->averageEnergy,        r->eci,
                   r->meridianBalanceIndex, r->upperLowerRatio(),
                   r->leftRightRatio(),     r->yinYangRatio(),
                   r->autonomicRatio()};
        out.push_back(p);
    }
    // Points sort by date, then by measurement key when two share a date, which fixes the order of
    // same-time points on the chart.
    std::stable_sort(out.begin(), out.end(), [](const ProgressPoint& a, const ProgressPoint& b) {
        return a.takenAt < b.takenAt || (a.takenAt == b.takenAt && a.mkey < b.mkey);
    });
    return out;
}

namespace {

int rounded(double v)
{
    return int(roundHalfEven(v));
}

const QColor LaneColours[ProgressIndexCount] = {
    QColor(0, 0, 200),   QColor(200, 90, 0),  QColor(0, 130, 60), QColor(150, 0, 150),
    QColor(0, 120, 160), QColor(160, 40, 40), QColor(90, 90, 0),
};
const QColor BandFill(214, 245, 204);
const QColor ReferenceLine(90, 150, 60);
const QColor LaneEdge(170, 170, 170);

struct Layout
{
    int plotLeft, plotRight, top, bottom, laneHeight, gap;
};

Layout layoutOf(int W, int H, const ChartPaint& paint)
{
    // Every chart distance is given at scale 1 and multiplied by paint.scale.
    const auto px = [&](double v) { return rounded(v * paint.scale); };
    Layout l{};
    l.plotLeft = px(120);
    l.plotRight = W - px(60);
    l.top = px(6);
    l.bottom = H - px(34);
    l.gap = px(6);
    // Seven lanes share the height left after six gaps. For example, H = 400 at scale 1 gives top
    // 6, bottom 366 and (360 − 36) / 7 = 46 pixels per lane; a lane is never less than 1.
    l.laneHeight =
        std::max(1, (l.bottom - l.top - (ProgressIndexCount - 1) * l.gap) / ProgressIndexCount);
    return l;
}

QString valueText(ProgressIndex i, double v)
{
    // Relies on the enum order: UpperLower and every index after it are ratios and get two
    // decimals, the others one.
    const bool ratio = i >= ProgressIndex::UpperLower;
    return Format::fixed(v, 3, ratio ? 2 : 1).trimmed();
}

} // namespace

std::pair<int, int> progressLane(ProgressIndex i, int H, const ChartPaint& paint)
{
    // The lane positions depend only on the height, so any width serves here; the arithmetic
    // matches the lane loop in DrawProgressChart.
    const Layout l = layoutOf(1000, H, paint);
    const int top = l.top + int(i) * (l.laneHeight + l.gap);
    return {top, top + l.laneHeight};
}

void DrawProgressChart(QPainter& painter, const QRectF& rect, const ProgressChartInput& in,
                       const ChartPaint& paint)
{
    ChartFrame f(painter, rect, paint);
    const Layout l = layoutOf(f.Wc, f.H, paint);
    const std::vector<ProgressPoint> none;
    // A null points pointer draws the chart as if there were no measurements.
    const std::vector<ProgressPoint>& pts = in.points ? *in.points : none;
    const int n = int(pts.size());

    // The time axis: by date, or evenly when every point has the same time.
    const double t0 = n > 0 ? pts.front().takenAt : 0;
    const double t1 = n > 0 ? pts.back().takenAt : 0;
    const int plotWidth = l.plotRight - l.plotLeft;
    // With times 0, 10 and 40 and a plot 800 wide, the points sit at offsets 0, 200 and 800. A
    // single point goes to the middle, and when all times are equal the points are spread evenly
    // by position.
    const auto xOf = [&](int k) {
        if (n == 1)
            return l.plotLeft + plotWidth / 2;
        if (t1 > t0)
            return l.plotLeft + rounded((pts[std::size_t(k)].takenAt - t0) / (t1 - t0) * plotWidth);
        return l.plotLeft + rounded(double(plotWidth) * k / (n - 1));
    };

    for (int li = 0; li < ProgressIndexCount; ++li) {
        const auto index = ProgressIndex(li);
        const int top = l.top + li * (l.laneHeight + l.gap);
        const int bottom = top + l.laneHeight;
        const ProgressRange range = progressNormalRange(index, in.male);
        const double reference = progressReferenceLevel(index);
        // The scale holds the normal range or the reference level, and every
        // value.
        double lo = range.empty() ? reference : range.low;
        double hi = range.empty() ? reference : range.high;
        for (const ProgressPoint& p : pts)
            if (std::isfinite(p.of(index))) {
                // A NaN start is replaced by the first finite value.
                lo = std::isfinite(lo) ? std::min(lo, p.of(index)) : p.of(index);
                hi = std::isfinite(hi) ? std::max(hi, p.of(index)) : p.of(index);
            }
        // A lane with neither a finite start nor a finite value gets a scale of 0 to 1.
        if (!std::isfinite(lo) || !std::isfinite(hi)) {
            lo = 0;
            hi = 1;
        }
        // Ten percent of the span is added on each side: a normal range of 30 to 65 with every
        // value inside gives a scale of 26.5 to 68.5. A zero span gets at least 1, so yOf never
        // divides by zero.
        const double pad = hi > lo ? (hi - lo) * 0.1 : std::max(1.0, std::fabs(hi) * 0.05);
        lo -= pad;
        hi += pad;
        const auto yOf = [&](double v) {
            // Larger values sit higher: lo maps to the lane bottom and hi to its top.
            return bottom - rounded((v - lo) / (hi - lo) * (bottom - top));
        };

        if (!range.empty())
            f.rectangle(l.plotLeft, yOf(range.high), l.plotRight, yOf(range.low), BandFill);
        if (std::isfinite(reference)) {
            const int y = yOf(reference);
            f.line(l.plotLeft, y, l.plotRight, y, ReferenceLine, 1, ChartFrame::Dash::Dot);
            const QString label = Format::fixed(reference, 1, 0);
            // The level's label sits to the left of the plot, centred on the line.
            f.text(l.plotLeft - f.textWidth(label) - f.px(4), y - f.textHeight() / 2, label,
                   ChartColours::Grey);
        }
        // The lane border is drawn after the band, so the band does not cover it.
        f.rectangle(l.plotLeft, top, l.plotRight, bottom, QColor(), LaneEdge);
        const QColor colour = LaneColours[li];
        f.text(f.px(4), top + f.px(2), progressCaption(index), colour, true);
        const QString rangeText = progressRangeText(index, in.male);
        if (!rangeText.isEmpty())
            f.text(f.px(4), top + f.px(18), rangeText, ChartColours::Grey);

        // Points whose value is not finite are left out, so the line joins their neighbours
        // directly.
        QPolygonF line;
        for (int k = 0; k < n; ++k) {
            const double v = pts[std::size_t(k)].of(index);
            if (std::isfinite(v))
                line << QPointF(xOf(k), yOf(v));
        }
        QPen pen(f.paint().ink(colour));
        pen.setWidthF(std::max(1.0, 2 * paint.scale));
        f.painter().setPen(pen);
        f.painter().setBrush(Qt::NoBrush);
        f.painter().setRenderHint(QPainter::Antialiasing, true);
        f.painter().drawPolyline(line);
        f.painter().setRenderHint(QPainter::Antialiasing, false);
        // Markers while they stay apart.
        if (n > 0 && plotWidth / std::max(1, n) >= f.px(6)) {
            const int s = f.px(3);
            for (const QPointF& p : line)
                f.rectangle(int(p.x()) - s, int(p.y()) - s, int(p.x()) + s + 1, int(p.y()) + s + 1,
                            colour);
        }
        if (n > 0) {
            const double last = pts.back().of(index);
            if (std::isfinite(last))
                f.text(l.plotRight + f.px(4), yOf(last) - f.px(8), valueText(index, last), colour,
                       true);
        }
    }

    // The lanes are drawn first, so an empty chart still shows its frames with the message over
    // them, and there are no dates to write.
    if (n == 0) {
        f.textCentred((l.plotLeft + l.plotRight) / 2, (l.top + l.bottom) / 2,
                      QStringLiteral("沒有完整的測量資料"), ChartColours::Black, true);
        return;
    }
    // Dates under the axis, as many as fit.
    const int labelWidth = f.textWidth(QStringLiteral("0000/00/00")) + f.px(10);
    // Starts far to the left, so the first label never counts as overlapping.
    int lastRight = -1000000;
    for (int k = 0; k < n; ++k) {
        const int x = xOf(k);
        const bool edge = k == 0 || k == n - 1;
        // Inner labels are skipped when they would overlap the previous label or run past the
        // plot's right edge; the first point always gets one.
        if (!edge && (x - labelWidth / 2 < lastRight || x + labelWidth > l.plotRight))
            continue;
        // The last label gives way when it would overlap the one before it, so with close points
        // the earlier labels are kept.
        if (k == n - 1 && n > 1 && x - labelWidth / 2 < lastRight)
            continue;
        f.line(x, l.bottom, x, l.bottom + f.px(4), ChartColours::Black);
        f.textCentred(x, l.bottom + f.px(6), Format::shortDate(pts[std::size_t(k)].takenAt),
                      ChartColours::Black);
        // Remembers where this label ends: half its width to the right of its tick.
        lastRight = x + labelWidth / 2;
    }
}

} // namespace vyra
