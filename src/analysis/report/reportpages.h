#pragma once

// The paper side of every printout: a layout that runs from top to bottom
// line by line over a paged device (a printer or a PDF file) and starts new
// pages itself. Positions are device pixels; distances are given in
// millimetres and converted with mm(). The analysis report and the
// comparison printouts share it: page heading with the practice lines, page
// numbers, header space, colour or monochrome, word wrapping at a fixed
// width, and the abort request that ends a job between sections.

#include "analysis/charts/chartpaint.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <functional>

class QPdfWriter;

namespace vyra {

// The named colours of the printouts.
namespace PrintColours {
inline const QColor Black{0, 0, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Red{255, 0, 0};
inline const QColor Green{0, 128, 0};
inline const QColor Maroon{128, 0, 0};
inline const QColor Orange{233, 122, 22};
inline const QColor Yellow{251, 214, 4};
} // namespace PrintColours

// The colour as it is printed: unchanged in colour mode; in monochrome the
// grey min((R + G + B) / 3, 112), so that every coloured text and fill
// prints as a dark grey.
QColor PrintColour(const QColor& c, bool colour);

struct PageStyle
{
    int pointSize = 10; // the print font: 10 "正常", 8 "小型"
    bool colour = true;
    bool pageNumbers = true;
    bool reportHeading = true;     // title and practice lines on the first page
    double firstHeaderSpaceMm = 0; // added below the first page's top line
    double laterHeaderSpaceMm = 0; // added at the top of every later page
    // The printout shows values from the simulated instrument: every page
    // says "模擬數據" at its top left.
    bool simulated = false;
};

// What the first page's heading shows.
struct PageHeadingText
{
    QString reportTitle;   // blank: the product's default title
    QString practiceLine1; // blue lines under the title
    QString practiceLine2;
    QString product;       // "V.Y.R.A."
    double measuredAt = 0; // day number of the measurement
    QDateTime printedAt;   // "... Printed."
};

// The title printed when the practice has none.
QString defaultReportTitle(); // "V.Y.R.A.經絡能量分析系統報表"

// How a printout ended: aborted or not, and the pages it produced.
struct ReportOutcome
{
    bool aborted = false;
    int pages = 0;
};

// A printout drawn on an open painter over a paged device; asks
// `abortRequested` between its sections.
using PrintoutLayout =
    std::function<ReportOutcome(QPainter& painter, const std::function<bool()>& abortRequested)>;

// The page geometry of every printout on a PDF file: A4 portrait with 5 mm
// margins all round, as a printer's printable area.
void setUpPdfPage(QPdfWriter& writer, int resolution);

// Writes a printout as a PDF file, replacing the file only when the whole
// printout was written. False with a message when it cannot be written.
bool WritePrintoutPdf(const QString& path, const QString& title, const PrintoutLayout& layout,
                      QString* error = nullptr, int resolution = 600);

class ReportPages
{
public:
    // The painter is active on a QPagedPaintDevice with its first page open.
    // `abortRequested` is asked between sections; once it answers true the
    // job counts as aborted and no further page is started.
    ReportPages(QPainter& painter, const PageStyle& style,
                std::function<bool()> abortRequested = {});

    // --- geometry ---------------------------------------------------------
    // round(x * horizontal resolution / 25.4), used in both directions.
    int mm(double x) const;
    // A fixed offset given in pixels of a 600-dpi printer, on this device.
    int printerPixels(double pixels) const;
    int pageHeight() const;
    // The smaller of the page width and 8 inches.
    int printWidth() const { return printWidth_; }
    double dpi() const { return dpi_; }

    int lineY = 0;      // top of the next line
    int lineHeight = 0; // mm(1) + height of "X" in the print font

    // --- text ---------------------------------------------------------------
    // The print font, `delta` points larger, optionally bold or of another
    // family; stays in force until the next call.
    void setFont(int delta = 0, bool bold = false, const QString& family = QString());
    QFont font() const { return font_; }
    int textWidth(const QString& s) const;
    int textHeight() const;
    // Text with its top-left corner at (x, y) in the printed colour of `c`.
    void text(int x, int y, const QString& s, const QColor& c = PrintColours::Black);
    void textRight(int right, int y, const QString& s, const QColor& c = PrintColours::Black);
    void textCentred(int y, const QString& s, const QColor& c = PrintColours::Black);
    void line(int x1, int y1, int x2, int y2, double widthPx, const QColor& c);
    QColor ink(const QColor& c) const { return PrintColour(c, style_.colour); }

    // --- flow ---------------------------------------------------------------
    // The text at mm(20), lineY, then nextLine().
    void printLine(const QString& s, const QColor& c = PrintColours::Black);
    // One line down; a new page when the line starts below page height -
    // mm(20).
    void nextLine();
    // A new page unless a chart with its title fits below lineY.
    void ensureChartRoom();
    // Ends the page and starts the next: black text, lineY at mm(15) plus
    // the later header space, the page number at the top right. The page
    // itself is produced when something is drawn on it, so that a printout
    // never ends on an empty page.
    void newPage();
    // Produces a page that newPage() has started; drawing does it itself,
    // callers that paint on the painter directly call it first.
    void beginPendingPage();
    // Pages produced so far.
    int page() const { return page_; }

    // The first page's heading: date printed and page number, header space,
    // title and practice lines, measurement date and product line, and a
    // rule across the page.
    void pageHeading(const PageHeadingText& heading);

    // Word wrapping at a fixed width: every paragraph of `text` broken into
    // lines no wider than `widthMm` in the current font; an empty paragraph
    // gives an empty line.
    QStringList wrap(const QString& text, double widthMm) const;

    // True once the job has been aborted; asks the hook while it has not.
    bool aborted();
    bool wasAborted() const { return aborted_; }

    // How a chart is drawn on this device: scaled from screen pixels, with
    // the print font and the colour mode.
    ChartPaint chartPaint() const;

    QPainter& painter() { return p_; }

    // "模擬數據" at the top left of the page when the style asks for it.
    // Every later page gets it by itself, and so does the first page's
    // heading; a printout that draws its own first heading calls it.
    void simulatedMarkAtTop();

private:
    void pageNumberAtTop(const QString& prefix);

    QPainter& p_;
    PageStyle style_;
    std::function<bool()> abortRequested_;
    bool aborted_ = false;
    double dpi_ = 96;
    int printWidth_ = 0;
    int page_ = 1;
    bool pendingPage_ = false;
    QFont font_;
};

} // namespace vyra
