/*
 * Drives a PrintoutLayout from a window onto a system printer, a print preview or a PDF file.
 * printPrintout opens the painter, shows the abort window and hands the layout a hook that pumps
 * events and reports an abort, then cancels or finishes the job; printWithDialog puts the print
 * dialog in front of it. exportPdf takes its file name either from the file chooser or from a name
 * set once by setNextPdfFileName, and writes the file through WritePrintoutPdf.
 */
#include "analysis/report/widgets/reportprinting.h"

#include "core/widgets/messagedialog.h"
#include "practice/widgets/printabortwindow.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include <optional>

namespace vyra {

namespace {
std::optional<QString>& nextPdfFileName()
{
    // One pending name is shared by the whole program, and exportPdf consumes it on its next call.
    static std::optional<QString> n;
    return n;
}
} // namespace

void setNextPdfFileName(const QString& name)
{
    nextPdfFileName() = name;
}

void preparePrinter(QPrinter& printer)
{
    const QPrinterInfo standard = QPrinterInfo::defaultPrinter();
    // Without a default printer, the printer keeps the name it already had.
    if (!standard.isNull())
        printer.setPrinterName(standard.printerName());
    // With full page off, painter coordinates start at the printable area rather than at the paper
    // edge.
    printer.setFullPage(false);
}

bool setUpPrinter(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("列印設定"));
    // Choosing only: nothing is printed from here.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    // The OK button is relabelled wherever the dialog has placed it among its button boxes.
    for (auto* box : dialog.findChildren<QDialogButtonBox*>())
        if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
            ok->setText(QStringLiteral("確  定"));
    return dialog.exec() == QDialog::Accepted;
}

PrintResult printPrintout(QPrinter& printer, const QString& jobTitle, const PrintoutLayout& layout,
                          PrintAbortWindow* abortWindow)
{
    printer.setDocName(jobTitle);
    QPainter painter;
    if (!painter.begin(&printer)) {
        printer.setDocName(QString());
        // Fails before the abort window is shown, and the job title is cleared just as on every
        // other way out.
        return PrintResult::Failed;
    }
    if (abortWindow)
        abortWindow->begin();
    const auto abortRequested = [&] {
        // Lets the abort window's button act while the pages are produced.
        QCoreApplication::processEvents();
        return (abortWindow && abortWindow->aborted()) ||
               printer.printerState() == QPrinter::Aborted;
    };
    const ReportOutcome outcome = layout(painter, abortRequested);
    // abort() comes before end(), so the job is cancelled instead of being finished.
    if (outcome.aborted)
        printer.abort();
    painter.end();
    printer.setDocName(QString());
    if (abortWindow)
        abortWindow->end();
    if (outcome.aborted)
        return PrintResult::Aborted;
    // A job that started but ended in the Error state counts as failed.
    return printer.printerState() == QPrinter::Error ? PrintResult::Failed : PrintResult::Printed;
}

PrintResult printWithDialog(QPrinter& printer, const QString& jobTitle,
                            const PrintoutLayout& layout, PrintAbortWindow* abortWindow,
                            QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (dialog.exec() != QDialog::Accepted)
        return PrintResult::Cancelled;
    return printPrintout(printer, jobTitle, layout, abortWindow);
}

QPrintPreviewDialog* makePrintPreview(QPrinter& printer, const PrintoutLayout& layout,
                                      QWidget* parent)
{
    auto* dialog = new QPrintPreviewDialog(&printer, parent);
    dialog->setWindowTitle(QStringLiteral("預覽列印"));
    dialog->resize(900, 700);
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [layout](QPrinter* target) {
                         QPainter painter(target);
                         layout(painter, {});
                     });
    return dialog;
}

QString pdfFileName(const QString& name)
{
    QString base = name;
    if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    // A subject number is no folder, and an empty one leaves no dangling "_".
    for (QChar& c : base)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || !c.isPrint())
            c = QLatin1Char('_');
    // For example "A12/3_" becomes "A12_3", while a bare "_" is emptied and falls back to "VYRA".
    while (base.endsWith(QLatin1Char('_')) || base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    // Leading dots are removed so that the name never begins with a dot.
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    return (base.isEmpty() ? QStringLiteral("VYRA") : base) + QStringLiteral(".pdf");
}

QString exportPdf(const QString& suggestedName, const QString& title, const PrintoutLayout& layout,
                  QWidget* parent)
{
    QString path;
    // A name set for tests is taken once and cleared, so the following export asks again.
    if (nextPdfFileName()) {
        path = *nextPdfFileName();
        nextPdfFileName().reset();
    } else {
        path = QFileDialog::getSaveFileName(parent, QStringLiteral("匯出 PDF"),
                                            QDir::home().filePath(pdfFileName(suggestedName)),
                                            QStringLiteral("PDF (*.pdf)"));
    }
    // An empty path, whether from the chooser or from a test name, counts as cancel.
    if (path.isEmpty())
        return QString();
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
        // The chooser asked about the name as typed, not about this one.
        if (QFileInfo::exists(path) &&
            !ShowMessageDialog(MessageKind::WarningQuestion,
                               QStringLiteral("檔案 %1 已經存在，要取代它嗎？").arg(path), parent,
                               DefaultAnswer::No))
            return QString();
    }
    QString error;
    if (!WritePrintoutPdf(path, title, layout, &error)) {
        ShowMessageDialog(MessageKind::Error,
                          QStringLiteral("PDF 檔案無法寫入:\n") + path + QLatin1Char('\n') + error,
                          parent);
        return QString();
    }
    return path;
}

} // namespace vyra
