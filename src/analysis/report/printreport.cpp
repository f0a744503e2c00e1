/*
 * Lays out and prints an analysis report. PrintReport turns the options into a page style, wraps
 * the painter in ReportPages and has a ReportWriter print the sections in a fixed order. Every
 * section moves the shared cursor pg_.lineY down the page. A section runs only when its option is
 * on and the print has not been aborted. Charts come from the PrintedCharts table and are drawn by
 * the charts module into a box under their title. WriteReportPdf runs the same printing through
 * WritePrintoutPdf, with a job title built from the subject number.
 */
#include "analysis/report/printreport.h"

#include "analysis/charts/charts.h"
#include "core/daynumber.h"
#include "core/formats.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vyra {

// The subject number is trimmed of surrounding whitespace before it is appended, so " 0012 " gives
// "VYRA Analysis Report_0012".
QString reportJobTitle(const QString& subjectNumber)
{
    return QStringLiteral("VYRA Analysis Report_") + subjectNumber.trimmed();
}

namespace {

using namespace PrintColours;
namespace RO = ReportOption;

// Wrapping widths: the advice texts and the program descriptions and notes
// (700 and 600 screen pixels at 96 dpi), never beyond 10 mm inside the
// printable width.
constexpr double AdviceWidthMm = 185;
// Both widths come from the screen sizes above: 700 px / 96 × 25.4 ≈ 185.2 mm and 600 px / 96 ×
// 25.4 = 158.75 mm, rounded to 185 and 159.
constexpr double ProgramWidthMm = 159;

// One row of the chart table: the report option that turns the chart on, the chart to draw, its
// UTF-8 title and whether it gets the wide box.
struct PrintedChart
{
    int option;
    ChartId id;
    const char* title;
    bool wide; // 160 mm from 10 mm instead of 150 mm from 30 mm
};

// The charts in the order they are printed.
const std::array<PrintedChart, 20> PrintedCharts{{
    {RO::MeridianBars, ChartId::MeridianBars, "經絡虛實分析圖 - 長條", false},
    {RO::MeridianSlopes, ChartId::MeridianSlopes, "經絡虛實分析圖 - 斜率曲線", false},
    {RO::YinYangBalanceA, ChartId::YinYangBalanceA, "經絡陰陽平衡圖(A)", false},
    {RO::QiBloodBalanceA, ChartId::QiBloodBalanceA, "經絡氣血平衡圖(A)", false},
    {RO::YinYangBalanceB, ChartId::YinYangBalanceB, "經絡陰陽平衡圖(B)", false},
    {RO::QiBloodBalanceB, ChartId::QiBloodBalanceB, "經絡氣血平衡圖(B)", false},
    {RO::EnergyComposition, ChartId::EnergyComposition, "能量組成分析圖 - E.C.I.", true},
    {RO::RyodorakuChart, ChartId::Ryodoraku, "良導絡分析圖", false},
    {RO::AutonomicBalance, ChartId::AutonomicBalance, "自律神經平衡圖", true},
    {RO::EnergyBalance, ChartId::EnergyBalance, "能量平衡分析圖", false},
    {RO::CirculationB, ChartId::CirculationB, "能量循環圖(B) - 子午流注", false},
    {RO::QiBloodBarsB, ChartId::QiBloodBarsB, "氣血虛實分析圖(B)", false},
    {RO::YinYangBarsB, ChartId::YinYangBarsB, "陰陽虛實分析圖(B)", false},
    {RO::CirculationA, ChartId::CirculationA, "能量循環圖(A) - 子午流注", false},
    {RO::QiBloodBarsA, ChartId::QiBloodBarsA, "氣血虛實分析圖(A)", false},
    {RO::YinYangBarsA, ChartId::YinYangBarsA, "陰陽虛實分析圖(A)", false},
    {RO::MeasurementQuality, ChartId::MeasurementQuality, "測量品質分析圖", false},
    {RO::FiveElementsIntegrated, ChartId::FiveElementsIntegrated, "五行分析圖 - 整合", true},
    {RO::FiveElementsYin, ChartId::FiveElementsYin, "五行分析圖 - 陰臟", true},
    {RO::FiveElementsYang, ChartId::FiveElementsYang, "五行分析圖 - 陽腑", true},
}};

// Only the size of the class matters, not its sign: 0 is green, ±3 is red, and any other value,
// such as ±1 or ±2, is yellow.
QColor classColour(int cls)
{
    if (cls == 0)
        return Green;
    if (std::abs(cls) == 3)
        return Red;
    return Yellow;
}

// No space is put between the bracket and the text, so numbered(2, "x") gives "[ 2 ]x"; callers
// include any spacing in the text itself.
QString numbered(int n, const QString& text)
{
    return QStringLiteral("[ ") + QString::number(n) + QStringLiteral(" ]") + text;
}

// Holds references to the pages, content and options, so it must not outlive them; it prints each
// section by moving pg_.lineY down as it goes.
class ReportWriter
{
public:
    ReportWriter(ReportPages& pages, const ReportContent& content, const ReportOptions& options)
        : pg_(pages), c_(content), o_(options), detailed_(options.on(RO::Detailed))
    {
        // Printable width in mm, less the 20 mm text indent and 10 mm of margin. For example, 4800
        // px at 600 dpi is 203.2 mm, leaving 173.2 mm; the advice width then shrinks to 173.2 and
        // the program width stays at 159.
        const double room = pages.printWidth() * 25.4 / pages.dpi() - 20 - 10;
        adviceWidthMm_ = std::min(AdviceWidthMm, room);
        programWidthMm_ = std::min(ProgramWidthMm, room);
    }

