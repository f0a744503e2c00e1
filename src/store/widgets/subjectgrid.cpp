/*
 * Builds the search row shown above subject lists and the helpers that set up and drive the
 * subject and measurement grids. The search row turns a button click, or Enter in its box, into
 * searchRequested. follow() takes the row's enabled state, hint and indicator from a SubjectList.
 * goToSubjectRow moves to a row, and calls the caller's callback itself when the row does not
 * change, because the grid then reports no change. followSubject opens the measurements of the
 * subject that is current. refreshLists notes the current subject by number and the current
 * measurement by key, reads the lists again, and stands on both again when they are still there.
 */
#include "store/widgets/subjectgrid.h"

#include "core/widgets/messagedialog.h"
#include "store/mainlocation.h"
#include "store/measurementlist.h"

#include <QAction>
#include <QItemSelectionModel>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QToolButton>

namespace vyra {

namespace {

// Paints a new 18x18 pixmap on each call: a filled circle whose colour and white glyph depend on
// the state. Nothing is cached.
QPixmap indicatorPicture(SubjectList::SearchState state)
{
    QPixmap p(18, 18);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QColor c;
    QString glyph;
    switch (state) {
    case SubjectList::SearchState::NotPossible:
        c = QColor(160, 160, 160);
        glyph = QStringLiteral("-");
        break;
    case SubjectList::SearchState::Ready:
        c = QColor(60, 120, 210);
        glyph = QStringLiteral("?");
        break;
    case SubjectList::SearchState::Found:
        c = QColor(40, 160, 60);
        glyph = QStringLiteral("\u2713");
        break;
    case SubjectList::SearchState::NotFound:
        c = QColor(210, 50, 50);
        glyph = QStringLiteral("\u2717");
        break;
    }
    // The outline is the fill colour darkened by darker(140), which divides its brightness by 1.4.
    g.setPen(QPen(c.darker(140), 1));
    g.setBrush(c);
    // The circle is inset by 1.5, so it reaches 16.5. With half of the 1-pixel pen added, its edge
    // ends at 17, inside the 18-pixel pixmap.
    g.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    QFont f = g.font();
    f.setBold(true);
    f.setPixelSize(12);
    g.setFont(f);
    g.setPen(Qt::white);
    // The glyph is centred on the whole pixmap, which has the same centre (9, 9) as the circle.
    g.drawText(QRectF(0, 0, 18, 18), Qt::AlignCenter, glyph);
    return p;
}

// Key filter that runs a callback for Return and Enter and swallows those keys. Every other event
// passes on unchanged.
class EnterFilter : public QObject
{
public:
    EnterFilter(QObject* parent, std::function<void()> onEnter)
        : QObject(parent), onEnter_(std::move(onEnter))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                onEnter_();
                // Returning true consumes the key, so the watched line edit never receives Return
                // or Enter itself.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onEnter_;
};

} // namespace

// Lays out the label, box, button, indicator and hint from left to right, and sends both the
// button and Enter to the same request. The row starts as NotPossible until reset() or follow()
// reads a list.
SubjectSearchRow::SubjectSearchRow(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    row->addWidget(new QLabel(QString::fromUtf8("搜尋："), this));
    box_ = new QLineEdit(this);
    box_->setObjectName(QStringLiteral("SearchBox"));
    box_->setFixedWidth(180);
    row->addWidget(box_);
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("SearchButton"));
    button_->setText(QString::fromUtf8("搜尋"));
    button_->setToolTip(QString::fromUtf8("資料搜尋"));
    // NoFocus keeps the keyboard focus in the box when the button is clicked.
    button_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button_);
    indicator_ = new QLabel(this);
    indicator_->setObjectName(QStringLiteral("SearchIndicator"));
    row->addWidget(indicator_);
    hint_ = new QLabel(QString::fromUtf8("範例：yyyy/mm/dd"), this);
    hint_->setStyleSheet(QStringLiteral("color: #505050;"));
    hint_->hide();
    row->addWidget(hint_);
    row->addStretch();

    // The text is trimmed before both the check and the signal, so "  " asks nothing and " 12 " is
    // sent as "12". Nothing is emitted while the list's column cannot be searched.
    auto request = [this] {
        const QString t = box_->text().trimmed();
        if (searchable_ && !t.isEmpty())
            Q_EMIT searchRequested(t);
    };
    connect(button_, &QToolButton::clicked, this, request);
    // The filter is parented to the row, so it is destroyed together with the row.
    box_->installEventFilter(new EnterFilter(this, request));
    // Any edit turns a Found or NotFound indicator back to Ready, because the result no longer
    // matches the text. In a column that cannot be searched, the state is left as it is.
    connect(box_, &QLineEdit::textChanged, this, [this] {
        updateButton();
        if (searchable_)
            setState(SubjectList::SearchState::Ready);
    });
    setState(SubjectList::SearchState::NotPossible);
}

