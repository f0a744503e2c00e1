// The printed analysis report, read back from the PDF it produces: texts
// and their order with pdftotext, positions with its word boxes, colours
// with pdftoppm.

#include "analysis/report/printreport.h"
#include "report/reportfixture.h"

#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace vyra;
using namespace vyra::testing;

namespace {

// pdftotext's word boxes are in points; dividing by this gives millimetres, e.g. 56.69 pt is 20
// mm.
constexpr double PointsPerMm = 72.0 / 25.4;
// A4 paper height, used as the bottom edge for position checks.
constexpr double PaperHeightMm = 297;

// page counts from 1 in the order the page tags appear in the bounding-box output.
struct Word
{
    int page;
    double xMin, yMin, xMax, yMax; // millimetres from the paper's top-left
    QString text;
};

// Returns an empty string on a 60 s timeout or a non-zero exit, so a failed tool shows up as
// failing text checks rather than a hang.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    // With single blanks.
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // Collapsing blanks lets layout-padded columns be compared with expected strings passed
    // through single.
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    return t.replace(blanks, QStringLiteral(" "));
}

// A text as pdftotext gives it back: runs of blanks as one.
QString single(QString s)
{
    // Applied to expected strings only, e.g. "編號:  A0001" becomes "編號: A0001" to match what run
    // returns.
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    return s.replace(blanks, QStringLiteral(" "));
}

QString pdfText(const QString& pdf)
{
    // -layout keeps the text in its printed order by position; "-" sends it to standard output.
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

int pdfPages(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    // -1 when pdfinfo fails or prints no Pages line, which fails any page-count comparison.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

std::vector<Word> pdfWords(const QString& pdf)
{
    // The -bbox output lists each page tag followed by that page's word tags with their boxes.
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<Word> words;
    int page = 0;
    // One pattern matches either a page tag or a word tag, so a single pass over the matches keeps
    // the page counter in step with the words.
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Words before any page tag would keep page 0; each page tag advances the counter before
        // that page's words.
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(1).toDouble() / PointsPerMm,
                         m.captured(2).toDouble() / PointsPerMm,
                         m.captured(3).toDouble() / PointsPerMm,
                         m.captured(4).toDouble() / PointsPerMm, m.captured(5)});
    }
    return words;
}

// Anti-aliasing is turned off so the image holds only the colours actually painted, not blended
// edge pixels; -singlefile names the output prefix.png without a page suffix, so each call for the
// same PDF overwrites that image.
QImage renderPage(const QString& pdf, int page, int dpi = 60)
{
    const QString prefix = pdf + QStringLiteral("-page");
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-aa"), QStringLiteral("no"),
         QStringLiteral("-aaVector"), QStringLiteral("no"), QStringLiteral("-singlefile"),
         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page),
         QStringLiteral("-png"), pdf, prefix});
    // RGB32 makes each scan line readable as QRgb values.
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

std::set<QRgb> coloursOf(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            colours.insert(line[x] & 0xffffff);
    }
    return colours;
}

// The first word of a page that is not part of the page number.
const Word* findWord(const std::vector<Word>& words, const QString& text, int page = 0)
{
    // Substring match returning the first hit in document order; page 0 means any page.
    for (const Word& w : words)
        if (w.text.contains(text) && (page == 0 || w.page == page))
            return &w;
    return nullptr;
}

} // namespace

// Each test writes one or more PDFs through the report code and then checks them with the poppler
// tools.
class TestReport : public QObject
{
    Q_OBJECT

private:
    // All PDFs go into this directory; files_ numbers them r1.pdf, r2.pdf, … so that no test
    // overwrites another's file.
    QTemporaryDir dir_;
    int files_ = 0;

    QString write(const ReportContent& c, const ReportOptions& o)
    {
        const QString path = dir_.filePath(QStringLiteral("r%1.pdf").arg(++files_));
        QString error;
        // A failure is only logged; the path is still returned, so the failure surfaces as empty
        // text or a page count of -1 in the caller's checks.
        if (!WriteReportPdf(path, c, o, &error, 300))
            qWarning() << error;
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // pdfinfo is not checked here, although pdfPages relies on it.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("poppler-utils (pdftotext, pdftoppm) are not installed");
        QVERIFY(dir_.isValid());
        // Setting the variable keeps the directory after the run so the PDFs can be inspected.
        if (qEnvironmentVariableIsSet("VYRA_KEEP_REPORTS")) {
            dir_.setAutoRemove(false);
            qInfo() << "reports kept in" << dir_.path();
        }
    }

