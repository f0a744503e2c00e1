/*
 * Edits a set of meridian energy values in a 2-by-12 grid (left and right side rows), together
 * with a date/time, a potential choice and free notes, and hands the result to a caller-supplied
 * onSave callback. fill() and entry() convert between the grid and ManualEntry::Entry by sequence
 * number: each sequence maps to a cell through cellOfSequence and to a value slot through the
 * point table's SequencePoint. Cell text is rewritten by ManualEntry::normaliseCell whenever an
 * item changes, the current cell moves or the grid loses focus. The normalising_ flag stops those
 * rewrites from re-entering. The two run functions wire onSave to the workspace measurement or to
 * a stored record.
 */
#include "measure/widgets/manualentrywindow.h"

#include "core/widgets/icons.h"

#include "core/meridian.h"
#include "core/records.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vyra {

namespace {

const QString ClearQuestion = QStringLiteral("確定要清除視窗表格中的經絡能量數據嗎?");
const QString StatusChange =
    QStringLiteral("修改原有資料。請輸入 0.1 - 200.0 的數值，不在這個範圍內將視為無效的輸入值。");
const QString StatusEnter = QStringLiteral(
    "輸入經絡能量資料。請輸入 0.1 - 200.0 的數值，不在這個範圍內將視為無效的輸入值。");

// Cells take digits, "." and "-" only; other keys are dropped.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the character set is checked, and empty text is allowed. A string such as "1.2.3"
    // passes the validator and is left to normaliseCell. Editors that are not line edits are
    // returned unchanged. The validator is parented to the editor, so it is deleted with it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9.\\-]*")), edit));
            edit->setAlignment(Qt::AlignCenter);
        }
        return w;
    }
};

} // namespace

// The value grid: Enter moves on, leaving the grid normalises every cell.
class ManualEntryWindow::Grid : public QTableWidget
{
public:
    // Always two rows and twelve columns. Every owner method that walks the grid assumes this
    // shape.
    Grid(ManualEntryWindow* owner) : QTableWidget(2, 12, owner), owner_(owner) {}

    // Takes the text of an editor that is still open.
    void commitOpenEditor()
    {
        if (state() != EditingState)
            return;
        QWidget* w = QApplication::focusWidget();
        if (w && isAncestorOf(w)) {
            commitData(w);
            QTableWidget::closeEditor(w, QAbstractItemDelegate::NoHint);
        }
    }

protected:
    // Enter on a selected cell that is not being edited advances through enterPressed. While
    // editing, the base class lets the delegate commit and close the editor with SubmitModelCache,
    // and the closeEditor override then advances, so each Enter moves once.
    void keyPressEvent(QKeyEvent* e) override
    {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && state() != EditingState) {
            owner_->enterPressed();
            return;
        }
        QTableWidget::keyPressEvent(e);
    }
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        QTableWidget::closeEditor(editor, hint);
        if (hint == QAbstractItemDelegate::SubmitModelCache)
            owner_->enterPressed();
    }
    // While editing, focus moves into the editor, which is a child of the grid. Normalising then
    // would rewrite cells mid-entry, so it waits until focus truly leaves.
    void focusOutEvent(QFocusEvent* e) override
    {
        QTableWidget::focusOutEvent(e);
        if (state() != EditingState)
            owner_->normaliseAll();
    }

private:
    ManualEntryWindow* owner_;
};