    // The heading comes first, then the sections in report order; each section checks for an abort
    // before it starts, so an abort stops the rest of the report.
    void run()
    {
        pg_.pageHeading({c_.reportTitle, c_.practiceLine1, c_.practiceLine2, c_.product,
                         c_.input.measuredAt, c_.printedAt});
        section(RO::SubjectBlock, &ReportWriter::subjectBlock);
        section(RO::ValuesTable, &ReportWriter::valuesTable);
        // Does the same option and abort test as section(), written inline because printChart
        // takes an argument.
        for (const PrintedChart& chart : PrintedCharts)
            if (o_.on(chart.option) && !pg_.aborted())
                printChart(chart);
        section(RO::BodyEnergy, &ReportWriter::bodyEnergy);
        section(RO::Differentiation, &ReportWriter::differentiation);
        section(RO::TreatmentNotes, &ReportWriter::treatmentNotes);
        section(RO::Prescriptions, &ReportWriter::prescriptions);
        section(RO::Diet, &ReportWriter::diet);
        section(RO::Programs, &ReportWriter::programs);
    }

private:
    // Calls the member function through its pointer, but only when its option is on and the print
    // is still going.
    void section(int option, void (ReportWriter::*print)())
    {
        if (o_.on(option) && !pg_.aborted())
            (this->*print)();
    }

    // Converts millimetres to device pixels through the pages, so all positions follow the
    // printer's resolution.
    int mm(double x) const { return pg_.mm(x); }
    int lh() const { return pg_.lineHeight; }

    // --- subject ------------------------------------------------------------

    double now() const { return DayNumber::fromDateTime(c_.printedAt); }

    // Age is the day-number difference divided by 365. For example, 7300 days gives 20.0. It reads
    // "N.A." when the birthday is not usable for the report.
    QString ageText(double at) const
    {
        if (!birthdayKnown(c_.subject.birthday, BirthdayUse::Report))
            return QStringLiteral("N.A.");
        return Format::fixed((at - c_.subject.birthday) / 365.0, 3, 1);
    }

    // The value starts after the width of the label plus one space, so it follows the label's real
    // width in the current font. Male is printed in green, female in red.
    void sexAt(int x, int y)
    {
        const QString label = QStringLiteral("性別:");
        pg_.text(x, y, label);
        const int after = x + pg_.textWidth(QStringLiteral("性別: "));
        if (c_.subject.male)
            pg_.text(after, y, QStringLiteral("男 性"), Green);
        else
            pg_.text(after, y, QStringLiteral("女 性"), Red);
    }

    // The last column at 160 mm, moved left as far as a long text needs to
    // end inside the page.
    int lastColumn(const QString& text) const
    {
        // For example, if the text is wider than the room right of 160 mm, the column moves left
        // so the text ends 2 mm inside the printable width.
        return std::min(mm(160), pg_.printWidth() - mm(2) - pg_.textWidth(text));
    }

