// The comparison sides and set, and the charts painted into images and read
// back pixel by pixel.
#include "charts/textrecorder.h"
#include "compare/comparisoncharts.h"
#include "compare/comparisonset.h"
#include "compare/comparisonside.h"
#include "compare/progress.h"
#include "core/daynumber.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace vyra;

namespace {

// All 24 values are set to v. The tests then overwrite single points so that one deviation stands
// out against a flat average.
std::array<double, 24> flat(double v)
{
    std::array<double, 24> a{};
    a.fill(v);
    return a;
}

// Factors of 1: compensated values equal the values.
PointTables unitTables()
{
    PointTableOptions o;
    o.factorOption = 1;
    return BuildPointTables(o);
}

// Every side built here shares one number, name, time and potential flag (false), so only the
// values and tables differ between tests.
ComparisonSide sideOf(const std::array<double, 24>& values,
                      const PointTables& tables = unitTables())
{
    return ComparisonSide::make(QStringLiteral("A1"), QStringLiteral("王"), values, false, 46000.5,
                                tables);
}

// A white RGB32 image, so any pixel the chart leaves unpainted compares equal to Qt::white.
QImage blank(int w = 960, int h = 600)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// Paints the two-panel chart over the whole image with default paint settings. A null comparison
// leaves panel 2 without bars.
QImage drawTwo(const ComparisonSide* current, const ComparisonSide* comparison,
               ComparisonStyle style = ComparisonStyle::Bars,
               const PointTables& tables = unitTables())
{
    QImage img = blank();
    QPainter p(&img);
    ComparisonChartInput in;
    in.current = current;
    in.comparison = comparison;
    in.style = style;
    in.tables = tables;
    DrawComparisonChart(p, QRectF(img.rect()), in, ChartPaint{});
    return img;
}

// chosen is the 1-based set position whose limits are drawn. With 0, no limits are drawn, as the
// unchosen check below relies on.
QImage drawSet(const ComparisonSet& set, int chosen = 0)
{
    QImage img = blank();
    QPainter p(&img);
    MultipleChartInput in;
    in.set = &set;
    in.chosen = chosen;
    DrawMultipleComparisonChart(p, QRectF(img.rect()), in, ChartPaint{});
    return img;
}

// The centre of position j's bar, a few pixels away from the base line.
QPoint barPoint(const QImage& img, int panel, int j, bool above)
{
    const ComparisonPanel P = comparisonPanel(panel, img.height(), ChartPaint{});
    // The x position is halfway between the left edges of slots j and j + 1. The y position sits 6
    // px off the base line, so the sample falls inside a bar rather than on the line.
    const int x = (comparisonSlotLeft(j, img.width(), ChartPaint{}) +
                   comparisonSlotLeft(j + 1, img.width(), ChartPaint{})) /
                  2;
    return {x, above ? P.middle - 6 : P.middle + 6};
}

QColor at(const QImage& img, QPoint p)
{
    return img.pixelColor(p);
}

ComparisonEntry entry(const QString& number, double takenAt, double value)
{
    ComparisonEntry e;
    e.number = number;
    e.name = QStringLiteral("name ") + number;
    e.takenAt = takenAt;
    e.values = flat(value);
    return e;
}

// Scans the half-open range [x0, x1) of row y for an exact colour match.
bool rowHas(const QImage& img, int y, const QColor& c, int x0, int x1)
{
    for (int x = x0; x < x1; ++x)
        if (img.pixelColor(x, y) == c)
            return true;
    return false;
}

} // namespace

