/*
 * Runs the dialog that copies program and subject data between the main database and a transfer
 * file, in either direction. One tab holds the export choices: which groups to export and the
 * target folder. The other holds the import choices: which groups, append or replace, and the
 * source folder. The toolbar buttons start runExport or runImport. Each asks for confirmation and
 * uses setBusy to lock the window until exportTransfer or importTransfer returns, and those report
 * progress and pump events through callbacks. refreshCounts reloads the row counts and the two
 * preview lists from the database whenever the tab changes and after an import.
 */
#include "store/widgets/transferwindow.h"

#include "core/widgets/messagedialog.h"
#include "store/connections.h"
#include "store/transfer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace vyra {

using namespace vyra::store;

namespace {

// Status-bar texts for the two tabs. pageChanged picks one according to the current tab.
const QString ExportStatus =
    QStringLiteral("本功能會將系統工作目錄下的檔案資料，匯出到您所指定的磁碟或目錄中。");
const QString ImportStatus =
    QStringLiteral("本功能會將您所指定的磁碟或目錄中檔案資料，匯入到系統工作目錄中。");

// A function-local static, so every window in the process shares it. It stays empty until
// setStartFolderForTests assigns it.
QString& startFolder()
{
    static QString path;
    return path;
}

QString countText(int n)
{
    // Right-aligns the count in six places inside brackets, so 42 becomes "[    42]". Counts with
    // more digits widen the field instead of being cut.
    return QStringLiteral("[") + QString::asprintf("%6d", n) + QStringLiteral("]");
}

// Text-only tool button with a minimum size, so the three commands match in size.
QToolButton* toolButton(const QString& name, const QString& text, const QString& hint,
                        QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumSize(96, 36);
    return b;
}

// Read-only row list over a query model. The last column stretches to fill the width.
QTableView* listView(const QString& name, QSqlQueryModel* model, QWidget* parent)
{
    auto* v = new QTableView(parent);
    v->setObjectName(name);
    v->setModel(model);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(20);
    v->horizontalHeader()->setStretchLastSection(true);
    return v;
}

} // namespace

// The two query models are created before the pages, because buildExportPage hands them to its
// list views. After building, both trees point at the start folder and the counts and lists are
// loaded. showPage and pageChanged then set the export status text and the buttons.
TransferWindow::TransferWindow(const DataFolder& folder, QSqlDatabase mainDb,
                               std::function<void(int)> playSoundCue, QWidget* parent)
    : QDialog(parent), folder_(folder), db_(std::move(mainDb)),
      playSoundCue_(std::move(playSoundCue))
{
    setObjectName(QStringLiteral("TransferWindow"));
    setWindowTitle(QStringLiteral("檔案匯入/匯出作業"));
    setModal(true);
    resize(960, 640);

    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    exportButton_ = toolButton(QStringLiteral("exportButton"), QStringLiteral("資料匯出"),
                               QStringLiteral("開始將選取的資料匯出至外部檔案"), this);
    importButton_ = toolButton(QStringLiteral("importButton"), QStringLiteral("匯入資料"),
                               QStringLiteral("開始將外部檔案資料匯入至系統中"), this);
    exitButton_ = toolButton(QStringLiteral("exitButton"), QStringLiteral("離  開"),
                             QStringLiteral("離開數據儲存系統"), this);
    tools->addWidget(exportButton_);
    tools->addWidget(importButton_);
    tools->addWidget(exitButton_);
    tools->addStretch();
    layout->addLayout(tools);

    programModel_ = new QSqlQueryModel(this);
    subjectModel_ = new QSqlQueryModel(this);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    pages_->addTab(buildExportPage(), QStringLiteral("匯出"));
    pages_->setTabToolTip(0, QStringLiteral("資料匯出作業設定"));
    pages_->addTab(buildImportPage(), QStringLiteral("匯入"));
    layout->addWidget(pages_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("系統工作目錄:"), this));
    auto* work = new QLabel(QDir::toNativeSeparators(folder_.path()), this);
    work->setObjectName(QStringLiteral("workingFolder"));
    bottom->addWidget(work, 1);
    bottom->addWidget(new QLabel(QStringLiteral("完成比例:"), this));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, TransferProgressMaximum);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%p%"));
    progress_->setMinimumWidth(260);
    bottom->addWidget(progress_);
    layout->addLayout(bottom);
    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("statusBar"));
    status_->setSizeGripEnabled(false);
    layout->addWidget(status_);

    connect(exportButton_, &QToolButton::clicked, this, &TransferWindow::runExport);
    connect(importButton_, &QToolButton::clicked, this, &TransferWindow::runImport);
    // The leave button only accepts the dialog. setBusy disables it while a transfer runs.
    connect(exitButton_, &QToolButton::clicked, this, &QDialog::accept);
    connect(pages_, &QTabWidget::currentChanged, this, &TransferWindow::pageChanged);

    // With no start folder set, both trees start at the home folder.
    const QString start = startFolder().isEmpty() ? QDir::homePath() : startFolder();
    setExportFolder(start);
    setImportFolder(start);
    refreshCounts();
    // The lists and counts follow the export check boxes, which start unchecked, so all four start
    // hidden.
    programList_->hide();
    subjectList_->hide();
    programCount_->hide();
    subjectCount_->hide();
    showPage(Page::Export);
    pageChanged();
}

