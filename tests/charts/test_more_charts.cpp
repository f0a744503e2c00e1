// The balance plots, the organ and clock bar charts, the energy balance
// diagram, the roses and the quality chart, checked on rendered images at
// known pixels; and what every chart shares: it stays inside its rectangle,
// prints in greys, and draws its background picture when there is one.
// The canvas is 965 x 554 like the analysis window's: x0 = 50, W = 915.

#include "analysis/charts/chartframe.h"
#include "analysis/charts/chartpicture.h"
#include "analysis/charts/charts.h"
#include "analysis/charts/integratedcharts.h"
#include "analysis/charts/organcharts.h"
#include "core/daynumber.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace vyra;

namespace {

// Renders each chart with drawChart onto a white 965 x 554 RGB32 image and checks single pixels at
// positions worked out with the layout arithmetic the charts use: column and plot centres from W =
// 915, points on a rose ellipse, and quality heights over 504 pixels. Two builders feed the
// charts. flatResult makes every average equal, so only the field a test changes shows up, and
// analysedResult runs the real analysis on fixed readings. Data-driven tests put rows just under,
// exactly on and beyond each colour threshold. Background pictures are saved as BMP files in
// temporary folders and reached through the ChartInput picture folders; the last two tests sweep
// every chart for pixels outside its rectangle and for non-grey pixels in monochrome.
constexpr int Wc = 965;
constexpr int H = 554;
constexpr int X0 = 50;
constexpr double W = 915;

// Pixel checks compare these exact colour values, so a difference of one unit fails a check.
const QColor White(Qt::white);
const QColor Yellow(255, 238, 0);
const QColor Red(255, 0, 0);
const QColor Lime(0, 255, 0);

// Every point at averageEnergy, every class 0, every average equal.
AnalysisResult flatResult(double avg = 40)
{
    AnalysisResult r;
    r.averageEnergy = avg;
    // For avg 40 the band scale is 30 × 0.0084375 + 0.6625 = 0.915625, which gives diffLimit1 =
    // (11.5 + 10.5) × 0.915625 = 20.14375 and diffLimit2 = (21 + 20) × 0.915625 = 37.540625.
    r.bandScale = (avg - 10) * 0.0084375 + 0.6625;
    r.highLimit1 = 11.5 * r.bandScale;
    r.highLimit2 = 21 * r.bandScale;
    r.lowLimit1 = 10.5 * r.bandScale;
    r.lowLimit2 = 20 * r.bandScale;
    r.diffLimit1 = r.highLimit1 + r.lowLimit1;
    r.diffLimit2 = r.highLimit2 + r.lowLimit2;
    r.compensated.fill(avg);
    r.groupAverage.fill(avg);
    r.coupledAverage.fill(avg);
    for (auto& e : r.elementAverage)
        e.fill(avg);
    r.yinAverage = r.yangAverage = r.upperAverage = r.lowerAverage = avg;
    r.leftAverage = r.rightAverage = r.groupLow = r.groupHigh = avg;
    // A score of 10.0 fills a rose sector to the ellipse edge, as the first row of eciSectorRadius
    // shows.
    r.pointScore.fill(10.0);
    r.meridianBalanceIndex = 10.0;
    r.eci = 90;
    return r;
}

// A measurement as the analysis makes it: every class and colour in play.
AnalysisResult analysedResult()
{
    AnalysisInput in;
    // Readings spread from 14 to 95, so both high and low points appear.
    const double values[24] = {46, 41, 52, 44, 38, 95, 40, 37, 47, 45, 36, 50,
                               42, 71, 14, 33, 62, 48, 40, 66, 21, 30, 58, 51};
    for (int i = 0; i < 24; ++i)
        in.values[std::size_t(i)] = values[i];
    // By the first row of measurementSlot, 23:30 falls in slot 1.
    in.measuredAt = DayNumber::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(23, 30)));
    // The test relies on AnalyseMeasurement returning a value for these readings.
    return *AnalyseMeasurement(in);
}

