/*
 * Draws ten charts that compare organs from an AnalysisResult: four balance plots of two joined
 * series and six excess/deficiency bar charts. Each public Draw function returns early unless
 * usable() passes. It then fills a plain description (BalancePlot or BarChart) from the result and
 * passes it, with a labelling lambda, to drawBalancePlot or drawBarChart. Those build a ChartFrame
 * over the rectangle and paint in a fixed order: picture, frame, data, markers, labels, legend.
 * OrganOrder and ClockOrder decide which meridian sits in each column, and measurementSlot picks
 * the column the circulation charts highlight.
 */
#include "analysis/charts/organcharts.h"

#include "analysis/charts/chartframe.h"
#include "analysis/charts/chartpicture.h"
#include "core/daynumber.h"
#include "core/formats.h"

#include <QDateTime>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace vyra {

namespace {

using Dash = ChartFrame::Dash;

// Meridians in organ order: the yin organs, then the yang organs.
constexpr std::array<int, 12> OrganOrder{8, 3, 2, 7, 1, 9, 11, 4, 5, 12, 6, 10};
// Meridians in the order of the meridian clock, from 23:00.
constexpr std::array<int, 12> ClockOrder{11, 8, 1, 6, 12, 7, 3, 4, 10, 9, 2, 5};

// Fill for level-1 markers and arrows; level 2 uses red.
const QColor Yellow{255, 238, 0};

// Rejects a missing result and an averageEnergy of zero or below; every Draw function relies on
// this before dereferencing in.result.
bool usable(const ChartInput& in)
{
    return in.result && in.result->averageEnergy > 0;
}

// Points are numbered from 1, so point 1 reads deviation[0].
double dev(const AnalysisResult& r, int point)
{
    return r.deviation[std::size_t(point - 1)];
}

// Mean of the meridian's left and right point deviations, e.g. left +8 and right -2 give +3.
double meridianDeviation(const AnalysisResult& r, int m)
{
    return (dev(r, leftPoint(m)) + dev(r, rightPoint(m))) / 2;
}

const MeridianRecord& meridian(int m)
{
    return MeridianTable(m);
}

QString phaseText(int m)
{
    // The meridian's phase between dashes, used on the bottom label row.
    return QStringLiteral("- ") + meridian(m).Phase + QStringLiteral(" -");
}

// The background picture, top edge at 50, centred over the plot.
void backgroundPicture(ChartFrame& f, const ChartInput& in, const char* name)
{
    // A null image leaves the chart without a picture instead of stopping the drawing.
    const QImage img = ChartPicture::load(in, QString::fromLatin1(name), f.paint().colour);
    if (img.isNull())
        return;
    // Centred horizontally: x0 + W/2 - w/2, with the top edge at px(50).
    const int w = f.pictureSize(img).width();
    f.picture(img, f.x0 + f.round(f.W / 2.0 - w / 2.0), f.px(50));
}

// --- balance plots ---------------------------------------------------------

struct BalancePlot
{
    // Either 6 or 12; BalanceFrame::centre treats any value other than 6 as 12.
    int columns = 6;
    // Only the first `columns` entries of these arrays are read.
    std::array<double, 12> first{};
    std::array<double, 12> second{};
    std::array<int, 12> marker{}; // 0 none, 1 yellow, 2 red
    QString firstName, secondName;
    const char* picture = nullptr;
};

// Compares the absolute gap with diffLimit2 first, so level 2 wins when both limits are reached.
// With limits 10 and 20, a = 15 and b = -3 give 18, which is level 1.
int differenceLevel(const AnalysisResult& r, double a, double b)
{
    const double d = std::fabs(a - b);
    if (d >= r.diffLimit2)
        return 2;
    if (d >= r.diffLimit1)
        return 1;
    return 0;
}

// Draws balance plots inside a ChartFrame. It holds references to the frame and the result, so it
// must not outlive either; drawBalancePlot keeps all three within one call.
class BalanceFrame
{
public:
    BalanceFrame(ChartFrame& f, const ChartInput& in, int columns)
        : f_(f), r_(*in.result), columns_(columns)
    {
    }

    // H/100 pixels per unit, positive upwards: a value of 40 sits 0.4 H above y0.
    int yOf(double v) const { return f_.round(f_.y0 - f_.H / 100.0 * v); }

