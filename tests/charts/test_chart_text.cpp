// Where the texts of every chart land, on screen and on paper: painted at
// the size the windows show it and in every box a printout gives it, in
// colour and in greys, every text must lie wholly inside the chart and no
// two texts may cover each other.

#include "analysis/charts/charts.h"
#include "compare/comparisoncharts.h"
#include "compare/progress.h"
#include "core/daynumber.h"
#include "textrecorder.h"

#include <QDateTime>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace vyra;
using vyra::test::RecordedText;
using vyra::test::TextRecorder;

namespace {

// Converts millimetres to device pixels. For example, 150 mm at 300 dpi is 150 × 300 / 25.4 ≈
// 1771.65 px.
double mm(double x, double dpi)
{
    return x * dpi / 25.4;
}

// A measurement as the analysis makes it: every class and colour in play.
const AnalysisResult& analysed()
{
    // The static holds a single analysis that every case shares. Readings such as 95, 71, 14 and
    // 21 lie far from the rest, pushing points into the outer classes.
    static const AnalysisResult r = [] {
        AnalysisInput in;
        const double values[24] = {46, 41, 52, 44, 38, 95, 40, 37, 47, 45, 36, 50,
                                   42, 71, 14, 33, 62, 48, 40, 66, 21, 30, 58, 51};
        for (int i = 0; i < 24; ++i)
            in.values[std::size_t(i)] = values[i];
        in.measuredAt = DayNumber::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(23, 30)));
        return *AnalyseMeasurement(in);
    }();
    return r;
}

ChartInput chartInput()
{
    ChartInput in;
    in.result = &analysed();
    // The chart gets its own time of measurement, independent of the one given to the analysis.
    in.measuredAt = DayNumber::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    for (std::size_t p = 0; p < 24; ++p)
        in.quality[p] = p % 3 == 0 ? 100 : p % 3 == 1 ? 59.5 : 72.3;
    return in;
}

std::array<double, 24> values(double base)
{
    std::array<double, 24> v{};
    for (std::size_t p = 0; p < 24; ++p)
        v[p] = base + double((p * 37) % 41) - 20;
    return v;
}

const ComparisonSide& side(int k)
{
    // Both sides are built once and have the same number. They differ in readings (bases 48 and
    // 35), in the flag passed fourth and in their time values, and k must be 0 or 1.
    static const ComparisonSide sides[2] = {
        ComparisonSide::make(QStringLiteral("A-001"), QStringLiteral("王大明"), values(48), false,
                             46000.4, PointTables()),
        ComparisonSide::make(QStringLiteral("A-001"), QStringLiteral("王大明"), values(35), true,
                             46100.6, PointTables()),
    };
    return sides[k];
}

const ComparisonSet& comparisonSet()
{
    static const ComparisonSet set = [] {
        ComparisonSet s;
        // Six entries with bases 30, 38, …, 70, times 30 apart and keys 1..6. Each average is the
        // plain mean of its 24 readings.
        for (int k = 0; k < 6; ++k) {
            ComparisonEntry e;
            e.number = QStringLiteral("A-00") + QString::number(k);
            e.name = QStringLiteral("受測者");
            e.takenAt = 46000 + 30 * k;
            const auto v = values(30 + 8 * k);
            e.values = v;
            e.mkey = k + 1;
            double sum = 0;
            for (double x : v)
                sum += x;
            e.average = sum / 24;
            s.add(e);
        }
        return s;
    }();
    return set;
}

const std::vector<ProgressPoint>& progressPoints()
{
    static const std::vector<ProgressPoint> points = [] {
        std::vector<ProgressPoint> pts;
        for (int k = 0; k < 9; ++k) {
            ProgressPoint p;
            // Odd k are shifted 11 later, so the gaps alternate: 46000, 46056, 46090, 46146, …,
            // giving 56 then 34.
            p.takenAt = 46000 + 45 * k + (k % 2) * 11;
            p.mkey = k + 1;
            // Each of the seven values varies with k modulo a small number, so neighbouring points
            // differ in every series.
            p.value = {38.0 + k,
                       74.0 + (k % 4) * 5,
                       7.2 + 0.3 * (k % 3),
                       0.95 + 0.04 * (k % 5),
                       1.02 - 0.03 * (k % 4),
                       0.9 + 0.05 * (k % 3),
                       1.2 + 0.1 * (k % 4)};
            pts.push_back(p);
        }
        return pts;
    }();
    return points;
}

using Painter = std::function<void(QPainter&, const QRectF&, const ChartPaint&)>;

// Holds one drawing to check. deviceWidth and deviceHeight are the rectangle's right and bottom
// edges plus 40, so texts that spill outside the chart still land on the device and are recorded.
struct Case
{
    QString name;
    Painter draw;
    QRectF rect; // where the chart may draw, in device pixels
    int deviceWidth, deviceHeight;
    double dpi;
    ChartPaint paint;
    // A rose's outer ellipse, in the coordinates of the chart laid out at
    // 965 x 554; null for other charts.
    QRectF ellipse;
};