class TestCompare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sideAveragesUncompensatedValues()
    {
        // A custom order and custom factors: the average stays the mean of
        // the values as measured; the deviations use compensated values.
        PointTableOptions o;
        o.orderOption = 2;
        o.customOrder = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        o.factorOption = 2;
        o.customFactors = {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        const PointTables tables = BuildPointTables(o);
        std::array<double, 24> v = flat(40);
        v[0] = 50; // left LU, factor 2
        const ComparisonSide s = sideOf(v, tables);
        // The raw 50 counts in the average: 970 / 24 ≈ 40.42. The compensated 100 is not used
        // here.
        QCOMPARE(s.average, (40.0 * 23 + 50) / 24);
        QCOMPARE(s.compensated[0], 100.0);
        QCOMPARE(s.deviation(1), 100.0 - s.average);
        // With the average at about 40.42, t ≈ 30.42 × 0.0084375 + 0.6625 ≈ 0.919. That puts
        // highLimit2 near 19.30 and lowLimit1 near 9.65.
        const double t = (s.average - 10) * 0.0084375 + 0.6625;
        QCOMPARE(s.bandScale, t);
        QCOMPARE(s.highLimit2, 21 * t);
        QCOMPARE(s.lowLimit1, 10.5 * t);
        // An empty side is scaled as if its average were 1.0.
        QCOMPARE(sideOf(flat(0)).scaleAverage(), 1.0);
    }

    void deviationColours()
    {
        const ComparisonSide s = sideOf(flat(40));
        // Each limit belongs to the stronger colour: a deviation equal to a limit already takes
        // that limit's colour.
        QCOMPARE(s.colourOf(0), Colours::Normal);
        QCOMPARE(s.colourOf(s.highLimit1), Colours::Mild);
        QCOMPARE(s.colourOf(s.highLimit2), Colours::Strong);
        // A deviation 0.01 short of the lower inner limit is still Normal.
        QCOMPARE(s.colourOf(-s.lowLimit1 + 0.01), Colours::Normal);
        QCOMPARE(s.colourOf(-s.lowLimit1), Colours::Mild);
        QCOMPARE(s.colourOf(-s.lowLimit2), Colours::Strong);
    }

    void setAddsUpToSixAndRefusesRepeats()
    {
        ComparisonSet set;
        // Six distinct numbers with distinct times fill the set to capacity.
        for (int n = 1; n <= 6; ++n)
            QCOMPARE(set.add(entry(QStringLiteral("A%1").arg(n), 46000 + n, 30 + n)),
                     ComparisonSet::AddResult::Added);
        // Once six entries are held, even a new number is refused as Full.
        QCOMPARE(set.add(entry(QStringLiteral("B"), 47000, 30)), ComparisonSet::AddResult::Full);
        QCOMPARE(set.size(), 6);

        ComparisonSet two;
        QCOMPARE(two.add(entry(QStringLiteral("A1"), 46000.25, 30)),
                 ComparisonSet::AddResult::Added);
        // The same number and time, reached another way, is the same entry.
        QCOMPARE(two.add(entry(QStringLiteral("A1"), 46000.25, 55)),
                 ComparisonSet::AddResult::Duplicate);
        // The same number at another time is a separate entry, as is another number at the same
        // time below. Only number and time together identify a repeat.
        QCOMPARE(two.add(entry(QStringLiteral("A1"), 46000.5, 30)),
                 ComparisonSet::AddResult::Added);
        QCOMPARE(two.add(entry(QStringLiteral("A2"), 46000.25, 30)),
                 ComparisonSet::AddResult::Added);
        QCOMPARE(two.size(), 3);
    }

    void entryOfCompensatesAndAverages()
    {
        SubjectRecord s;
        // The padded number comes back trimmed, as checked below.
        s.CustNo = QStringLiteral(" A7 ");
        s.Name = QStringLiteral("林");
        MeasurementRecord m;
        m.MKEY = 9;
        m.EkDate = DayNumber::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 5)));
        m.EkVota = true;
        m.EK = flat(40);
        PointTableOptions o;
        o.factorOption = 2;
        // The first factor, 1.5, reaches both point 1 and point 7: 40 × 1.5 = 60 each.
        o.customFactors = {1.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        const ComparisonEntry e = ComparisonSet::entryOf(s, m, BuildPointTables(o));
        QCOMPARE(e.number, QStringLiteral("A7"));
        QCOMPARE(e.valueOfPoint(1), 60.0);
        QCOMPARE(e.valueOfPoint(7), 60.0);
        // Unlike ComparisonSide, an entry averages the compensated values: two points at 60 give
        // (22 × 40 + 120) / 24 ≈ 41.67.
        QCOMPARE(e.average, (40.0 * 22 + 120) / 24); // compensated values
        // The key joins the trimmed number and the formatted date and time with no separator.
        QCOMPARE(e.key(), QStringLiteral("A72026/03/01 09:30:05"));
        // At an average of 10 the slope term vanishes and t is 0.6625. The limits are then 10 +
        // 13.9125 = 23.9125 and 10 − 6.95625 = 3.04375.
        const EntryLimits l = entryLimitsOf(10);
        QCOMPARE(l.upperOuter, 10 + 21 * 0.6625);
        QCOMPARE(l.lowerInner, 10 - 10.5 * 0.6625);
    }

    void removingMovesLaterEntriesUpWithTheirStyles()
    {
        ComparisonSet set;
        for (int n = 1; n <= 4; ++n)
            set.add(entry(QStringLiteral("A%1").arg(n), 46000 + n, 20 * n));
        // Positions are 1-based. After this removal only three entries remain, so position 4 no
        // longer exists and its removal fails.
        QVERIFY(set.remove(2));
        QVERIFY(!set.remove(4));
        QCOMPARE(set.size(), 3);
        QCOMPARE(set.entry(2).number, QStringLiteral("A3"));
        QCOMPARE(set.entry(3).number, QStringLiteral("A4"));
        QCOMPARE(set.entry(3).average, 80.0);

        // The former entry 3 is drawn in the style of position 2 (yellow
        // markers), at its own height.
        const QImage img = drawSet(set);
        const MultipleGeometry g = multipleGeometry(img.width(), img.height(), ChartPaint{});
        // Each entry's values are flat, so every column of an entry has a marker at the same
        // height. Column 3 is sampled at the heights 60 and 80.
        QCOMPARE(img.pixelColor(g.slotX(3) + 5, g.yOf(60)), seriesStyle(2).fill);
        QCOMPARE(img.pixelColor(g.slotX(3) + 5, g.yOf(80)), seriesStyle(3).fill);
        QCOMPARE(seriesStyle(2).dash, Qt::DashLine);
        QCOMPARE(seriesStyle(2).line, QColor(0, 0, 255));
    }

    void multipleChartEmptyAboveTopAndLimits()
    {
        const ComparisonSet empty;
        const QImage none = drawSet(empty);
        const MultipleGeometry g = multipleGeometry(none.width(), none.height(), ChartPaint{});
        // Axes and labels only: no marker of any style (the red words
        // under the columns aside).
        for (int y = 0; y < g.bottom - 50; y += 2)
            for (int n = 1; n <= 6; ++n)
                if (n != 3 && n != 5 &&
                    rowHas(none, y, seriesStyle(n).fill, g.left + 4, none.width()))
                    QFAIL(qPrintable(QStringLiteral("marker colour %1 at row %2").arg(n).arg(y)));

        // A1's average of 186 lies above the plot's top, yet its marker is still painted at that y
        // in column 10.
        ComparisonSet set;
        set.add(entry(QStringLiteral("A1"), 46000, 186));
        set.add(entry(QStringLiteral("A2"), 46001, 40));
        const QImage img = drawSet(set, 2);
        QVERIFY(g.yOf(186) < g.top);
        QCOMPARE(img.pixelColor(g.slotX(10) + 5, g.yOf(186)), seriesStyle(1).fill);
        // The chosen entry's outer limits in red, inner in olive.
        const EntryLimits l = entryLimitsOf(40);
        // Chosen position 2 is A2, with an average of 40, whose limits entryLimitsOf(40) gives.
        QVERIFY(rowHas(img, g.yOf(l.upperOuter), QColor(255, 0, 0), g.left + 2, img.width()));
        QVERIFY(rowHas(img, g.yOf(l.lowerInner), QColor(128, 128, 0), g.left + 2, img.width()));
        const QImage unchosen = drawSet(set, 0);
        // With nothing chosen, no red row appears at the same height.
        QVERIFY(!rowHas(unchosen, g.yOf(l.upperOuter), QColor(255, 0, 0), g.left + 2, img.width()));
    }

    void beforeAComparisonOnlyPanelOneHasBars()
    {
        std::array<double, 24> v = flat(40);
        v[0] = 80; // left LU, a strong deviation
        const ComparisonSide current = sideOf(v);
        const QImage img = drawTwo(&current, nullptr);
        // The average is 1000 / 24 ≈ 41.67, so point 1 deviates by about +38.3. That is beyond
        // highLimit2 ≈ 21 × 0.93 ≈ 19.5, hence Strong.
        QCOMPARE(at(img, barPoint(img, 1, 1, true)), Colours::Strong);
        QCOMPARE(at(img, barPoint(img, 2, 1, true)), QColor(Qt::white));
        // Panel 2 keeps its base line and axis.
        const ComparisonPanel P2 = comparisonPanel(2, img.height(), ChartPaint{});
        QCOMPARE(img.pixelColor(img.width() / 3, P2.middle), QColor(Qt::black));

        // Giving the same side to both panels makes panel 2's bar match panel 1's.
        const QImage both = drawTwo(&current, &current);
        QCOMPARE(at(both, barPoint(both, 2, 1, true)), Colours::Strong);
    }

    void valuesEqualToTheAverageDrawNoBars()
    {
        const ComparisonSide current = sideOf(flat(40));
        const QImage img = drawTwo(&current, &current);
        // Every deviation is 0, so nothing is painted 6 px above or below the base line in either
        // panel.
        for (int j = 1; j <= 24; ++j)
            for (int panel = 1; panel <= 2; ++panel) {
                QCOMPARE(at(img, barPoint(img, panel, j, true)), QColor(Qt::white));
                QCOMPARE(at(img, barPoint(img, panel, j, false)), QColor(Qt::white));
            }
    }

    void deviationBeyondTheEdgeIsDrawnToTheEdge()
    {
        std::array<double, 24> v = flat(20);
        v[6] = 400;  // right LU: far above
        v[1] = 0.01; // left PC: the average is reached below at the edge
        // The average is (22 × 20 + 400 + 0.01) / 24 ≈ 35.0. Position 2 rises by about 365 and
        // position 3 falls by about 35.
        const ComparisonSide s = sideOf(v);
        const QImage img = drawTwo(&s, nullptr);
        const ComparisonPanel P = comparisonPanel(1, img.height(), ChartPaint{});
        const QPoint up = barPoint(img, 1, 2, true);
        // The bar is cut at the panel top: painted just inside it, white just outside.
        QCOMPARE(img.pixelColor(up.x(), P.top + 2), Colours::Strong);
        QCOMPARE(img.pixelColor(up.x(), P.top - 2).rgb(), QColor(Qt::white).rgb());
        const QPoint down = barPoint(img, 1, 3, false);
        // Position 3's deviation is close to minus the average. The test expects its bar to be
        // painted down to 20 px above the panel bottom.
        QVERIFY(img.pixelColor(down.x(), P.bottom - 20) != QColor(Qt::white));
    }

    void barOrderFollowsColumnOrder_data()
    {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<int>("point");
        QTest::addColumn<int>("position");
        // The default order interleaves the sides: points 1, 7 and 2 take positions 1, 2 and 3,
        // while points 13 and 24 keep their own numbers.
        QTest::newRow("left LU first") << false << 1 << 1;
        QTest::newRow("right LU second") << false << 7 << 2;
        QTest::newRow("left PC third") << false << 2 << 3;
        QTest::newRow("right ST last") << false << 24 << 24;
        QTest::newRow("left SP at 13") << false << 13 << 13;
        QTest::newRow("reversed: left ST first") << true << 18 << 1;
        QTest::newRow("reversed: right LU last") << true << 7 << 24;
    }
    void barOrderFollowsColumnOrder()
    {
        QFETCH(bool, custom);
        QFETCH(int, point);
        QFETCH(int, position);
        PointTableOptions o;
        o.factorOption = 1;
        if (custom) {
            o.orderOption = 2;
            o.customOrder = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
        }
        const PointTables tables = BuildPointTables(o);
        std::array<double, 24> v = flat(40);
        // With one point at 70, the average is 41.25 and t ≈ 0.926. Its deviation of 28.75 exceeds
        // 21t ≈ 19.45, while every other point deviates by −1.25 and is drawn below the line.
        v[std::size_t(point - 1)] = 70;
        const ComparisonSide s = sideOf(v, tables);
        const QImage img = drawTwo(&s, nullptr, ComparisonStyle::Bars, tables);
        for (int j = 1; j <= 24; ++j) {
            const QColor c = at(img, barPoint(img, 1, j, true));
            // Exactly one position, the expected one, shows Strong above its base line.
            QCOMPARE(c == Colours::Strong, j == position);
        }
    }

    void curveMarksEachPositionWithASquare()
    {
        std::array<double, 24> v = flat(40);
        v[0] = 80;
        const ComparisonSide s = sideOf(v);
        const QImage img = drawTwo(&s, nullptr, ComparisonStyle::Curve);
        const ComparisonPanel P = comparisonPanel(1, img.height(), ChartPaint{});
        const QPoint p = barPoint(img, 1, 1, true);
        const int h = P.bottom - P.top;
        // The curve uses half the panel height per average: 38.33 × h / 83.33 ≈ 0.46h above the
        // middle.
        const int y = int(std::lround(P.middle - s.deviation(1) * h / (2 * s.average)));
        QCOMPARE(img.pixelColor(p.x(), y), Colours::Strong);
        // No bar between the base line and the marker.
        QCOMPARE(at(img, p), QColor(Qt::white));
        // Position 2 holds point 7 at 40, which deviates by about −1.67, so its marker is Normal
        // and lies just below the middle.
        const int y2 = int(std::lround(P.middle - s.deviation(7) * h / (2 * s.average)));
        QCOMPARE(img.pixelColor(barPoint(img, 1, 2, true).x(), y2), Colours::Normal);
    }

    void progressFollowsTheMeasurementsInTime()
    {
        SubjectRecord s;
        s.CustNo = QStringLiteral("P1");
        s.Sex = false;
        std::vector<MeasurementRecord> ms;
        for (int k = 0; k < 5; ++k) {
            MeasurementRecord m;
            m.MKEY = k + 1;
            m.EkDate = 46000 - k * 7; // newest first, as the store gives them
            m.EK = flat(30 + 5 * k);
            ms.push_back(m);
        }
        ms[2].EK[3] = 0; // incomplete: left out
        // Default-constructed tables are used for the progress points.
        const auto pts = progressOf(s, ms, PointTables{});
        QCOMPARE(int(pts.size()), 4);
        // The points come out oldest first: k = 4 at 46000 − 28, with values 30 + 20 = 50. The
        // newest, k = 0, has values of 30.
        QCOMPARE(pts.front().takenAt, 46000.0 - 28);
        QCOMPARE(pts.front().of(ProgressIndex::AverageEnergy), 50.0);
        QCOMPARE(pts.back().of(ProgressIndex::AverageEnergy), 30.0);
        // Flat values make both compared halves equal, which gives a ratio of 1.0.
        QCOMPARE(pts.back().of(ProgressIndex::LeftRight), 1.0);
        QCOMPARE(progressNormalRange(ProgressIndex::AverageEnergy, false).low, 28.0);

        // One line per index, in its lane; the normal band behind it, but
        // none for the E.C.I., which has a dotted reference line instead.
        QImage img = blank(900, 640);
        {
            QPainter p(&img);
            ProgressChartInput in{&pts, false};
            DrawProgressChart(p, QRectF(img.rect()), in, ChartPaint{});
        }
        // In each lane's rows below its top, the band colour is sampled at x = 500 and the
        // reference-line colour anywhere in x 400 to 419.
        for (int i = 0; i < ProgressIndexCount; ++i) {
            const auto [top, bottom] = progressLane(ProgressIndex(i), img.height(), ChartPaint{});
            bool band = false, reference = false;
            for (int y = top + 1; y < bottom; ++y) {
                band = band || img.pixelColor(500, y) == QColor(214, 245, 204);
                for (int x = 400; x < 420; ++x)
                    reference = reference || img.pixelColor(x, y) == QColor(90, 150, 60);
            }
            const bool eci = ProgressIndex(i) == ProgressIndex::Eci;
            QVERIFY2(band == !eci, qPrintable(progressCaption(ProgressIndex(i))));
            QVERIFY2(reference == eci, qPrintable(progressCaption(ProgressIndex(i))));
        }
    }

    // The lanes quote the normal ranges as the analysis screen writes them;
    // the E.C.I.'s reference line says its level.
    void progressLaneTexts_data()
    {
        QTest::addColumn<bool>("male");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("man") << true << QStringList{"30 - 64",   "0.88-1.19", "0.88-1.14",
                                                    "0.82-1.24", "1.0-1.5",   "90"};
        QTest::newRow("woman") << false << QStringList{"28 - 61", "0.78-1.09", "0.88-1.14"};
    }
    void progressLaneTexts()
    {
        QFETCH(bool, male);
        QFETCH(QStringList, texts);
        // Two points, 30 days apart, are enough for each lane to draw a line and its range texts.
        std::vector<ProgressPoint> pts(2);
        pts[0].takenAt = 46000;
        pts[1].takenAt = 46030;
        pts[0].value = {40, 75, 8.5, 1.0, 1.0, 1.0, 1.2};
        pts[1].value = {45, 78, 8.9, 1.05, 0.95, 1.1, 1.3};
        // The recorder's size matches the chart rectangle, so the recorded positions are in the
        // chart's own pixels.
        test::TextRecorder device(900, 640, 96);
        {
            QPainter p(&device);
            ProgressChartInput in{&pts, male};
            DrawProgressChart(p, QRectF(0, 0, 900, 640), in, ChartPaint{});
        }
        QStringList drawn;
        for (const test::RecordedText& t : device.texts())
            drawn << t.text;
        for (const QString& t : texts)
            QVERIFY2(drawn.contains(t), qPrintable(t + QStringLiteral(" in ") + drawn.join('|')));
        // Ranges are written with '-' and never with '~'.
        QVERIFY(!drawn.join('|').contains(QLatin1Char('~')));
    }
};

QTEST_MAIN(TestCompare)
#include "test_compare.moc"