    // Centre of column c, counted from 1. For 6 columns and W = 600: x0 + 100c - 50, so column 1
    // is at x0 + 50 and column 6 at x0 + 550.
    int centre(int c) const
    {
        const double w = f_.W;
        if (columns_ == 6)
            return f_.x0 + f_.round(w / 6 * c) - f_.round(w / 12);
        return f_.x0 + f_.round(w / 12 * c) - f_.round(w / 24);
    }

    void frame()
    {
        f_.line(f_.x0, 0, f_.x0, f_.H, ChartColours::Black);
        f_.line(f_.x0, f_.y0, f_.x0 + f_.W, f_.y0, ChartColours::Black);
        // The average energy, written in red just above the base line.
        f_.text(f_.px(10), f_.y0 - f_.px(8), Format::f3_1(r_.averageEnergy), ChartColours::Red);

        const int len = f_.round(f_.W / 80.0);
        // Ticks sit at tenths of the height. The middle one is skipped; the labels read +40 to +10
        // above it and -10 to -40 below it, e.g. i = 7 gives "-20".
        for (int i = 1; i <= 9; ++i) {
            if (i == 5)
                continue;
            const int y = f_.round(f_.H / 10.0 * i);
            f_.line(f_.x0, y, f_.x0 + len, y, ChartColours::Black);
            const QString label = i < 5 ? QStringLiteral("+") + Format::integer(50 - 10 * i, 4)
                                        : QStringLiteral("-") + Format::integer(10 * i - 50, 4);
            f_.text(f_.px(5), y - f_.px(8), label, ChartColours::Black);
        }

        // High limits are drawn above zero and low limits, negated, below it; red marks the second
        // limits and olive the first.
        const struct
        {
            double v;
            QColor colour;
        } refs[] = {{r_.highLimit2, ChartColours::Red},
                    {-r_.lowLimit2, ChartColours::Red},
                    {r_.highLimit1, ChartColours::Olive},
                    {-r_.lowLimit1, ChartColours::Olive}};
        for (const auto& ref : refs) {
            const int y = yOf(ref.v);
            f_.line(f_.x0, y, f_.x0 + f_.W, y, ref.colour, 1, Dash::Dot);
        }

        // Dotted grey guides, one per column, from H/20 down to H - H/10.
        for (int c = 1; c <= columns_; ++c)
            f_.line(centre(c), f_.round(f_.H / 20.0), centre(c), f_.H - f_.round(f_.H / 10.0),
                    ChartColours::Grey, 1, Dash::Dot);
        // In 12-column plots a thick black line at mid-width splits the columns into two halves of
        // six.
        if (columns_ == 12)
            f_.line(f_.x0 + f_.W / 2, f_.H, f_.x0 + f_.W / 2, f_.round(f_.H / 20.0),
                    ChartColours::Black, 2);
    }

    // Segments come first, then squares over them, so the squares cover the line ends. The loop
    // stops one short because each segment joins column c to c + 1. The first series is dotted
    // black, the second solid blue.
    void series(const std::array<double, 12>& first, const std::array<double, 12>& second)
    {
        for (int c = 1; c < columns_; ++c) {
            f_.line(centre(c), yOf(first[std::size_t(c - 1)]), centre(c + 1),
                    yOf(first[std::size_t(c)]), ChartColours::Black, 1, Dash::Dot);
            f_.line(centre(c), yOf(second[std::size_t(c - 1)]), centre(c + 1),
                    yOf(second[std::size_t(c)]), ChartColours::Blue);
        }
        for (int c = 1; c <= columns_; ++c) {
            square(centre(c), yOf(first[std::size_t(c - 1)]), ChartColours::WarningColour);
            square(centre(c), yOf(second[std::size_t(c - 1)]), ChartColours::NormalColour);
        }
    }

    // A 12 px square (scaled by px) centred on the point, outlined in black.
    void square(int x, int y, const QColor& fill)
    {
        f_.rectangle(x - f_.px(6), y - f_.px(6), x + f_.px(6), y + f_.px(6), fill,
                     ChartColours::Black);
    }

