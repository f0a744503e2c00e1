// Chart geometry checked on rendered images at known pixels. The canvas is
// 965 x 554 like the analysis window's, so x0 = 50, W = 915, y0 = 277.

#include "analysis/charts/chartframe.h"
#include "analysis/charts/charts.h"
#include "analysis/charts/meridiancharts.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace vyra;

namespace {

constexpr int Wc = 965;
constexpr int H = 554;
// Y0 is 277, the base line halfway down the canvas.
constexpr int Y0 = H / 2;

// A flat result: every point at averageEnergy, every class 0.
AnalysisResult flatResult(double avg = 40)
{
    AnalysisResult r;
    r.averageEnergy = avg;
    // With avg = 40 the band scale is 30 × 0.0084375 + 0.6625 = 0.915625, so highLimit1 is ≈ 10.53
    // and lowLimit1 is ≈ 9.61. Deviations and classes keep their defaults.
    r.bandScale = (avg - 10) * 0.0084375 + 0.6625;
    r.highLimit1 = 11.5 * r.bandScale;
    r.highLimit2 = 21 * r.bandScale;
    r.lowLimit1 = 10.5 * r.bandScale;
    r.lowLimit2 = 20 * r.bandScale;
    r.diffLimit1 = r.highLimit1 + r.lowLimit1;
    r.diffLimit2 = r.highLimit2 + r.lowLimit2;
    r.compensated.fill(avg);
    return r;
}

void setPoint(AnalysisResult& r, int p, double deviation, int cls)
{
    // p counts from 1. The compensated value stays equal to average + deviation, which charts on
    // that value rely on.
    r.deviation[std::size_t(p - 1)] = deviation;
    r.compensated[std::size_t(p - 1)] = r.averageEnergy + deviation;
    r.pointClass[std::size_t(p - 1)] = cls;
}

// Draws one chart over the whole white canvas with the given paint.
QImage render(ChartId id, const AnalysisResult& r, const ChartPaint& paint = ChartPaint())
{
    QImage img(Wc, H, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    ChartInput in;
    in.result = &r;
    drawChart(id, p, QRectF(0, 0, Wc, H), in, paint);
    return img;
}

QColor at(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y);
}

// Slot s spans 50 + round(915/24 * (s - 1)) to 50 + round(915/24 * s).
int slotLeft(int s)
{
    // For example, slot 2 starts at 50 + round(38.125) = 88 and slot 3 at 50 + round(76.25) = 126.
    return 50 + ChartFrame::round(915.0 / 24 * (s - 1));
}
int columnCentre(int c)
{
    // Column 5's centre is 50 + round(305 + 38.125) = 393.
    return 50 + ChartFrame::round(915.0 / 12 * (c - 1) + 915.0 / 24);
}

bool anyPixel(const QImage& img, QRect area, const QColor& c)
{
    // The bounds are inclusive and the colour must match exactly.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixelColor(x, y) == c)
                return true;
    return false;
}

} // namespace

class TestCharts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void levelScaleAndClamping_data();
    void levelScaleAndClamping();
    void barEndsAtItsLevel();
    void slopeLineColour_data();
    void slopeLineColour();
    void ryodorakuTopIsClamped();
    void ryodorakuTopLabelIsWhole();
    void sideArrows_data();
    void sideArrows();
    void monochromeDrawsOnlyGreys();
    void drawsOnlyInsideItsRectangle();
    void choicesWithoutPainterDrawNothing();
};

void TestCharts::levelScaleAndClamping_data()
{
    QTest::addColumn<double>("deviation");
    QTest::addColumn<int>("y");
    // With average 40, one unit is 277 / 40 px. A deviation of +40 would reach 0 but is held at 5,
    // and −44 would pass 554 but is held at 549.
    QTest::newRow("+average reaches the top, held at 5") << 40.0 << 5;
    QTest::newRow("quarter average") << 10.0 << 208; // 277 - 69.25
    QTest::newRow("zero is the base line") << 0.0 << Y0;
    QTest::newRow("-average is the bottom edge") << -40.0 << H;
    QTest::newRow("below -average is held 5 above the edge") << -44.0 << H - 5;
}

