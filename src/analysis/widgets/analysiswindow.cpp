/*
 * Builds the analysis dialog, analyses the workspace's current measurement, and keeps the pages,
 * the shared measurement list and the treatment notes in step. The constructor creates the shared
 * state, the pages and the status bar, then calls open. open copies the measurement into
 * state.input, analyses it, loads the subject's stored rows and shows the last page. Choosing
 * another row goes through onRowChanged, which saves changed notes first, then reanalyses and
 * refreshes every page. Closing saves the notes by the same rule before storing the page and the
 * settings.
 */
#include "analysis/widgets/analysiswindow.h"

#include "analysis/widgets/analysisparts.h"
#include "analysis/widgets/analysisrecords.h"
#include "analysis/widgets/chartspage.h"
#include "analysis/widgets/conditionpage.h"
#include "analysis/widgets/findingbrowser.h"
#include "analysis/widgets/lifestylepage.h"
#include "analysis/widgets/meridianspage.h"
#include "analysis/widgets/notespage.h"
#include "analysis/widgets/prescriptionspage.h"
#include "analysis/widgets/printpage.h"
#include "analysis/widgets/programspage.h"
#include "core/widgets/messagedialog.h"
#include "core/widgets/pagekeys.h"
#include "core/widgets/placement.h"
#include "core/widgets/simulatedmark.h"
#include "device/instrumentlink.h"
#include "programs/adviceactions.h"
#include "store/qualityscore.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace vyra {

AnalysisWindow::AnalysisWindow(Workspace& workspace, AnalysisRecords& records, QWidget* parent)
    : QDialog(parent), state_(std::make_unique<AnalysisState>(workspace, records))
{
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("資料分析"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(992, 713);
    setPlacement(this, Placement::CentredOnScreen);

    // The model and the selection belong to the window and reach the pages through the state, so
    // every list view shows and moves the same current row. They are created before the pages,
    // which receive that state.
    state_->rowsModel = new MeasurementRowsModel(this);
    state_->rowSelection = new QItemSelectionModel(state_->rowsModel, this);
    browser_ = new FindingBrowser(*state_, this);

    AnalysisState& s = *state_;
    condition_ = new ConditionPage(s);
    charts_ = new ChartsPage(s);
    notes_ = new NotesPage(s);
    // The callback reaches the notes page through this, so it is only valid while the window
    // exists.
    s.appendToNotes = [this](const QString& text) {
        notes_->setNotes(appendedToNotes(notes_->notes(), text));
    };
    print_ = new PrintPage(s);
    print_->setNotesSource([this] { return notes_->notes(); });
    // The order must match the Page enum, because a tab index is used directly as an index into
    // pageList_ and as a Page value.
    pageList_ = {condition_,
                 charts_,
                 new MeridiansPage(s, *browser_),
                 new PrescriptionsPage(s, *browser_),
                 new LifestylePage(s, *browser_),
                 new ProgramsPage(s),
                 notes_,
                 print_};

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->setSpacing(2);
    pages_ = new QTabWidget;
    pages_->setObjectName(QStringLiteral("pages"));
    keepPageKeys(pages_);
    for (AnalysisPage* p : pageList_) {
        pages_->addTab(p, p->caption());
        // A page's status text is shown only while that page is the current tab. Otherwise it is
        // dropped, and the page's hint appears when the page is entered.
        connect(p, &AnalysisPage::statusText, this, [this, p](const QString& text) {
            if (pages_->currentWidget() == p)
                statusHint_->setText(text);
        });
    }
    outer->addWidget(pages_, 1);

    auto* bottom = new QHBoxLayout;
    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    statusHint_ = new QLabel;
    statusHint_->setObjectName(QStringLiteral("statusHint"));
    statusNotice_ =
        new QLabel(QStringLiteral("本功能所有資料僅供研究參考，身體不適仍應洽詢專業醫師。"));
    status->addWidget(statusHint_, 1);
    simulatedMark_ = simulatedDataMark(this);
    status->addWidget(simulatedMark_);
    status->addWidget(statusNotice_);
    bottom->addWidget(status, 1);
    closeButton_ = new QPushButton(QStringLiteral("離  開"));
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(closeButton_);
    outer->addLayout(bottom);

    // Invalid indexes, such as those seen after the selection clears, are ignored.
    connect(state_->rowSelection, &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    onRowChanged(current.row());
            });
    connect(pages_, &QTabWidget::currentChanged, this, &AnalysisWindow::onPageChanged);

    // open runs only after all widgets and connections exist, since it fills the pages and sets
    // the current tab.
    open();
}

AnalysisWindow::~AnalysisWindow() = default;

QString AnalysisWindow::pageHint(int page)
{
    // The hints are indexed by Page, so their order follows the enum.
    static const char* const hints[PageCount] = {
        "【性別】會影響部份辨證,請留意其正確性。",
        "【平均體能】為基準中線的數據,每一受測者均不相同。",
        "請至【辨證項目】中點選需要詳細說明的單經絡辨證項目。",
        "請至【辨證項目】中點選需要詳細說明的醫方建議資料。",
        "請至【食療項目】中點選需要詳細說明的食療資料。",
        "請至【辨證項目】中點選需要詳細說明的專家療程資料。",
        "請將症狀與處置資料詳細紀錄.",
        "當您選擇【開始列印】,系統將會把您在[列印資料選項]中勾選的資料列印出來.",
    };
    return page >= 0 && page < PageCount ? QString::fromUtf8(hints[page]) : QString();
}