    // The full form prints two rows: number, name, sex and birthday, then address, telephone and
    // age at measurement. The short form prints one row with number, sex and age at measurement.
    void subjectBlock()
    {
        pg_.setFont();
        const CurrentSubject& s = c_.subject;
        const QString measuredAge = QStringLiteral("受測時年齡:  ") + ageText(c_.input.measuredAt);
        if (o_.on(RO::FullSubject)) {
            int y = pg_.lineY;
            pg_.text(mm(20), y, QStringLiteral("編號:  ") + s.number);
            pg_.text(mm(70), y, QStringLiteral("姓名:  ") + s.name);
            sexAt(mm(115), y);
            QString birth = QStringLiteral("生日:  ");
            // The birthday row shows the age at print time; the second row shows the age when the
            // values were measured.
            if (birthdayKnown(s.birthday, BirthdayUse::Report))
                birth += Format::shortDate(s.birthday) + QStringLiteral(" (") + ageText(now()) +
                         QStringLiteral(")");
            else
                birth += QStringLiteral("N.A.");
            pg_.text(lastColumn(birth), y, birth);
            pg_.lineY += lh();
            y = pg_.lineY;
            pg_.text(mm(20), y, QStringLiteral("地址:  ") + s.address);
            pg_.text(mm(115), y, QStringLiteral("電話:  ") + s.telephone);
            pg_.text(lastColumn(measuredAge), y, measuredAge);
        } else {
            const int y = pg_.lineY;
            pg_.text(mm(20), y, QStringLiteral("編號:  ") + s.number);
            sexAt(mm(70), y);
            pg_.text(mm(115), y, measuredAge);
        }
        // Both layouts end with the same gap of 3 mm plus one line.
        pg_.lineY += mm(3) + lh();
    }

    // --- values table -----------------------------------------------------------