ChartInput inputFor(const AnalysisResult& r)
{
    ChartInput in;
    // Only a pointer is kept, so the AnalysisResult must outlive the ChartInput and every render
    // made from it; each test keeps it as a local.
    in.result = &r;
    return in;
}

QImage render(ChartId id, const ChartInput& in, const ChartPaint& paint = ChartPaint())
{
    // The image is filled white first because the checks treat white as undrawn.
    QImage img(Wc, H, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    drawChart(id, p, QRectF(0, 0, Wc, H), in, paint);
    return img;
}

QImage render(ChartId id, const AnalysisResult& r)
{
    return render(id, inputFor(r));
}

int rounded(double v)
{
    // Rounding goes through ChartFrame::round so that expected positions, halves included, round
    // as the charts round them; backgroundPicture needs round(407.5) to give 408.
    return ChartFrame::round(v);
}
int columnCentre(int c)
{
    // Gives the centre of column c of 12; c = 3 gives 50 + round(152.5 + 38.125) = 50 + 191 = 241.
    return X0 + rounded(W / 12 * (c - 1) + W / 24);
}
int plotCentre6(int c)
{
    // Rounds the right edge and the half width separately; c = 6 gives 50 + 915 − 76 = 889.
    return X0 + rounded(W / 6 * c) - rounded(W / 12);
}
int plotCentre12(int c)
{
    // c = 3 gives 50 + 229 − 38 = 241, the same pixel as columnCentre(3).
    return X0 + rounded(W / 12 * c) - rounded(W / 24);
}

bool anyPixel(const QImage& img, QRect area, const QColor& c)
{
    // Clipping first lets callers pass rectangles that run past the image edge.
    area = area.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) == c)
                return true;
    return false;
}

// The point of a rose at angle (degrees, 90 up, clockwise) and fraction.
QPoint rosePoint(double xl, double xr, double degrees, double f)
{
    // The ellipse leaves 30 pixels above and below it: ry = (554 − 60) / 2 = 247 and cy = 277.
    const double rx = (xr - xl) / 2, ry = (H - 60) / 2.0, cx = xl + rx, cy = 30 + ry;
    const double t = degrees * std::numbers::pi / 180;
    // x = cx − cos·f·rx puts 0 degrees at the left and 180 at the right; 90 degrees with f = 1
    // lands on (cx, 30), the top of the ellipse.
    return QPoint(int(std::lround(cx - std::cos(t) * f * rx)),
                  int(std::lround(cy - std::sin(t) * f * ry)));
}
// The autonomic and five-element roses share their bounds.
QPoint middleRose(double degrees, double f)
{
    // The bounds come to round(201.04) + 30 = 231 and round(763.96) − 30 = 734.
    return rosePoint(rounded(Wc / 12.0 * 2.5) + 30, rounded(Wc / 12.0 * 9.5) - 30, degrees, f);
}

double dayAt(int h, int m)
{
    // The date is fixed, so rows differ only in the time of day.
    return DayNumber::fromDateTime(QDateTime(QDate(2026, 5, 4), QTime(h, m)));
}

// A picture 100 x 60 on a green background (its bottom-left pixel) with a
// blue block in the middle.
QImage testPicture(const QColor& block = QColor(0, 0, 200))
{
    QImage img(100, 60, QImage::Format_RGB32);
    img.fill(QColor(10, 200, 10));
    QPainter p(&img);
    // The block covers x 30 to 69 and y 20 to 39, so picture point (35, 25) is blue and (10, 10)
    // is green.
    p.fillRect(QRect(30, 20, 40, 20), block);
    return img;
}

} // namespace

