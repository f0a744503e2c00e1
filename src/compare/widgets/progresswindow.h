#pragma once

// ProgressWindow, "歷次趨勢": the whole-body indices of every stored
// measurement of one subject over time, as one chart with a lane per index
// over its normal range; printed and exported like the other charts.

#include "compare/progress.h"
#include "core/records.h"

#include <QDialog>

#include <array>
#include <vector>

class QAction;
class QLabel;

namespace vyra {

struct CompareState;
struct Workspace;
class ChartView;
class PrintAbortWindow;

class ProgressWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Tool
    {
        Print,
        Preview,
        Pdf,
        PrinterSetup,
        Exit
    };

    ProgressWindow(Workspace& workspace, CompareState& state, const SubjectRecord& subject,
                   QWidget* parent = nullptr);
    ~ProgressWindow() override;

    const std::vector<ProgressPoint>& points() const { return points_; }
    void print();
    void preview();
    QString exportAsPdf();

    QAction* action(Tool t) const { return actions_.at(std::size_t(t)); }
    ChartView* chart() const { return chart_; }
    QString summaryText() const;

private:
    PrintAbortWindow* abortWindow();

    Workspace& ws_;
    CompareState& state_;
    SubjectRecord subject_;
    std::vector<ProgressPoint> points_;
    int stored_ = 0;
    std::array<QAction*, 5> actions_{};
    ChartView* chart_ = nullptr;
    QLabel* summary_ = nullptr;
    PrintAbortWindow* ownAbortWindow_ = nullptr;
};

} // namespace vyra
