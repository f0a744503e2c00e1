/*
 * Paints five summary charts of one analysis result onto a QPainter: an energy balance diagram, a
 * meridian score rose, an autonomic group rose, a per-point quality chart and a five-element rose.
 * Each Draw function returns without painting when the input has no result, and all but the
 * quality chart also return when the average energy is not positive. Each then builds a ChartFrame
 * over the rectangle and paints in layers, so later strokes lie over earlier ones. The energy
 * balance diagram maps ratios to pixels through EnergyBalanceLayout. The three roses take their
 * sector geometry from Rose and draw every sector before any label, so no sector covers a label.
 */
#include "analysis/charts/integratedcharts.h"

#include "analysis/charts/chartframe.h"
#include "analysis/charts/chartpicture.h"
#include "analysis/charts/rose.h"
#include "core/formats.h"

#include <QFontMetrics>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace vyra {

namespace {

using Dash = ChartFrame::Dash;

const QColor Lime{0, 255, 0};
const QColor Yellow{255, 238, 0};
const QColor MarkerRing{255, 128, 0};
const QColor CentreDisc{221, 222, 255};
const QColor LightGrey{238, 238, 238};
const QColor ArrowPink{255, 232, 232};

bool usable(const ChartInput& in)
{
    // The five-element rose divides by three times this average, so a zero or negative value must
    // not reach it.
    return in.result && in.result->averageEnergy > 0;
}

// Class 0 lime, 1 or 2 either way yellow, beyond red.
QColor markerFill(int cls)
{
    if (cls == 0)
        return Lime;
    return std::abs(cls) <= 2 ? Yellow : ChartColours::Red;
}

QColor scoreFill(double s)
{
    // Bands: 8 and above is normal, 7 up to below 8 is attention, anything lower (negatives
    // included) is warning; e.g. 7.5 gives attention.
    if (s >= 8)
        return ChartColours::NormalColour;
    return s >= 7 ? ChartColours::AttentionColour : ChartColours::WarningColour;
}

QColor scoreText(double s)
{
    // Same bands as scoreFill, in text colours, so a figure matches its sector.
    if (s >= 8)
        return ChartColours::TextGreen;
    return s >= 7 ? ChartColours::Olive : ChartColours::Red;
}

int clampInside(double v, int low, int high)
{
    // Rounds first, then pins into [low, high]. If high < low the range collapses to low, which
    // keeps std::clamp's low <= high rule; e.g. v = 3.4, low 5, high 100 gives 5.
    return std::clamp(ChartFrame::round(v), low, std::max(low, high));
}

void centreDisc(ChartFrame& f, const Rose& rose, double fraction, const QColor& outline)
{
    // Drawn after the sectors in every rose, so it hides their inner ends out to the given
    // fraction of the radius.
    f.ellipse(rose.bounds(fraction), CentreDisc, outline);
}

} // namespace

// --- energy balance ----------------------------------------------------------

EnergyBalanceLayout::EnergyBalanceLayout(int Wc, int H, double scale)
    : Wd(Wc * 4 / 5), Hd(H * 7 / 8), m(int(std::lround(30 * scale)))
{
    // The diagram takes 4/5 of the width and 7/8 of the height, leaving room for the columns at
    // right and the strip below; the plot area is that minus margin m on each side. E.g. Wc 1000,
    // H 800, scale 1: Wd 800, Hd 700, m 30, Sx 740, Sy 640.
    Sx = Wd - 2 * m;
    Sy = Hd - 2 * m;
}

double EnergyBalanceLayout::xOf(double ratio) const
{
    // Linear, with 0.3 at the right edge m + Sx and 1.7 at the left edge m; 1.0 lands mid-plot (Sx
    // 740 gives 30 + 370 = 400). Ratios outside 0.3–1.7 fall outside the plot.
    return m + Sx - Sx * (ratio - 0.3) / 1.4;
}

double EnergyBalanceLayout::yOf(double ratio) const
{
    // Same mapping vertically: 0.3 at the bottom, 1.0 mid-plot, 1.7 at the top.
    return m + Sy - Sy * (ratio - 0.3) / 1.4;
}

