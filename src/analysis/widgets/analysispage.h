#pragma once

// What the pages of the analysis window share: the analysis in force and the
// records it came from (`AnalysisState`), and the small interface every page
// implements (`AnalysisPage`). The window owns the state and the pages; a
// page reads the state and tells the window what it needs through signals.

#include "analysis/analysis.h"
#include "core/records.h"
#include "core/workspace.h"
#include "programs/findings.h"
#include "programs/matching.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class QItemSelectionModel;
class QLabel;

namespace vyra {

class AnalysisRecords;
class MeasurementRowsModel;

struct AnalysisState
{
    AnalysisState(Workspace& workspace, AnalysisRecords& store) : ws(workspace), records(store) {}

    Workspace& ws;
    AnalysisRecords& records;

    AnalysisInput input;
    std::optional<AnalysisResult> result; // empty while the measurement is incomplete
    std::vector<MeasurementRecord> rows;  // the subject's stored measurements, newest first
    int currentRow = -1;
    FindingLists lists;
    std::vector<MatchedProgram> practiceMatches;
    std::vector<ExpertProgram> practicePrograms;
    std::vector<ExpertProgram> libraryPrograms;
    // Adds a text below the treatment notes ("貼上" of the advice pages).
    std::function<void(const QString&)> appendToNotes;

    // The list of `rows` and the row chosen in it, shared by every view of
    // the list so that they always show the same row.
    MeasurementRowsModel* rowsModel = nullptr;
    QItemSelectionModel* rowSelection = nullptr;
};

class AnalysisPage : public QWidget
{
    Q_OBJECT
public:
    AnalysisPage(AnalysisState& state, QWidget* parent = nullptr) : QWidget(parent), state_(state)
    {
    }

    // The tab caption and the status-line hint while the page is shown.
    virtual QString caption() const = 0;
    virtual QString hint() const = 0;
    // A new analysis (or none) is in force: show it.
    virtual void refresh() {}
    // The page has become the current one.
    virtual void entered() {}
    // The window closes: keep what the page's settings hold.
    virtual void closing() {}

Q_SIGNALS:
    // The page wants the status line to read `text` while it is shown.
    void statusText(const QString& text);

protected:
    AnalysisState& state_;
};

// Shared looks of the pages.
namespace analysislook {
QLabel* label(const QString& text, QWidget* parent = nullptr);
void setColour(QLabel* label, const QColor& colour, bool bold = false);
QString oneDecimal(double value);
} // namespace analysislook

// Colours the chosen row of a measurement list: blue for a complete
// measurement, red for an incomplete one.
void connectRowHighlight(QAbstractItemView* view, AnalysisState& state);

} // namespace vyra
