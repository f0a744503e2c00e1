/*
 * Shows the measurement in hand beside one stored measurement that the user picks from the subject
 * and measurement grids, draws both on one chart, and prints, previews or exports them as one
 * page. The constructor builds the widgets and then opens the lists. Opening fills panel 1 from
 * current_, clears panel 2 and moves to the workspace's subject. A double-click on the measurement
 * grid sets comparison_, which fills panel 2 and repaints the chart. The chart painter,
 * printContent and the print commands all read current_, comparison_ and style_ at the moment they
 * run, and done closes both lists before the dialog ends.
 */
#include "compare/widgets/comparisonwindow.h"

#include "analysis/report/widgets/reportprinting.h"
#include "compare/widgets/chartview.h"
#include "compare/widgets/comparewindows.h"
#include "core/daynumber.h"
#include "core/formats.h"
#include "core/securemode.h"
#include "core/simulated.h"
#include "core/widgets/icons.h"
#include "core/workspace.h"
#include "practice/widgets/printabortwindow.h"
#include "store/measurementlist.h"
#include "store/subjectlist.h"
#include "store/widgets/subjectgrid.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace vyra {

namespace {

// Converts a day number to a date-time through DayNumber and keeps only its long time-of-day text.
QString timeText(double day)
{
    return DayNumber::toDateTime(day).toString(QLatin1String(Format::LongTime));
}

} // namespace

// current_ is built once from the workspace's subject and measurement, and nothing in this window
// reassigns it. Only the comparison side changes while the window is open.
ComparisonWindow::ComparisonWindow(Workspace& workspace, CompareState& state, QWidget* parent)
    : QDialog(parent), ws_(workspace), state_(state),
      current_(
          ComparisonSide::of(workspace.subject, workspace.measurement, workspace.settings.tables()))
{
    setObjectName(QStringLiteral("ComparisonWindow"));
    setWindowTitle(QStringLiteral("能量比對"));
    // build has to run before openLists, because openLists uses the labels, lists, grids and
    // search row that build creates.
    build();
    openLists();
}

ComparisonWindow::~ComparisonWindow() = default;

QString ComparisonWindow::statusHint()
{
    return QStringLiteral("請雙擊 [數據資料] 欄更改或載入欲比對資料");
}

QString ComparisonWindow::statusText() const
{
    return status_->currentMessage();
}