void TestCharts::levelScaleAndClamping()
{
    QFETCH(double, deviation);
    QFETCH(int, y);
    QImage img(Wc, H, QImage::Format_RGB32);
    QPainter p(&img);
    ChartFrame f(p, QRectF(0, 0, Wc, H), ChartPaint());
    QCOMPARE(f.x0, 50);
    QCOMPARE(f.W, 915);
    QCOMPARE(f.y0, Y0);
    // levelY takes the deviation and the average energy and returns a whole pixel row.
    QCOMPARE(f.levelY(deviation, 40), y);
}

void TestCharts::barEndsAtItsLevel()
{
    AnalysisResult r = flatResult();
    // Points 1..6 are the left halves of columns 1..6 and 7..12 the right halves, so slots run 1,
    // 7, 2, 8, …
    setPoint(r, 1, 40, 3);   // column 1 left: to the top
    setPoint(r, 7, -40, -3); // column 1 right: to the bottom edge
    setPoint(r, 2, -48, -3); // column 2 left: beyond the bottom, held
    setPoint(r, 8, 0, 0);    // column 2 right: zero height
    const QImage img = render(ChartId::MeridianBars, r);
    const QColor warning = ChartColours::WarningColour;

    // Slot 1, 6 px in from its left edge: white above row 5, black outline at row 5 and warning
    // fill from row 6.
    const int x1 = slotLeft(1) + 6;
    QCOMPARE(at(img, x1, 4), QColor(Qt::white));
    QCOMPARE(at(img, x1, 5), QColor(Qt::black)); // outline at y = 5
    QCOMPARE(at(img, x1, 6), warning);
    QCOMPARE(at(img, x1, 200), warning);

    // Six pixels before slot 3 starts lies in slot 2, point 7, whose bar is filled down to the
    // last row but one.
    const int x2 = slotLeft(3) - 6; // right part of slot 2
    QCOMPARE(at(img, x2, Y0 + 100), warning);
    QCOMPARE(at(img, x2, H - 2), warning);
    QCOMPARE(at(img, x2, H - 1), QColor(Qt::black)); // the bar runs to the edge

    // The −48 bar is held short of the edge: its fill ends above row H − 6 and white shows below.
    const int x3 = slotLeft(3) + 6;
    QCOMPARE(at(img, x3, H - 7), warning);
    QCOMPARE(at(img, x3, H - 6), QColor(Qt::black));
    QCOMPARE(at(img, x3, H - 4), QColor(Qt::white));

    // A zero deviation leaves only the black base line, with white just above and below it.
    const int x4 = slotLeft(4) + 6;
    QCOMPARE(at(img, x4, Y0 - 3), QColor(Qt::white));
    QCOMPARE(at(img, x4, Y0 + 3), QColor(Qt::white));
    QCOMPARE(at(img, x4, Y0), QColor(Qt::black)); // only the base line
}

void TestCharts::slopeLineColour_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("equal deviations draw red") << 10.0 << 10.0 << ChartColours::Red;
    QTest::newRow("left higher draws red") << 12.0 << 10.0 << ChartColours::Red;
    QTest::newRow("right higher draws blue") << 10.0 << 12.0 << ChartColours::Blue;
}

void TestCharts::slopeLineColour()
{
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(QColor, colour);
    AnalysisResult r = flatResult();
    setPoint(r, 3, left, 0);  // column 3 left
    setPoint(r, 9, right, 0); // column 3 right
    // Points 3 and 9 fill slots 5 and 6, and their line shows at slot 6's left edge. A level of 10
    // is at row 208 and 12 at row 194, so the search area spans rows 191..201 and 5 px across.
    const QImage img = render(ChartId::MeridianSlopes, r);
    // The line shows in the gap between the two boxes of the column.
    const int gap = slotLeft(6);
    const int yl = 277 - ChartFrame::round(277.0 / 40 * left);
    const int yr = 277 - ChartFrame::round(277.0 / 40 * right);
    const int y = yl;
    const QRect area(gap - 2, std::min(yl, yr) - 3, 5, std::abs(yl - yr) + 7);
    QVERIFY(anyPixel(img, area, colour));
    // The other colour must be absent from the area, so the direction alone chooses the colour.
    const QColor other = colour == ChartColours::Red ? ChartColours::Blue : ChartColours::Red;
    QVERIFY(!anyPixel(img, area, other));
    // The boxes are 10 pixels high around the level.
    QCOMPARE(at(img, slotLeft(5) + 10, y), ChartColours::NormalColour);
    QCOMPARE(at(img, slotLeft(5) + 10, y - 5), QColor(Qt::black));
    QCOMPARE(at(img, slotLeft(5) + 10, y - 7), QColor(Qt::white));
}