void DrawEnergyBalance(QPainter& painter, const QRectF& rect, const ChartInput& in,
                       const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    ChartFrame f(painter, rect, paint);
    const EnergyBalanceLayout L(f.Wc, f.H, paint.scale);
    // X and Y round to whole pixels for the frame; the subject and the markers use the unrounded
    // xOf/yOf so that clampInside rounds only once.
    const auto X = [&](double ratio) { return f.round(L.xOf(ratio)); };
    const auto Y = [&](double ratio) { return f.round(L.yOf(ratio)); };
    const int m = L.m, Wd = L.Wd, Hd = L.Hd;

    const QImage img =
        ChartPicture::load(in, QString::fromLatin1(ChartPicture::EnergyBalance), paint.colour);
    // The picture is optional; when present it is centred on the plot area, lowered by 10 scaled
    // pixels.
    if (!img.isNull()) {
        const QSize s = f.pictureSize(img);
        f.picture(img, f.round(m + L.Sx / 2.0 - s.width() / 2.0),
                  f.round(m + L.Sy / 2.0 + f.px(10) - s.height() / 2.0));
    }

    // Zones: normal (olive) inside the outer limits (red).
    const bool male = in.male;
    // Each array is {x low, x high, y low, y high} in ratio units, as the zone rectangle reads
    // them; only the y (upper/lower) limits depend on sex. Because X and Y decrease, z[1] and z[3]
    // give the top-left corner.
    const double olive[4] = {0.87, 1.15, male ? 0.87 : 0.77, male ? 1.2 : 1.1};
    const double red[4] = {0.67, 1.35, male ? 0.73 : 0.64, male ? 1.4 : 1.25};
    const auto zone = [&](const double(&z)[4], const QColor& c) {
        QPainterPath p;
        p.addRect(QRectF(QPointF(X(z[1]), Y(z[3])), QPointF(X(z[0]), Y(z[2]))));
        f.path(p, QColor(), c, 1, Dash::Dot);
    };
    // Red is drawn first so the narrower olive outline is painted over it where they meet.
    zone(red, ChartColours::Red);
    zone(olive, ChartColours::Olive);

    // Frame, centre axes, ticks and their figures.
    f.rectangle(0, 0, Wd, Hd, QColor(), ChartColours::Black);
    // The axes cross at ratio 1.0 on both scales, the plot's centre.
    const int ax = X(1.0), ay = Y(1.0);
    f.line(ax, m, ax, m + L.Sy, ChartColours::Black);
    f.line(m, ay, m + L.Sx, ay, ChartColours::Black);
    // The integer i gives ticks 0.3 to 1.7 without summing floating steps. The grey half-ticks at
    // 0.35 … 1.65 stop before 1.75, which is off the plot. No figure is written at 1.0, where the
    // axes cross.
    for (int i = 3; i <= 17; ++i) {
        const double v = i / 10.0;
        const int x = X(v), y = Y(v);
        f.line(x, ay - f.px(5), x, ay + f.px(5), ChartColours::Black);
        f.line(ax - f.px(5), y, ax + f.px(5), y, ChartColours::Black);
        if (i != 10) {
            const QString t = Format::fixed(v, 1, 1);
            f.textCentred(x, ay + f.px(7), t, ChartColours::Black);
            f.text(ax + f.px(8), y - f.px(8), t, ChartColours::Black);
        }
        if (i < 17) {
            const int xh = X(v + 0.05), yh = Y(v + 0.05);
            f.line(xh, ay - f.px(3), xh, ay + f.px(3), ChartColours::Grey);
            f.line(ax - f.px(3), yh, ax + f.px(3), yh, ChartColours::Grey);
        }
    }
    f.textCentred(ax, f.px(8), QStringLiteral("-上-"), ChartColours::Blue);
    f.textCentred(ax, m + L.Sy + f.px(6), QStringLiteral("-下-"), ChartColours::Blue);
    f.text(m + f.px(2), ay - f.px(22), QStringLiteral("-左-"), ChartColours::Blue);
    const QString right = QStringLiteral("-右-");
    f.text(m + L.Sx - f.textWidth(right) - f.px(2), ay - f.px(22), right, ChartColours::Blue);
    const QFont big = f.namedFont(f.paint().font.family(), 18);
    f.textInFont(m + L.Sx - f.px(40), m + f.px(8), QStringLiteral("I"), ChartColours::Green, big);
    f.textInFont(m + f.px(10), m + f.px(8), QStringLiteral("II"), ChartColours::Green, big);
    f.textInFont(m + f.px(10), m + L.Sy - f.px(40), QStringLiteral("III"), ChartColours::Green,
                 big);
    f.textInFont(m + L.Sx - f.px(40), m + L.Sy - f.px(40), QStringLiteral("IV"),
                 ChartColours::Green, big);

    // The subject.
    const int edge = f.px(5);
    // The subject is clamped to 5 scaled pixels inside the whole frame, not the plot area, so
    // extreme ratios still show it at the edge.
    const int px = clampInside(L.xOf(r.leftRightRatio()), edge, Wd - edge);
    const int py = clampInside(L.yOf(r.upperLowerRatio()), edge, Hd - edge);
    // Lime only when both classes are 0; red when either has magnitude above 2; otherwise yellow.
    // E.g. classes 0 and -1 give yellow, 1 and -3 give red.
    QColor fill = Yellow;
    if (r.upperLowerClass == 0 && r.leftRightClass == 0)
        fill = Lime;
    else if (std::abs(r.upperLowerClass) > 2 || std::abs(r.leftRightClass) > 2)
        fill = ChartColours::Red;
    const int rad = f.px(12);
    f.ellipse(QRectF(px - rad, py - rad, 2 * rad, 2 * rad), fill, fill);
    // Four cross-hair arms run from 3 to 23 pixels out, leaving the centre open; the ring at 19
    // sits across them.
    const int a = f.px(3), b = f.px(23);
    f.line(px, py - b, px, py - a, ChartColours::Black);
    f.line(px, py + a, px, py + b, ChartColours::Black);
    f.line(px - b, py, px - a, py, ChartColours::Black);
    f.line(px + a, py, px + b, py, ChartColours::Black);
    const int ring = f.px(19);
    f.ellipse(QRectF(px - ring, py - ring, 2 * ring, 2 * ring), QColor(), MarkerRing, 2);

    // The yin/yang strip under the diagram.
    const int sTop = Hd + f.px(10), sBottom = Hd + f.px(30), mid = X(1.0);
    f.rectangle(m, sTop, mid, sBottom, ChartColours::Silver);
    f.rectangle(mid, sTop, m + L.Sx, sBottom, ChartColours::White);
    f.rectangle(m, sTop, m + L.Sx, sBottom, QColor(), MarkerRing);
    // Dotted limits specific to the strip, olive inner and red outer, separate from the zone
    // limits above.
    for (double v : {0.81, 1.25})
        f.line(X(v), sTop, X(v), sBottom, ChartColours::Olive, 1, Dash::Dot);
    for (double v : {0.61, 1.45})
        f.line(X(v), sTop, X(v), sBottom, ChartColours::Red, 1, Dash::Dot);
    f.line(mid, sTop, mid, sBottom, ChartColours::Black, 2);
    f.text(m - f.px(16), sTop + f.px(2), QStringLiteral("陰"), ChartColours::Blue);
    f.text(m + L.Sx + f.px(4), sTop + f.px(2), QStringLiteral("陽"), ChartColours::Blue);
    const int scaleY = Hd + f.px(45);
    f.line(m, scaleY, m + L.Sx, scaleY, ChartColours::Black);
    for (int i = 3; i <= 17; ++i) {
        const int x = X(i / 10.0);
        f.line(x, scaleY - f.px(4), x, scaleY, ChartColours::Black);
        f.textCentred(x, scaleY + f.px(1), Format::fixed(i / 10.0, 1, 1), ChartColours::Black);
    }
    // A square 12 scaled pixels across, filled by class, with an orange outline.
    const auto marker = [&](int x, int y, int cls) {
        const int h = f.px(6);
        f.rectangle(x - h, y - h, x + h, y + h, markerFill(cls), MarkerRing);
    };
    // Unlike the subject, this marker is kept inside the plot width, 5 pixels in from either end.
    marker(clampInside(L.xOf(r.yinYangRatio()), m + edge, m + L.Sx - edge), (sTop + sBottom) / 2,
           r.yinYangClass);

    // The body energy column.
    const int c1 = Wd + f.px(10), c2 = Wd + f.px(30);
    // Energy 0 maps to the plot bottom and 140 to the top; e.g. Sy 640, m 30: energy 70 maps to 30
    // + 640 - 320 = 350.
    const auto E = [&](double e) { return f.round(m + L.Sy - L.Sy * e / 140.0); };
    f.text(c1, m - f.px(20), QStringLiteral("身體能量"), ChartColours::Blue);
    f.rectangle(c1, m, c2, m + L.Sy, ChartColours::WarningColour);
    // Drawn over the full warning column, attention then normal, each covering part of the last,
    // so warning shows only outside the attention band; the limits depend on sex.
    f.rectangle(c1, E(male ? 75 : 72), c2, E(male ? 19 : 18), ChartColours::AttentionColour);
    f.rectangle(c1, E(male ? 65 : 62), c2, E(male ? 30 : 28), ChartColours::NormalColour);
    f.rectangle(c1, m, c2, m + L.Sy, QColor(), MarkerRing);
    for (int e = 0; e <= 140; e += 10) {
        f.line(c2, E(e), c2 + f.px(4), E(e), ChartColours::Black);
        f.text(c2 + f.px(6), E(e) - f.px(8), Format::integer(e, 3), ChartColours::Black);
    }
    // Energies above 140 or below 0 stay pinned 5 pixels inside the column.
    marker((c1 + c2) / 2,
           clampInside(m + L.Sy - L.Sy * r.averageEnergy / 140.0, m + edge, m + L.Sy - edge),
           r.energyClass);

    // The autonomic column.
    const int a1 = Wd + f.px(110), a2 = Wd + f.px(130);
    // Same idea on a 0–5 scale for the autonomic ratio.
    const auto A = [&](double v) { return f.round(m + L.Sy - L.Sy * v / 5.0); };
    f.text(a1, m - f.px(20), QStringLiteral("自律神經"), ChartColours::Blue);
    f.rectangle(a1, m, a2, m + L.Sy, ChartColours::WarningColour);
    // All three bands start at 0 and are stacked, widest first, so the visible bands are grey 0–1,
    // normal 1–1.5, attention 1.5–2 and warning above 2.
    f.rectangle(a1, A(2.0), a2, A(0), ChartColours::AttentionColour);
    f.rectangle(a1, A(1.5), a2, A(0), ChartColours::NormalColour);
    f.rectangle(a1, A(1.0), a2, A(0), ChartColours::Grey);
    f.rectangle(a1, m, a2, m + L.Sy, QColor(), MarkerRing);
    // Ticks and figures from 1.0 to 5.0 in steps of 0.5; 0 and 0.5 get none.
    for (int i = 2; i <= 10; ++i) {
        const int y = A(i / 2.0);
        f.line(a2, y, a2 + f.px(4), y, ChartColours::Black);
        f.text(a2 + f.px(6), y - f.px(8), Format::fixed(i / 2.0, 1, 1), ChartColours::Black);
    }
    // With no positive low group, the ratio shows as 0; the autonomic rose uses the same guard.
    const double autonomic = r.groupLow > 0 ? r.autonomicRatio() : 0;
    marker((a1 + a2) / 2, clampInside(m + L.Sy - L.Sy * autonomic / 5.0, m + edge, m + L.Sy - edge),
           r.autonomicClass >= 3 ? 3 : r.autonomicClass);

    // The figures.
    const QColor navy = ChartColours::Navy;
    // Ratios are printed to two decimals, energy through f3_1.
    f.text(Wd + f.px(20), Hd + f.px(15),
           QStringLiteral("上/下 : ") + Format::fixed(r.upperLowerRatio(), 1, 2), navy);
    f.text(Wd + f.px(20), Hd + f.px(32),
           QStringLiteral("左/右 : ") + Format::fixed(r.leftRightRatio(), 1, 2), navy);
    f.text(Wd + f.px(20), Hd + f.px(49),
           QStringLiteral("陰/陽 : ") + Format::fixed(r.yinYangRatio(), 1, 2), navy);
    f.text(Wd + f.px(100), Hd + f.px(15),
           QStringLiteral("身體能量 : ") + Format::f3_1(r.averageEnergy), navy);
    f.text(Wd + f.px(100), Hd + f.px(32),
           QStringLiteral("自律神經 : ") + Format::fixed(autonomic, 1, 2), navy);
}