void ComparisonWindow::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QToolBar* bar = Icons::commandBar(this);
    const QColor chartColour(52, 120, 200), printColour(40, 150, 110);
    // The seven commands are listed in the order of the Tool enum, one per value.
    const QList<QAction*> actions = Icons::addToolCommands(
        bar,
        {
            {"長條圖", "長條圖", "條", chartColour, "barsAction"},
            {"曲線圖", "曲線圖", "曲", chartColour, "curveAction"},
            {"列  印", "比對資料列印", "印", printColour, "printAction"},
            {"預覽列印", "預覽比對資料列印", "覽", printColour, "previewAction"},
            {"匯出 PDF", "比對資料匯出為 PDF 檔案", "P", printColour, "pdfAction"},
            {"列印設定", "印表機與格式設定", "設", QColor(130, 100, 190), "printerSetupAction"},
            {"離  開", "離開能量比對", "離", QColor(120, 120, 120), "exitAction"},
        },
        {1, 5});
    // action(t) indexes this array by the enum value, so Tool::Print (2) is the third command, "列
    // 印". Reordering the list above without changing Tool would wire the wrong buttons.
    std::copy(actions.begin(), actions.end(), actions_.begin());
    // The group makes Bars and Curve exclusive. Bars starts checked to match the default style_.
    auto* styles = new QActionGroup(this);
    for (Tool t : {Tool::Bars, Tool::Curve}) {
        action(t)->setCheckable(true);
        styles->addAction(action(t));
    }
    action(Tool::Bars)->setChecked(true);
    // setChartStyle also sets both check marks and repaints, so the buttons and style_ stay in
    // step.
    connect(action(Tool::Bars), &QAction::triggered, this,
            [this] { setChartStyle(ComparisonStyle::Bars); });
    connect(action(Tool::Curve), &QAction::triggered, this,
            [this] { setChartStyle(ComparisonStyle::Curve); });
    connect(action(Tool::Print), &QAction::triggered, this, &ComparisonWindow::print);
    connect(action(Tool::Preview), &QAction::triggered, this, &ComparisonWindow::preview);
    connect(action(Tool::Pdf), &QAction::triggered, this, [this] { exportAsPdf(); });
    // The printer lives in the shared CompareState, so settings made here also apply to print,
    // preview and PDF in any window that uses the same state.
    connect(action(Tool::PrinterSetup), &QAction::triggered, this,
            [this] { setUpPrinter(*state_.printer, this); });
    // Exit rejects the dialog, which still goes through done() and so closes both lists.
    connect(action(Tool::Exit), &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);

    searchRow_ = new SubjectSearchRow(this);
    layout->addWidget(searchRow_);
    connect(searchRow_, &SubjectSearchRow::searchRequested, this, &ComparisonWindow::search);

    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    auto* panels = new QHBoxLayout;
    const char* captions[] = {"1. 原始資料", "2.比對資料"};
    const char* labels[] = {"編號:", "姓名:", "體能:", "電位:", "日期:", "時間:"};
    // Panels are numbered 1 and 2 and stored at fields_[panel - 1], the same 1-based numbering
    // that showSide and field() use.
    for (int panel = 1; panel <= 2; ++panel) {
        auto* box = new QGroupBox(QString::fromUtf8(captions[panel - 1]), left);
        box->setObjectName(panel == 1 ? QStringLiteral("currentPanel")
                                      : QStringLiteral("comparisonPanel"));
        auto* form = new QFormLayout(box);
        form->setContentsMargins(6, 4, 6, 4);
        form->setVerticalSpacing(2);
        // f indexes both labels[] and fields_, so the captions above must stay in the order of the
        // Field enum.
        for (int f = 0; f < FieldCount; ++f) {
            auto* value = new QLabel(box);
            value->setMinimumWidth(110);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(QString::fromUtf8(labels[f]), value);
            fields_[std::size_t(panel - 1)][std::size_t(f)] = value;
        }
        panels->addWidget(box);
    }
    leftLayout->addLayout(panels);

    subjects_ = new SubjectList(state_.database(), this);
    // In secure mode the subject list is masked, in the same way that showSide masks names.
    subjects_->setMasked(ws_.secureMode);
    measurements_ = new MeasurementList(state_.database(), this);
    subjectGrid_ = new QTableView(left);
    subjectGrid_->setObjectName(QStringLiteral("subjectGrid"));
    subjectGrid_->setModel(subjects_);
    SubjectGrid::setUp(subjectGrid_);
    SubjectGrid::setSubjectColumnWidths(subjectGrid_);
    measurementGrid_ = new QTableView(left);
    measurementGrid_->setObjectName(QStringLiteral("measurementGrid"));
    measurementGrid_->setModel(measurements_);
    SubjectGrid::setUp(measurementGrid_);
    SubjectGrid::setMeasurementColumnWidths(measurementGrid_);
    leftLayout->addWidget(subjectGrid_, 3);
    leftLayout->addWidget(measurementGrid_, 2);

    auto* right = new QWidget(split);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 4, 4, 4);
    auto* caption = new QLabel(QStringLiteral("經絡能量比對圖"), right);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    rightLayout->addWidget(caption);
    // The painter reads the window's state on every paint, so a change only needs
    // chart_->update(). While no comparison has been chosen, comparison is passed as null.
    chart_ = new ChartView(
        [this](QPainter& p, const QRectF& r, const ChartPaint& paint) {
            ComparisonChartInput in;
            in.current = &current_;
            in.comparison = comparison_ ? &*comparison_ : nullptr;
            in.style = style_;
            in.tables = ws_.settings.tables();
            DrawComparisonChart(p, r, in, paint);
        },
        right);
    chart_->setObjectName(QStringLiteral("comparisonChart"));
    rightLayout->addWidget(chart_, 1);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 5);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    status_ = new QStatusBar(this);
    status_->setSizeGripEnabled(false);
    layout->addWidget(status_);
    status_->showMessage(statusHint());

    // The filter catches focus-in on either grid to switch which grid is marked active.
    subjectGrid_->installEventFilter(this);
    measurementGrid_->installEventFilter(this);
    // A move to another subject row is handed to SubjectGrid::followSubject together with the
    // measurement list and grid.
    connect(subjectGrid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ComparisonWindow::subjectRowChanged);
    connect(subjectGrid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ComparisonWindow::sortByColumn);
    // A double-click on any cell of the measurement grid makes that grid's current row the
    // comparison side.
    connect(measurementGrid_, &QTableView::doubleClicked, this,
            &ComparisonWindow::chooseComparison);
    SubjectGrid::addRefreshAction(this, [this] { refreshLists(); });
    resize(1000, 700);
}