ManualEntryWindow::ManualEntryWindow(Workspace& workspace, Mode mode,
                                     const ManualEntry::Entry& initial, QWidget* parent)
    : QDialog(parent), ws_(workspace), mode_(mode)
{
    setObjectName(QStringLiteral("ManualEntryWindow"));
    setWindowTitle(mode == Mode::Change ? QStringLiteral("經絡能量數據修改")
                                        : QStringLiteral("經絡能量數據輸入"));
    auto* root = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    Icons::styleToolBar(bar);
    // The tile glyph is the first character of the trimmed caption, except that "儲" shows "存" and
    // "放" shows "棄". The tile colour is green for "存", orange for "清" and purple for any other
    // glyph.
    const auto tool = [&](const QString& caption, const QString& hint, std::function<void()> fn) {
        auto* b = new QToolButton(bar);
        b->setText(caption);
        const QString glyph =
            caption.trimmed().left(1) == QStringLiteral("儲")   ? QStringLiteral("存")
            : caption.trimmed().left(1) == QStringLiteral("放") ? QStringLiteral("棄")
                                                                : caption.trimmed().left(1);
        Icons::setToolTile(b, glyph,
                           glyph == QStringLiteral("存")   ? QColor(40, 150, 80)
                           : glyph == QStringLiteral("清") ? QColor(220, 120, 30)
                                                           : QColor(120, 60, 170));
        b->setToolTip(hint);
        connect(b, &QToolButton::clicked, this, [fn] { fn(); });
        bar->addWidget(b);
        return b;
    };
    tool(QStringLiteral("    儲  存    "), QStringLiteral("儲存已修改數據"), [this] { save(); });
    clearButton_ =
        tool(QStringLiteral("清  除"), QStringLiteral("清除表中數據資料"), [this] { clearAll(); });
    tool(QStringLiteral("    放  棄    "), QStringLiteral("放棄修改資料"), [this] { reject(); });
    root->addWidget(bar);

    auto* head = new QHBoxLayout;
    auto* caption = new QLabel(mode == Mode::Change ? QStringLiteral("經絡能量修改值")
                                                    : QStringLiteral("經絡能量新增輸入值"),
                               this);
    caption->setStyleSheet(QStringLiteral("font-weight:bold;"));
    head->addWidget(caption);
    head->addWidget(new QLabel(QStringLiteral("Meridian Energy Values"), this));
    head->addStretch();
    root->addLayout(head);
    auto* halves = new QHBoxLayout;
    halves->addSpacing(52);
    halves->addWidget(new QLabel(QStringLiteral("手部"), this), 1, Qt::AlignCenter);
    halves->addWidget(new QLabel(QStringLiteral("足部"), this), 1, Qt::AlignCenter);
    root->addLayout(halves);

    grid_ = new Grid(this);
    grid_->setObjectName(QStringLiteral("valueGrid"));
    grid_->setItemDelegate(new CellDelegate(grid_));
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
    QStringList names;
    // Column k is headed by the meridian that the table's ColumnOrder places at k, so header order
    // follows the settings.
    for (int k = 1; k <= 12; ++k)
        names << MeridianTable(ws_.settings.tables().ColumnOrder(k)).Name;
    grid_->setHorizontalHeaderLabels(names);
    grid_->setVerticalHeaderLabels({QStringLiteral("左  側"), QStringLiteral("右  側")});
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid_->setFixedHeight(96);
    grid_->setMinimumWidth(620);
    // Every cell gets an item up front, so item(r, c) is non-null in fill, entry, normaliseAll and
    // updateClearButton.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 12; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            grid_->setItem(r, c, item);
        }
    // normalise's own setText fires itemChanged again; normalising_ turns that second call into a
    // no-op.
    connect(grid_, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { normalise(item); });
    // The cell being left is normalised, and so is the new one. previous is null on the first
    // selection, which normalise accepts.
    connect(grid_, &QTableWidget::currentItemChanged, this,
            [this](QTableWidgetItem* current, QTableWidgetItem* previous) {
                normalise(previous);
                normalise(current);
            });
    root->addWidget(grid_);

    auto* dates = new QHBoxLayout;
    dateBox_ = new QCheckBox(this);
    datePicker_ = new QDateEdit(this);
    datePicker_->setCalendarPopup(true);
    datePicker_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    timePicker_ = new QTimeEdit(this);
    timePicker_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    connect(dateBox_, &QCheckBox::toggled, this, [this](bool on) {
        datePicker_->setEnabled(on);
        timePicker_->setEnabled(on);
    });
    dates->addWidget(dateBox_);
    dates->addWidget(new QLabel(QStringLiteral("測量日期:"), this));
    dates->addWidget(datePicker_);
    dates->addWidget(new QLabel(QStringLiteral("測量時間:"), this));
    dates->addWidget(timePicker_);
    potentialButton_ = new QToolButton(this);
    potentialButton_->setToolTip(QStringLiteral("測量電位"));
    potentialButton_->setPopupMode(QToolButton::InstantPopup);
    // Room for the menu arrow beside the caption.
    potentialButton_->setStyleSheet(QStringLiteral("QToolButton { padding-right: 18px; }"));
    auto* menu = new QMenu(potentialButton_);
    connect(menu->addAction(QStringLiteral("標準電位")), &QAction::triggered, this,
            [this] { setPotential(false); });
    connect(menu->addAction(QStringLiteral(" 高電位")), &QAction::triggered, this,
            [this] { setPotential(true); });
    potentialButton_->setMenu(menu);
    dates->addSpacing(16);
    dates->addWidget(new QLabel(QStringLiteral("測量電位"), this));
    dates->addWidget(potentialButton_);
    dates->addStretch();
    root->addLayout(dates);

    root->addWidget(new QLabel(QStringLiteral("症狀描述與處置"), this));
    notes_ = new QPlainTextEdit(this);
    notes_->setMinimumHeight(90);
    root->addWidget(notes_);
    status_ = new QLabel(mode == Mode::Change ? StatusChange : StatusEnter, this);
    status_->setFrameShape(QFrame::StyledPanel);
    root->addWidget(status_);

    // Opening.
    clearButton_->setEnabled(false);
    // Clear is disabled before fill because fill's writes bypass normalise and would not update
    // it. updateClearButton then sets it from the actual cell contents.
    fill(initial);
    // Change mode keeps the record's dated flag. Entering new data always starts dated.
    const bool dated = mode != Mode::Change || initial.dated;
    dateBox_->setChecked(dated);
    datePicker_->setEnabled(dated);
    timePicker_->setEnabled(dated);
    grid_->setFocus();
    grid_->setCurrentCell(0, 0);
    updateClearButton();
}