// The outer ellipse of a rose chart at the analysis window's size.
QRectF roseEllipse(ChartId id)
{
    // Energy composition draws its rose on the left. Autonomic balance and the five-element charts
    // draw theirs 162 px further right, and both ellipses are 503 × 494.
    if (id == ChartId::EnergyComposition)
        return QRectF(QPointF(69, 30), QPointF(572, 524));
    if (id == ChartId::AutonomicBalance || fiveElementModeOf(id) > 0)
        return QRectF(QPointF(231, 30), QPointF(734, 524));
    return {};
}

// Where a chart laid out at 965 x 554 lands in a box of another size.
QRectF fitted(const QRectF& box)
{
    // The box is scaled by the smaller of its two ratios and centred. A 150 × 90 mm box at 300 dpi
    // (1771.65 × 1062.99) gives s ≈ 1.836, a height of ≈ 1017 and about 23 px free above and
    // below.
    const double s = std::min(box.width() / 965, box.height() / 554);
    QRectF r(0, 0, 965 * s, 554 * s);
    r.moveCenter(box.center());
    return r;
}

// True when the rectangle lies partly inside and partly outside the ellipse.
bool crosses(const QRectF& r, const QRectF& ellipse)
{
    // Coordinates are normalised so the ellipse becomes the unit circle. The rectangle crosses the
    // edge when its point nearest the centre lies inside and its farthest corner lies outside. For
    // x in 0.5..1.5 and y in −0.1..0.1, the nearest point gives 0.25 < 1 and the farthest gives
    // 2.26 > 1, so it crosses.
    const QPointF c = ellipse.center();
    const double rx = ellipse.width() / 2, ry = ellipse.height() / 2;
    const double left = (r.left() - c.x()) / rx, right = (r.right() - c.x()) / rx;
    const double top = (r.top() - c.y()) / ry, bottom = (r.bottom() - c.y()) / ry;
    const double nx = std::clamp(0.0, left, right), ny = std::clamp(0.0, top, bottom);
    const double fx = std::max(std::fabs(left), std::fabs(right));
    const double fy = std::max(std::fabs(top), std::fabs(bottom));
    return nx * nx + ny * ny < 1 && fx * fx + fy * fy > 1;
}

// The paint of a printout at the normal print size.
ChartPaint printPaint(double dpi, bool colour)
{
    return ChartPaint::forResolution(dpi, colour);
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Each call adds two cases, colour and grey, that differ only in ChartPaint::colour.
    const auto add = [&](const QString& name, const Painter& draw, const QRectF& rect, double dpi,
                         const ChartPaint& paint, const QRectF& ellipse = QRectF()) {
        for (bool colour : {true, false}) {
            ChartPaint p = paint;
            p.colour = colour;
            all.push_back({name + (colour ? QStringLiteral(" colour") : QStringLiteral(" grey")),
                           draw, rect, int(rect.right()) + 40, int(rect.bottom()) + 40, dpi, p,
                           ellipse});
        }
    };

    // Each chart gets three cases: on screen at 965 × 554 and 96 dpi through drawChart, and
    // printed at 600 and 300 dpi through drawChartInBox.
    for (ChartId id : allCharts()) {
        const Painter onScreen = [id](QPainter& p, const QRectF& r, const ChartPaint& paint) {
            drawChart(id, p, r, chartInput(), paint);
        };
        const Painter printed = [id](QPainter& p, const QRectF& r, const ChartPaint& paint) {
            drawChartInBox(id, p, r, chartInput(), paint);
        };
        const QString name = chartName(id);
        add(name + QStringLiteral(" screen"), onScreen, QRectF(0, 0, 965, 554), 96, ChartPaint(),
            roseEllipse(id));
        // The report's boxes: 150 x 90 mm, the roses 160 x 90 mm.
        const bool wide = id == ChartId::EnergyComposition || id == ChartId::AutonomicBalance ||
                          fiveElementModeOf(id) > 0;
        // Wide roses start 10 mm from the left and others 30 mm, all 40 mm from the top. At 600
        // dpi a narrow box starts at x ≈ 708.7 and is ≈ 3543.3 px wide.
        for (double dpi : {600.0, 300.0})
            add(name + QStringLiteral(" printed %1 dpi").arg(dpi), printed,
                QRectF(mm(wide ? 10 : 30, dpi), mm(40, dpi), mm(wide ? 160 : 150, dpi),
                       mm(90, dpi)),
                dpi, printPaint(dpi, true), roseEllipse(id));
    }

    const Painter two = [](QPainter& p, const QRectF& r, const ChartPaint& paint) {
        ComparisonChartInput in;
        in.current = &side(0);
        in.comparison = &side(1);
        DrawComparisonChart(p, r, in, paint);
    };
    const Painter multiple = [](QPainter& p, const QRectF& r, const ChartPaint& paint) {
        MultipleChartInput in;
        in.set = &comparisonSet();
        in.chosen = 2;
        DrawMultipleComparisonChart(p, r, in, paint);
    };
    const Painter progress = [](QPainter& p, const QRectF& r, const ChartPaint& paint) {
        ProgressChartInput in;
        in.points = &progressPoints();
        DrawProgressChart(p, r, in, paint);
    };
    // As the windows open (1000 x 700) and as their printouts place them.
    add(QStringLiteral("comparison screen"), two, QRectF(0, 0, 550, 590), 96, ChartPaint());
    add(QStringLiteral("multiple comparison screen"), multiple, QRectF(0, 0, 990, 560), 96,
        ChartPaint());
    add(QStringLiteral("progress screen"), progress, QRectF(0, 0, 990, 600), 96, ChartPaint());
    for (double dpi : {600.0, 300.0}) {
        const ChartPaint paint = printPaint(dpi, true);
        const double s = paint.scale;
        // The comparison box grows 30 × scale to the left and downward, while its right edge stays
        // at 180 mm.
        add(QStringLiteral("comparison printed %1 dpi").arg(dpi), two,
            QRectF(mm(30, dpi) - 30 * s, mm(60, dpi), mm(150, dpi) + 30 * s, mm(160, dpi) + 30 * s),
            dpi, paint);
        // The margins of a 1000 × 1000 layout are added around the 150 × 100 mm box, on the left,
        // on top and below the layout's bottom edge.
        const MultipleGeometry unit = multipleGeometry(1000, 1000, paint);
        add(QStringLiteral("multiple comparison printed %1 dpi").arg(dpi), multiple,
            QRectF(mm(30, dpi) - unit.left, mm(80, dpi) - unit.top, mm(150, dpi) + unit.left,
                   mm(100, dpi) + unit.top + (1000 - unit.bottom)),
            dpi, paint);
        add(QStringLiteral("progress printed %1 dpi").arg(dpi), progress,
            QRectF(mm(10, dpi), mm(50, dpi), mm(185, dpi), mm(200, dpi)), dpi, paint);
    }
    return all;
}