    // Level 0 draws nothing, 1 is yellow and any other level red. The mark is an upward triangle
    // with its tip at px(3) and a bar beneath it at px(19) to px(23).
    void marker(int c, int level)
    {
        if (level == 0)
            return;
        const QColor fill = level == 1 ? Yellow : ChartColours::Red;
        const int cx = centre(c);
        f_.rectangle(cx - f_.px(8), f_.px(19), cx + f_.px(9), f_.px(23), fill);
        QPolygon tri;
        tri << QPoint(cx - f_.px(8), f_.px(17)) << QPoint(cx, f_.px(3))
            << QPoint(cx + f_.px(8), f_.px(17));
        f_.polygon(tri, fill);
    }

    // Two legend rows at the top right, each with the line style and square of one series.
    // Positions are measured back from W.
    void legend(const QString& firstName, const QString& secondName)
    {
        const int W = f_.W;
        f_.line(W - f_.px(135), f_.px(45), W - f_.px(95), f_.px(45), ChartColours::Black, 1,
                Dash::Dot);
        f_.rectangle(W - f_.px(121), f_.px(38), W - f_.px(109), f_.px(52),
                     ChartColours::WarningColour, ChartColours::Black);
        f_.text(W - f_.px(80), f_.px(39), firstName, ChartColours::Red);
        f_.line(W - f_.px(135), f_.px(80), W - f_.px(95), f_.px(80), ChartColours::Blue);
        f_.rectangle(W - f_.px(121), f_.px(73), W - f_.px(109), f_.px(87),
                     ChartColours::NormalColour, ChartColours::Black);
        f_.text(W - f_.px(80), f_.px(74), secondName, ChartColours::Green);
    }

private:
    ChartFrame& f_;
    const AnalysisResult& r_;
    int columns_;
};

using ColumnLabels = std::function<void(ChartFrame&, BalanceFrame&)>;

// The picture is painted first so that everything else lies over it, and the legend last.
void drawBalancePlot(QPainter& painter, const QRectF& rect, const ChartInput& in,
                     const ChartPaint& paint, const BalancePlot& plot, const ColumnLabels& labels)
{
    ChartFrame f(painter, rect, paint);
    if (plot.picture)
        backgroundPicture(f, in, plot.picture);
    BalanceFrame b(f, in, plot.columns);
    b.frame();
    b.series(plot.first, plot.second);
    for (int c = 1; c <= plot.columns; ++c)
        b.marker(c, plot.marker[std::size_t(c - 1)]);
    // The lambda also gets the BalanceFrame, so it can place labels with centre().
    labels(f, b);
    b.legend(plot.firstName, plot.secondName);
}

// --- bar charts ------------------------------------------------------------

struct Bar
{
    double value = 0;
    // Class passed to ChartColours::ofClass to pick the bar's fill.
    int cls = 0;
};

struct BarChart
{
    // True gives two bars per column, in slots 2c-1 and 2c; false gives one bar over the whole
    // column.
    bool paired = false;
    std::array<std::array<Bar, 2>, 12> bars{}; // [column][0 first/only, 1 second]
    // Per-column value handed to sideArrow.
    std::array<int, 12> arrow{};
    const char* picture = nullptr;
};

void drawBarChart(QPainter& painter, const QRectF& rect, const ChartInput& in,
                  const ChartPaint& paint, const BarChart& chart,
                  const std::function<void(ChartFrame&)>& labels)
{
    const AnalysisResult& r = *in.result;
    ChartFrame f(painter, rect, paint);
    if (chart.picture)
        backgroundPicture(f, in, chart.picture);
    // The axis is drawn at averageEnergy, so each bar value is a deviation from it.
    f.axes(r.averageEnergy, Format::f5_1(r.averageEnergy));
    f.handFootDivider(f.round(f.H / 12.0));
    f.columnLines(f.round(f.H / 6.0), f.y0, f.H - f.round(f.H / 10.0));
    for (int c = 1; c <= 12; ++c) {
        const auto& bars = chart.bars[std::size_t(c - 1)];
        if (chart.paired) {
            for (int side = 0; side < 2; ++side) {
                // Slot of this side, e.g. column 3 uses slots 5 and 6.
                const int s = 2 * c - 1 + side;
                f.rectangle(f.slotLeft(s), f.y0, f.slotRight(s),
                            f.levelY(bars[std::size_t(side)].value, r.averageEnergy),
                            ChartColours::ofClass(bars[std::size_t(side)].cls),
                            ChartColours::Black);
            }
        } else {
            f.rectangle(f.columnLeft(c), f.y0, f.columnRight(c),
                        f.levelY(bars[0].value, r.averageEnergy),
                        ChartColours::ofClass(bars[0].cls), ChartColours::Black);
        }
    }
    // Arrows, reference lines and ticks come after all bars so they stay visible over them.
    for (int c = 1; c <= 12; ++c)
        f.sideArrow(c, chart.arrow[std::size_t(c - 1)], Yellow, ChartColours::Red);
    f.referenceLines(r);
    f.ticks();
    labels(f);
    f.legend();
}

// The two words sit under columns 4 and 10, in the middle of each half of six.
void sideWords(ChartFrame& f, const QString& left, const QString& right)
{
    const int y = f.H - f.px(15);
    f.textCentred(f.columnCentre(4), y, left, ChartColours::Navy);
    f.textCentred(f.columnCentre(10), y, right, ChartColours::Orange);
}

// For each column: the name of meridian order[c-1] in green, and its phase in blue below it.
void nameAndPhaseLabels(ChartFrame& f, const std::array<int, 12>& order)
{
    for (int c = 1; c <= 12; ++c) {
        const int m = order[std::size_t(c - 1)];
        f.textCentred(f.columnCentre(c), f.H - f.px(46), meridian(m).Name, ChartColours::Green);
        f.textCentred(f.columnCentre(c), f.H - f.px(30), meridian(m).Phase, ChartColours::Blue);
    }
}

// Column k shows the k-th coupled pair. Paired bars take each point's own deviation. A single bar
// takes coupledAverage less averageEnergy, since that array holds absolute values. The arrow comes
// from coupledDiffClass in both cases.
BarChart coupledBars(const AnalysisResult& r, bool paired)
{
    BarChart chart;
    chart.paired = paired;
    chart.picture = ChartPicture::YinYang;
    for (int k = 1; k <= 12; ++k) {
        const auto& pair = CoupledPairs[std::size_t(k - 1)];
        auto& bars = chart.bars[std::size_t(k - 1)];
        if (paired) {
            bars[0] = {dev(r, pair[0]), r.classOfPoint(pair[0])};
            bars[1] = {dev(r, pair[1]), r.classOfPoint(pair[1])};
        } else {
            bars[0] = {r.coupledAverage[std::size_t(k - 1)] - r.averageEnergy,
                       r.coupledClass[std::size_t(k - 1)]};
        }
        chart.arrow[std::size_t(k - 1)] = r.coupledDiffClass[std::size_t(k - 1)];
    }
    return chart;
}

// Column c shows meridian order[c-1]. The arrow is looked up by meridian, not column:
// sideDiffClass[m-1].
BarChart meridianBars(const AnalysisResult& r, const std::array<int, 12>& order, bool paired,
                      const char* picture)
{
    BarChart chart;
    chart.paired = paired;
    chart.picture = picture;
    for (int c = 1; c <= 12; ++c) {
        const int m = order[std::size_t(c - 1)];
        auto& bars = chart.bars[std::size_t(c - 1)];
        if (paired) {
            bars[0] = {dev(r, leftPoint(m)), r.classOfPoint(leftPoint(m))};
            bars[1] = {dev(r, rightPoint(m)), r.classOfPoint(rightPoint(m))};
        } else {
            bars[0] = {meridianDeviation(r, m), r.meridianClass[std::size_t(m - 1)]};
        }
        chart.arrow[std::size_t(c - 1)] = r.sideDiffClass[std::size_t(m - 1)];
    }
    return chart;
}

// The column of the measurement time gets an orange bold name and red hours in brackets. The phase
// is written once per two columns, at the left edge of each even column.
void clockLabels(ChartFrame& f, const ChartInput& in)
{
    const int slot = measurementSlot(in.measuredAt);
    for (int c = 1; c <= 12; ++c) {
        const MeridianRecord& m = meridian(ClockOrder[std::size_t(c - 1)]);
        const int cx = f.columnCentre(c);
        if (c == slot) {
            f.textCentred(cx, f.H - f.px(46), m.Name, ChartColours::Orange, true);
            f.textCentred(cx, f.H - f.px(30), QStringLiteral("[") + m.Hours + QStringLiteral("]"),
                          ChartColours::Red, true);
        } else {
            f.textCentred(cx, f.H - f.px(46), m.Name, ChartColours::Green);
            f.textCentred(cx, f.H - f.px(30), m.Hours, ChartColours::Black, true);
        }
        if (c % 2 == 0)
            f.textCentred(f.columnLeft(c), f.H - f.px(15), m.Phase, ChartColours::Blue);
    }
}

} // namespace

