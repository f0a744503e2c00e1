/*
 * Lets the user pick measurements for the multiple comparison. The subject grid drives the
 * measurement grid below it, and the set grid shows the entries held in the shared CompareState.
 * Adding takes the current subject and measurement rows, removing takes the selected set row, and
 * fillSetGrid() redraws the set after each change. Which grid has focus, tracked through the event
 * filter and focusGrid(), decides which tool actions are enabled. The lists open when the window
 * is built and close in done().
 */
#include "compare/widgets/comparisonentrywindow.h"

#include "compare/widgets/comparewindows.h"
#include "core/daynumber.h"
#include "core/formats.h"
#include "core/securemode.h"
#include "core/simulated.h"
#include "core/widgets/icons.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "store/measurementlist.h"
#include "store/subjectlist.h"
#include "store/widgets/subjectgrid.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vyra {

ComparisonEntryWindow::ComparisonEntryWindow(Workspace& workspace, CompareState& state,
                                             QWidget* parent)
    : QDialog(parent), ws_(workspace), state_(state)
{
    setObjectName(QStringLiteral("ComparisonEntryWindow"));
    setWindowTitle(QStringLiteral("比對分析資料異動"));
    // build() must run first, since openLists() uses the actions, models and grids it creates.
    build();
    openLists();
}

ComparisonEntryWindow::~ComparisonEntryWindow() = default;

void ComparisonEntryWindow::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolBar* bar = Icons::commandBar(this);
    const QList<QAction*> actions = Icons::addToolCommands(
        bar, {
                 {"載入資料", "載入比對資料", "載", QColor(220, 130, 40), "addAction"},
                 {"移  除", "清除已載入的比對資料", "移", QColor(200, 70, 60), "removeAction"},
                 {"離  開", "離開本系統", "離", QColor(120, 120, 120), "exitAction"},
             });
    // The actions are stored in the order listed: add, remove and exit.
    std::copy(actions.begin(), actions.end(), actions_.begin());
    connect(action(Tool::Add), &QAction::triggered, this,
            &ComparisonEntryWindow::addCurrentMeasurement);
    connect(action(Tool::Remove), &QAction::triggered, this,
            &ComparisonEntryWindow::removeSelected);
    connect(action(Tool::Exit), &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);

    const SubjectGrid::SearchLine searchLine =
        SubjectGrid::makeSearchLine(this, QStringLiteral("Counts"));
    searchRow_ = searchLine.row;
    counts_ = searchLine.count;
    layout->addWidget(searchLine.line);
    connect(searchRow_, &SubjectSearchRow::searchRequested, this, &ComparisonEntryWindow::search);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* lists = new QSplitter(Qt::Vertical, split);
    // Both models read through state_.database(), so a database set on the shared state replaces
    // the main connection here too. Names are masked in secure mode.
    subjects_ = new SubjectList(state_.database(), this);
    subjects_->setMasked(ws_.secureMode);
    measurements_ = new MeasurementList(state_.database(), this);
    subjectGrid_ = new QTableView(lists);
    subjectGrid_->setObjectName(QStringLiteral("subjectGrid"));
    subjectGrid_->setModel(subjects_);
    SubjectGrid::setUp(subjectGrid_);
    SubjectGrid::setSubjectColumnWidths(subjectGrid_);
    measurementGrid_ = new QTableView(lists);
    measurementGrid_->setObjectName(QStringLiteral("measurementGrid"));
    measurementGrid_->setModel(measurements_);
    SubjectGrid::setUp(measurementGrid_);
    SubjectGrid::setMeasurementColumnWidths(measurementGrid_);
    lists->addWidget(subjectGrid_);
    lists->addWidget(measurementGrid_);
    lists->setChildrenCollapsible(false);

    auto* box = new QGroupBox(QStringLiteral("比對資料載入"), split);
    box->setMinimumWidth(330);
    auto* boxLayout = new QVBoxLayout(box);
    // The set grid has one row for each possible entry, filled or not, so its row count never
    // changes.
    setGrid_ = new QTableWidget(ComparisonSet::MaxEntries, 4, box);
    setGrid_->setObjectName(QStringLiteral("setGrid"));
    setGrid_->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("編 號"),
                                         QStringLiteral("姓 名"), QStringLiteral("   測量時間")});
    setGrid_->verticalHeader()->hide();
    setGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    setGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    setGrid_->setColumnWidth(0, 36);
    setGrid_->setColumnWidth(1, 72);
    setGrid_->setColumnWidth(2, 80);
    setGrid_->horizontalHeader()->setStretchLastSection(true);
    // Room for a whole date and time in the last column.
    const int takenWidth =
        setGrid_->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00:00")) + 16;
    // The minimum width fits the three fixed columns, a full date and time, the frame on both
    // sides and a vertical scroll bar.
    setGrid_->setMinimumWidth(36 + 72 + 80 + takenWidth + 2 * setGrid_->frameWidth() +
                              setGrid_->verticalScrollBar()->sizeHint().width());
    boxLayout->addWidget(setGrid_);
    split->addWidget(lists);
    split->addWidget(box);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // eventFilter sees focus changes in the three grids and keeps focus_ and the actions in step.
    for (QWidget* w : {static_cast<QWidget*>(subjectGrid_), static_cast<QWidget*>(measurementGrid_),
                       static_cast<QWidget*>(setGrid_)})
        w->installEventFilter(this);
    connect(subjectGrid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ComparisonEntryWindow::subjectRowChanged);
    connect(subjectGrid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ComparisonEntryWindow::sortByColumn);
    connect(measurementGrid_, &QTableView::doubleClicked, this, [this] {
        // Focusing first updates the actions for the measurement grid; the double-clicked row is
        // then the current row that addCurrentMeasurement reads.
        focusGrid(Focus::Measurements);
        addCurrentMeasurement();
    });
    connect(setGrid_, &QTableWidget::cellClicked, this, [this](int row, int) { clickSetRow(row); });
    connect(setGrid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // Selecting the row first lets removeSelected find it.
        clickSetRow(row);
        removeSelected();
    });
    SubjectGrid::addRefreshAction(this, [this] { refreshLists(); });
    resize(1000, 640);
}

