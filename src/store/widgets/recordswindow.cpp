/*
 * A dialog for browsing and editing stored subjects and their measurements: the subject grid on
 * top drives the measurement grid below it, with an optional 2 × 12 grid of point values and a
 * read-only notes panel beside them. Which grid last received the focus (seen through an event
 * filter) decides which toolbar commands are enabled, together with whether either list has rows.
 * Each command that changes the store re-reads the lists and puts the selection back by customer
 * number, row key or measurement key. Loading copies the chosen measurement into the workspace and
 * accepts the dialog; manual entry, sound cues, the trend view and the table export go through
 * optional callbacks in RecordsServices, and their commands exist or work only when those
 * callbacks are set.
 */
#include "store/widgets/recordswindow.h"

#include "core/formats.h"
#include "core/widgets/icons.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "store/connections.h"
#include "store/measurementlist.h"
#include "store/qualityscore.h"
#include "store/recordops.h"
#include "store/subjectlist.h"
#include "store/widgets/subjecteditwindow.h"
#include "store/widgets/subjectgrid.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vyra {

namespace {

// Turns the UTF-8 literals used for every visible text into QString.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// db_ is initialised from services_, so services_ must be declared before db_ in the class; an
// invalid services_.db falls back to the main connection.
RecordsWindow::RecordsWindow(Workspace& workspace, bool confirmLoad, RecordsServices services,
                             QWidget* parent)
    : QDialog(parent), ws_(workspace), confirmLoad_(confirmLoad), services_(std::move(services)),
      db_(services_.db.isValid() ? services_.db : mainDb())
{
    setObjectName(QStringLiteral("RecordsWindow"));
    setWindowTitle(text("經絡能量資料處理"));
    // build() must run before openLists(), which fills the models and grids it creates.
    build();
    openLists();
}

RecordsWindow::~RecordsWindow() = default;

// Asked before a double-clicked measurement is loaded, and only when confirmLoad_ is set.
QString RecordsWindow::loadQuestion()
{
    return text("確定要要載入這一筆記錄嗎？");
}

QString RecordsWindow::deleteSubjectQuestion()
{
    return text("確定要刪除本受測者的所有資料嗎? (包括所有檢測資料)");
}

QString RecordsWindow::deleteMeasurementQuestion()
{
    return text("確定要刪除這筆經絡能量數據嗎?");
}

void RecordsWindow::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QToolBar* bar = Icons::commandBar(this);
    const QColor subjectColour(52, 120, 200), dataColour(40, 150, 110), viewColour(130, 100, 190);
    // In the order of Command.
    actions_ = Icons::addToolCommands(
        bar,
        {
            {"載入資料", "載入能量數據資料", "載", QColor(220, 130, 40), "loadAction"},
            {"客戶新增", "新增受測者資料", "增", subjectColour, "addSubjectAction"},
            {"客戶修改", "修改受測者資料", "修", subjectColour, "changeSubjectAction"},
            {"客戶刪除", "刪除受測者資料", "刪", QColor(200, 70, 60), "deleteSubjectAction"},
            {"資料新增", "新增檢測數據資料", "增", dataColour, "addMeasurementAction"},
            {"修改資料", "修改能量資料", "修", dataColour, "changeMeasurementAction"},
            {"刪除資料", "刪除能量數據資料", "刪", QColor(200, 70, 60), "deleteMeasurementAction"},
            {" 能量資料", "顯示/不顯示詳細能量資料", "能", viewColour, "detailAction"},
            {"MEMO", "顯示/不顯示備註欄位", "註", viewColour, "notesAction"},
            {"離  開", "離開經絡資料處理", "離", QColor(120, 120, 120), "leaveAction"},
        },
        {0, 3, 6, 8});
    // Each command and its handler; Leave is connected on its own below because its slot is
    // QDialog::reject rather than a member of this class.
    const std::pair<Command, void (RecordsWindow::*)()> slots[] = {
        {Command::Load, &RecordsWindow::loadMeasurement},
        {Command::AddSubject, &RecordsWindow::addSubject},
        {Command::ChangeSubject, &RecordsWindow::changeSubject},
        {Command::DeleteSubject, &RecordsWindow::deleteSubject},
        {Command::AddMeasurement, &RecordsWindow::addMeasurement},
        {Command::ChangeMeasurement, &RecordsWindow::changeMeasurement},
        {Command::DeleteMeasurement, &RecordsWindow::deleteMeasurement},
        {Command::Detail, &RecordsWindow::toggleDetail},
        {Command::Notes, &RecordsWindow::toggleNotes},
    };
    for (const auto& [command, slot] : slots)
        connect(action(command), &QAction::triggered, this, slot);
    connect(action(Command::Leave), &QAction::triggered, this, &QDialog::reject);
    // Inserted before the last command (Leave); without the callback progressAction_ stays null,
    // which updateActions checks.
    if (services_.openProgress) {
        progressAction_ =
            new QAction(Icons::toolIcon(text("趨"), viewColour), text("歷次趨勢"), bar);
        progressAction_->setObjectName(QStringLiteral("progressAction"));
        progressAction_->setToolTip(text("受測者歷次測量的趨勢圖"));
        progressAction_->setStatusTip(progressAction_->toolTip());
        bar->insertAction(actions_.last(), progressAction_);
        connect(progressAction_, &QAction::triggered, this, &RecordsWindow::showProgress);
    }
    // Same as the trend command: present only when an export callback was given, and placed before
    // Leave.
    if (services_.exportTable) {
        exportAction_ = new QAction(Icons::toolIcon(text("表"), viewColour), text("匯出表格"), bar);
        exportAction_->setObjectName(QStringLiteral("exportTableAction"));
        exportAction_->setToolTip(text("受測者所有測量值與指標匯出為試算表（CSV）"));
        exportAction_->setStatusTip(exportAction_->toolTip());
        bar->insertAction(actions_.last(), exportAction_);
        connect(exportAction_, &QAction::triggered, this, &RecordsWindow::exportTable);
    }
    layout->addWidget(bar);