// Integer division pairs the hours; minutes are ignored. Hours 0 and 23 give column 1 (23 gives
// 13, which wraps to 1), hours 1 and 2 give 2, and hour 22 gives 12.
int measurementSlot(double measuredAt)
{
    const int h = DayNumber::toDateTime(measuredAt).time().hour();
    const int slot = (h + 1) / 2 + 1;
    return slot == 13 ? 1 : slot;
}

// Out-of-range columns are clamped: 0 reads column 1 and 15 reads column 12.
int clockMeridian(int c)
{
    return ClockOrder[std::size_t(std::clamp(c, 1, 12) - 1)];
}

// --- the four balance plots --------------------------------------------------

void DrawYinYangBalanceA(QPainter& painter, const QRectF& rect, const ChartInput& in,
                         const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    BalancePlot plot;
    plot.columns = 6;
    // One column per element group: the mean deviation of its yin meridian against that of its
    // yang meridian. The marker comes from the gap between the two.
    for (int e = 0; e < 6; ++e) {
        plot.first[std::size_t(e)] = meridianDeviation(r, ElementMeridians[std::size_t(e)][0]);
        plot.second[std::size_t(e)] = meridianDeviation(r, ElementMeridians[std::size_t(e)][1]);
        plot.marker[std::size_t(e)] =
            differenceLevel(r, plot.first[std::size_t(e)], plot.second[std::size_t(e)]);
    }
    plot.firstName = QStringLiteral("陰臟");
    plot.secondName = QStringLiteral("陽腑");
    // Names carry "-LR" because each value averages both sides.
    drawBalancePlot(painter, rect, in, paint, plot, [](ChartFrame& f, BalanceFrame& b) {
        for (int c = 1; c <= 6; ++c) {
            const int yin = ElementMeridians[std::size_t(c - 1)][0];
            const int yang = ElementMeridians[std::size_t(c - 1)][1];
            f.textCentred(b.centre(c), f.H - f.px(46), meridian(yin).Name + QStringLiteral("-LR"),
                          ChartColours::Red);
            f.textCentred(b.centre(c), f.H - f.px(30), meridian(yang).Name + QStringLiteral("-LR"),
                          ChartColours::Green);
            f.textCentred(b.centre(c), f.H - f.px(15), phaseText(yin), ChartColours::Blue);
        }
    });
}