TransferWindow::~TransferWindow() = default;

// Changes the start folder only for windows built afterwards. Trees that already exist do not
// move.
void TransferWindow::setStartFolderForTests(const QString& path)
{
    startFolder() = path;
}

// Creates a file system model that lists only directories and drives, without "." and "..", rooted
// at "/", and returns it through model. Also creates a tree over that model. Both are parented to
// the window.
QTreeView* TransferWindow::folderTree(const QString& objectName, QFileSystemModel** model)
{
    *model = new QFileSystemModel(this);
    (*model)->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    (*model)->setRootPath(QStringLiteral("/"));
    auto* tree = new QTreeView(this);
    tree->setObjectName(objectName);
    tree->setModel(*model);
    tree->setHeaderHidden(true);
    // The QFileSystemModel columns after the name (size, type, date) are hidden, leaving only the
    // folder name.
    for (int c = 1; c < (*model)->columnCount(); ++c)
        tree->hideColumn(c);
    return tree;
}

QWidget* TransferWindow::buildExportPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("exportPage"));
    auto* row = new QHBoxLayout(page);

    auto* source = new QGroupBox(QStringLiteral("匯出的來源資料"), page);
    auto* grid = new QGridLayout(source);
    exportPrograms_ = new QCheckBox(QStringLiteral("專家療程資料"), source);
    exportPrograms_->setObjectName(QStringLiteral("exportPrograms"));
    exportRecords_ = new QCheckBox(QStringLiteral("病歷檢測資料"), source);
    exportRecords_->setObjectName(QStringLiteral("exportRecords"));
    programCount_ = new QLabel(source);
    programCount_->setObjectName(QStringLiteral("programCount"));
    subjectCount_ = new QLabel(source);
    subjectCount_->setObjectName(QStringLiteral("subjectCount"));
    // A fixed-width font lines up the padded numbers from countText.
    for (QLabel* l : {programCount_, subjectCount_})
        l->setFont(QFont(QStringLiteral("monospace")));
    programList_ = listView(QStringLiteral("programList"), programModel_, source);
    subjectList_ = listView(QStringLiteral("subjectList"), subjectModel_, source);
    grid->addWidget(exportPrograms_, 0, 0);
    grid->addWidget(programCount_, 0, 1, Qt::AlignRight);
    grid->addWidget(programList_, 1, 0, 1, 2);
    grid->addWidget(exportRecords_, 2, 0);
    grid->addWidget(subjectCount_, 2, 1, Qt::AlignRight);
    grid->addWidget(subjectList_, 3, 0, 1, 2);
    // The subject list gets twice as much spare height as the program list.
    grid->setRowStretch(1, 1);
    grid->setRowStretch(3, 2);
    row->addWidget(source, 3);

    auto* target = new QGroupBox(QStringLiteral("匯出到下列路徑"), page);
    auto* col = new QVBoxLayout(target);
    exportTree_ = folderTree(QStringLiteral("exportTree"), &exportModel_);
    col->addWidget(exportTree_, 1);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("匯出目的地:"), target));
    exportTarget_ = new QLabel(target);
    exportTarget_->setObjectName(QStringLiteral("exportTarget"));
    exportTarget_->setWordWrap(true);
    line->addWidget(exportTarget_, 1);
    col->addLayout(line);
    col->addWidget(new QLabel(QStringLiteral("檔案名稱： EkTran.mdb"), target));
    row->addWidget(target, 2);

    // Toggling either box sets the visibility of both lists and both counts from the current check
    // states, then rechecks the commands.
    for (QCheckBox* b : {exportPrograms_, exportRecords_})
        connect(b, &QCheckBox::toggled, this, [this] {
            programList_->setVisible(exportPrograms_->isChecked());
            programCount_->setVisible(exportPrograms_->isChecked());
            subjectList_->setVisible(exportRecords_->isChecked());
            subjectCount_->setVisible(exportRecords_->isChecked());
            updateCommands();
        });
    // Picking a folder changes the export target at once. The commands are not rechecked, because
    // export does not depend on the folder.
    connect(exportTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                exportFolder_ = exportModel_->filePath(index);
                exportTarget_->setText(QDir::toNativeSeparators(exportFolder_));
            });
    return page;
}