    const SubjectGrid::SearchLine searchLine =
        SubjectGrid::makeSearchLine(this, QStringLiteral("Counts"));
    searchRow_ = searchLine.row;
    counts_ = searchLine.count;
    layout->addWidget(searchLine.line);
    connect(searchRow_, &SubjectSearchRow::searchRequested, this, &RecordsWindow::search);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* lists = new QSplitter(Qt::Vertical, split);
    // Both models read through db_, the same connection the edit, delete and manual entry commands
    // write to.
    subjects_ = new SubjectList(db_, this);
    // In secure mode the subject list is shown masked.
    subjects_->setMasked(ws_.secureMode);
    measurements_ = new MeasurementList(db_, this);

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

    // Two rows of twelve columns hold the 24 points; fillDetail decides which point goes in which
    // cell.
    detail_ = new QTableWidget(2, 12, lists);
    detail_->setObjectName(QStringLiteral("detailGrid"));
    detail_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    detail_->setSelectionMode(QAbstractItemView::NoSelection);
    detail_->setFocusPolicy(Qt::NoFocus);
    detail_->setVerticalHeaderLabels({text("左側"), text("右側")});
    detail_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    detail_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    detail_->verticalHeader()->setDefaultSectionSize(26);
    detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Header plus two fixed 26-pixel rows plus the frame on both sides plus 2, so both rows show
    // with no scroll bars. Example: a 24-pixel header and a 1-pixel frame give 24 + 52 + 2 + 2 =
    // 80.
    detail_->setFixedHeight(detail_->horizontalHeader()->sizeHint().height() + 2 * 26 +
                            2 * detail_->frameWidth() + 2);
    // Starts hidden; fillDetail does nothing while it is hidden.
    detail_->hide();
    lists->addWidget(subjectGrid_);
    lists->addWidget(measurementGrid_);
    lists->addWidget(detail_);
    // The subject and measurement grids share the height 3 : 2.
    lists->setStretchFactor(0, 3);
    lists->setStretchFactor(1, 2);
    lists->setChildrenCollapsible(false);

