#pragma once

// The analysis window "資料分析": the analysis of one measurement of the
// current subject on eight pages (one class each, see analysispage.h). The
// window owns the analysis in force and the list of the subject's stored
// measurements; choosing another row analyses that measurement. The chart
// selection and the last page live in the workspace.

#include "analysis/charts/charts.h"
#include "analysis/widgets/analysispage.h"

#include <QDialog>

#include <array>
#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;

namespace vyra {

class ChartsPage;
class ConditionPage;
class FindingBrowser;
class NotesPage;
class PrintPage;

class AnalysisWindow : public QDialog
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

    AnalysisWindow(Workspace& workspace, AnalysisRecords& records, QWidget* parent = nullptr);
    ~AnalysisWindow() override;

    // --- state, for the report and for tests --------------------------------
    const AnalysisState& state() const { return *state_; }
    bool hasAnalysis() const { return state_->result.has_value(); }
    const AnalysisResult* result() const { return state_->result ? &*state_->result : nullptr; }
    const AnalysisInput& analysedInput() const { return state_->input; }
    const FindingLists& findingLists() const { return state_->lists; }
    const std::vector<MatchedProgram>& matchedPrograms() const { return state_->practiceMatches; }
    AnalysisPage* page(Page page) const { return pageList_[std::size_t(page)]; }
    ConditionPage& conditionPage() const { return *condition_; }
    ChartsPage& chartsPage() const { return *charts_; }
    NotesPage& notesPage() const { return *notes_; }
    PrintPage& printPage() const { return *print_; }

    QString notes() const;
    bool notesChanged() const;
    bool unfinishedShown() const;
    ChartId currentChart() const;
    QString firstStatusText() const;
    static QString pageHint(int page);

    // --- actions, as the controls run them ----------------------------------
    // Makes a row of the measurement list current (Select measurement).
    void selectMeasurementRow(int row);
    int currentMeasurementRow() const { return state_->currentRow; }
    int measurementRowCount() const { return int(state_->rows.size()); }
    void chooseChartGroup(int group);
    void chooseChart(int choice);
    void setValuesMode(bool energy);
    void setIndexDisplay(int mode);
    void setNotes(const QString& text); // as if typed
    void showPage(int page);
    double headerSpaceMm() const;

protected:
    void done(int r) override;

private:
    void open();
    void analyse();
    void refreshAll();
    void onRowChanged(int row);
    bool saveNotesLeaving();
    void onPageChanged(int page);

    std::unique_ptr<AnalysisState> state_;
    FindingBrowser* browser_ = nullptr;
    std::array<AnalysisPage*, PageCount> pageList_{};
    ConditionPage* condition_ = nullptr;
    ChartsPage* charts_ = nullptr;
    NotesPage* notes_ = nullptr;
    PrintPage* print_ = nullptr;

    QTabWidget* pages_ = nullptr;
    QLabel* simulatedMark_ = nullptr;
    QLabel* statusHint_ = nullptr;
    QLabel* statusNotice_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

// Opens the analysis of the workspace's measurement from the measurement
// window, modal over `measurementWindow`, which keeps running and has the
// focus again afterwards; when 12 or more points were measured since the
// counter last moved, advances the instrument's usage counter once.
void RunEnergyAnalysis(Workspace& workspace, AnalysisRecords& records, QWidget* measurementWindow);

} // namespace vyra