bool ComparisonEntryWindow::refreshLists()
{
    SubjectGrid::ListRefresh r{
        state_.database(),         subjectGrid_,  subjects_,
        measurementGrid_,          measurements_, [this](int row) { goToSubjectRow(row); },
        [this] { updateCounts(); }};
    return SubjectGrid::refreshLists(this, r);
}

void ComparisonEntryWindow::openLists()
{
    // Both actions start disabled; focusGrid and clickSetRow enable them later.
    action(Tool::Add)->setEnabled(false);
    action(Tool::Remove)->setEnabled(false);
    // The stored sort column is applied before opening and read back afterwards, so the workspace
    // keeps the value the list actually uses.
    SubjectSortColumn::setValue(ws_.subjectSortColumn);
    SubjectGrid::reconnectIfLost(state_.database());
    subjects_->open();
    ws_.subjectSortColumn = subjects_->sortValue();
    searchRow_->reset(*subjects_);
    // Goes to the workspace's current subject, matched by its trimmed number.
    goToSubjectRow(subjects_->locate(ws_.subject.number.trimmed()));
    fillSetGrid();
    updateCounts();
    subjectGrid_->setFocus();
}

void ComparisonEntryWindow::goToSubjectRow(int row)
{
    SubjectGrid::goToSubjectRow(subjectGrid_, *subjects_, row, [this] { subjectRowChanged(); });
}

void ComparisonEntryWindow::subjectRowChanged()
{
    SubjectGrid::followSubject(subjectGrid_, *subjects_, *measurements_, measurementGrid_);
    updateCounts();
    // Add is re-enabled only while the measurement grid has focus, and only when the new subject
    // has measurements.
    if (focus_ == Focus::Measurements)
        action(Tool::Add)->setEnabled(measurements_->count() > 0);
}

QString ComparisonEntryWindow::countsText() const
{
    // Shows the subject count in a six-place field, then the trimmed measurement count inside
    // brackets.
    return Format::integer(subjects_->count(), 6) + QStringLiteral("  -  [ ") +
           Format::integer(measurements_->count(), 6).trimmed() + QStringLiteral(" ]");
}

void ComparisonEntryWindow::updateCounts()
{
    counts_->setText(countsText());
}

