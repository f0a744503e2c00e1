// Printing from a window: export as PDF through the file chooser, printing
// with the abort window, the print preview.

#include "analysis/report/printreport.h"
#include "analysis/report/widgets/reportprinting.h"
#include "core/widgets/messagedialog.h"
#include "practice/widgets/printabortwindow.h"
#include "report/reportfixture.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;
using namespace vyra::testing;

namespace {

// Reads the "Pages: N" line of pdfinfo's output. It returns -1 when pdfinfo fails or prints no
// such line, so any "> 5" check then fails.
int pdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Captures the content and options by value, so the layout stays usable after the caller's objects
// are gone, and passes the abort hook through to PrintReport.
PrintoutLayout reportLayout(const ReportContent& c, const ReportOptions& o)
{
    return [c, o](QPainter& painter, const std::function<bool()>& abortRequested) {
        return PrintReport(painter, c, o, abortRequested);
    };
}

} // namespace

class TestReportPrinting : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // Built once per test object and shared by every test.
    const ReportContent content_ = reportContent();

private Q_SLOTS:
    // Clears the recorded messages before each test, so the history checks count only that test's
    // messages.
    void init() { MessageDialog::resetForTests(); }

    // setNextPdfFileName supplies the name the file chooser returns. The first argument of
    // exportPdf is the suggested file name.
    void exportPdf()
    {
        const PrintoutLayout layout = reportLayout(content_, allOptions());
        // A name without the extension gets it.
        setNextPdfFileName(dir_.filePath(QStringLiteral("export")));
        const QString written = vyra::exportPdf(QStringLiteral("VYRA Analysis Report_A0001.pdf"),
                                                QStringLiteral("t"), layout, nullptr);
        QCOMPARE(written, dir_.filePath(QStringLiteral("export.pdf")));
        // "More than five pages" is taken to mean a full report was written.
        QVERIFY(pdfPages(written) > 5);
        QVERIFY(MessageDialog::history().isEmpty());

        // Cancelled: nothing written, nothing said.
        setNextPdfFileName(QString());
        // An empty chooser result means the user cancelled.
        QVERIFY(vyra::exportPdf(QStringLiteral("x.pdf"), QString(), layout, nullptr).isEmpty());
        QVERIFY(MessageDialog::history().isEmpty());

        // A folder that does not exist: the user is told.
        setNextPdfFileName(dir_.filePath(QStringLiteral("missing/r.pdf")));
        // The write fails, exportPdf returns an empty path, and exactly one error message is
        // shown.
        QVERIFY(vyra::exportPdf(QStringLiteral("x.pdf"), QString(), layout, nullptr).isEmpty());
        QCOMPARE(MessageDialog::history().size(), 1);
        QCOMPARE(MessageDialog::history().front().kind, MessageKind::Error);
    }

    // A name typed without ".pdf" gets it; the chooser asked about the name
    // as typed, so a file under the new name is not replaced without a
    // question whose default is no.
    void exportAsksBeforeReplacingUnderTheAddedName()
    {
        // A file named "kept.pdf" with known content is created, so the test can see whether it
        // was replaced.
        const PrintoutLayout layout = reportLayout(content_, allOptions());
        const QString existing = dir_.filePath(QStringLiteral("kept.pdf"));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        // Answers "no" to the replace question. Nothing is written and the old three bytes remain.
        MessageDialog::setNextAnswer(false);
        setNextPdfFileName(dir_.filePath(QStringLiteral("kept")));
        QVERIFY(vyra::exportPdf(QStringLiteral("x.pdf"), QString(), layout, nullptr).isEmpty());
        QCOMPARE(MessageDialog::history().size(), 1);
        QCOMPARE(MessageDialog::history().front().kind, MessageKind::WarningQuestion);
        // The question names the full path with the added extension.
        QVERIFY(MessageDialog::history().front().text.contains(existing));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        f.close();

        // With "yes", the file is replaced and its path returned.
        MessageDialog::setNextAnswer(true);
        setNextPdfFileName(dir_.filePath(QStringLiteral("kept")));
        QCOMPARE(vyra::exportPdf(QStringLiteral("x.pdf"), QString(), layout, nullptr), existing);
        QVERIFY(pdfPages(existing) > 5);
    }

    // Rules shown by these rows: a "_" left right before the extension is dropped, a missing
    // ".pdf" is added, "/" becomes "_", and leading dots are removed. For example, "歷次趨勢_A/12.pdf"
    // becomes "歷次趨勢_A_12.pdf".
    void suggestedFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("a stored measurement") << "VYRA Analysis Report_A0001.pdf"
                                              << "VYRA Analysis Report_A0001.pdf";
        QTest::newRow("not stored yet") << "VYRA Analysis Report_.pdf"
                                        << "VYRA Analysis Report.pdf";
        QTest::newRow("without .pdf") << "VYRA Analysis Report_"
                                      << "VYRA Analysis Report.pdf";
        QTest::newRow("a number with a slash") << "歷次趨勢_A/12.pdf"
                                               << "歷次趨勢_A_12.pdf";
        QTest::newRow("a hidden name") << "..x.pdf"
                                       << "x.pdf";
    }
    void suggestedFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(pdfFileName(name), file);
    }

    // "中斷列印" pressed while the charts print: the job is aborted, the
    // abort window hidden, the job title cleared, and no later section ran.
    void abortWindowEndsTheJob()
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir_.filePath(QStringLiteral("printed.pdf")));
        PrintAbortWindow abortWindow;
        // asked counts the calls PrintReport makes to the abort hook.
        int asked = 0;
        bool windowShown = false;
        bool bodySectionRan = false;
        // Everything is captured by reference; all these locals outlive the printPrintout call.
        const PrintoutLayout layout = [&](QPainter& painter, const std::function<bool()>& hook) {
            return PrintReport(painter, content_, allOptions(), [&] {
                // Records whether the abort window was visible during any hook call.
                windowShown = windowShown || abortWindow.isVisible();
                // The button is clicked before the real hook is asked, so that same call already
                // sees the abort.
                if (++asked == 4)
                    abortWindow.findChild<QPushButton*>(QStringLiteral("AbortButton"))->click();
                const bool aborted = hook();
                // Any call past the 25th that still finds no abort counts as a later section
                // having run.
                bodySectionRan = bodySectionRan || (asked > 25 && !aborted);
                return aborted;
            });
        };
        QCOMPARE(printPrintout(printer, QStringLiteral("VYRA Analysis Report_A0001"), layout,
                               &abortWindow),
                 PrintResult::Aborted);
        QVERIFY(windowShown);
        QVERIFY(!abortWindow.isVisible());
        QVERIFY(!bodySectionRan);
        // The job title is cleared after an aborted job.
        QVERIFY(printer.docName().isEmpty());

        // The same printout without an abort prints to the end.
        printer.setOutputFileName(dir_.filePath(QStringLiteral("printed2.pdf")));
        // The same abort window is reused, so an earlier abort must not carry over into this job.
        QCOMPARE(printPrintout(printer, QStringLiteral("t"), reportLayout(content_, allOptions()),
                               &abortWindow),
                 PrintResult::Printed);
        QVERIFY(pdfPages(dir_.filePath(QStringLiteral("printed2.pdf"))) > 5);
    }

    void previewShowsEveryPage()
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat); // no printer needed
        // A4 portrait with 5 mm margins; the comparison below assumes the reference PDF uses the
        // same paper and margins.
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                          QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        const QString pdf = dir_.filePath(QStringLiteral("preview-reference.pdf"));
        QVERIFY(WriteReportPdf(pdf, content_, allOptions()));
        // The dialog has no parent, so the unique_ptr owns it.
        std::unique_ptr<QPrintPreviewDialog> preview(
            makePrintPreview(printer, reportLayout(content_, allOptions()), nullptr));
        preview->show();
        auto* widget = preview->findChild<QPrintPreviewWidget*>();
        QVERIFY(widget);
        // The preview renders its pages after being shown, so QTRY_VERIFY polls until pages
        // appear.
        QTRY_VERIFY(widget->pageCount() > 0);
        // The same paper and margins: as many pages as the PDF file.
        QCOMPARE(widget->pageCount(), pdfPages(pdf));
    }
};

QTEST_MAIN(TestReportPrinting)
#include "test_report_printing.moc"
