/*
 * Lays text, rules and wrapped paragraphs down a paged device, turning millimetres into device
 * pixels and moving lineY down by lineHeight. newPage only marks a page as pending; the next text
 * or line call goes through beginPendingPage, which produces the page and prints its page number
 * and simulated mark before the caller's drawing. pageHeading fills the first page's top, and
 * aborted remembers a true answer from the hook so that later sections stop. WritePrintoutPdf runs
 * a whole layout into an A4 PDF held in memory.
 */
#include "analysis/report/reportpages.h"

#include "analysis/report/printfont.h"
#include "core/datafolder.h"
#include "core/daynumber.h"
#include "core/formats.h"
#include "core/simulated.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vyra {

QColor PrintColour(const QColor& c, bool colour)
{
    return colour ? c : monochromeInk(c);
}

QString defaultReportTitle()
{
    return QStringLiteral("V.Y.R.A.經絡能量分析系統報表");
}

namespace {
QString pageNumberText(int page)
{
    // "%4d" pads the number to four columns, so page 7 reads "第   7 頁".
    return QStringLiteral("第") + QString::asprintf("%4d", page) + QStringLiteral(" 頁");
}
} // namespace

ReportPages::ReportPages(QPainter& painter, const PageStyle& style,
                         std::function<bool()> abortRequested)
    : p_(painter), style_(style), abortRequested_(std::move(abortRequested))
{
    QPaintDevice* dev = p_.device();
    // Without a device, or with no horizontal resolution, 96 dpi is assumed so that mm() still
    // gives usable sizes.
    dpi_ = dev && dev->logicalDpiX() > 0 ? dev->logicalDpiX() : 96;
    const int width = dev ? dev->width() : 0;
    // The cap is 8 inches: at 600 dpi it is 4800 px, so a device 4724 px wide keeps 4724.
    printWidth_ = std::min(width, int(std::lround(8 * dpi_)));
    setFont();
    // Measured right after setFont(), so the line height belongs to the base print font whatever
    // font is set later.
    lineHeight = mm(1) + textHeight();
    lineY = mm(10);
}

int ReportPages::mm(double x) const
{
    // At 600 dpi, mm(20) = round(20 * 600 / 25.4) = round(472.44) = 472.
    return int(std::lround(x * dpi_ / 25.4));
}

int ReportPages::printerPixels(double pixels) const
{
    return int(std::lround(pixels * dpi_ / 600.0));
}

int ReportPages::pageHeight() const
{
    return p_.device() ? p_.device()->height() : 0;
}

void ReportPages::setFont(int delta, bool bold, const QString& family)
{
    QFont f;
    if (family.isEmpty()) {
        // Latin letters and digits from a font whose every glyph maps back to
        // its character, so that the PDF's text can be searched and copied;
        // Chinese from the print font, which does the same.
        f.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"),
                       printCjkFamily()});
        f.setStyleHint(QFont::SansSerif);
    } else {
        f.setFamilies({family, printCjkFamily()});
        f.setStyleHint(QFont::Serif);
    }
    f.setPointSize(style_.pointSize + delta);
    f.setBold(bold);
    font_ = f;
    p_.setFont(font_);
}

int ReportPages::textWidth(const QString& s) const
{
    return QFontMetrics(font_, p_.device()).horizontalAdvance(s);
}

int ReportPages::textHeight() const
{
    return QFontMetrics(font_, p_.device()).height();
}

void ReportPages::text(int x, int y, const QString& s, const QColor& c)
{
    // Returning before beginPendingPage means an empty string never produces a pending page.
    if (s.isEmpty())
        return;
    beginPendingPage();
    p_.setFont(font_);
    p_.setPen(ink(c));
    // drawText places the baseline at the given y, so the ascent is added to make y the top of the
    // text.
    p_.drawText(QPointF(x, y + QFontMetrics(font_, p_.device()).ascent()), s);
}

void ReportPages::textRight(int right, int y, const QString& s, const QColor& c)
{
    text(right - textWidth(s), y, s, c);
}

void ReportPages::textCentred(int y, const QString& s, const QColor& c)
{
    text((printWidth_ - textWidth(s)) / 2, y, s, c);
}