class TestMoreCharts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyChoiceHasAChartAndAName();
    void measurementSlot_data();
    void measurementSlot();
    void yinYangBalanceSigns_data();
    void yinYangBalanceSigns();
    void coupledDifferenceMarks_data();
    void coupledDifferenceMarks();
    void energyBalancePoint_data();
    void energyBalancePoint();
    void eciSectorRadius_data();
    void eciSectorRadius();
    void sharedHighestGroup();
    void qualityColours_data();
    void qualityColours();
    void fiveElementModes_data();
    void fiveElementModes();
    void backgroundPicture();
    void pictureFoundInDataFolderFirst();
    void missingOrUnreadablePictureChangesNothing();
    void everyChartStaysInsideItsRectangle();
    void everyChartPrintsInGreys();
};

void TestMoreCharts::everyChoiceHasAChartAndAName()
{
    QSet<QString> names;
    for (ChartId id : allCharts()) {
        const QString name = chartName(id);
        // Each name must survive a round trip through Latin-1, must be unique, and chartByName
        // must map it back to its id.
        QVERIFY2(!name.isEmpty() && name == QString::fromLatin1(name.toLatin1()), qPrintable(name));
        QVERIFY(!names.contains(name));
        names.insert(name);
        QCOMPARE(chartByName(name), id);
        QVERIFY(canDrawChart(id));
    }
    // An unknown name gives None.
    QCOMPARE(chartByName(QStringLiteral("no-such-chart")), ChartId::None);
    int choices = 0;
    for (int g = 1; g <= 6; ++g)
        for (int c = 1; c <= 4; ++c)
            choices += chartOf(g, c) != ChartId::None;
    // 20 of the 24 group and choice slots hold a chart.
    QCOMPARE(choices, 20);
}

void TestMoreCharts::measurementSlot_data()
{
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<int>("slot");
    // The rows fit two-hour slots that start at 23:00: 23:30 and 00:10 give slot 1, 01:00 and
    // 02:59 give slot 2, and 22:59 gives slot 12.
    QTest::newRow("23:30 GB") << 23 << 30 << 1;
    QTest::newRow("00:10 GB") << 0 << 10 << 1;
    QTest::newRow("01:00 LR") << 1 << 0 << 2;
    QTest::newRow("02:59 LR") << 2 << 59 << 2;
    QTest::newRow("10:20 SP") << 10 << 20 << 6;
    QTest::newRow("22:59 TE") << 22 << 59 << 12;
}

void TestMoreCharts::measurementSlot()
{
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(int, slot);
    QCOMPARE(vyra::measurementSlot(dayAt(hour, minute)), slot);

    // The slot's name is orange and its hours red, in both circulation
    // charts; no other column has them.
    AnalysisResult r = flatResult();
    ChartInput in = inputFor(r);
    in.measuredAt = dayAt(hour, minute);
    for (ChartId id : {ChartId::CirculationA, ChartId::CirculationB}) {
        const QImage img = render(id, in);
        for (int c = 1; c <= 12; ++c) {
            // The name box covers y 508 to 523 and the hours box y 524 to 538, narrower than the
            // 76.25-pixel column spacing so a neighbouring column's text stays out.
            const QRect name(columnCentre(c) - 30, H - 46, 60, 16);
            const QRect hours(columnCentre(c) - 36, H - 30, 72, 15);
            // Each colour must appear in the slot's column and in no other column.
            QCOMPARE(anyPixel(img, name, ChartColours::Orange), c == slot);
            QCOMPARE(anyPixel(img, hours, ChartColours::Red), c == slot);
        }
    }
}

void TestMoreCharts::yinYangBalanceSigns_data()
{
    QTest::addColumn<double>("times"); // the difference in diffLimit1 ...
    QTest::addColumn<bool>("second");  // ... or in diffLimit2
    QTest::addColumn<QColor>("sign");
    // At avg 40, 0.999 × diffLimit1 ≈ 20.1236, just under 20.14375; the exact limit must already
    // be yellow, so the threshold is inclusive, and the −1 row shows the sign of the difference is
    // ignored.
    QTest::newRow("just under diffLimit1: none") << 0.999 << false << White;
    QTest::newRow("exactly diffLimit1: yellow") << 1.0 << false << Yellow;
    QTest::newRow("exactly diffLimit2: red") << 1.0 << true << Red;
    QTest::newRow("negative diffLimit2: red") << -1.0 << true << Red;
}