void SubjectSearchRow::reset(const SubjectList& list)
{
    box_->clear();
    follow(list);
}

// Reads searchability and the hint from the list on each call. The indicator becomes whatever
// list.idleState returns for the text already in the box, so text that is kept can show a state
// other than Ready.
void SubjectSearchRow::follow(const SubjectList& list)
{
    searchable_ = list.searchEnabled();
    box_->setEnabled(searchable_);
    // A disabled box also gets a grey background. An empty style sheet restores the normal look.
    box_->setStyleSheet(searchable_ ? QString() : QStringLiteral("background: #d4d4d4;"));
    const QString hint = list.searchHint();
    hint_->setText(hint);
    hint_->setVisible(!hint.isEmpty());
    setState(list.idleState(box_->text()));
    updateButton();
}

// Stores the state and sets the indicator's picture and tooltip to match. It does not touch the
// box or the button.
void SubjectSearchRow::setState(SubjectList::SearchState state)
{
    state_ = state;
    indicator_->setPixmap(indicatorPicture(state));
    switch (state) {
    case SubjectList::SearchState::NotPossible:
        indicator_->setToolTip(QString::fromUtf8("此欄位無法搜尋"));
        break;
    case SubjectList::SearchState::Ready:
        indicator_->setToolTip(QString::fromUtf8("可以搜尋"));
        break;
    case SubjectList::SearchState::Found:
        indicator_->setToolTip(QString::fromUtf8("已找到"));
        break;
    case SubjectList::SearchState::NotFound:
        indicator_->setToolTip(QString::fromUtf8("找不到"));
        break;
    }
}

void SubjectSearchRow::updateButton()
{
    // Applies the same test as the request lambda: the column can be searched and the trimmed text
    // is not empty.
    button_->setEnabled(searchable_ && !box_->text().trimmed().isEmpty());
}

namespace SubjectGrid {

// Rows are selected whole and one at a time, cells are read-only, and the view itself never sorts.
// setActive(false) gives the heading its inactive look from the start.
void setUp(QTableView* view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(22);
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(false);
    setActive(view, false);
}

void setSubjectColumnWidths(QTableView* view)
{
    // One width per subject column, indexed by column number. If ColumnCount grows, the extra
    // entries are zero-initialised and those columns get width 0. If it shrinks, this initializer
    // no longer compiles.
    const int widths[SubjectList::ColumnCount] = {56,  110, 100, 44,  90,  50,
                                                  150, 110, 220, 170, 110, 110};
    for (int c = 0; c < SubjectList::ColumnCount; ++c)
        view->setColumnWidth(c, widths[c]);
}

void setMeasurementColumnWidths(QTableView* view)
{
    // The columns before FirstPointColumn get their own widths. Every column from FirstPointColumn
    // up to ColumnCount gets 58 pixels.
    const int widths[MeasurementList::FirstPointColumn] = {50, 90, 72, 70, 72, 70};
    for (int c = 0; c < MeasurementList::FirstPointColumn; ++c)
        view->setColumnWidth(c, widths[c]);
    for (int c = MeasurementList::FirstPointColumn; c < MeasurementList::ColumnCount; ++c)
        view->setColumnWidth(c, 58);
}

void setActive(QTableView* view, bool active)
{
    // Only the gradient stops and the border differ between the two looks. The string finishes the
    // qlineargradient( call that is opened in the style sheet below.
    const QString gradient =
        active ? QStringLiteral("stop:0 #fff1d6, stop:1 #f3a55a); border: 1px solid #c98a4a;")
               : QStringLiteral("stop:0 #e6effc, stop:1 #9bbbe9); border: 1px solid #7f9cc8;");
    view->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { padding: 2px 4px; "
                       "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, ") +
        gradient + QStringLiteral(" }"));
    // The flag is also stored as the dynamic property activeGrid on the view, where style sheets
    // or other code can read it.
    view->setProperty("activeGrid", active);
}

void goToRow(QTableView* view, int row)
{
    // Does nothing for a negative row, a view without a model, or a row past the end.
    if (row < 0 || !view->model() || row >= view->model()->rowCount())
        return;
    // Column 1 becomes the current cell. Because of SelectRows, the whole row is selected either
    // way.
    const QModelIndex index = view->model()->index(row, 1);
    view->setCurrentIndex(index);
    view->selectRow(row);
    view->scrollTo(index, QAbstractItemView::EnsureVisible);
}