    notesPanel_ = new QWidget(split);
    auto* notes = new QVBoxLayout(notesPanel_);
    notes->setContentsMargins(6, 6, 6, 6);
    notes->addWidget(new QLabel(text("受測者備註"), notesPanel_));
    subjectNotes_ = new QPlainTextEdit(notesPanel_);
    subjectNotes_->setObjectName(QStringLiteral("Memo"));
    subjectNotes_->setReadOnly(true);
    notes->addWidget(subjectNotes_, 1);
    notes->addWidget(new QLabel(text("檢測備註"), notesPanel_));
    measurementNotes_ = new QPlainTextEdit(notesPanel_);
    measurementNotes_->setObjectName(QStringLiteral("measurementNotes"));
    measurementNotes_->setReadOnly(true);
    notes->addWidget(measurementNotes_, 1);
    split->addWidget(lists);
    split->addWidget(notesPanel_);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // The filter sees each grid's FocusIn and makes that grid the active list.
    subjectGrid_->installEventFilter(this);
    measurementGrid_->installEventFilter(this);
    connect(subjectGrid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RecordsWindow::subjectRowChanged);
    connect(measurementGrid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RecordsWindow::measurementRowChanged);
    connect(subjectGrid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &RecordsWindow::sortByColumn);
    // activate comes first because changeSubject returns at once unless the subject list is
    // active.
    connect(subjectGrid_, &QTableView::doubleClicked, this, [this] {
        activate(ActiveList::Subjects);
        changeSubject();
    });
    // Nothing happens on an empty measurement list; otherwise the optional confirmation is asked
    // before loading.
    connect(measurementGrid_, &QTableView::doubleClicked, this, [this] {
        activate(ActiveList::Measurements);
        if (measurements_->count() == 0)
            return;
        if (confirmLoad_ && !ShowMessageDialog(MessageKind::Question, loadQuestion(), this))
            return;
        loadMeasurement();
    });
    SubjectGrid::addRefreshAction(this, [this] { refreshLists(); });
    resize(1000, 700); // fits a 1024 x 768 screen with its frame
}

// Hands the grids, models and two callbacks to the shared refresh: one moves to a subject row, the
// other updates the counts and command states afterwards. Returns that refresh's result.
bool RecordsWindow::refreshLists()
{
    SubjectGrid::ListRefresh r{db_,
                               subjectGrid_,
                               subjects_,
                               measurementGrid_,
                               measurements_,
                               [this](int row) { goToSubjectRow(row); },
                               [this] {
                                   updateCounts();
                                   updateActions();
                               }};
    return SubjectGrid::refreshLists(this, r);
}

// Load through DeleteMeasurement must be contiguous in Command for this loop to cover them;
// updateActions enables them again once a grid becomes active.
void RecordsWindow::openLists()
{
    // The records commands wait for a grid to receive the focus.
    for (int i = int(Command::Load); i <= int(Command::DeleteMeasurement); ++i)
        actions_[i]->setEnabled(false);
    // The saved sort column is applied before the list is opened, and the model's resulting sort
    // value is written back to the workspace.
    SubjectSortColumn::setValue(ws_.subjectSortColumn);
    SubjectGrid::reconnectIfLost(db_);
    subjects_->open();
    ws_.subjectSortColumn = subjects_->sortValue();
    searchRow_->reset(*subjects_);

    // Column k of the detail grid is headed by the name of the meridian the settings place at
    // position k.
    const PointTables& tables = ws_.settings.tables();
    QStringList names;
    for (int k = 1; k <= 12; ++k)
        names << MeridianTable(tables.ColumnOrder(k)).Name;
    detail_->setHorizontalHeaderLabels(names);

    // Starts on the workspace's current subject, found by its trimmed number.
    goToSubjectRow(subjects_->locate(ws_.subject.number.trimmed()));
    subjectGrid_->setFocus();
    updateCounts();
}