// Texts that may cover each other or the chart's edge on purpose, by
// chart and text; none so far.
bool excepted(const QString&, const QString&)
{
    return false;
}

QString describe(const RecordedText& t)
{
    // Prints the text with its ink box rounded to whole pixels.
    return QStringLiteral("\"%1\" (%2, %3, %4 x %5)")
        .arg(t.text)
        .arg(t.ink.x(), 0, 'f', 0)
        .arg(t.ink.y(), 0, 'f', 0)
        .arg(t.ink.width(), 0, 'f', 0)
        .arg(t.ink.height(), 0, 'f', 0);
}

} // namespace

class TestChartText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsStayInsideAndApart_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<Case> all = cases();
        // One row per case, named after its chart, its place, its dpi and colour or grey, so a
        // failure names the exact drawing.
        for (std::size_t i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].name)) << int(i);
    }

    void textsStayInsideAndApart()
    {
        QFETCH(int, index);
        // The case list is rebuilt for each row, but the analysis and comparison inputs behind it
        // are statics built only once.
        const Case c = cases()[std::size_t(index)];
        TextRecorder device(c.deviceWidth, c.deviceHeight, c.dpi);
        {
            // The painter's scope ends before the texts are read, so all drawing has reached the
            // recorder.
            QPainter p(&device);
            c.draw(p, c.rect, c.paint);
        }
        const std::vector<RecordedText>& texts = device.texts();
        QVERIFY2(texts.size() >= 10, "the chart draws its texts");

        QStringList faults;
        for (const RecordedText& t : texts) {
            // A text with an empty ink box, such as one holding only spaces, can neither leave the
            // chart nor cover another.
            if (t.ink.isEmpty())
                continue;
            // The whole ink box must fit inside the chart's rectangle.
            if (!c.rect.contains(t.ink) && !excepted(c.name, t.text))
                faults << QStringLiteral("outside: ") + describe(t);
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                // Every pair is compared once (j > i). Any non-empty intersection counts as
                // covering.
                const QRectF both = texts[i].ink & texts[j].ink;
                if (both.isEmpty() || excepted(c.name, texts[i].text) ||
                    excepted(c.name, texts[j].text))
                    continue;
                faults << QStringLiteral("overlap: ") + describe(texts[i]) +
                              QStringLiteral(" and ") + describe(texts[j]);
            }
        }
        // A rose's names lie wholly outside its ellipse, its figures inside.
        if (!c.ellipse.isNull()) {
            const QRectF chart = fitted(c.rect);
            const double s = chart.width() / 965;
            for (const RecordedText& t : texts) {
                // Ink is mapped back into the 965 × 554 layout by subtracting the fitted origin
                // and dividing by s. On screen the rectangle is already 965 × 554, so s is 1.
                const QRectF ink((t.ink.topLeft() - chart.topLeft()) / s, t.ink.size() / s);
                if (crosses(ink, c.ellipse))
                    faults << QStringLiteral("on the ellipse: ") + describe(t);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestChartText)
#include "test_chart_text.moc"
