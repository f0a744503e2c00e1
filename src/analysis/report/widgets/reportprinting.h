#pragma once

// Printing a printout from a window: the printer set-up, the system's print
// dialog, printing with the abort window "列印", the print preview and the
// export as a PDF file. The analysis report and the comparison printouts
// all go through here.

#include "analysis/report/reportpages.h"

#include <QString>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace vyra {

class PrintAbortWindow;

// The printer a window prints on: the system's default printer (every
// printer the printing system knows can be chosen), at its full resolution.
void preparePrinter(QPrinter& printer);

// "列印設定": the system's printer choice; the choice stays with `printer`.
// False when cancelled.
bool setUpPrinter(QPrinter& printer, QWidget* parent);

enum class PrintResult
{
    Cancelled, // the print dialog was cancelled
    Printed,
    Aborted, // "中斷列印": the job was aborted, nothing more was printed
    Failed,  // the printer could not be started
};

// Prints on `printer` under the job title, with `abortWindow` (may be null)
// shown while the pages are produced; window events run between sections so
// that "中斷列印" acts. An aborted job is cancelled, not finished.
PrintResult printPrintout(QPrinter& printer, const QString& jobTitle, const PrintoutLayout& layout,
                          PrintAbortWindow* abortWindow);

// "列  印": the system's print dialog, then printPrintout().
PrintResult printWithDialog(QPrinter& printer, const QString& jobTitle,
                            const PrintoutLayout& layout, PrintAbortWindow* abortWindow,
                            QWidget* parent);

// "預覽列印": a preview of the same pages on `printer`'s paper. The caller
// shows it (exec) and owns it.
QPrintPreviewDialog* makePrintPreview(QPrinter& printer, const PrintoutLayout& layout,
                                      QWidget* parent);

// The file name suggested for a printout: "/" and other characters that
// cannot stand in a name replaced, no "_" left at the end (a measurement not
// yet stored has no number), ".pdf" at the end.
QString pdfFileName(const QString& name);

// "匯出 PDF": asks for a file name (starting in the home folder with
// `suggestedName`) and writes the PDF there. Returns the file written, or an
// empty text when cancelled; a failure is shown as a message.
QString exportPdf(const QString& suggestedName, const QString& title, const PrintoutLayout& layout,
                  QWidget* parent);

// Tests choose the file without a person: the next export takes this name
// (an empty name acts as cancel) instead of showing the file dialog.
void setNextPdfFileName(const QString& name);

} // namespace vyra