int RecordsWindow::subjectRow() const
{
    return SubjectGrid::currentRow(subjectGrid_);
}

int RecordsWindow::measurementRow() const
{
    return SubjectGrid::currentRow(measurementGrid_);
}

void RecordsWindow::goToSubjectRow(int row)
{
    SubjectGrid::goToSubjectRow(subjectGrid_, *subjects_, row, [this] { subjectRowChanged(); });
}

// followSubject reloads the measurement list for the current subject and returns it, or nothing
// when no subject is current; the measurement notes, detail, counts and commands are then brought
// up to date in that order.
void RecordsWindow::subjectRowChanged()
{
    const auto subject =
        SubjectGrid::followSubject(subjectGrid_, *subjects_, *measurements_, measurementGrid_);
    if (subject)
        subjectNotes_->setPlainText(subject->Memo);
    else
        subjectNotes_->clear();
    measurementRowChanged();
    updateCounts();
    updateActions();
}

void RecordsWindow::measurementRowChanged()
{
    // With no current measurement the notes are cleared and the detail shows empty cells.
    const auto m = measurements_->measurementAt(measurementRow());
    measurementNotes_->setPlainText(m ? m->MEMO1 : QString());
    fillDetail();
}

// Point s goes to row (s - 1) / 6 % 2 and column (s - 1) % 6, plus 6 for s > 12: points 1-6 fill
// row 0 and 7-12 row 1 in columns 0-5, and 13-18 and 19-24 do the same in columns 6-11. Example: s
// = 15 gives row 0, column 8. The value is EK at SequencePoint(s) - 1; a zero value and a missing
// measurement show as blank cells. The table takes ownership of each new item.
void RecordsWindow::fillDetail()
{
    if (detail_->isHidden())
        return;
    const auto m = measurements_->measurementAt(measurementRow());
    const PointTables& tables = ws_.settings.tables();
    for (int s = 1; s <= 24; ++s) {
        const int row = (s - 1) / 6 % 2;
        const int column = (s - 1) % 6 + (s > 12 ? 6 : 0);
        const double v = m ? m->EK[size_t(tables.SequencePoint(s) - 1)] : 0.0;
        auto* item = new QTableWidgetItem(v == 0 ? QString() : Format::f3_1(v));
        item->setTextAlignment(Qt::AlignCenter);
        detail_->setItem(row, column, item);
    }
}

QString RecordsWindow::countsText() const
{
    // The subject count is padded to six places; the measurement count has its padding trimmed and
    // sits in brackets.
    return Format::integer(subjects_->count(), 6) + QStringLiteral("  -  [ ") +
           Format::integer(measurements_->count(), 6).trimmed() + QStringLiteral(" ]");
}

void RecordsWindow::updateCounts()
{
    counts_->setText(countsText());
}

// Marks which grid is active and recomputes the commands from it.
void RecordsWindow::activate(ActiveList list)
{
    active_ = list;
    SubjectGrid::setActive(subjectGrid_, list == ActiveList::Subjects);
    SubjectGrid::setActive(measurementGrid_, list == ActiveList::Measurements);
    updateActions();
}