ManualEntryWindow::~ManualEntryWindow() = default;

QTableWidget* ManualEntryWindow::grid() const
{
    return grid_;
}

QString ManualEntryWindow::statusText() const
{
    return status_->text();
}

// Sequence s goes to grid cell cellOfSequence(s) and reads value slot SequencePoint(s)-1, turning
// a 1-based point into a 0-based index. normalising_ is held while writing, because the texts come
// from valueText and need no rewrite. setPotential at the end keeps the button caption in step
// with the entry.
void ManualEntryWindow::fill(const ManualEntry::Entry& e)
{
    const PointTables& t = ws_.settings.tables();
    normalising_ = true;
    for (int s = 1; s <= PointCount; ++s) {
        const ManualEntry::Cell c = ManualEntry::cellOfSequence(s);
        grid_->item(c.row, c.column)
            ->setText(ManualEntry::valueText(e.values[std::size_t(t.SequencePoint(s) - 1)]));
    }
    normalising_ = false;
    datePicker_->setDate(e.when.date());
    timePicker_->setTime(e.when.time());
    notes_->setPlainText(e.notes);
    setPotential(e.highPotential);
}

void ManualEntryWindow::setPotential(bool high)
{
    high_ = high;
    potentialButton_->setText(high ? QStringLiteral(" 高電位") : QStringLiteral("標準電位"));
}

// Null items and re-entrant calls are ignored. A non-empty result enables Clear. Emptying a cell
// never disables it; only clearAll and updateClearButton do.
void ManualEntryWindow::normalise(QTableWidgetItem* item)
{
    if (!item || normalising_)
        return;
    const QString text = ManualEntry::normaliseCell(item->text());
    if (text != item->text()) {
        normalising_ = true;
        item->setText(text);
        normalising_ = false;
    }
    if (!text.isEmpty())
        clearButton_->setEnabled(true);
}

void ManualEntryWindow::normaliseAll()
{
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 12; ++c)
            normalise(grid_->item(r, c));
}

// An empty cell, including one normaliseCell emptied as invalid, keeps the cursor in place.
// Otherwise ManualEntry::enterTarget chooses the next cell.
void ManualEntryWindow::enterPressed()
{
    QTableWidgetItem* item = grid_->currentItem();
    if (!item)
        return;
    normalise(item);
    if (item->text().isEmpty())
        return;
    const ManualEntry::Cell next = ManualEntry::enterTarget({item->row(), item->column()});
    grid_->setCurrentCell(next.row, next.column);
}