void TestMoreCharts::yinYangBalanceSigns()
{
    QFETCH(double, times);
    QFETCH(bool, second);
    QFETCH(QColor, sign);
    AnalysisResult r = flatResult();
    // Water (column 6): KI against BL, both sides alike.
    const double d = times * (second ? r.diffLimit2 : r.diffLimit1);
    // leftPoint and rightPoint return 1-based point numbers, hence the − 1 when indexing
    // deviation.
    r.deviation[leftPoint(9) - 1] = r.deviation[rightPoint(9) - 1] = d;
    const QImage img = render(ChartId::YinYangBalanceA, r);
    // For column 6 this is 889.
    const int cx = plotCentre6(6);
    QCOMPARE(img.pixelColor(cx, 12), sign);     // the triangle
    QCOMPARE(img.pixelColor(cx - 6, 21), sign); // the bar under it
    // The pixel at y = 1, above the triangle, stays white and bounds the mark's height.
    QCOMPARE(img.pixelColor(cx, 1), White);
    // Only the water column is marked.
    QCOMPARE(img.pixelColor(plotCentre6(5), 12), White);
}

void TestMoreCharts::coupledDifferenceMarks_data()
{
    QTest::addColumn<int>("cls");
    QTest::addColumn<QColor>("fill");
    QTest::newRow("class 0: nothing") << 0 << White;
    QTest::newRow("class 1: yellow") << 1 << Yellow;
    QTest::newRow("class -2: red") << -2 << Red;
}

void TestMoreCharts::coupledDifferenceMarks()
{
    QFETCH(int, cls);
    QFETCH(QColor, fill);
    AnalysisResult r = flatResult();
    r.coupledDiffClass[2] = cls; // left PC/TE, column 3
    // d mirrors the checks horizontally: a negative class puts the mark on the other side, at (cx
    // − 4, 30) and (cx + 3, 24).
    const int d = cls < 0 ? -1 : 1;
    for (ChartId id : {ChartId::YinYangBarsA, ChartId::YinYangBarsB}) {
        const QImage img = render(id, r);
        // cx is 241.
        const int cx = columnCentre(3);
        QCOMPARE(img.pixelColor(cx + d * 4, 30), fill);
        QCOMPARE(img.pixelColor(cx - d * 3, 24), fill);
    }
    const QImage plot = render(ChartId::YinYangBalanceB, r);
    // plotCentre12(3) is also 241, so the balance plot's mark sits over the same column.
    QCOMPARE(plot.pixelColor(plotCentre12(3), 12), fill);
}

void TestMoreCharts::energyBalancePoint_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("upper");
    QTest::addColumn<int>("classes");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QColor>("fill");
    // Wd = 772, Hd = 484, Sx = 712, Sy = 424: ratio 1.0 at (386, 242).
    QTest::newRow("1.0 / 1.0 at the crossing") << 40.0 << 40.0 << 0 << 386 << 242 << Lime;
    // leftAverage 80 against the flat 40 gives a ratio of 2.0, and upper 4 against lower 40 gives
    // 0.1, where y = 479 = Hd − 5.
    QTest::newRow("left/right 2.0 held 5 inside the left edge")
        << 80.0 << 40.0 << 3 << 5 << 242 << Red;
    QTest::newRow("upper/lower 0.1 held 5 above the bottom")
        << 40.0 << 4.0 << 1 << 386 << 479 << Yellow;
}