// Subject commands need the subject list active, measurement commands the measurement list; change
// and delete also need a row, and adding or changing a measurement also needs the manual entry
// callback. Trend and export need at least one subject and one measurement.
void RecordsWindow::updateActions()
{
    const bool subjectsActive = active_ == ActiveList::Subjects;
    const bool measurementsActive = active_ == ActiveList::Measurements;
    const bool anySubject = subjects_->count() > 0;
    const bool anyMeasurement = measurements_->count() > 0;
    const bool manual = bool(services_.manualEntry);
    action(Command::Load)->setEnabled(measurementsActive && anyMeasurement);
    action(Command::AddSubject)->setEnabled(subjectsActive);
    action(Command::ChangeSubject)->setEnabled(subjectsActive && anySubject);
    action(Command::DeleteSubject)->setEnabled(subjectsActive && anySubject);
    action(Command::AddMeasurement)->setEnabled(measurementsActive && anySubject && manual);
    action(Command::ChangeMeasurement)->setEnabled(measurementsActive && anyMeasurement && manual);
    action(Command::DeleteMeasurement)->setEnabled(measurementsActive && anyMeasurement);
    if (progressAction_)
        progressAction_->setEnabled(anySubject && anyMeasurement);
    if (exportAction_)
        exportAction_->setEnabled(anySubject && anyMeasurement);
}

void RecordsWindow::exportTable()
{
    const auto subject = subjects_->subjectAt(subjectRow());
    if (subject && services_.exportTable)
        services_.exportTable(this, *subject);
}

void RecordsWindow::showProgress()
{
    const auto subject = subjects_->subjectAt(subjectRow());
    if (subject && services_.openProgress)
        services_.openProgress(this, *subject);
}

// Only watches FocusIn; every event still goes on to QDialog.
bool RecordsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == subjectGrid_)
            activate(ActiveList::Subjects);
        else if (watched == measurementGrid_)
            activate(ActiveList::Measurements);
    }
    return QDialog::eventFilter(watched, event);
}

void RecordsWindow::search(const QString& text)
{
    const auto result = subjects_->search(text);
    searchRow_->setState(result.state);
    // Moves only when the search found a subject; the row shows the state in every case.
    if (result.state == SubjectList::SearchState::Found)
        goToSubjectRow(result.row);
}

void RecordsWindow::sortByColumn(int column)
{
    const auto current = subjects_->subjectAt(subjectRow());
    // The current subject's number lets the model return its row in the new order; with no current
    // subject an empty number is passed.
    const int row = subjects_->headerClicked(column, current ? current->CustNo : QString());
    ws_.subjectSortColumn = subjects_->sortValue();
    // Clearing the current index lets the move to a row with the same number still count as a
    // change of the current row.
    subjectGrid_->selectionModel()->clearCurrentIndex();
    goToSubjectRow(row);
    searchRow_->follow(*subjects_);
}

// Re-reads the subjects and selects the one with custNo.
void RecordsWindow::reopenAt(const QString& custNo)
{
    subjects_->refresh();
    subjectGrid_->selectionModel()->clearCurrentIndex();
    goToSubjectRow(subjects_->findNumber(custNo));
}

void RecordsWindow::playCue(int cue)
{
    if (services_.playSoundCue)
        services_.playSoundCue(cue);
}

// Shows what failed with the store's message on the line below it.
void RecordsWindow::reportFailure(const QString& what, const QString& detail)
{
    ShowMessageDialog(MessageKind::Error, what + QLatin1Char('\n') + detail, this);
}

// --- loading ----------------------------------------------------------------

void RecordsWindow::loadMeasurement()
{
    const auto subject = subjects_->subjectAt(subjectRow());
    const auto m = measurements_->measurementAt(measurementRow());
    // Needs both a current subject and a current measurement.
    if (!subject || !m)
        return;
    ws_.subject = currentSubjectOf(*subject);

    CurrentMeasurement& c = ws_.measurement;
    const PointTables& tables = ws_.settings.tables();
    // Raw values are kept as stored; compensated values are computed per point through the tables,
    // point p at index p - 1.
    c.values = m->EK;
    for (int p = 1; p <= 24; ++p)
        c.compensated[size_t(p - 1)] = tables.compensate(p, m->EK[size_t(p - 1)]);
    c.quality = QualityScoreText::decode(m->STD);
    c.date = m->EkDate;
    c.highPotential = m->EkVota;
    c.simulated = m->Simulated;
    QString notes = m->MEMO1;
    // Line breaks become single newlines and one trailing break is dropped. Example: "a\r\nb\r\n"
    // becomes "a\nb".
    notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (notes.endsWith(QLatin1Char('\n')))
        notes.chop(1); // the break that ends the last line
    c.notes = notes;
    c.key = m->MKEY;
    c.pointsMeasured = 0;
    // The callback runs before accept() closes the dialog as Accepted.
    if (services_.measurementLoaded)
        services_.measurementLoaded();
    accept();
}