void DrawYinYangBalanceB(QPainter& painter, const QRectF& rect, const ChartInput& in,
                         const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    BalancePlot plot;
    plot.columns = 12;
    // Twelve coupled pairs, each point taken on its own. The marker drops the sign of
    // coupledDiffClass, so -2 still draws red.
    for (int k = 0; k < 12; ++k) {
        plot.first[std::size_t(k)] = dev(r, CoupledPairs[std::size_t(k)][0]);
        plot.second[std::size_t(k)] = dev(r, CoupledPairs[std::size_t(k)][1]);
        plot.marker[std::size_t(k)] = std::abs(r.coupledDiffClass[std::size_t(k)]);
    }
    plot.firstName = QStringLiteral("陰臟");
    plot.secondName = QStringLiteral("陽腑");
    plot.picture = ChartPicture::YinYang;
    drawBalancePlot(painter, rect, in, paint, plot, [](ChartFrame& f, BalanceFrame& b) {
        for (int c = 1; c <= 12; ++c) {
            const auto& pair = CoupledPairs[std::size_t(c - 1)];
            const int yin = meridianOfPoint(pair[0]), yang = meridianOfPoint(pair[1]);
            f.textCentred(b.centre(c), f.H - f.px(46), meridian(yin).Name, ChartColours::Red);
            f.textCentred(b.centre(c), f.H - f.px(30), meridian(yang).Name, ChartColours::Green);
            f.textCentred(b.centre(c), f.H - f.px(15), phaseText(yin), ChartColours::Blue);
        }
        // "Left" and "Right" at the top, over the middle of each half of six.
        f.textCentred(f.x0 + f.W / 4, 0, QStringLiteral("左 Left"), ChartColours::Blue);
        f.textCentred(f.x0 + f.W * 3 / 4, 0, QStringLiteral("右 Right"), ChartColours::Blue);
    });
}