    void valuesTable()
    {
        // Prints the measuring-mode line, then a 12-column table with the left and right values
        // under the meridian names, and the compensated values when that option is on.
        pg_.setFont();
        const QString label = QStringLiteral("測量方式:");
        pg_.text(mm(20), pg_.lineY, label);
        const int after = mm(20) + pg_.textWidth(label + QLatin1Char(' '));
        if (c_.input.highPotential)
            pg_.text(after, pg_.lineY, QStringLiteral("高電位量測值 (擴大測量法)"), Red);
        else
            pg_.text(after, pg_.lineY, QStringLiteral("標準電位測值 (一般測量法)"), Green);
        pg_.text(mm(173), pg_.lineY, QStringLiteral("單位: uA"));
        pg_.lineY += lh();

        const int top = pg_.lineY;
        const bool compensated = o_.on(RO::CompensatedValues);
        // 160 mm split into 12 columns of about 13.33 mm; colX rounds each boundary from the left
        // edge, so colX(12) falls at about mm(188), the right edge.
        const double w = mm(160) / 12.0;
        const int left = mm(28);
        const int right = mm(188);
        const auto colX = [&](int k) { return left + int(std::lround(k * w)); };
        // Row r of the table: its text's top.
        const auto rowY = [&](double r) { return top + int(std::lround((r - 0.4) * lh())); };

        // Header band with the meridian names.
        const int bandTop = top + mm(1);
        // The header band runs from 1 mm below the table top to 1.6 line heights below it.
        const int bandBottom = top + int(std::lround(1.6 * lh()));
        const double thin = mm(0.3);
        pg_.line(left, bandTop, right, bandTop, thin, Black);
        pg_.line(left, bandBottom, right, bandBottom, thin, Black);
        pg_.line(left, bandTop, left, bandBottom, thin, Black);
        pg_.line(right, bandTop, right, bandBottom, thin, Black);
        // The divider after the sixth column is 0.4 mm wide instead of 0.2 mm and splits the table
        // into two halves of six.
        for (int k = 1; k < 12; ++k)
            pg_.line(colX(k), bandTop, colX(k), bandBottom, k == 6 ? mm(0.4) : mm(0.2), Black);

        const PointTables& t = c_.tables;
        const auto centred = [&](int col, int y, const QString& s, const QColor& colour) {
            // Columns are numbered from 1, so column col lies between boundaries col−1 and col;
            // the text is centred on their midpoint.
            const int cx = (colX(col - 1) + colX(col)) / 2;
            pg_.text(cx - pg_.textWidth(s) / 2, y, s, colour);
        };
        // Centres the text height inside the band: top + (bandTop + bandBottom − 2·top −
        // textHeight) / 2.
        const int nameY = top + (bandTop - top + bandBottom - top - pg_.textHeight()) / 2;
        for (int col = 1; col <= MeridianCount; ++col)
            centred(col, nameY, MeridianTable(t.ColumnOrder(col)).Name, Blue);

        const int leftRow = 2;
        // With compensation, row 3 follows the left originals and row 6 follows the right ones;
        // without it, the right originals move up to row 4.
        const int rightRow = compensated ? 5 : 4;
        for (int col = 1; col <= MeridianCount; ++col) {
            const int lp = t.ColumnLeftPoint(col);
            const int rp = t.ColumnRightPoint(col);
            // Point numbers start at 1, so point lp is read from values[lp − 1].
            centred(col, rowY(leftRow),
                    Format::f5_1(c_.input.values[std::size_t(lp - 1)]).trimmed(), Black);
            centred(col, rowY(rightRow),
                    Format::f5_1(c_.input.values[std::size_t(rp - 1)]).trimmed(), Black);
            if (compensated) {
                centred(col, rowY(leftRow + 1),
                        QStringLiteral("[") +
                            Format::f5_1(c_.result.compensatedOfPoint(lp)).trimmed() +
                            QStringLiteral("]"),
                        Maroon);
                centred(col, rowY(rightRow + 1),
                        QStringLiteral("[") +
                            Format::f5_1(c_.result.compensatedOfPoint(rp)).trimmed() +
                            QStringLiteral("]"),
                        Maroon);
            }
        }
        // With compensation, each side label sits halfway between its org. and cmp. rows (rows 2.5
        // and 5.5).
        const double sideRowOffset = compensated ? 0.5 : 0;
        // Each label is right-aligned so it ends at 26 mm, just left of the table at 28 mm.
        pg_.text(mm(20) - pg_.textWidth(QStringLiteral("左側")) + mm(6),
                 rowY(leftRow + sideRowOffset), QStringLiteral("左側"), Green);
        pg_.text(mm(20) - pg_.textWidth(QStringLiteral("右側")) + mm(6),
                 rowY(rightRow + sideRowOffset), QStringLiteral("右側"), Green);
        const int tagX = right + mm(1);
        pg_.text(tagX, rowY(leftRow), QStringLiteral("org."), Green);
        pg_.text(tagX, rowY(rightRow), QStringLiteral("org."), Green);
        if (compensated) {
            pg_.text(tagX, rowY(leftRow + 1), QStringLiteral("cmp."), Red);
            pg_.text(tagX, rowY(rightRow + 1), QStringLiteral("cmp."), Red);
        }
        // Since rowY(r) puts text at (r − 0.4) lines, the separator at 3.5 or 4.5 lines lies just
        // above the right-side rows (3.6 or 4.6).
        const int separator = top + int(std::lround((compensated ? 4.5 : 3.5) * lh()));
        pg_.line(left, separator, right, separator, mm(0.2), Black);
        // Moves the cursor past 4 or 6 lines plus a 3 mm gap, matching the last row used.
        pg_.lineY += mm(3) + (compensated ? 6 : 4) * lh();
    }

    // --- charts -----------------------------------------------------------------

