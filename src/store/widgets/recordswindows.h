#pragma once

// The record windows as the program opens them: the browse window
// "經絡能量資料處理" (from the main window's "資料處理" and the measurement
// window's "讀取資料") and the save window "經絡能量資料儲存" (from the
// measurement window's "儲存資料").

#include "core/records.h"

#include <QSqlDatabase>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace vyra {

struct Workspace;

// What the browse window asks of manual entry: to change a stored
// measurement or to add one to a subject.
enum class ManualEntryKind
{
    Change,
    Add,
};

struct RecordsServices
{
    // The instrument's sound cues (1 before cautions and refusals).
    std::function<void(int cue)> playSoundCue;
    // Manual entry of a measurement for the browse window: Change changes
    // the measurement `mkey` of `subject`, Add adds one to `subject`.
    // Runs modally; returns whether it stored. Without it the browse
    // window's "資料新增" and "修改資料" stay disabled.
    std::function<bool(QWidget* parent, ManualEntryKind kind, const SubjectRecord& subject,
                       int mkey)>
        manualEntry;
    // A stored measurement became the current one (the analysis screen
    // returns its chart choice to the first chart of every group).
    std::function<void()> measurementLoaded;
    // "歷次趨勢": the progress view of `subject`, shown modally. Without it
    // the browse window has no progress command.
    std::function<void(QWidget* parent, const SubjectRecord& subject)> openProgress;
    // "匯出表格": the subject's measurements and indices to a spreadsheet
    // file the user chooses. Without it the browse window has no such command.
    std::function<void(QWidget* parent, const SubjectRecord& subject)> exportTable;
    // The database; the main database connection when left invalid.
    QSqlDatabase db;
};

// The browse window. `confirmLoad`: opened from the main window, so a
// double-click on a measurement asks before loading it.
std::unique_ptr<QDialog> createRecordsWindow(Workspace& workspace, QWidget* parent,
                                             bool confirmLoad, RecordsServices services = {});

// The save window: stores the workspace's current measurement for a subject.
std::unique_ptr<QDialog> createSaveWindow(Workspace& workspace, QWidget* parent,
                                          RecordsServices services = {});

} // namespace vyra
