#pragma once

#include "measure/manualentry.h"

#include <QDialog>
#include <QTableWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QTimeEdit;
class QToolButton;

namespace vyra {

struct Workspace;
struct MeasurementRecord;

// ManualEntryWindow, "經絡能量數據輸入": the 24 values typed by hand. The window works
// on a copy; saving hands it to `onSave`, which puts it where the mode says
// and may refuse (the window then stays open).
class ManualEntryWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Mode
    {
        Change = 1,
        Add = 2,
        InHand = 3
    };

    ManualEntryWindow(Workspace& workspace, Mode mode, const ManualEntry::Entry& initial,
                      QWidget* parent = nullptr);
    ~ManualEntryWindow() override;

    std::function<bool(const ManualEntry::Entry&)> onSave;

    Mode mode() const { return mode_; }
    QTableWidget* grid() const;
    QToolButton* clearButton() const { return clearButton_; }
    QCheckBox* dateBox() const { return dateBox_; }
    QDateEdit* datePicker() const { return datePicker_; }
    QTimeEdit* timePicker() const { return timePicker_; }
    QString statusText() const;
    // The copy as the controls hold it now.
    ManualEntry::Entry entry() const;

    void save();     // "    儲  存    "
    void clearAll(); // "清  除"
    void setPotential(bool high);
    void normaliseAll();

private:
    class Grid;
    void fill(const ManualEntry::Entry& e);
    void normalise(QTableWidgetItem* item);
    void enterPressed();
    void updateClearButton();

    Workspace& ws_;
    Mode mode_;
    bool high_ = false;
    bool normalising_ = false;
    Grid* grid_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QToolButton* potentialButton_ = nullptr;
    QCheckBox* dateBox_ = nullptr;
    QDateEdit* datePicker_ = nullptr;
    QTimeEdit* timePicker_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QLabel* status_ = nullptr;
};

// Mode 3, from the measurement window: edits the measurement in hand.
// Saving replaces its values, potential, date and notes; nothing is
// written to the database. True when saved.
bool runManualEntry(Workspace& workspace, QWidget* parent,
                    std::function<void()> resetAnalysisCharts = {});

// Modes 1 (change `record`) and 2 (a new row for record.CustNo) for the
// browse window: saving applies the copy to `record` and calls `write`
// (updateMeasurement or insertMeasurement of the store). True when saved.
bool runManualEntryForRecord(Workspace& workspace, QWidget* parent, ManualEntryWindow::Mode mode,
                             MeasurementRecord& record,
                             std::function<bool(MeasurementRecord&)> write,
                             std::function<void()> resetAnalysisCharts = {});

} // namespace vyra