// --- energy composition ----------------------------------------------------------

void DrawEnergyComposition(QPainter& painter, const QRectF& rect, const ChartInput& in,
                           const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    ChartFrame f(painter, rect, paint);
    const double Wc = f.Wc;
    // Both Rose arguments scale with the chart width, so the rose grows with the chart.
    const Rose rose(f, f.round(Wc / 14), f.round(Wc / 14 * 8.3));
    // Point numbers are 1-based; pointScore is 0-based.
    const auto score = [&](int p) { return r.pointScore[std::size_t(p - 1)]; };

    std::array<double, 12> s{};
    // A meridian's score is the mean of its left and right point scores. Each sector is 30° from
    // 90° in column order, and its fraction (s + 4) / 14 reaches 1 at score 10. E.g. scores 8 and
    // 9 give 8.5 and fraction 12.5 / 14 ≈ 0.89.
    for (int i = 1; i <= 12; ++i) {
        s[std::size_t(i - 1)] =
            (score(in.tables.ColumnLeftPoint(i)) + score(in.tables.ColumnRightPoint(i))) / 2;
        const double a1 = 90 + 30.0 * (i - 1);
        rose.drawSector(f, a1, a1 + 30, (s[std::size_t(i - 1)] + 4) / 14,
                        scoreFill(s[std::size_t(i - 1)]));
    }
    // A second pass, so each label lies over every sector.
    for (int i = 1; i <= 12; ++i) {
        const double a1 = 90 + 30.0 * (i - 1);
        rose.label(f, a1, a1 + 30, MeridianTable(in.tables.ColumnOrder(i)).Name,
                   ChartColours::Black, Format::f3_1(s[std::size_t(i - 1)]), ChartColours::Black);
    }
    // The hub radius 3/14 equals the fraction for score -1, so any meridian scoring -1 or lower
    // has its sector wholly hidden.
    centreDisc(f, rose, 3.0 / 14, LightGrey);
    const int cx = f.round(rose.cx), cy = f.round(rose.cy);
    f.textCentredOn(cx, cy, Format::f3_1(r.eci), ChartColours::Blue,
                    f.namedFont(QStringLiteral("Times New Roman"), 23, true), true);
    // The label's lower edge 20 pixels above the centre, clear of the figure.
    const QFont small = f.namedFont(QStringLiteral("Tahoma"), 8);
    f.textCentredOn(cx, cy - f.px(20) - QFontMetrics(small).height() / 2,
                    QStringLiteral("整體平衡指標"), ChartColours::Black, small, true);

    // The score table at the lower right.
    const int cell = f.px(50), head = f.px(45), row = f.px(20);
    // The table is right-aligned 10 scaled pixels from the right edge: a header column plus six
    // score cells.
    const int tx = f.Wc - f.px(10) - head - 6 * cell;
    int y = f.H - f.px(205);
    f.text(tx, y, QStringLiteral("經絡組成平衡指標"), ChartColours::Blue, true);
    y += f.px(24);
    double leftSum = 0, rightSum = 0;
    // Two blocks of six columns: a row of meridian names, then a left row and a right row. Each
    // block moves y down three rows plus 2 pixels.
    for (int half = 0; half < 2; ++half) {
        f.line(tx, y, tx + head + 6 * cell, y, ChartColours::Black);
        f.text(tx, y + row + f.px(3), QStringLiteral("左側"), ChartColours::Maroon);
        f.text(tx, y + 2 * row + f.px(3), QStringLiteral("右側"), ChartColours::Maroon);
        for (int j = 1; j <= 6; ++j) {
            const int col = half * 6 + j;
            const int x = tx + head + (j - 1) * cell + cell / 2;
            f.textCentred(x, y + f.px(3), MeridianTable(in.tables.ColumnOrder(col)).Name,
                          ChartColours::Navy);
            const double l = score(in.tables.ColumnLeftPoint(col));
            const double rr = score(in.tables.ColumnRightPoint(col));
            // The sums cover all 12 columns, hence the division by 12 below.
            leftSum += l;
            rightSum += rr;
            f.textCentred(x, y + row + f.px(3), Format::fixed(l, 2, 1), scoreText(l), true);
            f.textCentred(x, y + 2 * row + f.px(3), Format::fixed(rr, 2, 1), scoreText(rr), true);
        }
        y += 3 * row + f.px(2);
    }
    f.line(tx, y, tx + head + 6 * cell, y, ChartColours::Black);
    // The combined figure is the result's own meridianBalanceIndex, not derived from the two sums.
    const double means[3] = {leftSum / 12, rightSum / 12, r.meridianBalanceIndex};
    const QString heads[3] = {QStringLiteral("左側"), QStringLiteral("右側"),
                              QStringLiteral("合併")};
    f.text(tx, y + row + f.px(3), QStringLiteral("平均"), ChartColours::Navy, true);
    for (int j = 0; j < 3; ++j) {
        // Each mean is centred over a pair of cells: at 1, 3 and 5 cell widths past the header.
        const int x = tx + head + j * 2 * cell + cell;
        f.textCentred(x, y + f.px(3), heads[j], ChartColours::Blue);
        const QString t = Format::fixed(means[j], 2, 1);
        if (j < 2) {
            f.textCentred(x, y + row + f.px(3), t, scoreText(means[j]), true);
        } else {
            const QFont big = f.namedFont(f.paint().font.family(), 14, true);
            f.textCentredOn(x, y + row + f.px(12), t, scoreText(means[j]), big, true);
        }
    }
}