    void printChart(const PrintedChart& chart)
    {
        // A chart this build cannot draw is left out with its title, so the
        // page holds no empty box.
        if (!canDrawChart(chart.id))
            return;
        // Room is made before entry is read, so a page break from ensureChartRoom moves the title
        // and box together.
        pg_.ensureChartRoom();
        const int entry = pg_.lineY;
        pg_.lineY += lh();
        pg_.setFont();
        pg_.textCentred(pg_.lineY, QString::fromUtf8(chart.title), Blue);
        pg_.lineY += lh();
        // The box top is three lines below entry, one line below the title. Wide charts take 160
        // mm from 10 mm; the others take 150 mm from 30 mm; all are 90 mm tall.
        const QRectF box(mm(chart.wide ? 10 : 30), entry + 3 * lh(), mm(chart.wide ? 160 : 150),
                         mm(90));
        ChartInput input;
        input.result = &c_.result;
        input.tables = c_.tables;
        input.male = c_.input.male;
        input.measuredAt = c_.input.measuredAt;
        const int mode = fiveElementModeOf(chart.id);
        // A chart without a five-elements mode (zero or less) still gets mode 1.
        input.fiveElementMode = mode > 0 ? mode : 1;
        input.pictureFolder = c_.pictureFolder;
        input.installedPictureFolder = c_.installedPictureFolder;
        input.quality = c_.input.quality;
        // The pending page is started before the painter is taken, so the chart is drawn on a page
        // that exists.
        pg_.beginPendingPage();
        QPainter& p = pg_.painter();
        // Saving and restoring keeps the chart's pen, brush and transform from reaching the text
        // printed later; the font is then set again.
        p.save();
        drawChartInBox(chart.id, p, box, input, pg_.chartPaint());
        p.restore();
        pg_.setFont();
        // The cursor was at entry + 2 lines; this moves it to entry + 4 lines + 90 mm, one line
        // below the box bottom.
        pg_.lineY += mm(90) + 2 * lh();
    }

    // --- body energy ------------------------------------------------------------

    void indexRow(const QString& label, const QString& figures, const QString& value, int cls,
                  const QString& range, const QString& sentence)
    {
        const int y = pg_.lineY;
        pg_.textRight(mm(40), y, label);
        pg_.text(mm(42), y, figures, Blue);
        pg_.text(mm(79), y, value, classColour(cls));
        pg_.text(mm(89), y, range, Blue);
        // The sentence keeps clear of a range text wider than its column.
        pg_.text(std::max(mm(109), mm(89) + pg_.textWidth(range + QStringLiteral("  "))), y,
                 sentence);
        pg_.nextLine();
    }

    // For example, ("上", 12.3, "下", 10.0) gives "上" + fixed(12.3) + " / 下" + fixed(10.0) + " =",
    // and the ratio follows in the value column.
    static QString ratioFigures(const char* a, double x, const char* b, double y)
    {
        return QString::fromUtf8(a) + Format::fixed(x, 6, 1) + QStringLiteral(" / ") +
               QString::fromUtf8(b) + Format::fixed(y, 6, 1) + QStringLiteral(" =");
    }

    // The E.C.I. line prints its value in a bold Times New Roman font at setFont(2, …), then goes
    // back to the default font for the five index rows.
    void bodyEnergy()
    {
        const AnalysisResult& r = c_.result;
        pg_.setFont();
        pg_.nextLine();
        pg_.textRight(mm(40), pg_.lineY, QStringLiteral("能量組成(E.C.I.):"));
        pg_.setFont(2, true, QStringLiteral("Times New Roman"));
        pg_.text(mm(79), pg_.lineY, Format::fixed(r.eci, 5, 1), Orange);
        pg_.setFont();
        pg_.nextLine();

        const bool male = c_.input.male;
        indexRow(QStringLiteral("身體能量:"), QString(), Format::fixed(r.averageEnergy, 5, 1),
                 r.energyClass, energyRangeText(male), r.energyText);
        indexRow(QStringLiteral("精神狀態比值:"),
                 ratioFigures("上", r.upperAverage, "下", r.lowerAverage),
                 Format::fixed(r.upperLowerRatio(), 5, 2), r.upperLowerClass,
                 upperLowerRangeText(male), r.upperLowerText);
        indexRow(QStringLiteral("左右肌骨系統:"),
                 ratioFigures("左", r.leftAverage, "右", r.rightAverage),
                 Format::fixed(r.leftRightRatio(), 5, 2), r.leftRightClass, leftRightRangeText(),
                 r.leftRightText);
        indexRow(QStringLiteral("新陳代謝功能:"),
                 ratioFigures("陰", r.yinAverage, "陽", r.yangAverage),
                 Format::fixed(r.yinYangRatio(), 5, 2), r.yinYangClass, yinYangRangeText(),
                 r.yinYangText);
        // A zero high group is shown and used as 1, and a zero low group gives a ratio of 0
        // instead of a division by zero. For example, high 0 and low 4 gives 1 / 4 = 0.25.
        const double high = r.groupHigh == 0 ? 1.0 : r.groupHigh;
        const double ratio = r.groupLow == 0 ? 0 : high / r.groupLow;
        indexRow(QStringLiteral("自律神經平衡度:"), ratioFigures("高", high, "低", r.groupLow),
                 Format::fixed(ratio, 5, 2), r.autonomicClass, autonomicRangeText(),
                 r.autonomicText);
    }