void DrawQiBloodBalanceA(QPainter& painter, const QRectF& rect, const ChartInput& in,
                         const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    BalancePlot plot;
    plot.columns = 6;
    // Entries 0 to 5 and 6 to 11 of coupledAverage, each less averageEnergy, form the two series;
    // the labels name them left and right.
    for (int e = 0; e < 6; ++e) {
        plot.first[std::size_t(e)] = r.coupledAverage[std::size_t(e)] - r.averageEnergy;
        plot.second[std::size_t(e)] = r.coupledAverage[std::size_t(e + 6)] - r.averageEnergy;
        plot.marker[std::size_t(e)] =
            differenceLevel(r, plot.first[std::size_t(e)], plot.second[std::size_t(e)]);
    }
    plot.firstName = QStringLiteral("左側");
    plot.secondName = QStringLiteral("右側");
    drawBalancePlot(painter, rect, in, paint, plot, [](ChartFrame& f, BalanceFrame& b) {
        for (int c = 1; c <= 6; ++c) {
            const int yin = ElementMeridians[std::size_t(c - 1)][0];
            const int yang = ElementMeridians[std::size_t(c - 1)][1];
            const QString both = meridian(yin).Name + QStringLiteral("+") + meridian(yang).Name;
            f.textCentred(b.centre(c), f.H - f.px(46), both + QStringLiteral("-L"),
                          ChartColours::Red);
            f.textCentred(b.centre(c), f.H - f.px(30), both + QStringLiteral("-R"),
                          ChartColours::Green);
            f.textCentred(b.centre(c), f.H - f.px(15), phaseText(yin), ChartColours::Blue);
        }
    });
}

void DrawQiBloodBalanceB(QPainter& painter, const QRectF& rect, const ChartInput& in,
                         const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    BalancePlot plot;
    plot.columns = 12;
    // Meridians in organ order, the left point against the right point; the marker is the
    // magnitude of sideDiffClass for that meridian.
    for (int c = 0; c < 12; ++c) {
        const int m = OrganOrder[std::size_t(c)];
        plot.first[std::size_t(c)] = dev(r, leftPoint(m));
        plot.second[std::size_t(c)] = dev(r, rightPoint(m));
        plot.marker[std::size_t(c)] = std::abs(r.sideDiffClass[std::size_t(m - 1)]);
    }
    plot.firstName = QStringLiteral("左側");
    plot.secondName = QStringLiteral("右側");
    plot.picture = ChartPicture::QiBlood;
    drawBalancePlot(painter, rect, in, paint, plot, [](ChartFrame& f, BalanceFrame& b) {
        // The rows sit two pixels higher than elsewhere: the descender of
        // "Yang" on the bottom line needs them.
        for (int c = 1; c <= 12; ++c) {
            const int m = OrganOrder[std::size_t(c - 1)];
            f.textCentred(b.centre(c), f.H - f.px(48), meridian(m).Name, ChartColours::Green);
            f.textCentred(b.centre(c), f.H - f.px(32), phaseText(m), ChartColours::Blue);
        }
        // "Yin" and "Yang" sit under the two halves of six columns.
        f.textCentred(f.W / 4, f.H - f.px(15), QStringLiteral("陰臟 Yin"), ChartColours::Red);
        f.textCentred(f.W * 3 / 4, f.H - f.px(15), QStringLiteral("陽腑 Yang"), ChartColours::Red);
    });
}

// --- the six bar charts --------------------------------------------------------