bool ComparisonWindow::refreshLists()
{
    // The callback lets the refresh reselect a subject row through goToSubjectRow. The last member
    // is left default-constructed.
    SubjectGrid::ListRefresh r{state_.database(),
                               subjectGrid_,
                               subjects_,
                               measurementGrid_,
                               measurements_,
                               [this](int row) { goToSubjectRow(row); },
                               {}};
    return SubjectGrid::refreshLists(this, r);
}

// Both panels are set before the lists open: panel 1 shows the current side and panel 2 starts
// blank.
void ComparisonWindow::openLists()
{
    showSide(1, &current_);
    showSide(2, nullptr);
    // The saved sort column is set before the subject list opens. The list's own sort value is
    // then written back, so the workspace keeps the order that was actually used.
    SubjectSortColumn::setValue(ws_.subjectSortColumn);
    SubjectGrid::reconnectIfLost(state_.database());
    subjects_->open();
    ws_.subjectSortColumn = subjects_->sortValue();
    searchRow_->reset(*subjects_);
    // The workspace subject number is trimmed before it is looked up, and the row that locate
    // returns is the one selected.
    goToSubjectRow(subjects_->locate(ws_.subject.number.trimmed()));
    subjectGrid_->setFocus();
    // The active marks are set directly to match the focus just given, without waiting for the
    // event filter.
    SubjectGrid::setActive(subjectGrid_, true);
    SubjectGrid::setActive(measurementGrid_, false);
}

// panel must be 1 or 2. A null side clears the text of all six labels but leaves their style
// sheets as they were.
void ComparisonWindow::showSide(int panel, const ComparisonSide* side)
{
    auto& f = fields_[std::size_t(panel - 1)];
    if (!side) {
        for (QLabel* l : f)
            l->clear();
        return;
    }
    f[Number]->setText(side->number);
    f[Name]->setText(ws_.secureMode ? maskName(side->name) : side->name);
    // Format::f3_1's result is trimmed of surrounding whitespace before display.
    f[Average]->setText(Format::f3_1(side->average).trimmed());
    f[Potential]->setText(side->highPotential ? QStringLiteral("高電位")
                                              : QStringLiteral("標準電位"));
    f[Potential]->setStyleSheet(side->highPotential ? QStringLiteral("color: red;")
                                                    : QStringLiteral("color: green;"));
    // Values from the simulated instrument are named so beside their date.
    const QString date = side->takenAt > 0 ? Format::shortDate(side->takenAt) : QString();
    f[Date]->setText(side->simulated ? date + QLatin1Char(' ') + Simulated::dataText() : date);
    // Only simulated values get a colour on the date; other dates get an empty style sheet.
    f[Date]->setStyleSheet(side->simulated ? QStringLiteral("color: rgb(160,40,120);") : QString());
    f[Time]->setText(side->takenAt > 0 ? timeText(side->takenAt) : QString());
}

void ComparisonWindow::goToSubjectRow(int row)
{
    // subjectRowChanged is passed as the callback so the measurement grid follows the row that has
    // been reached.
    SubjectGrid::goToSubjectRow(subjectGrid_, *subjects_, row, [this] { subjectRowChanged(); });
}

void ComparisonWindow::subjectRowChanged()
{
    SubjectGrid::followSubject(subjectGrid_, *subjects_, *measurements_, measurementGrid_);
}

// The subject and the measurement are read from the current rows of both grids, not from the
// double-clicked index. If either is missing or the measurement list is empty, nothing changes.
// Otherwise the previous comparison is replaced, panel 2 is refilled and the chart repaints.
void ComparisonWindow::chooseComparison()
{
    const auto subject = subjects_->subjectAt(SubjectGrid::currentRow(subjectGrid_));
    const auto m = measurements_->measurementAt(SubjectGrid::currentRow(measurementGrid_));
    if (!subject || !m || measurements_->count() == 0)
        return;
    comparison_ = ComparisonSide::of(*subject, *m, ws_.settings.tables());
    showSide(2, &*comparison_);
    chart_->update();
}