    // --- text sections ----------------------------------------------------------

    const AdviceRow* adviceOf(int code) const
    {
        // Returns nullptr when the code has no advice row, and callers then print only the
        // numbered title.
        const auto it = c_.advice.find(code);
        return it == c_.advice.end() ? nullptr : &it->second;
    }

    // The items of a block, each wrapped; an empty item is an empty line.
    QStringList wrapped(const QStringList& items, double widthMm) const
    {
        QStringList lines;
        for (const QString& item : items)
            lines << pg_.wrap(item, widthMm);
        return lines;
    }

    void printBlack(const QStringList& lines)
    {
        for (const QString& l : lines)
            pg_.printLine(l, Black);
    }

    // The first line in red, the rest in black, then an empty line.
    void printClassBlock(const QStringList& items, bool firstLineOnly = false)
    {
        // An empty block prints nothing, not even the blank line after it.
        if (items.isEmpty())
            return;
        const QStringList lines = wrapped(items, adviceWidthMm_);
        // value(0) gives an empty line instead of failing if wrapping returned no lines.
        pg_.printLine(lines.value(0), Red);
        if (!firstLineOnly)
            printBlack(lines.mid(1));
        pg_.nextLine();
    }

    void differentiation()
    {
        pg_.setFont();
        pg_.nextLine();
        pg_.printLine(QStringLiteral("經絡能量辨證  **需與臨床症狀及醫師診斷相互配合**"), Blue);
        int n = 0;
        for (const FindingEntry& e : c_.findings.findings) {
            if (pg_.aborted())
                return;
            pg_.printLine(numbered(++n, e.text), Blue);
            const AdviceRow* row = adviceOf(e.code);
            QStringList general;
            QStringList cls;
            if (row) {
                // Whole-body findings use DtMA[0] as general text. The red block is DtMA[1] for
                // state 0, otherwise DtMH[0] or DtML[0] by the sign of the state.
                if (e.isWholeBody()) {
                    if (detailed_)
                        general << row->DtMA[0];
                    cls << (e.state == 0  ? row->DtMA[1]
                            : e.state > 0 ? row->DtMH[0]
                                          : row->DtML[0]);
                } else {
                    // Meridian findings print DtMA[1] and DtMA[0] with an empty line after each,
                    // only in detailed mode. State 0 gets no red block, and the Ryodoraku option
                    // adds text 4 of the state's set.
                    if (detailed_)
                        general << row->DtMA[1] << QString() << row->DtMA[0] << QString();
                    if (e.state != 0) {
                        const auto& texts = e.state > 0 ? row->DtMH : row->DtML;
                        cls << texts[0];
                        if (o_.on(RO::Ryodoraku))
                            cls << QString() << texts[4];
                    }
                }
            }
            // The low-energy warning is added even when the code has no advice row.
            if (e.code == FindingBodyEnergy && c_.result.energyClass == -3)
                general << QString() << lowEnergyWarning();
            if (!general.isEmpty()) {
                printBlack(wrapped(general, adviceWidthMm_));
                pg_.nextLine();
            }
            // In short mode, a whole-body finding shows only the red first line of its block.
            printClassBlock(cls, !detailed_ && e.isWholeBody());
        }
    }

    void treatmentNotes()
    {
        pg_.setFont();
        pg_.nextLine();
        pg_.printLine(QStringLiteral("症狀描述與處置"), Blue);
        // The heading is printed even when there are no notes.
        if (c_.notes.trimmed().isEmpty())
            return;
        printBlack(pg_.wrap(c_.notes, programWidthMm_));
        pg_.nextLine();
    }