void ReportPages::line(int x1, int y1, int x2, int y2, double widthPx, const QColor& c)
{
    beginPendingPage();
    QPen pen(ink(c));
    pen.setWidthF(std::max(1.0, widthPx));
    pen.setCapStyle(Qt::FlatCap);
    p_.setPen(pen);
    p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void ReportPages::printLine(const QString& s, const QColor& c)
{
    text(mm(20), lineY, s, c);
    nextLine();
}

void ReportPages::nextLine()
{
    lineY += lineHeight;
    // Keeps a 20 mm bottom margin; passing it only marks a new page.
    if (pageHeight() - mm(20) < lineY)
        newPage();
}

void ReportPages::ensureChartRoom()
{
    // Room for a chart is mm(86) plus five lines, checked against a 5 mm bottom margin.
    if (pageHeight() - mm(5) < mm(86) + 5 * lineHeight + lineY)
        newPage();
}

void ReportPages::newPage()
{
    pendingPage_ = true;
    // lineY is reset now, although the page itself appears only on the next drawing call.
    lineY = mm(15) + mm(style_.laterHeaderSpaceMm);
}

void ReportPages::beginPendingPage()
{
    if (!pendingPage_)
        return;
    // The flag is cleared before drawing, because pageNumberAtTop and simulatedMarkAtTop draw
    // through text(), which calls back here and would otherwise start yet another page.
    pendingPage_ = false;
    if (auto* paged = dynamic_cast<QPagedPaintDevice*>(p_.device()))
        paged->newPage();
    ++page_;
    if (style_.pageNumbers || style_.simulated) {
        // The caller's font is saved, the marks are printed in the base font, and then the
        // caller's font is restored for its own drawing.
        const QFont keep = font_;
        setFont();
        if (style_.pageNumbers)
            pageNumberAtTop(QString());
        simulatedMarkAtTop();
        font_ = keep;
        p_.setFont(font_);
    }
}

void ReportPages::simulatedMarkAtTop()
{
    if (!style_.simulated)
        return;
    const QFont keep = font_;
    setFont(2, true);
    text(mm(10), printerPixels(40),
         Simulated::dataText() + QStringLiteral("（模擬儀器，並非真實測量）"), PrintColours::Red);
    font_ = keep;
    p_.setFont(font_);
}

void ReportPages::pageNumberAtTop(const QString& prefix)
{
    // With page numbers off only the prefix remains. The text ends 30 printer pixels left of the
    // print width.
    const QString s = prefix + (style_.pageNumbers ? pageNumberText(page_) : QString());
    text(printWidth_ - textWidth(s) - printerPixels(30), printerPixels(40), s);
}

void ReportPages::pageHeading(const PageHeadingText& h)
{
    setFont();
    const double printed = DayNumber::fromDateTime(h.printedAt);
    pageNumberAtTop(Format::shortDate(printed) + QStringLiteral(" Printed.  "));
    simulatedMarkAtTop();

    lineY += mm(style_.firstHeaderSpaceMm);

    if (style_.reportHeading) {
        setFont(4);
        const QString title =
            h.reportTitle.trimmed().isEmpty() ? defaultReportTitle() : h.reportTitle;
        textCentred(lineY, title, PrintColours::Black);
        // lineHeight was measured in the base font, so mm(4) is added to clear a title set four
        // points larger.
        lineY += mm(4) + lineHeight;
        setFont(2);
        // An empty practice line prints nothing but still takes up its line.
        for (const QString& practice : {h.practiceLine1, h.practiceLine2}) {
            textCentred(lineY, practice, PrintColours::Blue);
            lineY += lineHeight;
        }
    }

    setFont();
    const QDateTime measured = DayNumber::toDateTime(h.measuredAt);
    const QString when = QStringLiteral("測量日期: ") + Format::shortDate(h.measuredAt) +
                         QStringLiteral(" : ") +
                         measured.toString(QString::fromLatin1(Format::LongTime));
    textRight(printWidth_ - mm(10), lineY, when, PrintColours::Black);
    text(mm(20), lineY, h.product + QStringLiteral(" Version: 6"), PrintColours::Red);
    lineY += lineHeight;

    // Draws a rule a fifth of a millimetre thick, from 10 mm to 2 mm short of the print width.
    line(mm(10), lineY, printWidth_ - mm(2), lineY, mm(1) / 5.0, PrintColours::Black);
    lineY += mm(3);
}

QStringList ReportPages::wrap(const QString& text, double widthMm) const
{
    QStringList lines;
    const int width = std::max(1, mm(widthMm));
    QString t = text;
    // CRLF is replaced before lone CR, so a Windows line end yields one break rather than an extra
    // empty paragraph.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        // Blank or whitespace-only paragraphs keep their place as empty lines.
        if (paragraph.trimmed().isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font_, p_.device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(width);
            QString piece = paragraph.mid(l.textStart(), l.textLength());
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
    }
    return lines;
}

bool ReportPages::aborted()
{
    // Once the answer is true, the hook is not asked again and the result stays true.
    if (!aborted_ && abortRequested_)
        aborted_ = abortRequested_();
    return aborted_;
}

ChartPaint ReportPages::chartPaint() const
{
    ChartPaint paint = ChartPaint::forResolution(dpi_, style_.colour);
    paint.font.setFamilies({printCjkFamily()});
    // The normal print size keeps the screen chart's text size relative to
    // the chart; the small one shrinks it alike.
    paint.font.setPixelSize(
        int(std::lround(ChartPaint::defaultFont().pixelSize() * style_.pointSize / 10.0)));
    return paint;
}

void setUpPdfPage(QPdfWriter& writer, int resolution)
{
    writer.setResolution(resolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
}

bool WritePrintoutPdf(const QString& path, const QString& title, const PrintoutLayout& layout,
                      QString* error, int resolution)
{
    // The pages are made in memory and written as one private file: a
    // report holds name, address and telephone.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter is ended and the writer destroyed within this block, so the buffer holds the
        // finished PDF when it is read.
        QPdfWriter writer(&buffer);
        setUpPdfPage(writer, resolution);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("V.Y.R.A."));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("the PDF file cannot be started");
            return false;
        }
        // No abort hook is passed, so the layout is never asked to stop.
        layout(painter, {});
        painter.end();
    }
    return writeUserFile(path, buffer.data(), error);
}

} // namespace vyra
