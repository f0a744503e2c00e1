#pragma once

// ComparisonEntryWindow, "比對分析資料異動": builds the multiple comparison's
// set from the records: a measurement of the chosen subject is added, an
// entry of the set removed.

#include <QDialog>

#include <array>

class QAction;
class QLabel;
class QTableView;
class QTableWidget;

namespace vyra {

struct CompareState;
struct Workspace;
class MeasurementList;
class SubjectList;
class SubjectSearchRow;

class ComparisonEntryWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Tool
    {
        Add,
        Remove,
        Exit
    };
    enum class Focus
    {
        None,
        Subjects,
        Measurements,
        Set
    };

    ComparisonEntryWindow(Workspace& workspace, CompareState& state, QWidget* parent = nullptr);
    ~ComparisonEntryWindow() override;

    // "載入資料" or a double-click on a measurement.
    void addCurrentMeasurement();
    // "移  除" or a double-click on the set grid: the selected entry.
    void removeSelected();
    // As when a grid receives the focus.
    void focusGrid(Focus f);
    // A click on set grid row `row` (0-based).
    void clickSetRow(int row);
    void search(const QString& text);
    void sortByColumn(int column);

    QAction* action(Tool t) const { return actions_.at(std::size_t(t)); }
    SubjectList* subjects() const { return subjects_; }
    MeasurementList* measurements() const { return measurements_; }
    QTableView* subjectGrid() const { return subjectGrid_; }
    QTableView* measurementGrid() const { return measurementGrid_; }
    QTableWidget* setGrid() const { return setGrid_; }
    SubjectSearchRow* searchRow() const { return searchRow_; }
    int selectedSetRow() const; // 1-based; 0 none
    QString countsText() const;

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
    void fillSetGrid();
    void selectSetRow(int n);
    void updateCounts();

    Workspace& ws_;
    CompareState& state_;
    Focus focus_ = Focus::None;

    std::array<QAction*, 3> actions_{};
    SubjectSearchRow* searchRow_ = nullptr;
    QLabel* counts_ = nullptr;
    SubjectList* subjects_ = nullptr;
    MeasurementList* measurements_ = nullptr;
    QTableView* subjectGrid_ = nullptr;
    QTableView* measurementGrid_ = nullptr;
    QTableWidget* setGrid_ = nullptr;
};

} // namespace vyra
