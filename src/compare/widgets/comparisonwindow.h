/*
 * Declares the two-sided comparison dialog: a fixed current side, an optional chosen side, the
 * chart style, and accessors for its toolbar actions, panel labels, lists, grids, chart and status
 * text.
 */
#pragma once

// ComparisonWindow, "能量比對": the measurement in hand beside one stored
// measurement picked from the records, both as deviation charts over the
// same 24 points, printed on one page.

#include "compare/comparisoncharts.h"
#include "compare/comparisonprint.h"
#include "compare/comparisonside.h"

#include <QDialog>

#include <array>
#include <optional>

class QAction;
class QLabel;
class QStatusBar;
class QTableView;

namespace vyra {

struct CompareState;
struct Workspace;
class ChartView;
class MeasurementList;
class PrintAbortWindow;
class SubjectList;
class SubjectSearchRow;

class ComparisonWindow : public QDialog
{
    Q_OBJECT
public:
    // Each value indexes actions_ directly, so the order must match the toolbar commands created
    // in build, and the count of values must match the size of actions_, which is 7.
    enum class Tool
    {
        Bars,
        Curve,
        Print,
        Preview,
        Pdf,
        PrinterSetup,
        Exit
    };
    // FieldCount sizes each panel's label array. The values index labels in the order that build
    // adds the form rows.
    enum Field
    {
        Number,
        Name,
        Average,
        Potential,
        Date,
        Time,
        FieldCount
    };

    ComparisonWindow(Workspace& workspace, CompareState& state, QWidget* parent = nullptr);
    ~ComparisonWindow() override;

    // The current measurement row becomes the comparison side.
    void chooseComparison();
    void setChartStyle(ComparisonStyle style);
    ComparisonStyle chartStyle() const { return style_; }
    void search(const QString& text);
    void sortByColumn(int column);
    void print();
    void preview();
    QString exportAsPdf();

    const ComparisonSide& currentSide() const { return current_; }
    const std::optional<ComparisonSide>& comparisonSide() const { return comparison_; }
    ComparisonPrint printContent() const;

    QAction* action(Tool t) const { return actions_.at(std::size_t(t)); }
    // panel is 1-based: 1 is the current side and 2 is the comparison side. Any other value falls
    // outside fields_.
    QLabel* field(int panel, Field f) const
    {
        return fields_[std::size_t(panel - 1)][std::size_t(f)];
    }
    SubjectList* subjects() const { return subjects_; }
    MeasurementList* measurements() const { return measurements_; }
    QTableView* subjectGrid() const { return subjectGrid_; }
    QTableView* measurementGrid() const { return measurementGrid_; }
    ChartView* chart() const { return chart_; }
    SubjectSearchRow* searchRow() const { return searchRow_; }
    QString statusText() const;

    static QString statusHint(); // "請雙擊 [數據資料] 欄更改或載入欲比對資料"

    // Both lists read again (F5): what other workstations changed meanwhile.
    bool refreshLists();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void build();
    void openLists();
    void subjectRowChanged();
    void goToSubjectRow(int row);
    void showSide(int panel, const ComparisonSide* side);
    PrintAbortWindow* abortWindow();

    Workspace& ws_;
    CompareState& state_;
    ComparisonSide current_;
    // Stays empty until chooseComparison finds both a subject and a measurement.
    std::optional<ComparisonSide> comparison_;
    ComparisonStyle style_ = ComparisonStyle::Bars;

    std::array<QAction*, 7> actions_{};
    // Indexed [panel - 1][Field].
    std::array<std::array<QLabel*, FieldCount>, 2> fields_{};
    SubjectSearchRow* searchRow_ = nullptr;
    SubjectList* subjects_ = nullptr;
    MeasurementList* measurements_ = nullptr;
    QTableView* subjectGrid_ = nullptr;
    QTableView* measurementGrid_ = nullptr;
    ChartView* chart_ = nullptr;
    QStatusBar* status_ = nullptr;
    // Set only when state_ has no abort window. It is parented to this dialog.
    PrintAbortWindow* ownAbortWindow_ = nullptr;
};

// The opening of the comparison from the measurement window.
void RunComparison(Workspace& workspace, CompareState& state, QWidget* parent);

} // namespace vyra
