#pragma once

// Pieces shared by the browse and the save window: the search row over a
// SubjectList and the set-up of the data grids.

#include "store/subjectlist.h"

#include <QSqlDatabase>
#include <QWidget>

#include <functional>

class QAction;
class QHeaderView;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace vyra {

class MeasurementList;

// "搜尋：", the search box, the search button, the indicator and the date
// hint. The box searches the list's sort column.
class SubjectSearchRow : public QWidget
{
    Q_OBJECT
public:
    explicit SubjectSearchRow(QWidget* parent = nullptr);

    // Empties the box and sets it up for the list's sort column.
    void reset(const SubjectList& list);
    // Sets the box up for the list's sort column, keeping the text.
    void follow(const SubjectList& list);
    void setState(SubjectList::SearchState state);
    SubjectList::SearchState state() const { return state_; }

    QLineEdit* box() const { return box_; }
    QToolButton* button() const { return button_; }
    QLabel* hint() const { return hint_; }

Q_SIGNALS:
    // The button, or Enter in a non-empty box.
    void searchRequested(const QString& text);

private:
    void updateButton();

    QLineEdit* box_ = nullptr;
    QToolButton* button_ = nullptr;
    QLabel* indicator_ = nullptr;
    QLabel* hint_ = nullptr;
    bool searchable_ = false;
    SubjectList::SearchState state_ = SubjectList::SearchState::NotPossible;
};

namespace SubjectGrid {

// A grid over a lazy list: fixed row heights, no sorting of its own, fixed
// column widths (never measured over all rows), clickable headings.
void setUp(QTableView* view);
void setSubjectColumnWidths(QTableView* view);
void setMeasurementColumnWidths(QTableView* view);
// The heading of the grid that has the focus is drawn warm, the other one
// in the normal blue.
void setActive(QTableView* view, bool active);
// Makes `row` current and visible (nothing for -1).
void goToRow(QTableView* view, int row);
int currentRow(const QTableView* view);

// Moves a subject grid to `row` (the first row when -1 and the list has
// rows). The grid reports a change of its current row itself; when the row
// does not change, `changed` is called here, so that the window always
// rebuilds what follows the subject.
void goToSubjectRow(QTableView* subjectGrid, const SubjectList& subjects, int row,
                    const std::function<void()>& changed);
// Opens the measurements of the subject at the grid's current row (closes
// them without one) and stands on the first. Returns that subject.
std::optional<SubjectRecord> followSubject(const QTableView* subjectGrid,
                                           const SubjectList& subjects,
                                           MeasurementList& measurements,
                                           QTableView* measurementGrid);

// The line above a subject list: the search row, "資料總筆數:" and the
// number of rows in a fixed-width font (object name `countName`).
struct SearchLine
{
    QWidget* line = nullptr;
    SubjectSearchRow* row = nullptr;
    QLabel* count = nullptr;
};
SearchLine makeSearchLine(QWidget* parent, const QString& countName);

// The lists of a window read again, so that they show what other
// workstations sharing the database changed meanwhile: F5 (the desktop's
// refresh key) or the window's own call. The window stands on the same
// subject and measurement again when they are still there.
struct ListRefresh
{
    QSqlDatabase db;
    QTableView* subjectGrid = nullptr;
    SubjectList* subjects = nullptr;
    QTableView* measurementGrid = nullptr; // none in the save window
    MeasurementList* measurements = nullptr;
    // The window's own move to a subject row, which reopens its measurements.
    std::function<void(int row)> goToSubjectRow;
    // After the lists are read again (counts, buttons).
    std::function<void()> after;
};
// False, with the message shown over `window`, when the server of the
// database cannot be reached; the lists stay as they were.
bool refreshLists(QWidget* window, ListRefresh& r);
// Before a window opens its lists: a server connection that broke while the
// program stood idle (a restart of the server overnight) is opened again.
// When that fails the lists stay empty, and F5 says why.
void reconnectIfLost(const QSqlDatabase& db);
// The F5 action "actionRefresh" on `window`.
QAction* addRefreshAction(QWidget* window, std::function<void()> refresh);

} // namespace SubjectGrid

} // namespace vyra