    // The 3-character field at position 35 holds the header space in millimetres; an unreadable
    // field falls back to 20 mm.
    void optionsLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("mm");
        QTest::addColumn<bool>("detailed");
        QTest::addColumn<bool>("pageNumbers");
        QTest::newRow("default") << ReportOptions::defaultText() << 20.0 << false << true;
        // 35 characters padded with '0', then "  7" in the millimetre field, then five more flags.
        QTest::newRow("blank-padded")
            << QStringLiteral("1111").leftJustified(35, QLatin1Char('0')) + QStringLiteral("  7") +
                   QStringLiteral("01110")
            << 7.0 << true << false;
        QTest::newRow("not a number")
            << QStringLiteral("0111000000000000000000000000001000xyz011111") << 20.0 << false
            << true;
        // A one-character line turns Detailed on, reads every missing position as off and keeps 20
        // mm.
        QTest::newRow("short line") << QStringLiteral("1") << 20.0 << true << false;
    }
    void optionsLine()
    {
        QFETCH(QString, line);
        QFETCH(double, mm);
        QFETCH(bool, detailed);
        QFETCH(bool, pageNumbers);
        ReportOptions o = ReportOptions::fromText(line);
        QCOMPARE(o.headerSpaceMm, mm);
        QCOMPARE(o.on(ReportOption::Detailed), detailed);
        QCOMPARE(o.on(ReportOption::PageNumbers), pageNumbers);
        // Only the padded row has both the full length and a non-default space, so it is the only
        // row checked for a round trip.
        if (line.size() == ReportOptions::Length && mm != 20.0)
            QCOMPARE(o.toText(), line);
        o.headerSpaceMm = 35.56; // an inch step: the line holds whole millimetres
        // Rounded, not truncated: 35.56 gives " 36", right-aligned in three characters.
        QCOMPARE(o.toText().mid(35, 3), QStringLiteral(" 36"));
    }

    // The default options: heading with its title lines, the full subject
    // block, values with compensated values, the bar chart and the body
    // energy section, in this order, in colour, with page numbers; the text
    // sections are not ticked.
    void defaultReport()
    {
        const ReportContent c = reportContent();
        const QString pdf = write(c, ReportOptions::fromText(ReportOptions::defaultText()));
        const QString text = pdfText(pdf);
        const QStringList inOrder{
            QStringLiteral("2026/12/13 Printed."),
            QStringLiteral("V.Y.R.A.經絡能量分析系統報表"),
            QStringLiteral("PracticeLineOne"),
            QStringLiteral("PracticeLineTwo"),
            QStringLiteral("V.Y.R.A. Version: 6"),
            QStringLiteral("測量日期: 2026/11/02 : 09:30:15"),
            QStringLiteral("編號:  A0001"),
            QStringLiteral("姓名:  王小明"),
            QStringLiteral("生日:  1970/05/01"),
            QStringLiteral("地址:"),
            QStringLiteral("受測時年齡:  56.5"),
            QStringLiteral("標準電位測值 (一般測量法)"),
            QStringLiteral("org."),
            QStringLiteral("cmp."),
            QStringLiteral("經絡虛實分析圖 - 長條"),
            QStringLiteral("能量組成(E.C.I.):"),
            QStringLiteral("身體能量:"),
            QStringLiteral("自律神經平衡度:"),
        };
        qsizetype at = 0;
        for (const QString& s : inOrder) {
            const qsizetype next = text.indexOf(single(s), at);
            QVERIFY2(next >= 0, qPrintable(s));
            at = next + s.size();
        }
        QVERIFY(QRegularExpression(QStringLiteral("第\\s+1 頁")).match(text).hasMatch());
        for (const char* absent : {"經絡能量辨證", "症狀描述與處置", "醫方建議", "養生食療建議",
                                   "專家療程建議", "經絡虛實分析圖 - 斜率曲線"})
            QVERIFY2(!text.contains(QString::fromUtf8(absent)), absent);
        // Compensated values of the first column, in brackets.
        QVERIFY(text.contains(QLatin1Char('[')));
        QVERIFY(coloursOf(renderPage(pdf, 1)).count(qRgb(255, 0, 0) & 0xffffff));
    }

    void headingVariants_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("heading");
        QTest::addColumn<bool>("fullSubject");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("blank title")
            << QStringLiteral("   ") << true << true
            << QStringList{QStringLiteral("V.Y.R.A.經絡能量分析系統報表")} << QStringList{};
        QTest::newRow("practice title")
            << QStringLiteral("仁心中醫診所") << true << true
            << QStringList{QStringLiteral("仁心中醫診所"), QStringLiteral("PracticeLineOne")}
            << QStringList{QStringLiteral("經絡能量分析系統報表")};
        QTest::newRow("no heading, short subject")
            << QStringLiteral("仁心中醫診所") << false << false
            << QStringList{QStringLiteral("V.Y.R.A. Version: 6"), QStringLiteral("編號:  A0001"),
                           QStringLiteral("受測時年齡:")}
            << QStringList{QStringLiteral("仁心中醫診所"), QStringLiteral("PracticeLineOne"),
                           QStringLiteral("姓名:"),        QStringLiteral("生日:"),
                           QStringLiteral("地址:"),        QStringLiteral("電話:")};
    }
    void headingVariants()
    {
        QFETCH(QString, title);
        QFETCH(bool, heading);
        QFETCH(bool, fullSubject);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        ReportContent c = reportContent();
        c.reportTitle = title;
        ReportOptions o = ReportOptions::fromText(ReportOptions::defaultText());
        o.set(ReportOption::ReportHeading, heading);
        o.set(ReportOption::FullSubject, fullSubject);
        const QString text = pdfText(write(c, o));
        for (const QString& s : present)
            QVERIFY2(text.contains(single(s)), qPrintable(s));
        for (const QString& s : absent)
            QVERIFY2(!text.contains(s), qPrintable(s));
    }

    // A header space beyond the page's control (350 mm in the settings
    // file, or set past it) is held to the control's 102 mm: read from the
    // line and when printing, so pages still carry text, not only numbers.
    void headerSpaceHeldToTheControlsRange()
    {
        // The line is built from the default text with an out-of-range header space spliced in.
        const QString line = ReportOptions::defaultText().left(32) + QStringLiteral("10350") +
                             ReportOptions::defaultText().mid(38);
        ReportOptions o = ReportOptions::fromText(line);
        QCOMPARE(o.headerSpaceMm, ReportOptions::MaxHeaderSpaceMm);
        QVERIFY(o.on(ReportOption::HeaderSpace));
        QVERIFY(!o.on(ReportOption::FirstPageOnly));
        // Replacing only the millimetre field with " -5" shows that negative values are held to 0.
        QCOMPARE(ReportOptions::fromText(line.left(35) + QStringLiteral(" -5") + line.mid(38))
                     .headerSpaceMm,
                 0.0);

        const ReportContent c = reportContent();
        // One PDF with the value clamped on reading and one with 350 set after reading must give
        // the same page count, so the printer clamps it too.
        const int held = pdfPages(write(c, o));
        o.headerSpaceMm = 350;
        const QString pdf = write(c, o);
        QCOMPARE(pdfPages(pdf), held);
        QVERIFY2(held < 10, qPrintable(QString::number(held)));
        const std::vector<Word> words = pdfWords(pdf);
        for (int page = 1; page <= held; ++page) {
            int texts = 0;
            // A word counts as text when it contains neither 第 nor 頁 and toInt() gives 0, which
            // leaves out the pieces of the page number.
            for (const Word& w : words)
                texts += w.page == page && !w.text.contains(QStringLiteral("第")) &&
                                 !w.text.contains(QStringLiteral("頁")) && w.text.toInt() == 0
                             ? 1
                             : 0;
            QVERIFY2(texts > 0, qPrintable(QString::number(page)));
        }
    }

    // Header space moves the first page's heading down, and with "每一頁"
    // the top line of every later page too; the date printed stays put.
    void headerSpace_data()
    {
        QTest::addColumn<bool>("firstPageOnly");
        QTest::addColumn<double>("laterShift");
        // With header space on every page, later pages move by the full 35 mm; with the first page
        // only, they do not move.
        QTest::newRow("every page") << false << 35.0;
        QTest::newRow("first page") << true << 0.0;
    }
    void headerSpace()
    {
        QFETCH(bool, firstPageOnly);
        QFETCH(double, laterShift);
        // Prints a heading and 150 plain lines through ReportPages alone, so the measured shift
        // comes from the page style without the rest of the report.
        const auto linesPdf = [&](const ReportOptions& o) {
            const QString path = dir_.filePath(QStringLiteral("lines%1.pdf").arg(++files_));
            QPdfWriter writer(path);
            setUpPdfPage(writer, 300);
            QPainter painter(&writer);
            ReportPages pages(painter, reportPageStyle(o));
            pages.pageHeading({QString(), QStringLiteral("P1"), QStringLiteral("P2"),
                               QStringLiteral("V.Y.R.A."), 46000.5, QDateTime::currentDateTime()});
            for (int i = 0; i < 150; ++i)
                pages.printLine(QStringLiteral("LINE%1").arg(i));
            // Ends the painter so the PDF is complete before its words are read.
            painter.end();
            return pdfWords(path);
        };
        ReportOptions o = ReportOptions::fromText(ReportOptions::defaultText());
        const auto plain = linesPdf(o);
        o.set(ReportOption::HeaderSpace, true);
        o.set(ReportOption::FirstPageOnly, firstPageOnly);
        o.headerSpaceMm = 35;
        const auto spaced = linesPdf(o);

        // Topmost yMin of the words with this prefix on the page, or 297 when there are none; a
        // prefix missing from both PDFs therefore gives a shift of 0.
        const auto top = [](const std::vector<Word>& words, int page, const QString& prefix) {
            double y = PaperHeightMm;
            for (const Word& w : words)
                if (w.page == page && w.text.startsWith(prefix))
                    y = std::min(y, w.yMin);
            return y;
        };
        const auto shift = [&](int page, const QString& prefix) {
            return top(spaced, page, prefix) - top(plain, page, prefix);
        };
        // The tolerances absorb rounding in the word boxes.
        QVERIFY(qAbs(shift(1, QStringLiteral("V.Y.R.A.經絡")) - 35) < 0.2);
        QVERIFY(qAbs(shift(1, QStringLiteral("2")) - 0) < 0.1); // the date printed
        // Pages 2 and 3 are compared by the top of their first LINE word.
        for (int page = 2; page <= 3; ++page)
            QVERIFY2(qAbs(shift(page, QStringLiteral("LINE")) - laterShift) < 0.2,
                     qPrintable(QString::number(shift(page, QStringLiteral("LINE")))));
        // The later pages start 15 mm (plus the header space) into the
        // printable area, which starts 5 mm down the paper.
        QVERIFY(qAbs(top(plain, 2, QStringLiteral("LINE")) - 20) < 1.5);
    }

    // A page is produced only when something is printed on it: lines that
    // end exactly at the bottom leave no empty page behind.
    void noEmptyLastPage()
    {
        const QString path = dir_.filePath(QStringLiteral("full-page.pdf"));
        // The scope below closes the painter and the writer, which finishes the file before
        // pdfPages reads it.
        int reported = 0;
        {
            QPdfWriter writer(path);
            setUpPdfPage(writer, 300);
            QPainter painter(&writer);
            ReportPages pages(painter, PageStyle());
            int previous = pages.lineY;
            int n = 0;
            // The loop stops right after the line whose printing sent lineY back up; page() still
            // being 1 means the new page is opened only when the next line prints.
            while (pages.lineY >= previous) { // until the flow wraps to a new page
                previous = pages.lineY;
                pages.printLine(QStringLiteral("LINE%1").arg(++n));
            }
            reported = pages.page();
        }
        QCOMPARE(reported, 1);
        QCOMPARE(pdfPages(path), 1);
    }

    // Monochrome prints every colour as a grey of at most 112: red text
    // becomes RGB(85,85,85), the orange E.C.I. figure RGB(112,112,112).
    void monochrome()
    {
        const ReportContent c = reportContent();
        ReportOptions o = ReportOptions::fromText(ReportOptions::defaultText());
        o.set(ReportOption::Colour, false);
        // Rendered at 150 dpi so small text covers enough pixels to show its grey.
        const std::set<QRgb> colours = coloursOf(renderPage(write(c, o), 1, 150));
        // 0x555555 is RGB(85,85,85) and 0x707070 is RGB(112,112,112).
        QVERIFY(colours.count(0x555555));
        QVERIFY(colours.count(0x707070));
        for (QRgb rgb : colours) {
            const QColor col(rgb);
            // White paper is the only colour allowed to exceed 112.
            if (rgb == 0xffffff)
                continue;
            QVERIFY2(col.red() == col.green() && col.green() == col.blue() && col.red() <= 112,
                     qPrintable(col.name()));
        }
    }

    // The text sections in both forms.
    void textForms_data()
    {
        QTest::addColumn<bool>("detailed");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The brief form keeps the program names without their descriptions, the first three high
        // texts and the diet text, and drops the GEN texts and the later high texts.
        QTest::newRow("brief") << false
                               << QStringList{QStringLiteral("[ 1 ]ProgramOne 舒壓療程"),
                                              QStringLiteral("[ 2 ]ProgramTwo"),
                                              QStringLiteral("[ 1 ]   身體能量狀況"),
                                              QStringLiteral("HIGH1-1"),
                                              QStringLiteral("HIGH3-"),
                                              QStringLiteral("DIET-")}
                               << QStringList{QStringLiteral("DESC-1"), QStringLiteral("GEN1-"),
                                              QStringLiteral("GEN2-1 "), QStringLiteral("HIGH4-")};
        // The detailed form adds the descriptions, every GEN and high text, and the notes; GEN1-13
        // comes from advice row 13.
        QTest::newRow("detailed") << true
                                  << QStringList{QStringLiteral("[ 1 ]ProgramOne 舒壓療程"),
                                                 QStringLiteral("DESC-1"),
                                                 QStringLiteral("DESC-2"),
                                                 QStringLiteral("GEN1-13"),
                                                 QStringLiteral("GEN2-1"),
                                                 QStringLiteral("HIGH4-"),
                                                 QStringLiteral("HIGH5-"),
                                                 QStringLiteral("HIGH2-"),
                                                 QStringLiteral("NOTES")}
                                  << QStringList{};
    }
    void textForms()
    {
        QFETCH(bool, detailed);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const ReportContent c = reportContent();
        // Starts from every option on, so only the form decides which texts appear.
        ReportOptions o = allOptions();
        o.set(ReportOption::Detailed, detailed);
        const QString text = pdfText(write(c, o));
        for (const QString& s : present)
            QVERIFY2(text.contains(single(s)), qPrintable(s));
        for (const QString& s : absent)
            QVERIFY2(!text.contains(s), qPrintable(s));
    }

    // Every option on a measurement with many findings: sections in order,
    // no text below the bottom margin, no chart running off its page, text
    // wrapped inside its width.
    void fullReportPages()
    {
        const ReportContent c = reportContent();
        const QString pdf = write(c, allOptions());
        const int pages = pdfPages(pdf);
        // The fixture's many findings and wrapping texts should fill at least six pages.
        QVERIFY2(pages >= 6, qPrintable(QString::number(pages)));
        const QString text = pdfText(pdf);
        qsizetype at = 0;
        for (const char* s : {"經絡虛實分析圖 - 長條", "經絡虛實分析圖 - 斜率曲線", "良導絡分析圖",
                              "能量組成(E.C.I.):", "經絡能量辨證", "症狀描述與處置", "醫方建議",
                              "養生食療建議", "專家療程建議"}) {
            // The next search starts at the previous match, so the titles must appear in this
            // order.
            const qsizetype next = text.indexOf(QString::fromUtf8(s), at);
            QVERIFY2(next >= 0, s);
            at = next;
        }
        const auto words = pdfWords(pdf);
        std::set<int> numbered;
        for (const Word& w : words) {
            // 297 - 19 = 278 mm: no word may reach into the bottom 19 mm.
            QVERIFY2(w.yMax < PaperHeightMm - 19,
                     qPrintable(QStringLiteral("%1 on page %2 ends at %3 mm")
                                    .arg(w.text)
                                    .arg(w.page)
                                    .arg(w.yMax)));
            // Every text stays inside the printable width (5 mm margins).
            QVERIFY2(w.xMax < 210 - 5,
                     qPrintable(QStringLiteral("%1 ends at %2 mm").arg(w.text).arg(w.xMax)));
            // A word above 8 mm that equals its page's number counts as that page's number.
            if (w.yMin < 8 && w.text == QString::number(w.page))
                numbered.insert(w.page);
        }
        // Every page carries its number.
        QCOMPARE(int(numbered.size()), pages);
        // No page holds only its number: the last one included.
        std::set<int> withText;
        for (const Word& w : words)
            if (w.yMin > 8)
                withText.insert(w.page);
        QCOMPARE(int(withText.size()), pages);
        // A chart box is 90 mm below its title's line and ends on its page.
        for (const char* title : {"長條", "斜率曲線", "良導絡分析圖"}) {
            const Word* w = findWord(words, QString::fromUtf8(title));
            QVERIFY(w);
            // Title top plus two 5 mm steps plus 90 mm must end above 292 mm, e.g. a title at 180
            // mm reaches 280 mm.
            QVERIFY2(w->yMin + 2 * 5 + 90 < PaperHeightMm - 5, title);
        }
    }

    // Aborting while the charts print: no further section and no further
    // page; the outcome says the job was aborted.
    void abortDuringCharts()
    {
        const ReportContent c = reportContent();
        const ReportOptions o = allOptions();
        // A complete report is written first so that its page count can be compared with the
        // aborted one.
        const QString full = write(c, o);

        const QString path = dir_.filePath(QStringLiteral("aborted.pdf"));
        ReportOutcome outcome;
        {
            QPdfWriter writer(path);
            setUpPdfPage(writer, 300);
            QPainter painter(&writer);
            int asked = 0;
            // Asked before the subject block, the values table, then each
            // chart: abort before the second chart.
            outcome = PrintReport(painter, c, o, [&] { return ++asked > 3; });
        }
        QVERIFY(outcome.aborted);
        // The reported page count must match the pages actually written to the file.
        QCOMPARE(pdfPages(path), outcome.pages);
        QVERIFY(outcome.pages < pdfPages(full));
        const QString text = pdfText(path);
        QVERIFY(text.contains(QStringLiteral("經絡虛實分析圖 - 長條")));
        for (const char* absent : {"斜率曲線", "良導絡分析圖", "能量組成(E.C.I.):", "經絡能量辨證"})
            QVERIFY2(!text.contains(QString::fromUtf8(absent)), absent);
    }

    // The text layer gives back the characters printed: the radicals and
    // other look-alikes that share a glyph with an ideograph never stand in
    // for it, in the text lines, the bold headings and the charts alike.
    void textLayerReadsAsPrinted()
    {
        const ReportContent c = reportContent();
        const QString pdf = write(c, allOptions());
        QProcess p;
        // Runs pdftotext directly, without -layout and without collapsing blanks; only the
        // characters matter here.
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QStringList lookAlikes;
        for (const QChar ch : text)
            if (ch.unicode() >= 0x2E80 && ch.unicode() <= 0x33FF && ch.isLetterOrNumber())
                lookAlikes << QString(ch);
        QVERIFY2(lookAlikes.isEmpty(), qPrintable(lookAlikes.join(QLatin1Char(' '))));
        // These strings must still read as ordinary ideographs and ASCII after the look-alike
        // check.
        for (const char* s : {"頁", "王小明", "經絡虛實分析圖 - 長條", "能量組成分析圖 - E.C.I.",
                              "身體能量", "整體平衡指標", "經絡組成平衡指標", "左手三陰",
                              "木 - 肝經/膽經", "11pm-1am", "(1~1.5)", "大腸", "心包"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    }

    void unwritableFile()
    {
        QString error;
        // The folder does not exist, so opening the file fails; this uses the weak fixture and
        // default options.
        QVERIFY(!WriteReportPdf(dir_.filePath(QStringLiteral("no/such/folder/r.pdf")),
                                reportContent(false), ReportOptions(), &error));
        // A failed write must explain itself through error.
        QVERIFY(!error.isEmpty());
    }
};

QTEST_MAIN(TestReport)
#include "test_report.moc"