QWidget* TransferWindow::buildImportPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("importPage"));
    auto* row = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;

    auto* options = new QGroupBox(QStringLiteral("匯入的資料選項"), page);
    auto* o = new QVBoxLayout(options);
    importPrograms_ = new QCheckBox(QStringLiteral("專家療程資料"), options);
    importPrograms_->setObjectName(QStringLiteral("importPrograms"));
    importRecords_ = new QCheckBox(QStringLiteral("病歷檢測資料"), options);
    importRecords_->setObjectName(QStringLiteral("importRecords"));
    o->addWidget(importPrograms_);
    o->addWidget(importRecords_);
    left->addWidget(options);

    auto* mode = new QGroupBox(QStringLiteral("匯入方式"), page);
    auto* m = new QVBoxLayout(mode);
    append_ = new QRadioButton(QStringLiteral("附加至資料中"), mode);
    append_->setObjectName(QStringLiteral("appendMode"));
    replace_ = new QRadioButton(QStringLiteral("取代原有資料"), mode);
    replace_->setObjectName(QStringLiteral("replaceMode"));
    // The replace option is shown bold and red through its font, palette and style sheet.
    QFont bold = replace_->font();
    bold.setBold(true);
    replace_->setFont(bold);
    QPalette red = replace_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::ButtonText, Qt::red);
    replace_->setPalette(red);
    replace_->setStyleSheet(QStringLiteral("color: red;"));
    // Append is the mode selected by default.
    append_->setChecked(true);
    m->addWidget(append_);
    m->addWidget(replace_);
    left->addWidget(mode);
    left->addStretch();
    row->addLayout(left, 2);

    auto* from = new QGroupBox(QStringLiteral("由下列路徑匯入"), page);
    auto* col = new QVBoxLayout(from);
    importTree_ = folderTree(QStringLiteral("importTree"), &importModel_);
    col->addWidget(importTree_, 3);
    importFiles_ = new QListWidget(from);
    importFiles_->setObjectName(QStringLiteral("importFiles"));
    col->addWidget(importFiles_, 1);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("由此處匯入:"), from));
    importSource_ = new QLabel(from);
    importSource_->setObjectName(QStringLiteral("importSource"));
    importSource_->setWordWrap(true);
    line->addWidget(importSource_, 1);
    col->addLayout(line);
    row->addWidget(from, 3);

    for (QCheckBox* b : {importPrograms_, importRecords_})
        connect(b, &QCheckBox::toggled, this, &TransferWindow::updateCommands);
    // Choosing a folder lists the transfer file found there and rechecks the commands, because
    // import needs such a file in the folder.
    connect(importTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                importFolder_ = importModel_->filePath(index);
                importSource_->setText(QDir::toNativeSeparators(importFolder_));
                updateImportFiles();
                updateCommands();
            });
    return page;
}