void TestCharts::ryodorakuTopIsClamped()
{
    AnalysisResult r = flatResult();
    // Values of 150 and 300 are both held at the top, in a box spanning rows 0..10 around row 5.
    setPoint(r, 1, 150 - 40, 3); // compensated 150
    setPoint(r, 7, 300 - 40, 3); // far beyond the scale
    setPoint(r, 2, 75 - 40, 2);  // the middle of the scale
    const QImage img = render(ChartId::Ryodoraku, r);
    const QColor warning = ChartColours::WarningColour;
    for (int x : {slotLeft(1) + 10, slotLeft(2) + 10}) {
        QCOMPARE(at(img, x, 2), warning); // box 0..10 around y = 5
        QCOMPARE(at(img, x, 9), QColor(Qt::black));
        QCOMPARE(at(img, x, 12), QColor(Qt::white));
    }
    // 75 of 150 on a plot of H - 50 = 504 pixels: y = 504 - 252 = 252.
    QCOMPARE(at(img, slotLeft(3) + 10, 252), warning);
    QCOMPARE(at(img, slotLeft(3) + 10, 247), QColor(Qt::black));
    QCOMPARE(at(img, slotLeft(3) + 10, 245), QColor(Qt::white));
}

// The scale's top label "150" stands whole inside the chart: its navy glyphs
// leave the first row free and show below it.
void TestCharts::ryodorakuTopLabelIsWhole()
{
    // Columns 0..49 lie left of x0 = 50, where the scale's labels are drawn. Row 0 must hold no
    // navy, while rows 1..15 hold more than 10 navy pixels.
    const QImage img = render(ChartId::Ryodoraku, flatResult());
    int navyInRowZero = 0, navyBelow = 0;
    for (int x = 0; x < 50; ++x) {
        if (at(img, x, 0) == ChartColours::Navy)
            ++navyInRowZero;
        for (int y = 1; y < 16; ++y)
            if (at(img, x, y) == ChartColours::Navy)
                ++navyBelow;
    }
    QCOMPARE(navyInRowZero, 0);
    QVERIFY(navyBelow > 10);
}

void TestCharts::sideArrows_data()
{
    QTest::addColumn<int>("cls");
    QTest::addColumn<int>("direction"); // -1 left, 1 right, 0 none
    QTest::addColumn<QColor>("fill");
    QTest::newRow("-2 points left, warning") << -2 << -1 << ChartColours::WarningColour;
    QTest::newRow("-1 points left, attention") << -1 << -1 << ChartColours::AttentionColour;
    QTest::newRow("+2 points right, warning") << 2 << 1 << ChartColours::WarningColour;
    QTest::newRow("0 draws none") << 0 << 0 << QColor(Qt::white);
}

