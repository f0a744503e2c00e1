#pragma once

// The analysis window "資料分析": the analysis of one measurement of the
// current subject on eight pages, the chart canvas, the finding lists, the
// treatment notes and the print options. It owns the analysis result; the
// chart selection and the last page live in the workspace.

#include "analysis/analysis.h"
#include "analysis/charts/charts.h"
#include "core/workspace.h"
#include "programs/findings.h"
#include "store/records.h"

#include <QDialog>
#include <QPointer>

#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace vyra {

class AnalysisRecords;
class ChartCanvas;
class MeasurementRowsModel;
class PartsBar;

class TEkany : public QDialog
{
    Q_OBJECT
public:
    enum Page
    {
        PageCondition = 0, // "體能狀況"
        PageCharts,        // "分析圖表"
        PageMeridians,     // "經絡分析"
        PagePrescriptions, // "醫方資料"
        PageLifestyle,     // "養生建議"
        PagePrograms,      // "專家療程"
        PageNotes,         // "處置記錄"
        PagePrint,         // "資料列印"
        PageCount
    };

    TEkany(Workspace& workspace, AnalysisRecords& records, QWidget* parent = nullptr);
    ~TEkany() override;

    // --- state, for the report and for tests --------------------------------
    bool hasAnalysis() const { return result_.has_value(); }
    const AnalysisResult* result() const { return result_ ? &*result_ : nullptr; }
    const AnalysisInput& analysedInput() const { return input_; }
    const FindingLists& findingLists() const { return lists_; }
    const std::vector<MatchedProgram>& matchedPrograms() const { return practiceMatches_; }
    QString notes() const;
    bool notesChanged() const { return notesChanged_; }
    bool unfinishedShown() const;
    ChartId currentChart() const;
    QString firstStatusText() const;
    static QString pageHint(int page);

    // --- actions, as the controls run them ----------------------------------
    // Makes a row of the measurement list current (Select measurement).
    void selectMeasurementRow(int row);
    int currentMeasurementRow() const { return currentRow_; }
    int measurementRowCount() const { return int(rows_.size()); }
    void chooseChartGroup(int group);
    void chooseChart(int choice);
    void setValuesMode(bool energy);
    void setIndexDisplay(int mode);
    void setNotes(const QString& text); // as if typed
    void showPage(int page);
    // The header space of the print options, in millimetres.
    double headerSpaceMm() const { return headerSpaceMm_; }

protected:
    void done(int r) override;

private:
    // Building.
    QWidget* buildConditionPage();
    QWidget* buildChartsPage();
    QWidget* buildMeridiansPage();
    QWidget* buildPrescriptionsPage();
    QWidget* buildLifestylePage();
    QWidget* buildProgramsPage();
    QWidget* buildNotesPage();
    QWidget* buildPrintPage();

    // Workflow.
    void open();
    void analyse();
    void refreshAll();
    void fillConditionPage();
    void fillValuesGrid();
    void fillBalanceGrid();
    void fillIndexRows();
    void fillIndexBox();
    void fillFindings();
    void redrawChart();
    void updateChartButtons();
    void updateLowEnergy();
    void blink();
    void onRowChanged(int row);
    bool saveNotesLeaving();
    void saveNotesClosing();
    void onPageChanged(int page);
    void showFinding(int listKind, int index);
    void showLibraryFinding(int index);
    void showProgram(int index);
    QString adviceText(const std::vector<AdviceLine>& lines, int code);
    void loadPrintOptions();
    void storePrintOptions();
    void updatePrintDependencies();
    void updateHeaderSpaceDisplay();

    Workspace& ws_;
    AnalysisRecords& records_;

    AnalysisInput input_;
    std::optional<AnalysisResult> result_;
    std::vector<MeasurementRecord> rows_;
    int currentRow_ = -1;
    bool notesChanged_ = false;
    bool settingNotes_ = false;
    bool valuesMode_ = true;
    bool listSync_ = false;
    FindingLists lists_;
    std::vector<MatchedProgram> practiceMatches_;
    std::vector<ExpertProgram> practicePrograms_;
    std::vector<ExpertProgram> libraryPrograms_;
    int blinkTimer_ = 0;
    bool blinkOn_ = true;
    double headerSpaceMm_ = 20;

    // Controls under their design names.
    QTabWidget* PageControl1 = nullptr;
    QLabel* statusHint_ = nullptr;
    QLabel* statusNotice_ = nullptr;
    QPushButton* closeButton_ = nullptr;

    // Page 0.
    QLabel* subjectNo_ = nullptr;
    QLabel* subjectName_ = nullptr;
    QLabel* birthday_ = nullptr;
    QLabel* presentAge_ = nullptr;
    QLabel* telephone_ = nullptr;
    QLabel* potential_ = nullptr;
    QLabel* potentialNote_ = nullptr;
    QLabel* sex_ = nullptr;
    QLabel* measuredDate_ = nullptr;
    QLabel* measuredTime_ = nullptr;
    QLabel* measuredAge_ = nullptr;
    QLabel* unfinished_ = nullptr;
    MeasurementRowsModel* rowsModel_ = nullptr;
    QTableView* DBAdvGrid1 = nullptr;
    QTableView* DBAdvGrid2 = nullptr;
    QPushButton* valuesToggle_ = nullptr;
    QLabel* valuesTitle_ = nullptr;
    QLabel* valuesAverage_ = nullptr;
    QTableWidget* AdvStringGrid1 = nullptr;
    QTableWidget* AdvStringGrid2 = nullptr;
    QComboBox* indexSelector_ = nullptr;
    QLabel* indexCaption_ = nullptr;
    QLabel* indexFigure_ = nullptr;
    QLabel* lowEnergyLamp0_ = nullptr;
    struct IndexRow
    {
        QLabel* figures = nullptr;
        QLabel* ratio = nullptr;
        QLabel* range = nullptr;
        QLabel* sentence = nullptr;
        PartsBar* bar = nullptr;
    };
    IndexRow indexRows_[5];

    // Page 1.
    ChartCanvas* canvas_ = nullptr;
    QLabel* chartCaption_ = nullptr;
    QToolButton* groupButtons_[6] = {};
    QToolButton* choiceButtons_[4] = {};
    QLabel* lowEnergyLabel_ = nullptr;
    QLabel* lowEnergyLamp1_ = nullptr;
    QToolButton* loadRecordsButton_ = nullptr;

    // Pages 2 to 5.
    QListWidget* findingList_ = nullptr;
    QListWidget* prescriptionList_ = nullptr;
    QListWidget* dietList_ = nullptr;
    QListWidget* multiList_ = nullptr;
    QVBoxLayout* multiSlots_[3] = {};
    QPlainTextEdit* findingUpper_ = nullptr;
    QPlainTextEdit* findingLower_ = nullptr;
    QPlainTextEdit* prescriptionPane_ = nullptr;
    QPlainTextEdit* dietPane_ = nullptr;
    QListWidget* programList_ = nullptr;
    QPlainTextEdit* programPane_ = nullptr;

    // Page 6.
    QPlainTextEdit* notesEdit_ = nullptr;

    // Page 7.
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

// Opens the analysis of the workspace's measurement from the measurement
// window: hides `measurementWindow` while the analysis window is open, shows
// it again afterwards and, when 12 or more points were measured since the
// counter last moved, advances the instrument's usage counter once.
void RunEnergyAnalysis(Workspace& workspace, AnalysisRecords& records,
                       QWidget* measurementWindow);

} // namespace vyra
