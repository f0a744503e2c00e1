/*
 * Builds the save dialog: a tool bar, a search line with a row count, a panel showing the chosen
 * subject, and a subject grid over a SubjectList read from the services' database or the main one.
 * The constructor builds the widgets and then opens the list, placing it on the workspace's
 * current subject when its number is found there. Row moves made by code set quiet_ around them so
 * they are not taken as a choice; clicks, searches and current-row changes go through chooseRow,
 * which copies the row into selected_ and enables saving. save writes the workspace's current
 * measurement for selected_, updates the workspace's subject and measurement key and accepts;
 * addSubject runs the edit window and can save right after it.
 */
#include "store/widgets/savewindow.h"

#include "core/daynumber.h"
#include "core/securemode.h"

#include "core/formats.h"
#include "core/widgets/icons.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "store/connections.h"
#include "store/measurementstore.h"
#include "store/qualityscore.h"
#include "store/subjectlist.h"
#include "store/widgets/subjecteditwindow.h"
#include "store/widgets/subjectgrid.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace vyra {

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Copies the listed fields of the workspace's current subject; rowKey and every field not named
// here stay at their SubjectRecord defaults, which is why open() takes CustNo and rowKey from the
// list row afterwards.
SubjectRecord fromCurrent(const CurrentSubject& c)
{
    SubjectRecord s;
    s.CustNo = c.number;
    s.Name = c.name;
    s.Sex = c.male;
    s.DBirth = c.birthday;
    s.Addr = c.address;
    s.Tel = c.telephone;
    s.Tel2 = c.mobile;
    s.Tel3 = c.fax;
    s.EMail = c.email;
    return s;
}

// The session notes as one text, each line ended by a line break.
QString notesText(const QString& notes)
{
    // Windows line breaks become single line feeds first, so a text already ending in a line break
    // gets no second one; for example "a\r\nb" becomes "a\nb\n". Empty notes stay empty instead of
    // becoming a lone line break.
    QString t = notes;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.isEmpty())
        return t;
    if (!t.endsWith(QLatin1Char('\n')))
        t += QLatin1Char('\n');
    return t;
}

} // namespace

// db_ is declared after services_, so this initializer reads the services already moved in; an
// invalid connection falls back to mainDb().
SaveWindow::SaveWindow(Workspace& workspace, RecordsServices services, QWidget* parent)
    : QDialog(parent), ws_(workspace), services_(std::move(services)),
      db_(services_.db.isValid() ? services_.db : mainDb())
{
    setObjectName(QStringLiteral("SaveWindow"));
    setWindowTitle(text("經絡能量資料儲存"));
    // build must come before open, which uses the list, grid, labels and actions that build
    // creates.
    build();
    open();
}

SaveWindow::~SaveWindow() = default;

QString SaveWindow::saveQuestion()
{
    return text("您要將檢測資料存於這個受測者資料中嗎？");
}