void TestCharts::sideArrows()
{
    QFETCH(int, cls);
    QFETCH(int, direction);
    QFETCH(QColor, fill);
    AnalysisResult r = flatResult();
    // Index 4 is meridian 5, whose arrow is centred on column 5 (x = 393) at row 30.
    r.sideDiffClass[4] = cls; // meridian 5 (TE) in column 5
    for (ChartId id : {ChartId::MeridianBars, ChartId::MeridianSlopes, ChartId::Ryodoraku}) {
        const QImage img = render(id, r);
        const int cx = columnCentre(5);
        // Class 0 checks the same pixels as a rightward arrow, all expected white.
        const int d = direction == 0 ? 1 : direction;
        // Pixels ahead of the centre belong to the triangle and those 3 px behind it to the stem.
        // Rows 20 above and points 8 behind or 15 ahead stay white.
        QCOMPARE(at(img, cx + d * 4, 30), fill);  // triangle
        QCOMPARE(at(img, cx + d * 10, 30), fill); // near its tip
        QCOMPARE(at(img, cx - d * 3, 24), fill);  // stem behind the centre
        QCOMPARE(at(img, cx - d * 3, 39), fill);
        QCOMPARE(at(img, cx + d * 4, 20), QColor(Qt::white));
        QCOMPARE(at(img, cx - d * 8, 30), QColor(Qt::white));
        QCOMPARE(at(img, cx + d * 15, 30), QColor(Qt::white));
    }
}

void TestCharts::monochromeDrawsOnlyGreys()
{
    // Red becomes grey 85, white becomes 112 and black stays black.
    QCOMPARE(monochromeInk(QColor(255, 0, 0)), QColor(85, 85, 85));
    QCOMPARE(monochromeInk(QColor(Qt::white)), QColor(112, 112, 112));
    QCOMPARE(monochromeInk(QColor(Qt::black)), QColor(Qt::black));

    // A class 2 point, a class −1 point and a side arrow bring several fill colours into play.
    // Every pixel must still have equal red, green and blue.
    AnalysisResult r = flatResult();
    setPoint(r, 1, 30, 2);
    setPoint(r, 13, -15, -1);
    r.sideDiffClass[0] = 2;
    ChartPaint mono;
    mono.colour = false;
    for (ChartId id : {ChartId::MeridianBars, ChartId::MeridianSlopes, ChartId::Ryodoraku}) {
        const QImage img = render(id, r, mono);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < Wc; ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c.red() != c.green() || c.green() != c.blue())
                    QFAIL(qPrintable(QStringLiteral("%1: coloured pixel at %2,%3")
                                         .arg(chartCaption(id))
                                         .arg(x)
                                         .arg(y)));
            }
    }
}

void TestCharts::drawsOnlyInsideItsRectangle()
{
    AnalysisResult r = flatResult();
    setPoint(r, 1, 40, 3);
    // The chart is drawn at offset (100, 50) on a larger image, so a border of white pixels
    // surrounds its rectangle.
    QImage img(Wc + 200, H + 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        ChartInput in;
        in.result = &r;
        DrawMeridianBars(p, QRectF(100, 50, Wc, H), in);
    }
    // The geometry moves with the rectangle ...
    QCOMPARE(at(img, 100 + slotLeft(1) + 6, 50 + 5), QColor(Qt::black));
    QCOMPARE(at(img, 100 + slotLeft(1) + 6, 50 + 6), ChartColours::WarningColour);
    // ... and nothing is drawn outside it.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!QRect(100, 50, Wc, H).contains(x, y) && img.pixelColor(x, y) != Qt::white)
                QFAIL(qPrintable(QStringLiteral("pixel outside at %1,%2").arg(x).arg(y)));
}

void TestCharts::choicesWithoutPainterDrawNothing()
{
    AnalysisResult r = flatResult();
    QImage img(Wc, H, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    ChartInput in;
    in.result = &r;
    // A hidden choice and choice 0 give charts that drawChart refuses: it returns false and draws
    // nothing.
    QVERIFY(!drawChart(chartOf(2, 4), p, QRectF(0, 0, Wc, H), in)); // hidden choice
    QVERIFY(!drawChart(chartOf(1, 0), p, QRectF(0, 0, Wc, H), in)); // choice 0
    QCOMPARE(chartOf(2, 3), ChartId::Ryodoraku);
    QCOMPARE(chartCaption(chartOf(2, 1)), QStringLiteral("經絡虛實分析圖-長條"));
    // The painter is ended so that all drawing has reached img before it is compared with the
    // blank image.
    p.end();
    QImage blank(Wc, H, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QCOMPARE(img, blank);
}

QTEST_MAIN(TestCharts)
#include "test_charts.moc"