// --- autonomic balance -------------------------------------------------------------

int highestGroup(const AnalysisResult& r)
{
    // Scans groups 1 to 8 against the best so far and returns a 1-based group for GroupLabel.
    int g = 1;
    for (int i = 1; i <= 8; ++i)
        if (r.groupAverage[std::size_t(i - 1)] >= r.groupAverage[std::size_t(g - 1)])
            g = i;
    return g;
}

int lowestGroup(const AnalysisResult& r)
{
    // Mirror of highestGroup with <=, so among equal lowest averages the later group also wins.
    int g = 1;
    for (int i = 1; i <= 8; ++i)
        if (r.groupAverage[std::size_t(i - 1)] <= r.groupAverage[std::size_t(g - 1)])
            g = i;
    return g;
}

namespace {
Rose middleRose(const ChartFrame& f)
{
    const double Wc = f.Wc;
    // Shared by the autonomic and five-element roses: from 2.5/12 to 9.5/12 of the width, each end
    // pulled 30 scaled pixels inward.
    return Rose(f, f.round(Wc / 12 * 2.5) + f.px(30), f.round(Wc / 12 * 9.5) - f.px(30));
}
} // namespace

void DrawAutonomicBalance(QPainter& painter, const QRectF& rect, const ChartInput& in,
                          const ChartPaint& paint)
{
    // The fraction below divides by groupHigh, so a group high that is not positive stops the
    // chart.
    if (!usable(in) || !(in.result->groupHigh > 0))
        return;
    const AnalysisResult& r = *in.result;
    ChartFrame f(painter, rect, paint);
    const Rose rose = middleRose(f);
    const double G = r.groupHigh;
    // Maps 0 to 3/14 (the hub edge) and groupHigh to 1. E.g. G = 50: 3G/14 ≈ 10.71, so v = 25
    // gives 35.71 / 60.71 ≈ 0.59.
    const auto fraction = [&](double v) { return (v + 3 * G / 14) / (G + 3 * G / 14); };
    // Sector i shows group order[i-1]; the sectors are 45° each, starting at 90°.
    constexpr int order[8] = {3, 4, 7, 8, 6, 5, 2, 1};

    for (int i = 1; i <= 8; ++i) {
        const double v = r.groupAverage[std::size_t(order[i - 1] - 1)];
        QColor c = ChartColours::NormalColour;
        // Exact comparison, so every group equal to groupHigh or groupLow is highlighted; if the
        // two extremes are equal, high wins.
        if (v == r.groupHigh)
            c = ChartColours::HighGroupColour;
        else if (v == r.groupLow)
            c = ChartColours::LowGroupColour;
        const double a1 = 90 + 45.0 * (i - 1);
        rose.drawSector(f, a1, a1 + 45, fraction(v), c);
    }
    for (int i = 1; i <= 8; ++i) {
        const int g = order[i - 1];
        const double a1 = 90 + 45.0 * (i - 1);
        rose.label(f, a1, a1 + 45, GroupLabel(g), ChartColours::Navy,
                   Format::f3_1(r.groupAverage[std::size_t(g - 1)]), ChartColours::Black);
    }
    // A dotted red ring at the average energy's fraction and a grey ring at fraction 1, the group
    // high.
    f.ellipse(rose.bounds(fraction(r.averageEnergy)), QColor(), ChartColours::Red, 1, Dash::Dot);
    f.ellipse(rose.bounds(1.0), QColor(), ChartColours::Grey);
    centreDisc(f, rose, 3.0 / 14, LightGrey);

    const int cx = f.round(rose.cx), cy = f.round(rose.cy);
    const double ratio = r.groupLow > 0 ? r.autonomicRatio() : 0;
    // Class 0 or below is green, 1–2 yellow, 3 and up red.
    QColor rc = ChartColours::Green;
    if (r.autonomicClass == 1 || r.autonomicClass == 2)
        rc = ChartColours::TextYellow;
    else if (r.autonomicClass >= 3)
        rc = ChartColours::Red;
    f.textCentredOn(cx, cy - f.px(20), Format::fixed(ratio, 1, 2), rc,
                    f.namedFont(QStringLiteral("Times New Roman"), 23, true), true);
    f.textCentredOn(cx, cy + f.px(8), QStringLiteral("Avg: ") + Format::f3_1(r.averageEnergy),
                    ChartColours::Black, f.namedFont(QStringLiteral("Tahoma"), 8), true);

    // The text block sits at 7/8 of the width and 4/5 of the height.
    const int tx = f.Wc - f.Wc / 8, ty = f.H - f.H / 5;
    const QColor blue = ChartColours::Blue;
    f.text(tx, ty, QStringLiteral("平均: ") + Format::f3_1(r.averageEnergy), blue);
    f.text(tx, ty + f.px(20),
           QStringLiteral("最高: ") + GroupLabel(highestGroup(r)) + QStringLiteral(" ") +
               Format::f3_1(r.groupHigh),
           blue);
    f.text(tx, ty + f.px(40),
           QStringLiteral("最低: ") + GroupLabel(lowestGroup(r)) + QStringLiteral(" ") +
               Format::f3_1(r.groupLow),
           blue);
    // The range in brackets is printed as fixed text, not computed.
    f.text(tx, ty + f.px(60),
           QStringLiteral("比值: ") + Format::fixed(ratio, 1, 2) + QStringLiteral("  (1~1.5)"),
           blue);
}