void ComparisonEntryWindow::fillSetGrid()
{
    const ComparisonSet& set = state_.set;
    for (int r = 0; r < ComparisonSet::MaxEntries; ++r) {
        // Four empty cells, so rows beyond the set are cleared.
        QStringList cells(4);
        if (r < set.size()) {
            // Entries are numbered from 1; grid rows are numbered from 0.
            const ComparisonEntry& e = set.entry(r + 1);
            cells = {QString::number(r + 1), e.number, ws_.secureMode ? maskName(e.name) : e.name,
                     // The date too: one subject's measurements differ by it.
                     // Values from the simulated instrument say so.
                     e.simulated
                         ? Format::dateTime(e.takenAt) + QLatin1Char(' ') + Simulated::dataText()
                         : Format::dateTime(e.takenAt)};
        }
        for (int c = 0; c < 4; ++c)
            setGrid_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

int ComparisonEntryWindow::selectedSetRow() const
{
    const auto rows = setGrid_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return 0;
    const int n = rows.first().row() + 1;
    // Returns the 1-based entry number, or 0 when nothing is selected or the selection is on an
    // empty row.
    return n <= state_.set.size() ? n : 0;
}

void ComparisonEntryWindow::selectSetRow(int n)
{
    // n is 1-based; 0 still selects the first row.
    setGrid_->selectRow(std::max(0, n - 1));
}

void ComparisonEntryWindow::focusGrid(Focus f)
{
    focus_ = f;
    SubjectGrid::setActive(subjectGrid_, f == Focus::Subjects);
    SubjectGrid::setActive(measurementGrid_, f == Focus::Measurements);
    switch (f) {
    case Focus::Subjects:
    case Focus::None:
        // Add works only from the measurement grid, and only clickSetRow enables Remove.
        action(Tool::Add)->setEnabled(false);
        action(Tool::Remove)->setEnabled(false);
        setGrid_->clearSelection();
        break;
    case Focus::Measurements:
        action(Tool::Add)->setEnabled(measurements_->count() > 0);
        action(Tool::Remove)->setEnabled(false);
        setGrid_->clearSelection();
        break;
    case Focus::Set:
        // Remove stays as clickSetRow sets it.
        action(Tool::Add)->setEnabled(false);
        break;
    }
}

void ComparisonEntryWindow::clickSetRow(int row)
{
    focusGrid(Focus::Set);
    // With two entries, a click on grid row 3 (entry 4) selects entry 2 and disables Remove. With
    // an empty set, the first row is selected.
    if (row + 1 > state_.set.size()) {
        // Beyond the set: the selection goes to the last filled row.
        action(Tool::Remove)->setEnabled(false);
        selectSetRow(std::max(1, state_.set.size()));
    } else {
        selectSetRow(row + 1);
        action(Tool::Remove)->setEnabled(true);
    }
}

void ComparisonEntryWindow::addCurrentMeasurement()
{
    // With no measurements nothing is added, even if Add was triggered.
    if (measurements_->count() == 0)
        return;
    const auto subject = subjects_->subjectAt(SubjectGrid::currentRow(subjectGrid_));
    const auto m = measurements_->measurementAt(SubjectGrid::currentRow(measurementGrid_));
    if (!subject || !m)
        return;
    // The entry is built from the subject and measurement under the grids' current rows, with the
    // workspace's point tables.
    switch (state_.set.add(ComparisonSet::entryOf(*subject, *m, ws_.settings.tables()))) {
    case ComparisonSet::AddResult::Full:
        // A full set or a repeated entry plays cue 1, shows the warning and leaves the set grid as
        // it was.
        state_.playCue(1);
        ShowMessageDialog(MessageKind::Warning, ComparisonSet::fullMessage(), this);
        return;
    case ComparisonSet::AddResult::Duplicate:
        state_.playCue(1);
        ShowMessageDialog(MessageKind::Warning, ComparisonSet::duplicateMessage(), this);
        return;
    case ComparisonSet::AddResult::Added:
        break;
    }
    fillSetGrid();
    // The new entry is the last one, so its row is selected.
    selectSetRow(state_.set.size());
}

void ComparisonEntryWindow::removeSelected()
{
    const int r = selectedSetRow();
    // Nothing changes when no filled row is selected or the set refuses the removal.
    if (r < 1 || !state_.set.remove(r))
        return;
    fillSetGrid();
    if (state_.set.isEmpty()) {
        selectSetRow(1);
        action(Tool::Remove)->setEnabled(false);
    } else {
        // The selection stays on the same number, or moves to the new last entry: removing entry 3
        // of 3 selects entry 2.
        selectSetRow(std::min(r, state_.set.size()));
    }
}

void ComparisonEntryWindow::search(const QString& text)
{
    const auto result = subjects_->search(text);
    searchRow_->setState(result.state);
    // Other search states show only on the search row; the grid stays where it was.
    if (result.state == SubjectList::SearchState::Found)
        goToSubjectRow(result.row);
}

void ComparisonEntryWindow::sortByColumn(int column)
{
    const auto current = subjects_->subjectAt(SubjectGrid::currentRow(subjectGrid_));
    const int row = subjects_->headerClicked(column, current ? current->CustNo : QString());
    ws_.subjectSortColumn = subjects_->sortValue();
    // Clearing the current index makes the move to the returned row count as a change of current
    // row, even when the row number is the same.
    subjectGrid_->selectionModel()->clearCurrentIndex();
    goToSubjectRow(row);
    searchRow_->follow(*subjects_);
}

bool ComparisonEntryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == subjectGrid_)
            focusGrid(Focus::Subjects);
        else if (watched == measurementGrid_)
            focusGrid(Focus::Measurements);
        else if (watched == setGrid_)
            focusGrid(Focus::Set);
    }
    // The event is passed on unchanged, so the grids still get their focus events.
    return QDialog::eventFilter(watched, event);
}

void ComparisonEntryWindow::done(int result)
{
    // The lists are closed on every way out of the dialog, including Exit, which calls reject.
    measurements_->close();
    subjects_->close();
    QDialog::done(result);
}

} // namespace vyra