void TestMoreCharts::energyBalancePoint()
{
    QFETCH(double, left);
    QFETCH(double, upper);
    QFETCH(int, classes);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QColor, fill);
    AnalysisResult r = flatResult();
    r.leftAverage = left;
    r.upperAverage = upper;
    // Only leftRightClass sets the disc colour: 0 gives lime, 1 yellow and 3 red, even in the row
    // that changes only upper/lower.
    r.leftRightClass = classes;
    const QImage img = render(ChartId::EnergyBalance, r);
    // The layout values are checked directly as well, so a pixel failure can be told apart from a
    // change in the diagram's size.
    const EnergyBalanceLayout layout(Wc, H);
    QCOMPARE(layout.Wd, 772);
    QCOMPARE(layout.Hd, 484);
    QCOMPARE(rounded(layout.xOf(1.0)), 386);
    QCOMPARE(rounded(layout.yOf(1.0)), 242);
    // The disc of radius 12 round (x, y), the cross-hair over it, the ring
    // of radius 19 about it.
    QCOMPARE(img.pixelColor(x + 6, y + 6), fill);
    QCOMPARE(img.pixelColor(x, y - 8), QColor(Qt::black));
    QCOMPARE(img.pixelColor(x + 8, y), QColor(Qt::black));
    // The 3 x 3 box lies 18.4 to 20.9 from the centre, where the orange ring passes.
    QVERIFY(anyPixel(img, QRect(x + 18, y - 6, 3, 3), QColor(255, 128, 0)));
}

void TestMoreCharts::eciSectorRadius_data()
{
    QTest::addColumn<double>("score");
    QTest::addColumn<double>("inside");  // a fraction inside the sector
    QTest::addColumn<double>("outside"); // a fraction beyond it
    QTest::addColumn<QColor>("fill");
    // The rows fit a sector radius of (score + 4) / 14 of the ellipse: 10 gives 1, 1 gives 5/14
    // and 7 gives 11/14; the ±0.03 offsets sit on either side of that edge.
    QTest::newRow("10.0 fills the ellipse") << 10.0 << 0.97 << 1.03 << ChartColours::NormalColour;
    QTest::newRow("1.0 reaches 5/14")
        << 1.0 << 5.0 / 14 - 0.03 << 5.0 / 14 + 0.03 << ChartColours::WarningColour;
    QTest::newRow("7.0 is attention")
        << 7.0 << 11.0 / 14 - 0.03 << 11.0 / 14 + 0.03 << ChartColours::AttentionColour;
}

void TestMoreCharts::eciSectorRadius()
{
    QFETCH(double, score);
    QFETCH(double, inside);
    QFETCH(double, outside);
    QFETCH(QColor, fill);
    AnalysisResult r = flatResult();
    r.pointScore.fill(8.5);
    r.pointScore[0] = r.pointScore[6] = score; // LU, the first sector: 90 to 120 degrees
    const QImage img = render(ChartId::EnergyComposition, r);
    // The composition rose spans x from round(68.93) = 69 to round(572.11) = 572.
    const double xl = rounded(Wc / 14.0), xr = rounded(Wc / 14.0 * 8.3);
    QCOMPARE(img.pixelColor(rosePoint(xl, xr, 96, inside)), fill);
    const QColor beyond = img.pixelColor(rosePoint(xl, xr, 96, outside));
    // Past the edge the pixel must be neither the sector's colour nor the normal colour, so the
    // sector really stops there.
    QVERIFY(beyond != fill);
    QVERIFY(beyond != ChartColours::NormalColour);
}