// --- measurement quality -------------------------------------------------------------

void DrawMeasurementQuality(QPainter& painter, const QRectF& rect, const ChartInput& in,
                            const ChartPaint& paint)
{
    // Only a result is needed: quality has its own 0–100 scale and does not divide by the average
    // energy.
    if (!in.result)
        return;
    const AnalysisResult& r = *in.result;
    ChartFrame f(painter, rect, paint);
    const int top = f.px(50);
    const int hp = f.H - f.px(50);
    const double w = f.W;
    // Quality 0 maps to top + hp and 100 to top.
    const auto yOf = [&](double q) { return top + hp - f.round(hp / 100.0 * q); };
    const auto fill = [](double q) {
        if (q < 60)
            return ChartColours::WarningColour;
        return q >= 80 ? ChartColours::NormalColour : ChartColours::AttentionColour;
    };
    const auto ink = [](double q) {
        if (q < 60)
            return ChartColours::Red;
        return q >= 80 ? ChartColours::TextGreen : ChartColours::Olive;
    };

    // Dotted blue lines every two slots, between columns; the middle one (i == 12) is solid grey
    // and thicker.
    for (int i = 2; i <= 22; i += 2) {
        const int x = f.x0 + f.round(w / 24 * i);
        if (i == 12)
            f.line(x, top + f.round(hp / 16.0), x, f.H, ChartColours::Grey, 2);
        else
            f.line(x, top + f.round(hp / 16.0), x, f.H, ChartColours::Blue, 1, Dash::Dot);
    }
    f.line(f.x0, top, f.x0, f.H, ChartColours::Black, 3);
    f.line(f.x0, hp, f.x0 + f.W, hp, ChartColours::Black);
    // The average is clamped for placement only; the figure written at line height shows the
    // unclamped value.
    const int ya = yOf(std::clamp(r.averageQuality, 0.0, 100.0));
    const int tick = f.round(w / 80);
    for (int q = 0; q <= 100; q += 10) {
        const int y = yOf(q);
        f.line(f.x0, y, f.x0 + tick, y, ChartColours::Black);
        // The average's figure stands in for a scale figure it would cover.
        if (std::abs(y - ya) >= f.px(12))
            f.text(f.px(12), y - f.px(6), Format::integer(q, 3), ChartColours::Navy);
    }
    f.line(f.x0, yOf(60), f.x0 + f.W, yOf(60), ChartColours::Red, 1, Dash::Dot);
    f.line(f.x0, yOf(80), f.x0 + f.W, yOf(80), ChartColours::Olive, 1, Dash::Dot);
    f.line(f.x0, ya, f.x0 + f.W, ya, ChartColours::Blue);
    f.text(f.px(8), ya - f.px(6), Format::f3_1(r.averageQuality), ChartColours::Red, true);

    // Column c holds two slots, 2c - 1 for the left point and 2c for the right; quality is indexed
    // by 1-based point number.
    for (int c = 1; c <= 12; ++c) {
        const int ps[2] = {in.tables.ColumnLeftPoint(c), in.tables.ColumnRightPoint(c)};
        for (int side = 0; side < 2; ++side) {
            const int s = 2 * c - 1 + side;
            const double q = in.quality[std::size_t(ps[side] - 1)];
            // Markers stay 5 scaled pixels inside the chart, top and bottom, whatever the quality.
            const int y = std::clamp(yOf(q), top + f.px(5), f.H - f.px(5));
            f.rectangle(f.slotLeft(s) + f.px(2), y - f.px(5), f.slotRight(s) - f.px(1), y + f.px(5),
                        fill(q), ChartColours::Black);
            f.textCentred(f.slotCentre(s), hp + f.px(4), Format::f3_1(q), ink(q));
        }
    }
    for (int c = 1; c <= 12; ++c)
        f.textCentred(f.columnCentre(c), hp + f.px(20),
                      MeridianTable(in.tables.ColumnOrder(c)).Name, ChartColours::Green);
    f.sideAndLimbLabels(hp + f.px(35));
    const QString texts[3] = {QStringLiteral("良好"), QStringLiteral("尚可"),
                              QStringLiteral("注意")};
    f.legend(texts);
}

