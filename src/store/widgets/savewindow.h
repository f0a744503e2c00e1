#pragma once

#include "store/widgets/recordswindows.h"

#include <QDialog>

class QAction;
class QLabel;
class QStatusBar;
class QTableView;

namespace vyra {

class SubjectList;
class SubjectSearchRow;

// SaveWindow, "經絡能量資料儲存": stores the current measurement as a new
// measurement of the subject the operator picks or adds.
class SaveWindow : public QDialog
{
    Q_OBJECT
public:
    SaveWindow(Workspace& workspace, RecordsServices services, QWidget* parent = nullptr);
    ~SaveWindow() override;

    void addSubject(); // "新增受測者"
    bool save();       // "儲存數據": stores and closes; false when nothing was stored
    void search(const QString& text);
    void sortByColumn(int column);
    // Makes a row the selected subject, as when the operator chooses it.
    void chooseRow(int row);
    void rowDoubleClicked(int row);
    // The list read again (F5): subjects other workstations added or
    // changed meanwhile.
    bool refreshLists();

    // The subject the measurement would be stored for (empty number: none).
    const SubjectRecord& selected() const { return selected_; }
    QAction* addSubjectAction() const { return addAction_; }
    QAction* saveAction() const { return saveAction_; }
    QAction* leaveAction() const { return leaveAction_; }
    SubjectList* subjects() const { return subjects_; }
    QTableView* grid() const { return grid_; }
    SubjectSearchRow* searchRow() const { return searchRow_; }
    QString panelNumber() const;
    QString panelName() const;
    QString panelSex() const;
    QString panelBirthday() const;
    QString statusText() const;

    static QString saveQuestion();

protected:
    void done(int result) override;

private:
    void build();
    void open();
    void showSelected(bool withSubject);
    void currentRowChanged();
    void playCue(int cue);

    Workspace& ws_;
    RecordsServices services_;
    QSqlDatabase db_;
    SubjectRecord selected_;
    int remembered_ = -1;
    bool quiet_ = false; // row moves that do not choose a subject

    QAction* addAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* leaveAction_ = nullptr;
    SubjectSearchRow* searchRow_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* number_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* sex_ = nullptr;
    QLabel* birthday_ = nullptr;
    SubjectList* subjects_ = nullptr;
    QTableView* grid_ = nullptr;
    QStatusBar* status_ = nullptr;
};

} // namespace vyra
