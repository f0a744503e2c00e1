#pragma once

// MultipleComparisonWindow, "多重能量比對": up to six stored measurements as
// curves on one absolute scale, the limits of a chosen entry, printed on
// one page. The set is built in ComparisonEntryWindow.

#include "compare/comparisonprint.h"

#include <QDialog>

#include <array>

class QAction;
class QLabel;
class QListWidget;
class QStatusBar;

namespace vyra {

struct CompareState;
struct Workspace;
class ChartView;
class PrintAbortWindow;

class MultipleComparisonWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Tool
    {
        Load,
        Print,
        Preview,
        Pdf,
        PrinterSetup,
        Exit
    };
    enum Field
    {
        Average,
        Number,
        Name,
        Potential,
        Date,
        Time,
        FieldCount
    };

    MultipleComparisonWindow(Workspace& workspace, CompareState& state, QWidget* parent = nullptr);
    ~MultipleComparisonWindow() override;

    // "載入資料": the selection window, then the list is rebuilt.
    void loadEntries();
    // A click on list row `row` (0-based): an entry, or "[隱藏生理界線]".
    void chooseRow(int row);
    int chosen() const { return chosen_; }
    void print();
    void preview();
    QString exportAsPdf();
    MultipleComparisonPrint printContent() const;

    QAction* action(Tool t) const { return actions_.at(std::size_t(t)); }
    QListWidget* entryList() const { return list_; }
    QLabel* field(Field f) const { return fields_[std::size_t(f)]; }
    ChartView* chart() const { return chart_; }
    QString statusText() const;

    static QString hideLimitsItem(); // "[隱藏生理界線]"
    static QString emptyHint();
    static QString chooseHint();

    // Tests stand in for the selection window.
    void setEntryWindowRunner(std::function<void(QWidget* parent)> runner)
    {
        runEntry_ = std::move(runner);
    }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void rebuild();
    PrintAbortWindow* abortWindow();

    Workspace& ws_;
    CompareState& state_;
    int chosen_ = 0;
    std::function<void(QWidget* parent)> runEntry_;

    std::array<QAction*, 6> actions_{};
    std::array<QLabel*, FieldCount> fields_{};
    QListWidget* list_ = nullptr;
    ChartView* chart_ = nullptr;
    QStatusBar* status_ = nullptr;
    PrintAbortWindow* ownAbortWindow_ = nullptr;
};

} // namespace vyra