void TestMoreCharts::sharedHighestGroup()
{
    AnalysisResult r = flatResult();
    r.groupAverage = {40, 60, 40, 40, 30, 40, 60, 40};
    r.groupHigh = 60;
    r.groupLow = 30;
    r.autonomicClass = 3;
    // Groups 2 and 7 tie at 60 and the later one is named highest; group 5, at 30, is the lowest.
    QCOMPARE(highestGroup(r), 7); // the later of 2 and 7 is named
    QCOMPARE(lowestGroup(r), 5);
    const QImage img = render(ChartId::AutonomicBalance, r);
    // Sectors in the order of the groups 3, 4, 7, 8, 6, 5, 2, 1 from the top.
    const auto sectorColour = [&](int i) {
        // Sector i starts at 90 + 45(i − 1) degrees; adding 12 samples well inside it, at 0.4 of
        // the radius.
        return img.pixelColor(middleRose(90 + 45 * (i - 1) + 12, 0.4));
    };
    QCOMPARE(sectorColour(3), ChartColours::HighGroupColour); // group 7
    // Both tied groups get the high colour, although only group 7 is named.
    QCOMPARE(sectorColour(7), ChartColours::HighGroupColour); // group 2
    QCOMPARE(sectorColour(6), ChartColours::LowGroupColour);  // group 5
    QCOMPARE(sectorColour(1), ChartColours::NormalColour);    // group 3
    // A group of 40 of a highest 60 reaches (40 + 3G/14) / (G + 3G/14).
    const double f = (40 + 3 * 60 / 14.0) / (60 + 3 * 60 / 14.0);
    QCOMPARE(img.pixelColor(middleRose(90 + 12, f - 0.03)), ChartColours::NormalColour);
    QVERIFY(img.pixelColor(middleRose(90 + 12, f + 0.03)) != ChartColours::NormalColour);
}

void TestMoreCharts::qualityColours_data()
{
    QTest::addColumn<double>("quality");
    QTest::addColumn<QColor>("fill");
    // The thresholds at 60 and 80 are inclusive: 59.9 is still a warning and 60.0 is already
    // attention.
    QTest::newRow("59.9 warning") << 59.9 << ChartColours::WarningColour;
    QTest::newRow("exactly 60 attention") << 60.0 << ChartColours::AttentionColour;
    QTest::newRow("79.9 attention") << 79.9 << ChartColours::AttentionColour;
    QTest::newRow("exactly 80 normal") << 80.0 << ChartColours::NormalColour;
}

void TestMoreCharts::qualityColours()
{
    QFETCH(double, quality);
    QFETCH(QColor, fill);
    AnalysisResult r = flatResult();
    ChartInput in = inputFor(r);
    in.quality.fill(100);
    in.quality[0] = quality; // point 1, the first slot
    const QImage img = render(ChartId::MeasurementQuality, in);
    // 0 to 100 over H - 50 = 504 pixels from y = 50.
    const int y = 50 + 504 - rounded(504 / 100.0 * quality);
    // x = 50 + round(19.0625) = 69, the middle of the first of 24 bars that are 38.125 wide.
    const int x = X0 + rounded(W / 48);
    QCOMPARE(img.pixelColor(x, y), fill);
    QCOMPARE(img.pixelColor(x, y - 5), QColor(Qt::black));
    // 100 is held 5 pixels below the plot top.
    QCOMPARE(img.pixelColor(X0 + rounded(W / 24 + W / 48), 55), ChartColours::NormalColour);
}

void TestMoreCharts::fiveElementModes_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<double>("fraction"); // of the wood sector
    // Choices 1 to 3 of group 5 draw wood from elementAverage entries 30, 60 and 15, coloured by
    // the matching elementClass: 0 normal, 2 warning and −1 attention.
    QTest::newRow("integrated: both meridians") << 1 << ChartColours::NormalColour << 2.0 / 3;
    QTest::newRow("yin organs only") << 2 << ChartColours::WarningColour << 1.0;
    QTest::newRow("yang organs only") << 3 << ChartColours::AttentionColour << 0.5;
}

void TestMoreCharts::fiveElementModes()
{
    QFETCH(int, choice);
    QFETCH(QColor, fill);
    QFETCH(double, fraction);
    AnalysisResult r = flatResult(30);
    // Wood: both meridians at the average, the yin organ at twice it, the
    // yang organ at half of it.
    r.elementAverage[ElementWood] = {30, 60, 15};
    r.elementClass[ElementWood] = {0, 2, -1};
    const QImage img = render(chartOf(5, choice), r);
    // Wood spans 54 to 126 degrees round the top.
    QCOMPARE(img.pixelColor(middleRose(72, fraction - 0.03)), fill);
    QVERIFY(img.pixelColor(middleRose(72, fraction + 0.03)) != fill);
}