// --- subjects ----------------------------------------------------------------

void RecordsWindow::addSubject()
{
    if (active_ != ActiveList::Subjects)
        return;
    // Remembered so that a cancelled add returns to the same row.
    const int remembered = subjectRow();
    SubjectRecord preset;
    // The new subject's sex is preset from the workspace's current subject.
    preset.Sex = ws_.subject.male;
    SubjectEditWindow edit(SubjectEditWindow::Mode::Add, db_, preset, services_.playSoundCue, this);
    edit.exec();
    if (edit.stored()) {
        reopenAt(edit.storedSubject().CustNo);
        searchRow_->follow(*subjects_);
    } else if (remembered >= 0) {
        goToSubjectRow(remembered);
    }
    subjectGrid_->setFocus();
    activate(ActiveList::Subjects);
}

void RecordsWindow::changeSubject()
{
    if (active_ != ActiveList::Subjects)
        return;
    auto current = subjects_->subjectAt(subjectRow());
    if (!current)
        return;
    // Edits the stored row read by its key when it can be read, otherwise the list's copy.
    if (auto fresh = loadSubjectByRowKey(db_, current->rowKey))
        current = fresh;
    SubjectEditWindow edit(SubjectEditWindow::Mode::Change, db_, *current, services_.playSoundCue,
                           this);
    edit.exec();
    // Re-reads the list even when nothing was stored, and stays on the edited subject under its
    // possibly changed number.
    reopenAt(edit.stored() ? edit.storedSubject().CustNo : current->CustNo);
    subjectGrid_->setFocus();
    activate(ActiveList::Subjects);
}

void RecordsWindow::deleteSubject()
{
    // The command acts on the list and row chosen when it was given: the cue
    // lets events run, and a late focus change must not redirect it.
    const ActiveList chosen = active_;
    // Row and subject are taken before the cue, which lets events run.
    const int row = subjectRow();
    const auto subject = subjects_->subjectAt(row);
    playCue(1);
    if (chosen == ActiveList::Subjects && subject &&
        ShowMessageDialog(MessageKind::WarningQuestion, deleteSubjectQuestion(), this,
                          DefaultAnswer::No)) {
        // The subject and every measurement of it go in one transaction.
        if (StoreStatus st = vyra::deleteSubject(db_, subject->CustNo, subject->rowKey); !st)
            reportFailure(text("受測者資料無法刪除，資料庫沒有任何變更。"), st.message);
        // The list is re-read whether or not the deletion succeeded.
        subjects_->refresh();
        subjectGrid_->selectionModel()->clearCurrentIndex();
        // Stays at the same row index, clamped to the new last row. Example: deleting index 5 of
        // six rows leaves five, so index 4 is selected; an empty list gives no subject and row -1.
        const auto next = subjects_->subjectAt(std::min(row, subjects_->count() - 1));
        goToSubjectRow(next ? subjects_->findNumber(next->CustNo) : -1);
    }
    updateCounts();
    updateActions();
}

// --- measurements ----------------------------------------------------------------