void SaveWindow::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(28, 28));
    addAction_ =
        bar->addAction(Icons::toolIcon(text("增"), QColor(52, 120, 200)), text("新增受測者"));
    addAction_->setObjectName(QStringLiteral("addSubjectButton"));
    addAction_->setToolTip(text("新增一筆受測者資料"));
    saveAction_ =
        bar->addAction(Icons::toolIcon(text("存"), QColor(40, 150, 110)), text("儲存數據"));
    saveAction_->setObjectName(QStringLiteral("saveButton"));
    saveAction_->setToolTip(text("儲存已檢測的能量數據"));
    bar->addSeparator();
    leaveAction_ =
        bar->addAction(Icons::toolIcon(text("離"), QColor(120, 120, 120)), text("離  開"));
    leaveAction_->setObjectName(QStringLiteral("leaveButton"));
    leaveAction_->setToolTip(text("離開數據儲存系統"));
    connect(addAction_, &QAction::triggered, this, &SaveWindow::addSubject);
    connect(saveAction_, &QAction::triggered, this, &SaveWindow::save);
    connect(leaveAction_, &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);

    // makeSearchLine returns the search row, the count label and the widget holding both; only
    // that outer widget goes into the layout.
    const SubjectGrid::SearchLine searchLine =
        SubjectGrid::makeSearchLine(this, QStringLiteral("Count"));
    searchRow_ = searchLine.row;
    count_ = searchLine.count;
    layout->addWidget(searchLine.line);
    connect(searchRow_, &SubjectSearchRow::searchRequested, this, &SaveWindow::search);

    auto* panel = new QGroupBox(text("將數據儲存至本受測者中"), this);
    panel->setObjectName(QStringLiteral("subjectPanel"));
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(10);
    // The four value labels share one look and get object names so they can be found by name.
    auto value = [panel](const char* name) {
        auto* l = new QLabel(panel);
        l->setObjectName(QString::fromLatin1(name));
        l->setMinimumWidth(140);
        l->setStyleSheet(QStringLiteral("color: #0b2e8a; font-weight: bold;"));
        return l;
    };
    number_ = value("PanelNumber");
    name_ = value("PanelName");
    sex_ = value("PanelSex");
    birthday_ = value("PanelBirthday");
    grid->addWidget(new QLabel(text("編號:"), panel), 0, 0);
    grid->addWidget(number_, 0, 1);
    grid->addWidget(new QLabel(text("姓名:"), panel), 0, 2);
    grid->addWidget(name_, 0, 3);
    grid->addWidget(new QLabel(text("性別:"), panel), 1, 0);
    grid->addWidget(sex_, 1, 1);
    grid->addWidget(new QLabel(text("生日:"), panel), 1, 2);
    grid->addWidget(birthday_, 1, 3);
    grid->setColumnStretch(4, 1);
    auto* panelRow = new QHBoxLayout;
    panelRow->setContentsMargins(8, 4, 8, 6);
    panelRow->addWidget(panel);
    layout->addLayout(panelRow);

    // Masking follows the workspace's secure mode, as showSelected does for the panel name.
    subjects_ = new SubjectList(db_, this);
    subjects_->setMasked(ws_.secureMode);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("subjectGrid"));
    grid_->setModel(subjects_);
    SubjectGrid::setUp(grid_);
    SubjectGrid::setSubjectColumnWidths(grid_);
    SubjectGrid::setActive(grid_, true);
    layout->addWidget(grid_, 1);
    // Keyboard moves of the current row arrive here; moves made by code set quiet_ first so they
    // do not replace selected_.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &SaveWindow::currentRowChanged);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &SaveWindow::sortByColumn);
    connect(grid_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { rowDoubleClicked(index.row()); });
    // A click chooses its row even when the row was already the current one
    // (after a heading click the list stands on a row nobody chose).
    connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!quiet_)
            chooseRow(index.row());
    });

    status_ = new QStatusBar(this);
    status_->setSizeGripEnabled(false);
    layout->addWidget(status_);
    SubjectGrid::addRefreshAction(this, [this] { refreshLists(); });
    resize(1000, 640);
}

bool SaveWindow::refreshLists()
{
    // The goToRow callback sets quiet_, so placing the grid again after the reread does not turn
    // that row into a new choice and selected_ keeps the subject chosen before; the last callback
    // rewrites the count label.
    SubjectGrid::ListRefresh r{db_,
                               grid_,
                               subjects_,
                               nullptr,
                               nullptr,
                               [this](int row) {
                                   quiet_ = true;
                                   SubjectGrid::goToRow(grid_, row);
                                   quiet_ = false;
                               },
                               [this] { count_->setText(Format::integer(subjects_->count(), 6)); }};
    return SubjectGrid::refreshLists(this, r);
}