void TestMoreCharts::backgroundPicture()
{
    QTemporaryDir dir;
    // The picture is saved as BMP under the file name this chart loads from pictureFolder.
    QVERIFY(testPicture().save(dir.filePath(QStringLiteral("ekbkmb.msi")), "BMP"));
    AnalysisResult r = flatResult();
    ChartInput in = inputFor(r);
    in.pictureFolder = dir.path();
    const QImage img = render(ChartId::QiBloodBarsA, in);
    // Top edge at 50, centred over the plot: x = 50 + round(915/2 - 50) = 458.
    const int left = X0 + rounded(W / 2 - 50);
    QCOMPARE(left, 458);
    // Picture point (35, 25) lies in the blue block and (10, 10) on the green background.
    QCOMPARE(img.pixelColor(left + 35, 50 + 25), QColor(0, 0, 200)); // the block
    QCOMPARE(img.pixelColor(left + 10, 50 + 10), White);             // background unpainted
    // No green may appear in a box two pixels larger than the picture on each side, so the
    // background colour taken from the bottom-left pixel is never painted.
    QVERIFY(!anyPixel(img, QRect(left - 2, 48, 104, 64), QColor(10, 200, 10)));

    // Monochrome prints the picture in greys too.
    ChartPaint mono;
    mono.colour = false;
    const QImage grey = render(ChartId::QiBloodBarsA, in, mono);
    // monochromeInk gives the grey the block must print in, and the background stays unpainted in
    // monochrome too.
    QCOMPARE(grey.pixelColor(left + 35, 50 + 25), monochromeInk(QColor(0, 0, 200)));
    QCOMPARE(grey.pixelColor(left + 10, 50 + 10), White);
}

void TestMoreCharts::pictureFoundInDataFolderFirst()
{
    QTemporaryDir data, installed;
    QVERIFY(QDir(data.path()).mkdir(QStringLiteral("Data")));
    QVERIFY(testPicture(QColor(200, 0, 0))
                .save(installed.filePath(QStringLiteral("ekbkma.msi")), "BMP"));
    AnalysisResult r = flatResult();
    ChartInput in = inputFor(r);
    // The folder is named "DATA" by the charts and "Data" on disk.
    in.pictureFolder = data.path() + QStringLiteral("/DATA");
    in.installedPictureFolder = installed.path();
    const int left = X0 + rounded(W / 2 - 50);
    // The data folder has no picture yet, so the installed red picture is drawn.
    QCOMPARE(render(ChartId::CirculationA, in).pixelColor(left + 35, 75), QColor(200, 0, 0));
    QVERIFY(testPicture(QColor(0, 0, 200))
                .save(data.filePath(QStringLiteral("Data/EKBKMA.MSI")), "BMP"));
    QCOMPARE(render(ChartId::CirculationA, in).pixelColor(left + 35, 75), QColor(0, 0, 200));
}