void TransferWindow::setExportFolder(const QString& path)
{
    const QModelIndex index = exportModel_->index(path);
    // When the index is valid and differs from the current one, the tree's currentChanged handler
    // runs here and sets exportFolder_ from the model. The assignment below then takes precedence.
    exportTree_->setCurrentIndex(index);
    exportTree_->scrollTo(index);
    exportFolder_ = path; // also when the tree cannot show it
    exportTarget_->setText(QDir::toNativeSeparators(path));
}

// Follows the same steps as setExportFolder. It then relists the files and rechecks the commands
// directly, because the tree's handler does not run when the index is invalid or unchanged.
void TransferWindow::setImportFolder(const QString& path)
{
    const QModelIndex index = importModel_->index(path);
    importTree_->setCurrentIndex(index);
    importTree_->scrollTo(index);
    importFolder_ = path;
    importSource_->setText(QDir::toNativeSeparators(path));
    updateImportFiles();
    updateCommands();
}

void TransferWindow::updateImportFiles()
{
    // Only the transfer file is listed.
    importFiles_->clear();
    // findTransferFile returns an empty string when the folder holds no transfer file, and the
    // list then stays empty. Otherwise only the file's name is shown, not its path.
    const QString found = findTransferFile(importFolder_);
    if (!found.isEmpty())
        importFiles_->addItem(QFileInfo(found).fileName());
}

void TransferWindow::showPage(Page page)
{
    // Page values are used directly as tab indices, so they must match the order in which the tabs
    // were added: export first, import second.
    pages_->setCurrentIndex(int(page));
}

int TransferWindow::progressPosition() const
{
    // The bar stays at 0 whenever no transfer is running, because both runs reset it at the end.
    return progress_->value();
}

// Each change of tab sets the status text, reads the counts and lists again from the database, and
// rechecks the commands for the new tab.
void TransferWindow::pageChanged()
{
    status_->showMessage(pages_->currentIndex() == int(Page::Export) ? ExportStatus : ImportStatus);
    refreshCounts();
    updateCommands();
}

void TransferWindow::refreshCounts()
{
    // countTransferRows supplies both counts in one call. Each setQuery replaces what the model
    // held before.
    const TransferCounts c = countTransferRows(db_);
    programCount_->setText(countText(c.EkPro));
    subjectCount_->setText(countText(c.EkCust));
    programModel_->setQuery(transferProgramList(db_));
    programModel_->setHeaderData(0, Qt::Horizontal, QStringLiteral("編號"));
    programModel_->setHeaderData(1, Qt::Horizontal, QStringLiteral("療程名稱"));
    subjectModel_->setQuery(transferSubjectList(db_));
    subjectModel_->setHeaderData(0, Qt::Horizontal, QStringLiteral("編號"));
    subjectModel_->setHeaderData(1, Qt::Horizontal, QStringLiteral("姓名"));
    subjectModel_->setHeaderData(2, Qt::Horizontal, QStringLiteral("地址"));
}

void TransferWindow::updateCommands()
{
    // Does nothing while busy, so nothing can re-enable a command during a transfer.
    if (busy_)
        return;
    const bool exportPage = pages_->currentIndex() == int(Page::Export);
    // Export needs the export tab and at least one export box. Import needs the import tab, at
    // least one import box, and a transfer file in the import folder.
    exportButton_->setEnabled(exportPage &&
                              (exportPrograms_->isChecked() || exportRecords_->isChecked()));
    importButton_->setEnabled(!exportPage &&
                              (importPrograms_->isChecked() || importRecords_->isChecked()) &&
                              !findTransferFile(importFolder_).isEmpty());
}

// Going busy disables leave, both commands, and the tab widget with everything on it. Coming back
// recomputes the commands through updateCommands instead of restoring their earlier states.
void TransferWindow::setBusy(bool busy)
{
    busy_ = busy;
    exitButton_->setEnabled(!busy);
    exportButton_->setEnabled(!busy && exportButton_->isEnabled());
    importButton_->setEnabled(!busy && importButton_->isEnabled());
    pages_->setEnabled(!busy);
    if (!busy)
        updateCommands();
}