void SaveWindow::open()
{
    // Save starts enabled only when the workspace has a non-blank subject number; the branch below
    // settles it again either way.
    saveAction_->setEnabled(!ws_.subject.number.trimmed().isEmpty());
    status_->showMessage(text("請至查詢視窗點選受測者資料，或新增一筆受測者基本資料以供儲存。"));
    // The workspace's sort column is applied before the list opens and read back afterwards, so
    // the workspace keeps the value the list actually uses.
    SubjectSortColumn::setValue(ws_.subjectSortColumn);
    SubjectGrid::reconnectIfLost(db_);
    subjects_->open();
    ws_.subjectSortColumn = subjects_->sortValue();
    searchRow_->reset(*subjects_);
    count_->setText(Format::integer(subjects_->count(), 6));

    const QString number = ws_.subject.number.trimmed();
    // A blank number is never looked up; a negative row means the subject is not in the list and
    // leads to the else branch.
    const int row = number.isEmpty() ? -1 : subjects_->findNumber(number);
    if (row >= 0) {
        quiet_ = true;
        SubjectGrid::goToRow(grid_, row);
        quiet_ = false;
        // The row found is the current subject under its stored spelling.
        selected_ = fromCurrent(ws_.subject);
        // When the row yields no record, selected_ keeps the workspace's number spelling and an
        // empty rowKey.
        if (const auto s = subjects_->subjectAt(row)) {
            selected_.CustNo = s->CustNo;
            selected_.rowKey = s->rowKey;
        }
        saveAction_->setEnabled(true);
        showSelected(true);
        grid_->setFocus();
    } else {
        // No subject is chosen; only the sex is preset from the workspace, because showSelected
        // fills the sex label even without a subject.
        selected_ = SubjectRecord{};
        selected_.Sex = ws_.subject.male;
        saveAction_->setEnabled(false);
        showSelected(false);
        searchRow_->box()->setFocus();
    }
}

void SaveWindow::showSelected(bool withSubject)
{
    // Number, name and birthday are blank without a subject, while the sex label always shows
    // selected_.Sex.
    number_->setText(withSubject ? selected_.CustNo : QString());
    name_->setText(!withSubject     ? QString()
                   : ws_.secureMode ? maskName(selected_.Name)
                                    : selected_.Name);
    // The birthday shows only when birthdayKnown accepts it for this window's use; otherwise the
    // label stays empty.
    birthday_->setText(withSubject && birthdayKnown(selected_.DBirth, BirthdayUse::SaveWindow)
                           ? Format::shortDate(selected_.DBirth)
                           : QString());
    sex_->setText(selected_.Sex ? text("男性") : text("女性"));
}

QString SaveWindow::panelNumber() const
{
    return number_->text();
}
QString SaveWindow::panelName() const
{
    return name_->text();
}
QString SaveWindow::panelSex() const
{
    return sex_->text();
}
QString SaveWindow::panelBirthday() const
{
    return birthday_->text();
}
QString SaveWindow::statusText() const
{
    return status_->currentMessage();
}

void SaveWindow::currentRowChanged()
{
    // Moves made by code while quiet_ is set must not choose a subject.
    if (quiet_)
        return;
    chooseRow(SubjectGrid::currentRow(grid_));
}

void SaveWindow::chooseRow(int row)
{
    // A row outside the list yields no record and leaves the choice, the remembered row and the
    // save action unchanged.
    const auto s = subjects_->subjectAt(row);
    if (!s)
        return;
    remembered_ = row;
    // The whole record is copied, rowKey included, because save passes rowKey to saveMeasurement.
    selected_ = *s;
    saveAction_->setEnabled(true);
    showSelected(true);
}

void SaveWindow::rowDoubleClicked(int row)
{
    chooseRow(row);
    // A chosen record with a blank number is never offered for saving; declining the question
    // leaves the window open with that row chosen.
    if (selected_.CustNo.trimmed().isEmpty())
        return;
    if (ShowMessageDialog(MessageKind::Question, saveQuestion(), this))
        save();
}

void SaveWindow::search(const QString& text)
{
    const auto result = subjects_->search(text);
    searchRow_->setState(result.state);
    // Only a found row moves the grid; in every state the search row shows the result state first.
    if (result.state == SubjectList::SearchState::Found) {
        quiet_ = true;
        SubjectGrid::goToRow(grid_, result.row);
        quiet_ = false;
    }
    // The row the list stands on, found or not, is the one chosen.
    chooseRow(SubjectGrid::currentRow(grid_));
    searchRow_->box()->setFocus();
}

void SaveWindow::sortByColumn(int column)
{
    // headerClicked re-sorts and returns the row where the chosen subject now stands, so the grid
    // moves back to it quietly and selected_ stays the same.
    const int row = subjects_->headerClicked(column, selected_.CustNo);
    ws_.subjectSortColumn = subjects_->sortValue();
    quiet_ = true;
    SubjectGrid::goToRow(grid_, row);
    quiet_ = false;
    // The search row is told of the new sort after the grid has moved.
    searchRow_->follow(*subjects_);
}