void ComparisonWindow::setChartStyle(ComparisonStyle style)
{
    // The check marks are set here as well, so a call from code rather than the toolbar still
    // shows the right button.
    style_ = style;
    action(Tool::Bars)->setChecked(style == ComparisonStyle::Bars);
    action(Tool::Curve)->setChecked(style == ComparisonStyle::Curve);
    chart_->update();
}

void ComparisonWindow::search(const QString& text)
{
    // The search row always shows the result state, but the grid moves only when the state is
    // Found.
    const auto result = subjects_->search(text);
    searchRow_->setState(result.state);
    if (result.state == SubjectList::SearchState::Found)
        goToSubjectRow(result.row);
}

void ComparisonWindow::sortByColumn(int column)
{
    // The current subject's CustNo (empty when there is none) lets headerClicked return the row
    // where that same subject lands after the re-sort.
    const auto current = subjects_->subjectAt(SubjectGrid::currentRow(subjectGrid_));
    const int row = subjects_->headerClicked(column, current ? current->CustNo : QString());
    // The new sort is stored in the workspace, where openLists reads it the next time the window
    // opens.
    ws_.subjectSortColumn = subjects_->sortValue();
    subjectGrid_->selectionModel()->clearCurrentIndex();
    goToSubjectRow(row);
    searchRow_->follow(*subjects_);
}

// The snapshot is taken by value when called, so every print, preview or PDF gets its own
// printedAt. comparison is copied as an optional and may be empty.
ComparisonPrint ComparisonWindow::printContent() const
{
    ComparisonPrint c;
    c.current = current_;
    c.comparison = comparison_;
    c.style = style_;
    c.tables = ws_.settings.tables();
    c.heading.practiceLine1 = ws_.settings.value(Settings::PracticeText1);
    c.heading.practiceLine2 = ws_.settings.value(Settings::PracticeText2);
    c.heading.printedAt = QDateTime::currentDateTime();
    return c;
}

// The abort window shared through state_ is used when there is one. Otherwise one is created on
// first use, parented to this dialog, and reused for later prints.
PrintAbortWindow* ComparisonWindow::abortWindow()
{
    if (state_.abortWindow)
        return state_.abortWindow;
    if (!ownAbortWindow_)
        ownAbortWindow_ = new PrintAbortWindow(this);
    return ownAbortWindow_;
}

void ComparisonWindow::print()
{
    printWithDialog(*state_.printer, comparisonJobTitle(), comparisonLayout(printContent()),
                    abortWindow(), this);
}

void ComparisonWindow::preview()
{
    // The unique_ptr deletes the preview dialog once exec returns.
    std::unique_ptr<QPrintPreviewDialog> dialog(
        makePrintPreview(*state_.printer, comparisonLayout(printContent()), this));
    dialog->exec();
}

QString ComparisonWindow::exportAsPdf()
{
    // The file name carries the current side's number. The PDF toolbar lambda ignores the returned
    // value.
    return exportPdf(QStringLiteral("能量比對_%1.pdf").arg(current_.number), comparisonJobTitle(),
                     comparisonLayout(printContent()), this);
}

// Marks the focused grid active and the other inactive. The event still goes on to QDialog's
// handler, so nothing is filtered out here.
bool ComparisonWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn &&
        (watched == subjectGrid_ || watched == measurementGrid_)) {
        SubjectGrid::setActive(subjectGrid_, watched == subjectGrid_);
        SubjectGrid::setActive(measurementGrid_, watched == measurementGrid_);
    }
    return QDialog::eventFilter(watched, event);
}

void ComparisonWindow::done(int result)
{
    // This runs for accept, reject and the Exit command alike. It closes the measurement list
    // first and then the subject list.
    measurements_->close();
    subjects_->close();
    QDialog::done(result);
}

// The window lives on the stack, runs modally and is destroyed as soon as exec returns.
void RunComparison(Workspace& workspace, CompareState& state, QWidget* parent)
{
    ComparisonWindow window(workspace, state, parent);
    window.exec();
}

} // namespace vyra