void TransferWindow::cue(int n) const
{
    // Sound cues are optional; nothing plays when no callback was given.
    if (playSoundCue_)
        playSoundCue_(n);
}

// Returns early while busy or when no group is checked. Otherwise it locks the window and runs
// exportTransfer only when the question dialog returns true. Whatever the outcome, the bar goes
// back to 0 and the window is unlocked.
void TransferWindow::runExport()
{
    if (busy_ || !(exportPrograms_->isChecked() || exportRecords_->isChecked()))
        return;
    setBusy(true);
    cue(1);
    if (ShowMessageDialog(
            MessageKind::ImportantQuestion,
            QStringLiteral("請確定目的地的磁片或磁碟空間容量許可，確定匯出資料，請按確認鍵。"),
            this)) {
        TransferCallbacks cb;
        cb.progress = [this](int p) { progress_->setValue(p); };
        // Events are pumped during the copy so the window repaints and the bar moves. User input
        // is excluded, so no click reaches the locked window.
        cb.pumpEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        const TransferResult r =
            exportTransfer(db_, folder_, exportFolder_,
                           {exportPrograms_->isChecked(), exportRecords_->isChecked()}, cb);
        if (r.ok) {
            // On success the bar is set to full before the message, whatever the last progress
            // report was.
            progress_->setValue(TransferProgressMaximum);
            ShowMessageDialog(MessageKind::Error, r.message, this);
        } else {
            // A failure plays cue 2, then shows the transfer's message as a warning.
            cue(2);
            ShowMessageDialog(MessageKind::Warning, r.message, this);
        }
    }
    progress_->setValue(0);
    setBusy(false);
}

void TransferWindow::runImport()
{
    // Guarded by the import button's own state, which already requires a checked group and a
    // transfer file in the folder.
    if (busy_ || !importButton_->isEnabled())
        return;
    setBusy(true);
    // The mode is read once, before the question, so it stays fixed for the whole run.
    const bool replace = replace_->isChecked();
    cue(2);
    const QString question =
        replace
            ? QStringLiteral(
                  "執行本功能將會取代現有的資料，原有的資料將刪除而且無法回復！您確定要匯入嗎 ?")
            : QStringLiteral("執行本功能會將資料附加至現有的資料中，您確定要匯入嗎 ?");
    // The replace question has No as its default answer; the append question has Yes.
    if (ShowMessageDialog(MessageKind::ImportantQuestion, question, this,
                          replace ? DefaultAnswer::No : DefaultAnswer::Yes)) {
        TransferCallbacks cb;
        cb.progress = [this](int p) { progress_->setValue(p); };
        cb.pumpEvents = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        // importTransfer calls this when a chosen group is empty in the source. It plays cue 1 and
        // shows a warning naming the group.
        cb.emptySource = [this](TransferGroup g) {
            cue(1);
            ShowMessageDialog(
                MessageKind::Warning,
                g == TransferGroup::Programs
                    ? QStringLiteral("來源的 [專家療程] 資料是空的，將跳過匯入動作。")
                    : QStringLiteral("來源的 [病歷檢測] 資料是空的，將跳過匯入動作。"),
                this);
        };
        // A list that has not read all its rows keeps a statement open on
        // the main database, which would hold the transfer file attached.
        programModel_->clear();
        subjectModel_->clear();
        const TransferResult r =
            importTransfer(db_, folder_, importFolder_,
                           {importPrograms_->isChecked(), importRecords_->isChecked()},
                           replace ? ImportMode::Replace : ImportMode::Append, cb);
        if (r.ok) {
            progress_->setValue(TransferProgressMaximum);
            ShowMessageDialog(MessageKind::Error, r.message, this);
        } else {
            cue(2);
            ShowMessageDialog(MessageKind::Warning, r.message, this);
        }
        // After an import, whether it succeeded or failed, the counts and preview lists are read
        // again. This also refills the two models that were cleared above.
        refreshCounts();
    }
    // Whether or not the question was confirmed, the bar is reset and the window is unlocked.
    progress_->setValue(0);
    setBusy(false);
}

} // namespace vyra