void DrawYinYangBarsA(QPainter& painter, const QRectF& rect, const ChartInput& in,
                      const ChartPaint& paint)
{
    if (!usable(in))
        return;
    // One bar per coupled pair, labelled with both meridian names and the yin meridian's phase.
    drawBarChart(painter, rect, in, paint, coupledBars(*in.result, false), [](ChartFrame& f) {
        for (int c = 1; c <= 12; ++c) {
            const auto& pair = CoupledPairs[std::size_t(c - 1)];
            const int yin = meridianOfPoint(pair[0]), yang = meridianOfPoint(pair[1]);
            f.textCentred(f.columnCentre(c), f.H - f.px(46),
                          meridian(yin).Name + QStringLiteral("-") + meridian(yang).Name,
                          ChartColours::Green);
            f.textCentred(f.columnCentre(c), f.H - f.px(30), meridian(yin).Phase,
                          ChartColours::Blue);
        }
        sideWords(f, QStringLiteral("Left 左側"), QStringLiteral("Right 右側"));
    });
}

void DrawYinYangBarsB(QPainter& painter, const QRectF& rect, const ChartInput& in,
                      const ChartPaint& paint)
{
    if (!usable(in))
        return;
    // Two bars per column, each named in its own slot, with the phase once under the whole column.
    drawBarChart(painter, rect, in, paint, coupledBars(*in.result, true), [](ChartFrame& f) {
        for (int c = 1; c <= 12; ++c) {
            const auto& pair = CoupledPairs[std::size_t(c - 1)];
            for (int side = 0; side < 2; ++side)
                f.textCentred(f.slotCentre(2 * c - 1 + side), f.H - f.px(46),
                              meridian(meridianOfPoint(pair[std::size_t(side)])).Name,
                              ChartColours::Green);
            f.textCentred(f.columnCentre(c), f.H - f.px(30),
                          meridian(meridianOfPoint(pair[0])).Phase, ChartColours::Blue);
        }
        // The spaced pair of words is written under columns 1 and 7.
        const QString words = QStringLiteral("陰    陽");
        f.textCentred(f.columnCentre(1), f.H - f.px(15), words, ChartColours::Red);
        f.textCentred(f.columnCentre(7), f.H - f.px(15), words, ChartColours::Red);
        sideWords(f, QStringLiteral("Left 左側"), QStringLiteral("Right 右側"));
    });
}

void DrawQiBloodBarsA(QPainter& painter, const QRectF& rect, const ChartInput& in,
                      const ChartPaint& paint)
{
    if (!usable(in))
        return;
    // Meridians in organ order, each bar the mean deviation of both sides.
    drawBarChart(painter, rect, in, paint,
                 meridianBars(*in.result, OrganOrder, false, ChartPicture::QiBlood),
                 [](ChartFrame& f) {
                     nameAndPhaseLabels(f, OrganOrder);
                     sideWords(f, QStringLiteral("Yin  陰臟"), QStringLiteral("Yang  陽腑"));
                 });
}

void DrawQiBloodBarsB(QPainter& painter, const QRectF& rect, const ChartInput& in,
                      const ChartPaint& paint)
{
    if (!usable(in))
        return;
    // The same columns as QiBloodBarsA, with the left and right points as separate bars.
    drawBarChart(painter, rect, in, paint,
                 meridianBars(*in.result, OrganOrder, true, ChartPicture::QiBlood),
                 [](ChartFrame& f) {
                     nameAndPhaseLabels(f, OrganOrder);
                     const QString words = QStringLiteral("左    右");
                     f.textCentred(f.columnCentre(1), f.H - f.px(15), words, ChartColours::Red);
                     f.textCentred(f.columnCentre(7), f.H - f.px(15), words, ChartColours::Red);
                     sideWords(f, QStringLiteral("Yin  陰臟"), QStringLiteral("Yang  陽腑"));
                 });
}

void DrawCirculationA(QPainter& painter, const QRectF& rect, const ChartInput& in,
                      const ChartPaint& paint)
{
    if (!usable(in))
        return;
    // Meridians in clock order. The lambda holds `in` by reference and runs only inside
    // drawBarChart, while `in` is still alive.
    drawBarChart(painter, rect, in, paint,
                 meridianBars(*in.result, ClockOrder, false, ChartPicture::Circulation),
                 [&in](ChartFrame& f) { clockLabels(f, in); });
}

void DrawCirculationB(QPainter& painter, const QRectF& rect, const ChartInput& in,
                      const ChartPaint& paint)
{
    if (!usable(in))
        return;
    drawBarChart(painter, rect, in, paint,
                 meridianBars(*in.result, ClockOrder, true, ChartPicture::Circulation),
                 [&in](ChartFrame& f) { clockLabels(f, in); });
}

} // namespace vyra
