#pragma once

// Page "資料列印": what the printed report holds and how it is laid out. The
// options are read from the settings when the window opens and written back
// when it closes.

#include "analysis/report/printreport.h"
#include "analysis/widgets/analysispage.h"

#include <functional>
#include <memory>

class QCheckBox;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vyra {

class PrintAbortWindow;

class PrintPage final : public AnalysisPage
{
    Q_OBJECT
public:
    explicit PrintPage(AnalysisState& state, QWidget* parent = nullptr);
    ~PrintPage() override;

    // Where the treatment notes that the report prints come from.
    void setNotesSource(std::function<QString()> notes) { notes_ = std::move(notes); }

    QString caption() const override { return QStringLiteral("資料列印"); }
    QString hint() const override
    {
        return QStringLiteral(
            "當您選擇【開始列印】,系統將會把您在[列印資料選項]中勾選的資料列印出來.");
    }
    void closing() override;
    void refresh() override;

    // The report as the page's options stand now.
    ReportOptions reportOptions();
    ReportContent reportContent() const;
    // "VYRA Analysis Report_" + subject number + ".pdf"
    QString suggestedPdfName() const;

    // "列  印", "列印設定", "預覽列印", "匯出 PDF".
    void printReport();
    void setUpPrinter();
    void previewReport();
    void exportReport();

    // The header space, in millimetres.
    double headerSpaceMm() const { return headerSpaceMm_; }

    // The printer "列  印" prints on: the one chosen with "列印設定", else
    // the system's default.
    QPrinter& printer();

private:
    void loadPrintOptions();
    void storePrintOptions();
    void updatePrintDependencies();
    void updateHeaderSpaceDisplay();

    PrintoutLayout reportLayout();

    std::function<QString()> notes_;
    std::unique_ptr<QPrinter> printer_;
    PrintAbortWindow* abortWindow_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* setupButton_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* pdfButton_ = nullptr;

    double headerSpaceMm_ = 20;
    QCheckBox* printChecks_[44] = {};
    QRadioButton* detailed_ = nullptr;
    QRadioButton* brief_ = nullptr;
    QRadioButton* colourMode_ = nullptr;
    QRadioButton* monoMode_ = nullptr;
    QRadioButton* smallPrint_ = nullptr;
    QRadioButton* normalPrint_ = nullptr;
    QRadioButton* firstPageOnly_ = nullptr;
    QRadioButton* everyPage_ = nullptr;
    QRadioButton* centimetres_ = nullptr;
    QRadioButton* inches_ = nullptr;
    QRadioButton* fullSubject_ = nullptr;
    QRadioButton* shortSubject_ = nullptr;
    QSpinBox* headerSpin_ = nullptr;
    QLabel* headerDisplay_ = nullptr;
};

} // namespace vyra