void ManualEntryWindow::updateClearButton()
{
    bool any = false;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 12; ++c)
            any = any || !grid_->item(r, c)->text().isEmpty();
    clearButton_->setEnabled(any);
}

// Reverses fill's mapping. A blank cell becomes 0.0. Date and time are taken from the pickers even
// when the date box is unchecked; dated records whether they count.
ManualEntry::Entry ManualEntryWindow::entry() const
{
    ManualEntry::Entry e;
    const PointTables& t = ws_.settings.tables();
    for (int s = 1; s <= PointCount; ++s) {
        const ManualEntry::Cell c = ManualEntry::cellOfSequence(s);
        const QString text = grid_->item(c.row, c.column)->text();
        e.values[std::size_t(t.SequencePoint(s) - 1)] =
            text.trimmed().isEmpty() ? 0.0 : ManualEntry::cellValue(text);
    }
    e.dated = dateBox_->isChecked();
    e.when = QDateTime(datePicker_->date(), timePicker_->time());
    e.highPotential = high_;
    e.notes = notes_->toPlainText();
    return e;
}

// Nothing changes unless the question is confirmed. The notes are carried into the empty entry so
// fill leaves them, while values, date/time and potential come from ManualEntry::empty(). The date
// box is re-checked, as for a new entry.
void ManualEntryWindow::clearAll()
{
    if (!ShowMessageDialog(MessageKind::Question, ClearQuestion, this))
        return;
    ManualEntry::Entry e = ManualEntry::empty();
    e.notes = notes_->toPlainText(); // the notes are not part of the table
    fill(e);
    grid_->setCurrentCell(0, 0);
    clearButton_->setEnabled(false);
    grid_->setFocus();
    dateBox_->setChecked(true);
    datePicker_->setEnabled(true);
    timePicker_->setEnabled(true);
}

// The order matters: commit the open editor, normalise, then build the entry. If onSave returns
// false the dialog stays open with the edits intact.
void ManualEntryWindow::save()
{
    grid_->commitOpenEditor();
    normaliseAll();
    if (onSave && !onSave(entry()))
        return;
    accept();
}

// Starts from the workspace's current measurement. onSave writes back into it and never refuses.
// Returns true only when the dialog was closed by a save.
bool runManualEntry(Workspace& ws, QWidget* parent, std::function<void()> resetAnalysisCharts)
{
    ManualEntryWindow w(ws, ManualEntryWindow::Mode::InHand,
                        ManualEntry::fromMeasurement(ws.measurement), parent);
    w.onSave = [&ws, resetAnalysisCharts](const ManualEntry::Entry& e) {
        ManualEntry::applyToMeasurement(e, ws.measurement, ws.settings.tables());
        if (resetAnalysisCharts)
            resetAnalysisCharts();
        return true;
    };
    return w.exec() == QDialog::Accepted;
}

// Add mode starts from an empty entry; other modes start from the record. Edits are applied to a
// copy, and the record is overwritten only after write succeeds or when no write is given, so a
// failed write leaves the record and the dialog as they were. The record is captured by reference,
// which holds because exec() runs modally inside this call.
bool runManualEntryForRecord(Workspace& ws, QWidget* parent, ManualEntryWindow::Mode mode,
                             MeasurementRecord& record,
                             std::function<bool(MeasurementRecord&)> write,
                             std::function<void()> resetAnalysisCharts)
{
    const ManualEntry::Entry initial = mode == ManualEntryWindow::Mode::Add
                                           ? ManualEntry::empty()
                                           : ManualEntry::fromRecord(record);
    ManualEntryWindow w(ws, mode, initial, parent);
    w.onSave = [&record, write, resetAnalysisCharts](const ManualEntry::Entry& e) {
        MeasurementRecord changed = record;
        ManualEntry::applyToRecord(e, changed);
        if (write && !write(changed))
            return false;
        record = changed;
        if (resetAnalysisCharts)
            resetAnalysisCharts();
        return true;
    };
    return w.exec() == QDialog::Accepted;
}

} // namespace vyra
