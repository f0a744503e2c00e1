#pragma once

// Pieces shared by the browse and the save window: the search row over a
// SubjectList and the set-up of the data grids.

#include "store/subjectlist.h"

#include <QWidget>

class QHeaderView;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace vyra {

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

} // namespace SubjectGrid

} // namespace vyra