void RecordsWindow::runManualEntry(ManualEntryKind kind)
{
    const auto subject = subjects_->subjectAt(subjectRow());
    if (!subject || !services_.manualEntry)
        return;
    // Add passes key 0; Change needs a current measurement and passes its key.
    int mkey = 0;
    if (kind == ManualEntryKind::Change) {
        const auto m = measurements_->measurementAt(measurementRow());
        if (!m)
            return;
        mkey = m->MKEY;
    }
    services_.manualEntry(this, kind, *subject, mkey);
    // PreMea is recomputed only when the subject still has measurements.
    if (countMeasurements(db_, subject->CustNo) > 0)
        vyra::refreshPreMea(db_, subject->CustNo);
    subjects_->refresh();
    subjectGrid_->selectionModel()->clearCurrentIndex();
    int row = subjects_->findNumber(subject->CustNo);
    goToSubjectRow(row);
    // After a change, the same measurement is selected again by its key.
    if (mkey != 0)
        SubjectGrid::goToRow(measurementGrid_, measurements_->rowOfKey(mkey));
    measurementGrid_->setFocus();
    activate(ActiveList::Measurements);
}

void RecordsWindow::addMeasurement()
{
    // Guards the command when it is triggered with the measurement list inactive or with no
    // subjects.
    if (active_ == ActiveList::Measurements && subjects_->count() > 0)
        runManualEntry(ManualEntryKind::Add);
}

void RecordsWindow::changeMeasurement()
{
    if (active_ == ActiveList::Measurements && measurements_->count() > 0)
        runManualEntry(ManualEntryKind::Change);
}

void RecordsWindow::deleteMeasurement()
{
    // As for subjects: what was chosen when the command was given counts.
    const ActiveList chosen = active_;
    // Subject, measurement and active list are taken before the cue, which lets events run.
    const auto subject = subjects_->subjectAt(subjectRow());
    const auto m = measurements_->measurementAt(measurementRow());
    playCue(1);
    if (!subject)
        return;
    StoreStatus st;
    if (chosen == ActiveList::Measurements && m &&
        ShowMessageDialog(MessageKind::WarningQuestion, deleteMeasurementQuestion(), this,
                          DefaultAnswer::No)) {
        // The row and the subject's PreMea change together.
        st = deleteMeasurementOfSubject(db_, m->MKEY, subject->CustNo);
        // The measurement in hand no longer has a stored row.
        if (st && ws_.measurement.key == m->MKEY)
            ws_.measurement.key = 0;
    } else {
        // When no deletion takes place, the subject's PreMea is recomputed instead, and a failure
        // of that is reported with the same text.
        st = vyra::refreshPreMea(db_, subject->CustNo);
    }
    if (!st)
        reportFailure(text("檢測資料無法刪除，資料庫沒有任何變更。"), st.message);
    // The row is read again after the dialog and cue; it is kept only if the re-read list still
    // has the same subject there, otherwise the subject is found by number.
    const int row = subjectRow();
    subjects_->refresh();
    subjectGrid_->selectionModel()->clearCurrentIndex();
    const auto same = subjects_->subjectAt(row);
    goToSubjectRow(
        same && same->rowKey == subject->rowKey ? row : subjects_->findNumber(subject->CustNo));
    updateCounts();
    updateActions();
}

// --- views ----------------------------------------------------------------

void RecordsWindow::toggleDetail()
{
    // fillDetail runs after the flip and fills only when the grid is now shown.
    detail_->setVisible(detail_->isHidden());
    fillDetail();
}

void RecordsWindow::toggleNotes()
{
    notesPanel_->setVisible(notesPanel_->isHidden());
}

// Accept, reject and Leave all pass through here, so both models are always closed before the
// dialog ends.
void RecordsWindow::done(int result)
{
    subjects_->close();
    measurements_->close();
    QDialog::done(result);
}

// Gives the caller ownership of the dialog as a plain QDialog.
std::unique_ptr<QDialog> createRecordsWindow(Workspace& workspace, QWidget* parent,
                                             bool confirmLoad, RecordsServices services)
{
    return std::make_unique<RecordsWindow>(workspace, confirmLoad, std::move(services), parent);
}

} // namespace vyra