void TestMoreCharts::missingOrUnreadablePictureChangesNothing()
{
    QTemporaryDir dir;
    // The file has the name the charts look for, but its bytes are not an image.
    QFile junk(dir.filePath(QStringLiteral("ekbkmg.msi")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture at all");
    junk.close();
    // A full analysed result gives the plain renders content to compare.
    AnalysisResult r = analysedResult();
    ChartInput none = inputFor(r);
    ChartInput unreadable = none;
    unreadable.pictureFolder = dir.path();
    ChartInput missing = none;
    // This folder does not exist.
    missing.pictureFolder = dir.filePath(QStringLiteral("nowhere"));
    for (ChartId id : {ChartId::EnergyBalance, ChartId::YinYangBarsB}) {
        const QImage plain = render(id, none);
        // Both renders must equal the render with no picture folder, pixel for pixel.
        QCOMPARE(render(id, unreadable), plain);
        QCOMPARE(render(id, missing), plain);
    }
}

void TestMoreCharts::everyChartStaysInsideItsRectangle()
{
    QTemporaryDir dir;
    // Pictures larger than the chart, drawn wholly in a colour.
    QImage big(1400, 900, QImage::Format_RGB32);
    big.fill(QColor(0, 0, 200));
    // Only the bottom-left pixel is green, so it becomes the background and every other pixel is
    // blue, which would show wherever a picture spilled past its chart.
    big.setPixelColor(0, 899, QColor(10, 200, 10));
    for (const char* name : {"ekbkma.msi", "ekbkmb.msi", "ekbkmc.msi", "ekbkmg.msi"})
        QVERIFY(big.save(dir.filePath(QString::fromLatin1(name)), "BMP"));
    // Extreme values push points, bars and markers against every edge.
    AnalysisResult r = analysedResult();
    // Deviations of ±500, a left average of 500, an upper average of 0.01 and a quality of 150 sit
    // far outside normal ranges.
    r.deviation[0] = 500;
    r.deviation[1] = -500;
    r.leftAverage = 500;
    r.upperAverage = 0.01;
    ChartInput in = inputFor(r);
    in.pictureFolder = dir.path();
    in.quality.fill(150);
    // The chart rectangle sits at (100, 50) inside an image that is 200 wider and 100 taller,
    // leaving a white margin on every side to catch overdraw.
    const QRect inside(100, 50, Wc, H);
    for (ChartId id : allCharts()) {
        QImage img(Wc + 200, H + 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            // drawChart must report success for every chart, and the painter's scope ends before
            // the scan so that all drawing is finished.
            QVERIFY(drawChart(id, p, QRectF(inside), in));
        }
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (!inside.contains(x, y) && img.pixelColor(x, y) != White)
                    QFAIL(qPrintable(QStringLiteral("%1: pixel outside at %2,%3")
                                         .arg(chartName(id))
                                         .arg(x)
                                         .arg(y)));
    }
}

void TestMoreCharts::everyChartPrintsInGreys()
{
    QTemporaryDir dir;
    // The pictures carry colour, so their monochrome conversion is checked too.
    for (const char* name : {"ekbkma.msi", "ekbkmb.msi", "ekbkmc.msi", "ekbkmg.msi"})
        QVERIFY(testPicture().save(dir.filePath(QString::fromLatin1(name)), "BMP"));
    AnalysisResult r = analysedResult();
    ChartInput in = inputFor(r);
    in.pictureFolder = dir.path();
    // Qualities from 30 to 95 cover all three quality colours: under 60, 60 to 79, and 80 and
    // above.
    in.quality = {90, 50, 70, 85, 60, 80, 95, 30, 75, 88, 66, 91,
                  92, 55, 72, 84, 61, 79, 93, 35, 76, 89, 67, 90};
    ChartPaint mono;
    mono.colour = false;
    for (ChartId id : allCharts()) {
        const QImage colour = render(id, in);
        const QImage img = render(id, in, mono);
        // The monochrome image must differ from the colour one, which shows each chart had colour
        // for monochrome to remove.
        QVERIFY2(colour != img, qPrintable(chartName(id)));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < Wc; ++x) {
                const QColor c = img.pixelColor(x, y);
                // A pixel counts as grey only when its red, green and blue are equal.
                if (c.red() != c.green() || c.green() != c.blue())
                    QFAIL(qPrintable(QStringLiteral("%1: coloured pixel at %2,%3")
                                         .arg(chartName(id))
                                         .arg(x)
                                         .arg(y)));
            }
    }
}

QTEST_MAIN(TestMoreCharts)
#include "test_more_charts.moc"