// --- five elements ---------------------------------------------------------------------

void DrawFiveElements(QPainter& painter, const QRectF& rect, const ChartInput& in,
                      const ChartPaint& paint)
{
    if (!usable(in))
        return;
    const AnalysisResult& r = *in.result;
    // Out-of-range modes are clamped to 1–3; k then picks both the name variant and the second
    // index of the element tables.
    const int mode = std::clamp(in.fiveElementMode, 1, 3);
    const int k = mode - 1;
    ChartFrame f(painter, rect, paint);
    const Rose rose = middleRose(f);
    const double a = r.averageEnergy;

    struct Sector
    {
        int element;
        double a1, a2;
        const char* names[3];
    };
    // Angles in degrees: water runs 342–414, past 360; minister fire (162–198) sits between
    // sovereign fire and earth even though it is listed last.
    static const Sector sectors[6] = {
        {ElementWood, 54, 126, {"木 - 肝經/膽經", "木 - 肝經", "木 - 膽經"}},
        {ElementSovereignFire, 126, 162, {"君火 - 心臟/小腸", "君火 - 心臟", "君火 - 小腸"}},
        {ElementEarth, 198, 270, {"土 - 脾經/胃經", "土 - 脾經", "土 - 胃經"}},
        {ElementMetal, 270, 342, {"金 - 肺經/大腸", "金 - 肺經", "金 - 大腸"}},
        {ElementWater, 342, 414, {"水 - 腎經/膀胱", "水 - 腎經", "水 - 膀胱"}},
        {ElementMinisterFire, 162, 198, {"相火 - 心包/三焦", "相火 - 心包", "相火 - 三焦"}},
    };
    for (const Sector& s : sectors) {
        const double v = r.elementAverage[std::size_t(s.element)][std::size_t(k)];
        const int cls = r.elementClass[std::size_t(s.element)][std::size_t(k)];
        // The length is (a + v) / (3a): v = a reaches the red ring at 2/3, v = 0 the hub at 1/3, v
        // = 2a the full rose. E.g. a = 50, v = 65 gives 115/150 ≈ 0.77.
        rose.drawSector(f, s.a1, s.a2, (a + v) / (3 * a), ChartColours::ofClass(cls));
    }
    for (const Sector& s : sectors) {
        const double v = r.elementAverage[std::size_t(s.element)][std::size_t(k)];
        rose.label(f, s.a1, s.a2, QString::fromUtf8(s.names[k]), ChartColours::Blue,
                   Format::f3_1(v), ChartColours::Black);
    }
    f.ellipse(rose.bounds(2.0 / 3), QColor(), ChartColours::Red, 1, Dash::Dot);
    f.ellipse(rose.bounds(1.0), QColor(), ChartColours::Grey, 3);
    centreDisc(f, rose, 1.0 / 3, QColor());

    // The generating cycle round the centre, and sovereign fire passing to
    // minister fire farther out: one arrow shape, turned along the rose.
    const auto arrow = [&](double degrees, double fraction, const QColor& fill,
                           const QColor& outline) {
        const double t = degrees * std::numbers::pi / 180.0;
        const QPointF at = rose.at(degrees, fraction);
        // Clockwise along the ellipse.
        const double dx = std::sin(t) * rose.rx, dy = -std::cos(t) * rose.ry;
        // The tangent's direction in degrees; the shape below points along +x.
        const double angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
        QTransform tr;
        tr.translate(at.x(), at.y());
        tr.rotate(angle);
        // QTransform applies the last call first to each point, so the shape is scaled, then
        // rotated, then moved to the point on the rose.
        tr.scale(paint.scale, paint.scale);
        // 30 units long, tip at (15, 0), scaled with the paint.
        const QPolygonF shape{{-15, -3}, {3, -3}, {3, -8}, {15, 0}, {3, 8}, {3, 3}, {-15, 3}};
        QPainterPath p;
        p.addPolygon(tr.map(shape));
        p.closeSubpath();
        f.path(p, fill, outline);
    };
    // Angles 126, 198, 270, 342 and 414 are the boundaries between successive element sectors, so
    // each arrow sits where one element meets the next.
    for (int i = 0; i < 5; ++i)
        arrow(126 + 72.0 * i, 0.42, ArrowPink, ChartColours::Silver);
    // 144° is the middle of the sovereign fire sector, so this arrow points on toward minister
    // fire, which begins at 162°.
    arrow(90 + 54, 0.75, ChartColours::Blue, ChartColours::Blue);

    const int cx = f.round(rose.cx), cy = f.round(rose.cy);
    // The average's label and value are centred in the hub, label 15 scaled pixels higher.
    f.textCentredOn(cx, cy - f.px(15), QStringLiteral("Avg"), ChartColours::Red);
    f.textCentredOn(cx, cy, Format::f3_1(a), ChartColours::Red);
}

} // namespace vyra
