#pragma once

#include "store/widgets/recordswindows.h"

#include <QDialog>

class QAction;
class QLabel;
class QPlainTextEdit;
class QTableView;
class QTableWidget;
class QWidget;

namespace vyra {

class MeasurementList;
class SubjectList;
class SubjectSearchRow;

// RecordsWindow, "經絡能量資料處理": the subjects and, for the chosen subject, its
// measurements; adding, changing and deleting subjects, adding, changing and
// deleting measurements, and loading one measurement as the current one.
class RecordsWindow : public QDialog
{
    Q_OBJECT
public:
    enum class ActiveList
    {
        None,
        Subjects,
        Measurements
    };

    RecordsWindow(Workspace& workspace, bool confirmLoad, RecordsServices services,
                  QWidget* parent = nullptr);
    ~RecordsWindow() override;

    // The tool bar commands, in their order.
    void loadMeasurement();   // "載入資料"
    void addSubject();        // "客戶新增"
    void changeSubject();     // "客戶修改"
    void deleteSubject();     // "客戶刪除"
    void addMeasurement();    // "資料新增"
    void changeMeasurement(); // "修改資料"
    void deleteMeasurement(); // "刪除資料"
    void toggleDetail();      // " 能量資料"
    void toggleNotes();       // "MEMO"

    // Makes a list the active one, as when its grid receives the focus.
    void activate(ActiveList list);
    ActiveList activeList() const { return active_; }
    void search(const QString& text);
    void sortByColumn(int column);

    // The tool-bar commands, in their order on the bar.
    enum class Command
    {
        Load,              // "載入資料"
        AddSubject,        // "客戶新增"
        ChangeSubject,     // "客戶修改"
        DeleteSubject,     // "客戶刪除"
        AddMeasurement,    // "資料新增"
        ChangeMeasurement, // "修改資料"
        DeleteMeasurement, // "刪除資料"
        Detail,            // " 能量資料"
        Notes,             // "MEMO"
        Leave,             // "離  開"
    };
    QAction* action(Command c) const { return actions_.at(int(c)); }
    // "歷次趨勢" of the current subject; null without RecordsServices::openProgress.
    QAction* progressAction() const { return progressAction_; }
    void showProgress();
    // "匯出表格" of the current subject; null without RecordsServices::exportTable.
    QAction* exportTableAction() const { return exportAction_; }
    void exportTable();
    // Both lists read again (F5): what other workstations changed meanwhile.
    bool refreshLists();
    SubjectList* subjects() const { return subjects_; }
    MeasurementList* measurements() const { return measurements_; }
    QTableView* subjectGrid() const { return subjectGrid_; }
    QTableView* measurementGrid() const { return measurementGrid_; }
    QTableWidget* detailGrid() const { return detail_; }
    QWidget* notesPanel() const { return notesPanel_; }
    QPlainTextEdit* subjectNotes() const { return subjectNotes_; }
    QPlainTextEdit* measurementNotes() const { return measurementNotes_; }
    SubjectSearchRow* searchRow() const { return searchRow_; }
    QString countsText() const;

    static QString loadQuestion();
    static QString deleteSubjectQuestion();
    static QString deleteMeasurementQuestion();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void build();
    void openLists();
    void subjectRowChanged();
    void measurementRowChanged();
    void updateActions();
    void updateCounts();
    void fillDetail();
    void showSubjectNotes();
    void reopenAt(const QString& custNo);
    void goToSubjectRow(int row);
    int subjectRow() const;
    int measurementRow() const;
    void refreshPreMea();
    void playCue(int cue);
    void reportFailure(const QString& what, const QString& detail);
    void runManualEntry(ManualEntryKind kind);

    Workspace& ws_;
    bool confirmLoad_;
    RecordsServices services_;
    QSqlDatabase db_;
    ActiveList active_ = ActiveList::None;

    QList<QAction*> actions_;
    QAction* progressAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    SubjectSearchRow* searchRow_ = nullptr;
    QLabel* counts_ = nullptr;
    SubjectList* subjects_ = nullptr;
    MeasurementList* measurements_ = nullptr;
    QTableView* subjectGrid_ = nullptr;
    QTableView* measurementGrid_ = nullptr;
    QTableWidget* detail_ = nullptr;
    QWidget* notesPanel_ = nullptr;
    QPlainTextEdit* subjectNotes_ = nullptr;
    QPlainTextEdit* measurementNotes_ = nullptr;
};

} // namespace vyra