int currentRow(const QTableView* view)
{
    const QModelIndex i = view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void goToSubjectRow(QTableView* subjectGrid, const SubjectList& subjects, int row,
                    const std::function<void()>& changed)
{
    // A request for -1 falls back to row 0 when the list has rows. This way a refreshed list whose
    // subject has vanished still stands on its first row.
    if (row < 0 && subjects.count() > 0)
        row = 0;
    // When the target row is already current, moving to it would report no change, so the callback
    // runs here instead. The same happens for an empty list, where row stays -1.
    if (row < 0 || row == currentRow(subjectGrid)) {
        changed();
        return;
    }
    goToRow(subjectGrid, row); // the grid's current-row signal rebuilds the rest
}

std::optional<SubjectRecord> followSubject(const QTableView* subjectGrid,
                                           const SubjectList& subjects,
                                           MeasurementList& measurements,
                                           QTableView* measurementGrid)
{
    // Whether a subject is found at the current row decides between opening its measurements and
    // closing the measurement list.
    auto subject = subjects.subjectAt(currentRow(subjectGrid));
    if (subject)
        measurements.open(*subject);
    else
        measurements.close();
    // After opening or closing, the first measurement becomes current, but only when there is one.
    if (measurements.count() > 0)
        goToRow(measurementGrid, 0);
    return subject;
}

// The search row takes all spare width (stretch 1). The count label's object name comes from the
// caller, so each window can name its own.
SearchLine makeSearchLine(QWidget* parent, const QString& countName)
{
    SearchLine s;
    s.line = new QWidget(parent);
    auto* layout = new QHBoxLayout(s.line);
    layout->setContentsMargins(0, 0, 10, 0);
    s.row = new SubjectSearchRow(s.line);
    layout->addWidget(s.row, 1);
    layout->addWidget(new QLabel(QStringLiteral("資料總筆數:"), s.line));
    s.count = new QLabel(s.line);
    s.count->setObjectName(countName);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    s.count->setFont(mono);
    layout->addWidget(s.count);
    return s;
}

// Checks the connection first. On failure it shows the server text plus the reason and leaves the
// lists alone. Otherwise it reads the current subject and measurement before refresh(), because
// row numbers can shift, and finds them again afterwards by number and by key.
bool refreshLists(QWidget* window, ListRefresh& r)
{
    QString why;
    if (!ensureConnected(r.db, &why)) {
        ShowMessageDialog(MessageKind::Error, serverUnreachableText() + QLatin1Char('\n') + why,
                          window);
        return false;
    }
    const auto subject = r.subjects->subjectAt(currentRow(r.subjectGrid));
    std::optional<MeasurementRecord> measurement;
    if (r.measurements && r.measurementGrid)
        measurement = r.measurements->measurementAt(currentRow(r.measurementGrid));
    r.subjects->refresh();
    // Clearing the current index makes currentRow -1, so the move below is always a real change.
    // The window's current-row handler then rebuilds the measurements even when the subject lands
    // on the same row number.
    r.subjectGrid->selectionModel()->clearCurrentIndex();
    // The subject is looked up again by CustNo. If no subject was current, -1 is passed, and
    // goToSubjectRow then falls back to the first row.
    r.goToSubjectRow(subject ? r.subjects->findNumber(subject->CustNo) : -1);
    // The measurement is restored after the subject move, which reopens the measurement list, and
    // only when its key is found. Otherwise the list keeps the row that the subject move chose.
    if (measurement && r.measurements && r.measurementGrid) {
        const int row = r.measurements->rowOfKey(measurement->MKEY);
        if (row >= 0)
            goToRow(r.measurementGrid, row);
    }
    if (r.after)
        r.after();
    return true;
}

void reconnectIfLost(const QSqlDatabase& db)
{
    // ensureConnected takes a non-const database, so a copy of the handle is passed. The copy
    // refers to the same connection. Its result is ignored here.
    QSqlDatabase copy = db;
    ensureConnected(copy);
}

QAction* addRefreshAction(QWidget* window, std::function<void()> refresh)
{
    auto* action = new QAction(QStringLiteral("重新整理"), window);
    action->setObjectName(QStringLiteral("actionRefresh"));
    action->setShortcut(QKeySequence::Refresh);
    // WindowShortcut lets the key fire from any widget inside the window.
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    // The window is the context object, so the connection ends when the window is destroyed.
    QObject::connect(action, &QAction::triggered, window, std::move(refresh));
    return action;
}

} // namespace SubjectGrid

} // namespace vyra