QString AnalysisWindow::firstStatusText() const
{
    return statusHint_->text();
}

// --- opening and analysing ------------------------------------------------------

void AnalysisWindow::open()
{
    AnalysisState& s = *state_;
    const CurrentMeasurement& m = s.ws.measurement;
    // Resetting input first clears any value left from an earlier measurement before the
    // workspace's measurement is copied in.
    s.input = AnalysisInput();
    s.input.values = m.values;
    s.input.quality = m.quality;
    s.input.measuredAt = m.date;
    s.input.highPotential = m.highPotential;
    s.input.measurementKey = m.key;
    s.input.simulated = m.simulated;
    s.input.male = s.ws.subject.male;
    s.input.birthday = s.ws.subject.birthday;
    s.input.meridianFactor = {};
    // Meridian factors are numbered from 1 in the settings tables and from 0 in the input, so
    // factor k goes to index k-1.
    for (int k = 1; k <= MeridianCount; ++k)
        s.input.meridianFactor[std::size_t(k - 1)] = s.ws.settings.tables().MeridianFactor(k);
    notes_->loadNotes(m.notes);

    // The programs are read before analyse, which matches the measurement against both lists.
    s.practicePrograms = s.records.practicePrograms();
    s.libraryPrograms = s.records.libraryPrograms();

    // An incomplete measurement is not analysed: the window opens marked
    // "Unfinished" with empty pages, and a stored row can still be chosen.
    analyse();

    // With no subject number the list stays empty, and the row controls are disabled below.
    if (!s.ws.subject.number.trimmed().isEmpty())
        s.rows = s.records.measurementsOf(s.ws.subject.number);
    s.rowsModel->setRows(&s.rows);
    {
        // Signals are blocked so that selecting the measurement's own row does not run
        // onRowChanged, which would save notes and analyse again. currentRow is set by hand
        // instead.
        const QSignalBlocker block(s.rowSelection);
        for (int i = 0; i < int(s.rows.size()); ++i)
            if (s.input.measurementKey > 0 &&
                s.rows[std::size_t(i)].MKEY == s.input.measurementKey) {
                s.rowSelection->setCurrentIndex(s.rowsModel->index(i, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
                s.currentRow = i;
            }
    }
    condition_->measurementRows()->setEnabled(!s.rows.empty());
    charts_->setMeasurementListEnabled(!s.rows.empty());

    refreshAll();

    // A stored page outside 0..PageCount-1 falls back to the condition page.
    const int page = s.ws.analysisView.lastPage;
    showPage(page >= 0 && page < PageCount ? page : 0);
    // This is called directly because setCurrentIndex emits currentChanged only when the index
    // actually changes. It makes the shown page's entered and hint run on every open.
    onPageChanged(pages_->currentIndex());
}

void AnalysisWindow::analyse()
{
    AnalysisState& s = *state_;
    // The lists and matches are cleared before the early return, so a missing result never leaves
    // findings of an earlier measurement in place.
    s.result = AnalyseMeasurement(s.input);
    s.lists = FindingLists();
    s.practiceMatches.clear();
    if (!s.result)
        return;
    s.lists = FillFindingLists(*s.result);
    // The facts take today's date along with sex and birthday. Library programs fill the
    // multi-meridian list, and practice programs go to practiceMatches.
    const MatchFacts facts =
        matchFactsOf(*s.result, s.input.male, s.input.birthday, QDate::currentDate());
    s.lists.multiMeridian = MatchPrograms(s.libraryPrograms, facts);
    s.practiceMatches = MatchPrograms(s.practicePrograms, facts);
}

void AnalysisWindow::refreshAll()
{
    simulatedMark_->setVisible(state_->input.simulated);
    // The finding browser is filled before the pages refresh; three of the pages are built on it.
    browser_->fill();
    for (AnalysisPage* p : pageList_)
        p->refresh();
}

QString AnalysisWindow::notes() const
{
    return notes_->notes();
}

bool AnalysisWindow::notesChanged() const
{
    return notes_->notesChanged();
}

void AnalysisWindow::setNotes(const QString& text)
{
    notes_->setNotes(text);
}

bool AnalysisWindow::unfinishedShown() const
{
    return condition_->unfinishedShown();
}

void AnalysisWindow::showPage(int page)
{
    pages_->setCurrentIndex(page);
}

void AnalysisWindow::setValuesMode(bool energy)
{
    condition_->setValuesMode(energy);
}

void AnalysisWindow::setIndexDisplay(int mode)
{
    condition_->setIndexDisplay(mode);
}

ChartId AnalysisWindow::currentChart() const
{
    return charts_->currentChart();
}

void AnalysisWindow::chooseChartGroup(int group)
{
    charts_->chooseChartGroup(group);
}

void AnalysisWindow::chooseChart(int choice)
{
    charts_->chooseChart(choice);
}

double AnalysisWindow::headerSpaceMm() const
{
    return print_->headerSpaceMm();
}

// --- measurement list ------------------------------------------------------------------

void AnalysisWindow::selectMeasurementRow(int row)
{
    // Out-of-range rows are ignored. A valid row goes through the selection model, so onRowChanged
    // does the notes save and the reanalysis.
    if (row < 0 || row >= int(state_->rows.size()))
        return;
    state_->rowSelection->setCurrentIndex(state_->rowsModel->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
}

void AnalysisWindow::onRowChanged(int row)
{
    AnalysisState& s = *state_;
    if (row < 0 || row >= int(s.rows.size()))
        return;
    if (!saveNotesLeaving()) {
        // The notes could not be written: stay on their row so that they
        // are not lost.
        const QSignalBlocker block(s.rowSelection);
        // With no earlier row the selection is cleared instead. The blocker keeps this restore
        // from re-entering onRowChanged.
        if (s.currentRow >= 0)
            s.rowSelection->setCurrentIndex(s.rowsModel->index(s.currentRow, 0),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
        else
            s.rowSelection->clear();
        return;
    }
    s.currentRow = row;
    const MeasurementRecord& m = s.rows[std::size_t(row)];
    // An incomplete stored row only marks the condition page unfinished. The earlier analysis,
    // input and notes stay in force, although currentRow has already moved to this row.
    if (!m.isComplete()) {
        condition_->setUnfinished(true);
        return;
    }
    s.input.measuredAt = m.EkDate;
    s.input.highPotential = m.EkVota;
    s.input.simulated = m.Simulated;
    s.input.values = m.EK;
    // The stored STD text is decoded into the quality figure. Subject fields such as sex and
    // birthday keep the values open set.
    s.input.quality = QualityScoreText::decode(m.STD);
    s.input.measurementKey = m.MKEY;
    notes_->loadNotes(m.MEMO1);
    analyse();
    refreshAll();
    // The current page is re-entered so that its view and hint follow the new analysis.
    onPageChanged(pages_->currentIndex());
}

bool AnalysisWindow::saveNotesLeaving()
{
    if (!notes_->notesChanged())
        return true;
    AnalysisState& s = *state_;
    const QString text = notes_->notes();
    const int key = s.input.measurementKey;
    // With key 0 the text is kept only in the workspace's measurement. It is also copied there
    // when the analysed key is the workspace measurement's own key.
    if (key == 0 || s.ws.measurement.key == key)
        s.ws.measurement.notes = text;
    // A failed write leaves the notes marked changed. The caller then stays on the row or keeps
    // the window open, and the next attempt writes again.
    if (key > 0 && !s.records.saveNotes(key, text)) {
        ShowMessageDialog(MessageKind::Warning, QStringLiteral("處置記錄無法儲存，請稍後再試。"),
                          this);
        return false;
    }
    notes_->markSaved();
    return true;
}

// --- pages ------------------------------------------------------------------

void AnalysisWindow::onPageChanged(int page)
{
    // Indexes outside the pages, such as -1 from an empty tab widget, are ignored.
    if (page < 0 || page >= PageCount)
        return;
    // The charts page's measurement list is closed on every page change, including re-entering the
    // same page after a row change.
    charts_->hideMeasurementList();
    AnalysisPage* p = pageList_[std::size_t(page)];
    browser_->pageChanged();
    p->entered();
    statusHint_->setText(p->hint());
}

// --- closing ------------------------------------------------------------------

void AnalysisWindow::done(int r)
{
    // The same rule as leaving a row: the measurement window's notes take the
    // text only when they belong to the analysed measurement. Notes that
    // cannot be written keep the window open, so that they are not lost.
    if (!saveNotesLeaving())
        return;
    // The page is stored only after the notes are saved, so a failed save returns earlier and
    // leaves lastPage untouched.
    state_->ws.analysisView.lastPage = pages_->currentIndex();
    for (AnalysisPage* p : pageList_)
        p->closing();
    // A failed settings save only warns; the dialog still closes.
    if (QString error; !state_->ws.saveSettings(&error))
        ShowMessageDialog(MessageKind::Warning, settingsNotSavedText() + QLatin1Char('\n') + error,
                          this);
    QDialog::done(r);
}

void RunEnergyAnalysis(Workspace& workspace, AnalysisRecords& records, QWidget* measurementWindow)
{
    // The measurement window stays where it is, under the modal analysis
    // window: hiding a dialog ends its own modal loop, and the operator
    // would not come back to it.
    {
        // The window lives in this block, so it is destroyed before the measurement window is
        // activated and the measurement is counted.
        AnalysisWindow window(workspace, records, measurementWindow);
        window.exec();
    }
    if (measurementWindow)
        measurementWindow->activateWindow();
    // Counting runs after every analysis, whatever result the dialog ended with.
    CountAnalysedMeasurement(workspace.measurement, workspace.link);
}

} // namespace vyra