void SaveWindow::playCue(int cue)
{
    if (services_.playSoundCue)
        services_.playSoundCue(cue);
}

bool SaveWindow::save()
{
    if (selected_.CustNo.trimmed().isEmpty())
        return false; // never a measurement without a subject
    const CurrentMeasurement& c = ws_.measurement;
    MeasurementRecord m;
    m.CustNo = selected_.CustNo.trimmed();
    m.EkDate = c.date;
    m.EkVota = c.highPotential;
    m.MEMO1 = notesText(c.notes);
    m.EK = c.values;
    // The quality score is stored as its encoded text.
    m.STD = QualityScoreText::encode(c.quality).text;
    m.Simulated = c.simulated;
    // The row and the raise of the subject's PreMea go in one transaction.
    if (StoreStatus st = saveMeasurement(db_, m, selected_.rowKey); !st) {
        // The measurement stays in hand: the window stays open and the
        // operator can save it again.
        const QString why = st.code == StoreStatus::Unreachable
                                ? text("與資料庫伺服器的連線中斷，檢測資料尚未儲存。"
                                       "請確認網路與伺服器後再按一次「儲存」。")
                                : text("檢測資料無法儲存，資料庫沒有任何變更。");
        ShowMessageDialog(MessageKind::Error, why + QLatin1Char('\n') + st.message, this);
        return false;
    }
    selected_.CustNo = m.CustNo; // renumbered on another workstation meanwhile
    // After a successful store the workspace's subject becomes the chosen one and its measurement
    // takes the key the store assigned.
    ws_.subject = currentSubjectOf(selected_);
    ws_.measurement.key = m.MKEY;
    // Accepting closes the window through done, which also closes the subject list.
    accept();
    return true;
}

void SaveWindow::addSubject()
{
    // The current row is kept so the grid can return to it if the edit window is left without
    // storing.
    remembered_ = SubjectGrid::currentRow(grid_);
    SubjectRecord preset;
    preset.Sex = ws_.subject.male;
    // The edit window opens for adding, with only the sex preset from the current measurement's
    // subject.
    SubjectEditWindow edit(SubjectEditWindow::Mode::AddForSave, db_, preset, services_.playSoundCue,
                           this);
    edit.exec();
    // A stored subject becomes the choice at once, cue 1 plays, and the list and count are read
    // again so the new row can be found and gone to quietly.
    if (edit.stored()) {
        selected_ = edit.storedSubject();
        saveAction_->setEnabled(true);
        showSelected(true);
        playCue(1);
        subjects_->refresh();
        count_->setText(Format::integer(subjects_->count(), 6));
        quiet_ = true;
        SubjectGrid::goToRow(grid_, subjects_->findNumber(selected_.CustNo));
        quiet_ = false;
        remembered_ = SubjectGrid::currentRow(grid_);
        // Declining the question keeps the window open with the new subject chosen and saving
        // enabled.
        if (ShowMessageDialog(MessageKind::Question, saveQuestion(), this))
            save();
        return;
    }
    // Nothing was stored: the grid returns quietly to the remembered row, selected_ is untouched,
    // and saving stays possible only if a subject had been chosen before.
    quiet_ = true;
    SubjectGrid::goToRow(grid_, remembered_);
    quiet_ = false;
    if (!selected_.CustNo.trimmed().isEmpty()) {
        saveAction_->setEnabled(true);
        grid_->setFocus();
    } else {
        saveAction_->setEnabled(false);
        searchRow_->box()->setFocus();
    }
}

void SaveWindow::done(int result)
{
    // Every way out, whether accept from save or reject from leaving or Escape, passes here, so
    // the subject list is closed before the dialog ends.
    subjects_->close();
    QDialog::done(result);
}

std::unique_ptr<QDialog> createSaveWindow(Workspace& workspace, QWidget* parent,
                                          RecordsServices services)
{
    // The services are moved into the window, which keeps them for its whole life.
    return std::make_unique<SaveWindow>(workspace, std::move(services), parent);
}

} // namespace vyra