    void prescriptions()
    {
        pg_.setFont();
        pg_.nextLine();
        pg_.printLine(QStringLiteral("醫方建議  **需與臨床症狀及醫師診斷相互配合**"), Blue);
        int n = 0;
        for (const FindingEntry& e : c_.findings.prescriptions) {
            if (pg_.aborted())
                return;
            pg_.printLine(numbered(++n, e.text), Blue);
            const AdviceRow* row = adviceOf(e.code);
            // Findings in state 0, or without advice, keep only their numbered title. Otherwise
            // text 2 is printed, and text 1 is added when the second-prescription option is on.
            if (!row || e.state == 0)
                continue;
            const auto& texts = e.state > 0 ? row->DtMH : row->DtML;
            QStringList block{texts[2]};
            if (o_.on(RO::SecondPrescription))
                block << QString() << texts[1];
            printClassBlock(block);
        }
    }

    void diet()
    {
        pg_.setFont();
        pg_.nextLine();
        pg_.printLine(QStringLiteral("養生食療建議"), Blue);
        int n = 0;
        for (const FindingEntry& e : c_.findings.diet) {
            if (pg_.aborted())
                return;
            pg_.printLine(numbered(++n, e.text), Blue);
            const AdviceRow* row = adviceOf(e.code);
            if (!row)
                continue;
            // The general diet text DtMA[2] is always printed. The state-specific text 3 follows
            // only in detailed mode and when the state is not 0.
            printBlack(pg_.wrap(row->DtMA[2], adviceWidthMm_));
            pg_.nextLine();
            if (detailed_ && e.state != 0)
                printClassBlock({(e.state > 0 ? row->DtMH : row->DtML)[3]});
        }
    }

    void programs()
    {
        pg_.setFont();
        pg_.nextLine();
        pg_.printLine(QStringLiteral("專家療程建議"), Blue);
        int n = 0;
        for (const ReportContent::Program& program : c_.programs) {
            if (pg_.aborted())
                return;
            // Program names are printed in red; descriptions follow only in detailed mode.
            pg_.printLine(numbered(++n, program.name.trimmed()), Red);
            if (detailed_) {
                printBlack(pg_.wrap(program.description, programWidthMm_));
                pg_.nextLine();
            }
        }
    }

    ReportPages& pg_;
    const ReportContent& c_;
    const ReportOptions& o_;
    bool detailed_;
    // These defaults are replaced in the constructor by widths capped to the printable room.
    double adviceWidthMm_ = AdviceWidthMm;
    double programWidthMm_ = ProgramWidthMm;
};

} // namespace

// Copies the print options into a page style; the simulated flag is set afterwards by PrintReport
// from the measurement.
PageStyle reportPageStyle(const ReportOptions& options)
{
    PageStyle style;
    style.pointSize = options.fontPointSize();
    style.colour = options.on(RO::Colour);
    style.pageNumbers = options.on(RO::PageNumbers);
    style.reportHeading = options.on(RO::ReportHeading);
    style.firstHeaderSpaceMm = options.firstHeaderSpaceMm();
    style.laterHeaderSpaceMm = options.laterHeaderSpaceMm();
    return style;
}

ReportOutcome PrintReport(QPainter& painter, const ReportContent& content,
                          const ReportOptions& options, const std::function<bool()>& abortRequested)
{
    PageStyle style = reportPageStyle(options);
    style.simulated = content.input.simulated;
    ReportPages pages(painter, style, abortRequested);
    ReportWriter(pages, content, options).run();
    // A last look, so that an abort during the last section counts.
    pages.aborted();
    // Returns whether the print was aborted, together with the page count reached.
    return {pages.wasAborted(), pages.page()};
}

// content and options are captured by reference in the callback, so they must stay alive for as
// long as WritePrintoutPdf can call it.
bool WriteReportPdf(const QString& path, const ReportContent& content, const ReportOptions& options,
                    QString* error, int resolution)
{
    return WritePrintoutPdf(
        path, reportJobTitle(content.subject.number),
        [&](QPainter& painter, const std::function<bool()>& abortRequested) {
            return PrintReport(painter, content, options, abortRequested);
        },
        error, resolution);
}

} // namespace vyra
