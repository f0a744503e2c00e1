/*
 * Lays out the one-page comparison, multiple comparison and progress printouts on a ReportPages
 * page. Each page has a shared heading, the particulars of the measurements and then a chart,
 * drawn by the chart painters into a rectangle placed in millimetres. The page is marked simulated
 * when any measurement on it is simulated. An abort seen between blocks returns at once as one
 * aborted page; otherwise the outcome reports what the page recorded after the chart. The layout
 * functions wrap each printout in a PrintoutLayout callable that holds its own content.
 */
#include "compare/comparisonprint.h"

#include "core/daynumber.h"
#include "core/formats.h"
#include "core/simulated.h"

#include <algorithm>

namespace vyra {

namespace {

const QColor Black = PrintColours::Black;
const QColor Blue = PrintColours::Blue;
const QColor Red = PrintColours::Red;
const QColor Green = PrintColours::Green;

// Shows a day number as time of day in the long time format.
QString timeText(double day)
{
    return DayNumber::toDateTime(day).toString(QLatin1String(Format::LongTime));
}

// Title, practice lines, print time and the rule under them; returns the
// height below the rule.
int heading(ReportPages& pg, const QString& title, const ComparisonPrintHeading& h, double ruleMm)
{
    // The heading starts 10 mm from the top. The title uses font 4 and the practice lines font 2,
    // and each advances by its own text height.
    int y = pg.mm(10);
    pg.setFont(4);
    pg.textCentred(y, title, Black);
    y += pg.textHeight() + pg.mm(4);
    pg.setFont(2);
    for (const QString& line : {h.practiceLine1, h.practiceLine2}) {
        pg.textCentred(y, line, Blue);
        y += pg.textHeight();
    }
    y += pg.mm(3);
    pg.simulatedMarkAtTop();
    pg.setFont();
    pg.text(pg.mm(10), y,
            QStringLiteral("列印時間: ") + h.printedAt.toString(QLatin1String(Format::ShortDate)) +
                QStringLiteral(", ") + h.printedAt.toString(QLatin1String(Format::LongTime)));
    y += pg.textHeight() + pg.mm(2);
    // The rule runs from 3 mm to 2 mm short of the printable width and is ruleMm thick: 0.4 mm on
    // the comparison page and 0.2 mm on the others.
    pg.line(pg.mm(3), y, pg.printWidth() - pg.mm(2), y, pg.mm(ruleMm), Black);
    return y + pg.mm(3);
}

// The two lines of a measurement's particulars from y; returns the y below.
int particulars(ReportPages& pg, int y, const QString& number, const QString& name,
                const QString& average, bool highPotential, double takenAt, bool simulated)
{
    // The first line holds number, name, average and potential at 10, 60, 115 and 160 mm. The
    // potential word is red when high and green otherwise.
    pg.setFont();
    pg.text(pg.mm(10), y, QStringLiteral("編號:  ") + number);
    pg.text(pg.mm(60), y, QStringLiteral("姓名:  ") + name);
    pg.text(pg.mm(115), y, QStringLiteral("體能:  ") + average);
    const QString label = QStringLiteral("測量電位:  ");
    pg.text(pg.mm(160), y, label);
    const QString potential = highPotential ? QStringLiteral("高電位") : QStringLiteral("標準電位");
    pg.text(pg.mm(160) + pg.textWidth(label), y, potential, highPotential ? Red : Green);
    // Lines advance by the page's lineHeight, not by the current font's height.
    y += pg.lineHeight;
    pg.text(pg.mm(10), y, QStringLiteral("測量日期:  ") + Format::shortDate(takenAt));
    pg.text(pg.mm(115), y, QStringLiteral("測量時間:  ") + timeText(takenAt));
    // The simulated notice takes the potential's column on the second line.
    if (simulated)
        pg.text(pg.mm(160), y, Simulated::dataText(), Red);
    return y + pg.lineHeight;
}

PageStyle styleOf(const ComparisonPrintHeading& h, bool simulated)
{
    PageStyle s;
    s.colour = h.colour;
    s.simulated = simulated;
    return s;
}

} // namespace

QString comparisonJobTitle()
{
    return QStringLiteral("V.Y.R.A 能量比對資料.");
}

QString multipleComparisonJobTitle()
{
    return QStringLiteral("V.Y.R.A 多重能量比對資料.");
}

QString progressJobTitle(const QString& subjectNumber)
{
    return QStringLiteral("V.Y.R.A 歷次趨勢_") + subjectNumber.trimmed();
}

ReportOutcome PrintComparison(QPainter& painter, const ComparisonPrint& c,
                              const std::function<bool()>& abortRequested)
{
    // Either side being simulated marks the whole page.
    const bool simulated = c.current.simulated || (c.comparison && c.comparison->simulated);
    ReportPages pg(painter, styleOf(c.heading, simulated), abortRequested);
    ReportOutcome out;
    // A comparison always fills one page, so an early abort also counts one page.
    out.pages = 1;
    int y = heading(pg, QStringLiteral("V.Y.R.A. 能量比對分析報表"), c.heading, 0.4);
    if (pg.aborted())
        return {true, 1};

    pg.setFont();
    pg.text(pg.mm(10), y, QStringLiteral("1. 原始資料"), Blue);
    y += pg.textHeight() + pg.mm(3);
    // The average is shown with one decimal here, against two in the multiple comparison.
    y = particulars(pg, y, c.current.number, c.current.name,
                    Format::f3_1(c.current.average).trimmed(), c.current.highPotential,
                    c.current.takenAt, c.current.simulated);
    // Without a comparison side only the first particulars are printed, though the chart still
    // draws both panels' axes.
    if (c.comparison) {
        y += pg.mm(6);
        pg.text(pg.mm(10), y, QStringLiteral("2. 比對資料"), Blue);
        y += pg.textHeight() + pg.mm(3);
        const ComparisonSide& s = *c.comparison;
        y = particulars(pg, y, s.number, s.name, Format::f3_1(s.average).trimmed(), s.highPotential,
                        s.takenAt, s.simulated);
    }
    if (pg.aborted())
        return {true, 1};

    // The chart: its axis 30 mm from the left, 150 mm wide; panel 1 from
    // 2 mm below the origin, panel 2 down to 160 mm.
    const ChartPaint paint = pg.chartPaint();
    const double margin = 30 * paint.scale;
    const int origin = y + pg.mm(10);
    // The rectangle starts 30 chart pixels left of 30 mm and is that much wider, because the chart
    // puts its axis px(30) inside its left edge; the plot itself then spans 150 mm. The 30 extra
    // pixels of height are panel 2's bottom margin.
    const QRectF rect(pg.mm(30) - margin, origin, pg.mm(150) + margin,
                      pg.mm(160) + 30 * paint.scale);
    ComparisonChartInput in;
    in.current = &c.current;
    in.comparison = c.comparison ? &*c.comparison : nullptr;
    in.style = c.style;
    in.tables = c.tables;
    DrawComparisonChart(pg.painter(), rect, in, paint);
    // An abort is recorded in the outcome only after the chart has been drawn.
    out.aborted = pg.wasAborted();
    return out;
}

ReportOutcome PrintMultipleComparison(QPainter& painter, const MultipleComparisonPrint& c,
                                      const std::function<bool()>& abortRequested)
{
    // Any simulated entry marks the whole page.
    bool simulated = false;
    for (int n = 1; n <= c.set.size(); ++n)
        simulated = simulated || c.set.entry(n).simulated;
    ReportPages pg(painter, styleOf(c.heading, simulated), abortRequested);
    int y = heading(pg, QStringLiteral("V.Y.R.A. 多重能量比對分析報表"), c.heading, 0.2);
    if (pg.aborted())
        return {true, 1};
    for (int n = 1; n <= c.set.size(); ++n) {
        const ComparisonEntry& e = c.set.entry(n);
        pg.setFont();
        // Each entry's particulars are prefixed by its number at 5 mm.
        pg.text(pg.mm(5), y, QString::number(n) + QStringLiteral(": "), Blue);
        // Entries show the average with two decimals, and each one advances 1 mm beyond its two
        // lines.
        y = particulars(pg, y, e.number, e.name, Format::fixed(e.average, 5, 2).trimmed(),
                        e.highPotential, e.takenAt, e.simulated);
        y += pg.mm(1);
    }
    if (pg.aborted())
        return {true, 1};
    y += pg.mm(10);
    pg.setFont();
    pg.textCentred(y, QStringLiteral("多重能量比對圖"), Blue);
    y += 3 * pg.lineHeight;

    // The plot 30 mm from the left, 150 mm wide and 100 mm high; the legend
    // above it.
    const ChartPaint paint = pg.chartPaint();
    // The margins do not depend on the chart size, so a 1000 x 1000 chart yields them: above is
    // the top margin and below is the bottom one.
    const MultipleGeometry unit = multipleGeometry(1000, 1000, paint);
    const double above = unit.top, below = 1000 - unit.bottom;
    // The rectangle is widened and heightened by those margins, so the plot itself is 150 mm by
    // 100 mm with its top at y.
    const QRectF rect(pg.mm(30) - unit.left, y - above, pg.mm(150) + unit.left,
                      pg.mm(100) + above + below);
    MultipleChartInput in;
    in.set = &c.set;
    in.chosen = c.chosen;
    in.tables = c.tables;
    DrawMultipleComparisonChart(pg.painter(), rect, in, paint);
    return {pg.wasAborted(), 1};
}

ReportOutcome PrintProgress(QPainter& painter, const ProgressPrint& c,
                            const std::function<bool()>& abortRequested)
{
    const bool simulated = std::any_of(c.points.begin(), c.points.end(),
                                       [](const ProgressPoint& p) { return p.simulated; });
    ReportPages pg(painter, styleOf(c.heading, simulated), abortRequested);
    int y = heading(pg, QStringLiteral("V.Y.R.A. 歷次趨勢報表"), c.heading, 0.2);
    pg.setFont();
    pg.text(pg.mm(10), y, QStringLiteral("編號:  ") + c.subject.CustNo.trimmed());
    pg.text(pg.mm(60), y, QStringLiteral("姓名:  ") + c.subject.Name.trimmed());
    pg.text(pg.mm(115), y, QStringLiteral("測量次數:  ") + QString::number(c.points.size()));
    y += pg.lineHeight + pg.mm(6);
    // This is the page's only abort check, made after the particulars.
    if (pg.aborted())
        return {true, 1};
    ProgressChartInput in;
    in.points = &c.points;
    in.male = c.subject.Sex;
    // The chart height is 200 mm or whatever remains of the page above a 10 mm bottom margin,
    // whichever is less.
    const int height = std::min(pg.mm(200), pg.pageHeight() - y - pg.mm(10));
    // The chart starts 10 mm from the left and stops 5 mm short of the printable width.
    DrawProgressChart(pg.painter(), QRectF(pg.mm(10), y, pg.printWidth() - pg.mm(15), height), in,
                      pg.chartPaint());
    return {pg.wasAborted(), 1};
}

PrintoutLayout progressLayout(ProgressPrint content)
{
    // The lambda owns the moved content, so the layout can run again for preview, print or PDF
    // without the caller's data.
    return [content = std::move(content)](QPainter& painter, const std::function<bool()>& abort) {
        return PrintProgress(painter, content, abort);
    };
}

PrintoutLayout comparisonLayout(ComparisonPrint content)
{
    return [content = std::move(content)](QPainter& painter, const std::function<bool()>& abort) {
        return PrintComparison(painter, content, abort);
    };
}

PrintoutLayout multipleComparisonLayout(MultipleComparisonPrint content)
{
    return [content = std::move(content)](QPainter& painter, const std::function<bool()>& abort) {
        return PrintMultipleComparison(painter, content, abort);
    };
}

} // namespace vyra
