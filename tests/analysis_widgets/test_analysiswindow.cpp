// The analysis window offscreen: which measurement is analysed, how the
// treatment notes are kept, the chart selection and the colour rules.

#include "analysis/widgets/analysisparts.h"
#include "analysis/widgets/analysisrecords.h"
#include "analysis/widgets/analysiswindow.h"
#include "analysis/widgets/chartcanvas.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/widgets/messagedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "analysis/widgets/conditionpage.h"
#include "analysis/widgets/printpage.h"
#include "core/securemode.h"

using namespace vyra;

namespace {

// Records in memory; notes written here are what a later window reads.
class FakeRecords final : public AnalysisRecords
{
public:
    // Shared by every read and save: measurementsOf returns these rows and saveNotes edits them,
    // so a window opened later in the same test sees notes an earlier window saved.
    std::vector<MeasurementRecord> rows;
    // Each records call that gets through appends an entry here in call order ("read", or "save
    // <key> <notes>"), so tests can check what was saved and in which order.
    QStringList log;
    // When set, saveNotes returns false before logging or changing anything, so a failed save
    // leaves rows and log as they were.
    bool failSaving = false;

    // The customer number is ignored: every row is returned, in the order the fixture put them.
    std::vector<MeasurementRecord> measurementsOf(const QString&) override
    {
        log << QStringLiteral("read");
        return rows;
    }
    // Updates MEMO1 of every row with this key; a key that no row has still logs a save and
    // returns true.
    bool saveNotes(int mkey, const QString& notes) override
    {
        if (failSaving)
            return false;
        log << QStringLiteral("save %1 %2").arg(mkey).arg(notes);
        for (MeasurementRecord& m : rows)
            if (m.MKEY == mkey)
                m.MEMO1 = notes;
        return true;
    }
    // Neither program source has entries, so the program lists start empty.
    std::vector<ExpertProgram> practicePrograms() override { return {}; }
    std::vector<ExpertProgram> libraryPrograms() override { return {}; }
    // Never empty: any code gives a row keyed by that code, e.g. code 7 gives "general 7" in its
    // first DtMA entry.
    std::optional<AdviceRow> advice(int code) override
    {
        AdviceRow row;
        row.MKEY = code;
        row.DtMA[0] = QStringLiteral("general %1").arg(code);
        return row;
    }
};

MeasurementRecord row(int key, double base, double date, const QString& memo = {})
{
    MeasurementRecord m;
    m.MKEY = key;
    m.CustNo = QStringLiteral("A001");
    m.EkDate = date;
    for (int p = 0; p < 24; ++p)
        m.EK[std::size_t(p)] = base + (p % 5) * 3;
    m.MEMO1 = memo;
    return m;
}

// Members are built in declaration order, so the temporary folder, settings and clock exist before
// ws takes them, and the folder is removed only after the workspace is gone.
struct Fixture
{
    QTemporaryDir dir;
    Settings settings;
    VirtualClock clock;
    // The settings file sits in the temporary folder, so a window's close writes there and a test
    // can reread it or point it somewhere that cannot be written.
    Workspace ws{settings, dir.path() + QStringLiteral("/EkDefTw6c.ini"), clock,
                 DataFolder(dir.path())};
    FakeRecords records;

    Fixture()
    {
        ws.subject.number = QStringLiteral("A001");
        ws.subject.name = QStringLiteral("王小明");
        ws.subject.birthday = 30000;
        // The unsaved current measurement: 50, 54, 58 repeating, each value 8 times, so its mean
        // is 54. Its key is not set here, and the tests expect it to be 0, which no stored row
        // has.
        for (int p = 0; p < 24; ++p)
            ws.measurement.values[std::size_t(p)] = 50 + (p % 3) * 4;
        // Day numbers with the time as a fraction; the current measurement is later than every
        // stored row.
        ws.measurement.date = 45000.5;
        ws.measurement.notes = QStringLiteral("current notes");
        // Newest first: key 6 is row 0, key 5 is row 1, and the tests pick rows by these indexes.
        records.rows = {row(6, 30, 44990.4, QStringLiteral("notes of 6")),
                        row(5, 60, 44980.4, QStringLiteral("notes of 5"))};
        // Key 4 becomes row 2 with one point at zero, which makes it the unfinished measurement
        // the tests choose.
        MeasurementRecord unfinished = row(4, 40, 44970.4);
        unfinished.EK[10] = 0;
        records.rows.push_back(unfinished);
    }
};

// The plain mean of all 24 values; the tests compare it exactly with the window's averageEnergy.
double average(const std::array<double, 24>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return s / 24;
}

} // namespace

class TestAnalysisWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests; the tests then read what the dialog recorded through
    // MessageDialog::history().
    void initTestCase() { MessageDialog::resetForTests(true); }
    void unsavedMeasurementShownUntilRowChosen();
    void unfinishedRowKeepsPreviousAnalysis();
    void notesSavedBeforeNextRowIsRead();
    // Qt Test runs notesOnClosing once for each row added by this _data function.
    void notesOnClosing_data();
    void notesOnClosing();
    void notesThatCannotBeSavedStayPending();
    void chartSelectionLivesWithTheWorkspace();
    void conditionPageFigures();
    void pageKeysTurnPagesFromTheMeasurementList();
    void chartMeasurementListShowsWholeCells();
    void scoreColours_data();
    void scoreColours();
    void printOptionsRoundTrip();
    void settingsThatCannotBeSavedAreReported();
    void incompleteMeasurementIsNotAnalysed();
    void secureModeMasksTheScreenNotThePrintout();
};

// Secure mode: the subject panel shows the name and telephone masked; the
// printed report still carries them in full.
void TestAnalysisWindow::secureModeMasksTheScreenNotThePrintout()
{
    // Secure mode and the telephone are set before the window is built, since the subject panel is
    // filled at construction.
    Fixture f;
    f.ws.subject.telephone = QStringLiteral("0912-345-678");
    f.ws.secureMode = true;
    AnalysisWindow w(f.ws, f.records);
    QStringList shown;
    // Collects the text of every label on the condition page, however deeply nested.
    for (const QLabel* l : w.conditionPage().findChildren<QLabel*>())
        shown << l->text();
    QVERIFY(shown.contains(maskName(f.ws.subject.name)));
    QVERIFY(shown.contains(maskTelephone(f.ws.subject.telephone)));
    QVERIFY(shown.contains(f.ws.subject.number));
    // Searching the joined text also catches a full name or telephone inside a longer label.
    for (const QString& secret : {f.ws.subject.name, f.ws.subject.telephone})
        QVERIFY(!shown.join(QLatin1Char('|')).contains(secret));
    // The report is taken from the print page of the same window, still in secure mode.
    const ReportContent printed = w.printPage().reportContent();
    QCOMPARE(printed.subject.name, QStringLiteral("王小明"));
    QCOMPARE(printed.subject.telephone, QStringLiteral("0912-345-678"));
}

void TestAnalysisWindow::unsavedMeasurementShownUntilRowChosen()
{
    Fixture f;
    AnalysisWindow w(f.ws, f.records);
    // The three stored rows, the unfinished one included.
    QCOMPARE(w.measurementRowCount(), 3);
    // The window opened on the unsaved measurement (key 0), so no row is selected.
    QCOMPARE(w.currentMeasurementRow(), -1); // no row has key 0
    QVERIFY(w.hasAnalysis());
    QCOMPARE(w.analysedInput().measurementKey, 0);
    // Analysed from the workspace values, mean 54.
    QCOMPARE(w.result()->averageEnergy, average(f.ws.measurement.values));
    QCOMPARE(w.notes(), QStringLiteral("current notes"));

    // Choosing a stored row replaces the analysed input, the result and the notes: key 5, mean
    // 65.75, its own memo.
    w.selectMeasurementRow(1);
    QCOMPARE(w.analysedInput().measurementKey, 5);
    QCOMPARE(w.result()->averageEnergy, average(f.records.rows[1].EK));
    QCOMPARE(w.notes(), QStringLiteral("notes of 5"));
    QVERIFY(!w.unfinishedShown());

    // Opening on a stored measurement selects its row.
    f.ws.measurement.key = 6;
    // Opened with key 6, which is at row 0.
    AnalysisWindow w2(f.ws, f.records);
    QCOMPARE(w2.currentMeasurementRow(), 0);
}

void TestAnalysisWindow::unfinishedRowKeepsPreviousAnalysis()
{
    Fixture f;
    AnalysisWindow w(f.ws, f.records);
    // Start from key 6 so there is an analysis for the unfinished row to leave in place.
    w.selectMeasurementRow(0);
    const double avg = w.result()->averageEnergy;
    // The first index sentence, kept to show the unfinished row does not redraw the captions.
    const QString caption = w.findChild<QLabel*>(QStringLiteral("indexSentence0"))->text();
    // Row 2 is key 4, with one zero point.
    w.selectMeasurementRow(2); // unfinished
    QVERIFY(w.unfinishedShown());
    // Input, result, caption and notes all stay those of key 6; only the unfinished flag changes.
    QCOMPARE(w.analysedInput().measurementKey, 6);
    QCOMPARE(w.result()->averageEnergy, avg);
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("indexSentence0"))->text(), caption);
    QCOMPARE(w.notes(), QStringLiteral("notes of 6"));
    // The list marks the row.
    auto* grid = w.findChild<QTableView*>(QStringLiteral("measurementRows"));
    // The marked row's first cell carries a star.
    QCOMPARE(grid->model()->index(2, 0).data().toString(), QStringLiteral("*3"));
    // Leaving for a complete row clears the flag and analyses that row.
    w.selectMeasurementRow(1);
    QVERIFY(!w.unfinishedShown());
    QCOMPARE(w.analysedInput().measurementKey, 5);
}

void TestAnalysisWindow::notesSavedBeforeNextRowIsRead()
{
    // The fixture outlives the first window, so the second sees the rows it changed.
    Fixture f;
    {
        AnalysisWindow w(f.ws, f.records);
        w.selectMeasurementRow(0);
        // Setting notes by code marks them changed, as typing would.
        w.setNotes(QStringLiteral("needling LU9"));
        QVERIFY(w.notesChanged());
        // The pending notes of key 6 are saved on leaving the row; the save is the last records
        // call, so the new row's notes come from rows already read.
        w.selectMeasurementRow(1);
        QCOMPARE(f.records.log.last(), QStringLiteral("save 6 needling LU9"));
        QCOMPARE(w.notes(), QStringLiteral("notes of 5"));
        // The newly shown notes start unchanged.
        QVERIFY(!w.notesChanged());
        // With nothing pending, closing adds no save.
        w.accept();
    }
    // Opened again, the row holds the notes.
    AnalysisWindow again(f.ws, f.records);
    again.selectMeasurementRow(0);
    QCOMPARE(again.notes(), QStringLiteral("needling LU9"));
    // Notes of a stored row never reach the workspace's current notes.
    QCOMPARE(f.ws.measurement.notes, QStringLiteral("current notes"));
}

void TestAnalysisWindow::notesOnClosing_data()
{
    // Key of the measurement the window opens on; 0 is the unsaved one.
    QTest::addColumn<int>("windowKey");
    QTest::addColumn<int>("row"); // -1 keeps the window's measurement
    // The workspace's notes after closing.
    QTest::addColumn<QString>("currentNotes");
    // The last save logged, or empty when nothing is saved.
    QTest::addColumn<QString>("savedTo");
    // The typed notes belong to the unsaved measurement: they go to the workspace and nothing is
    // written to the records.
    QTest::newRow("unsaved measurement") << 0 << -1 << "typed"
                                         << "";
    // Key 6 is also row 0, so its notes are saved through the records and the workspace keeps its
    // own.
    QTest::newRow("stored measurement, same row") << 6 << 0 << "typed"
                                                  << "save 6 typed";
    // After choosing row 1 the typed notes belong to key 5, whatever measurement the window opened
    // on.
    QTest::newRow("unsaved measurement, other row chosen") << 0 << 1 << "current notes"
                                                           << "save 5 typed";
    QTest::newRow("stored measurement, other row chosen") << 6 << 1 << "current notes"
                                                          << "save 5 typed";
}

void TestAnalysisWindow::notesOnClosing()
{
    // Rows come from notesOnClosing_data.
    QFETCH(int, windowKey);
    QFETCH(int, row);
    QFETCH(QString, currentNotes);
    QFETCH(QString, savedTo);
    Fixture f;
    f.ws.measurement.key = windowKey;
    {
        AnalysisWindow w(f.ws, f.records);
        // -1 leaves the row the window opened with.
        if (row >= 0)
            w.selectMeasurementRow(row);
        w.setNotes(QStringLiteral("typed"));
        // The closing save happens in accept; the block ends before the checks so the window is
        // destroyed first.
        w.accept();
    }
    QCOMPARE(f.ws.measurement.notes, currentNotes);
    // Only save entries count; reads are ignored, and an empty list stands for "nothing saved".
    const QStringList saves = f.records.log.filter(QStringLiteral("save"));
    QCOMPARE(saves.isEmpty() ? QString() : saves.last(), savedTo);
}

void TestAnalysisWindow::notesThatCannotBeSavedStayPending()
{
    Fixture f;
    AnalysisWindow w(f.ws, f.records);
    w.selectMeasurementRow(0);
    w.setNotes(QStringLiteral("typed"));
    // The failure is switched on only after typing, so it hits the save made when changing rows.
    f.records.failSaving = true;
    MessageDialog::history().clear();
    w.selectMeasurementRow(1);
    // One message for the failed save.
    QCOMPARE(MessageDialog::history().size(), 1);
    // The window stays on the row with the typed notes.
    QCOMPARE(w.currentMeasurementRow(), 0);
    QCOMPARE(w.analysedInput().measurementKey, 6);
    QCOMPARE(w.notes(), QStringLiteral("typed"));
    QVERIFY(w.notesChanged());
    // With saving working again, the same switch saves key 6 and moves on.
    f.records.failSaving = false;
    w.selectMeasurementRow(1);
    QCOMPARE(f.records.log.last(), QStringLiteral("save 6 typed"));

    // Closing keeps the window open with the notes while they cannot be
    // written, and closes once they are.
    w.show();
    // The window is visible so reject can be seen leaving it open.
    w.setNotes(QStringLiteral("typed again"));
    f.records.failSaving = true;
    MessageDialog::history().clear();
    // reject tries to save too; while that fails, one message is shown and the window stays open
    // with the notes.
    w.reject();
    QVERIFY(w.isVisible());
    QCOMPARE(MessageDialog::history().size(), 1);
    QCOMPARE(w.notes(), QStringLiteral("typed again"));
    f.records.failSaving = false;
    // The second attempt saves under key 5, the row now shown, and the window closes.
    w.reject();
    QVERIFY(!w.isVisible());
    QCOMPARE(f.records.log.last(), QStringLiteral("save 5 typed again"));
}

void TestAnalysisWindow::chartSelectionLivesWithTheWorkspace()
{
    Fixture f;
    {
        AnalysisWindow w(f.ws, f.records);
        // With fresh settings the chart page opens on the energy balance chart.
        w.showPage(AnalysisWindow::PageCharts);
        QCOMPARE(w.currentChart(), ChartId::EnergyBalance);
        // The page's hint first; a chart chosen shows its own text.
        QCOMPARE(w.firstStatusText(),
                 QStringLiteral("【平均體能】為基準中線的數據,每一受測者均不相同。"));
        // Choosing a chart replaces the page hint in the status line with the chart's own text.
        w.chooseChart(1);
        QCOMPARE(w.firstStatusText(), QStringLiteral("五大辨證系數的平衡狀態分析"));
        // The choice buttons carry the names of the choices.
        const std::pair<int, QStringList> names[] = {
            {3, {"陰陽平衡圖(A)", "陰陽平衡圖(B)", "陰陽虛實分析圖(A)", "陰陽虛實分析圖(B)"}},
            {4, {"氣血平衡圖(A)", "氣血平衡圖(B)", "氣血虛實分析圖(A)", "氣血虛實分析圖(B)"}}};
        // For each of groups 3 and 4, buttons 1 to 4 carry that group's four names in order.
        for (const auto& [group, hints] : names) {
            w.chooseChartGroup(group);
            for (int c = 1; c <= 4; ++c)
                QCOMPARE(
                    w.findChild<QToolButton*>(QStringLiteral("choiceButton%1").arg(c))->toolTip(),
                    hints[c - 1]);
        }
        // Group 2, choice 3 is the Ryodoraku chart.
        w.chooseChartGroup(2);
        w.chooseChart(3);
        QCOMPARE(w.currentChart(), ChartId::Ryodoraku);
        QCOMPARE(w.firstStatusText(),
                 QStringLiteral("【平均體能】為基準中線的數據,每一受測者均不相同"));
        // A real chart is chosen, so the canvas draws.
        QVERIFY(w.findChild<ChartCanvas*>()->drawsChart());
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("chartCaption"))->text(),
                 QStringLiteral("良導絡分析圖"));
        // Accepting stores the group, the choice in that group and the page in the workspace.
        w.accept();
    }
    // chartChoice holds one choice per group, indexed by the group number.
    QCOMPARE(f.ws.analysisView.chartGroup, 2);
    QCOMPARE(f.ws.analysisView.chartChoice[2], 3);
    QCOMPARE(f.ws.analysisView.lastPage, int(AnalysisWindow::PageCharts));
    // A new window restores the chart from the workspace; the status line shows the page hint,
    // since no chart has been chosen in this window.
    AnalysisWindow again(f.ws, f.records);
    QCOMPARE(again.currentChart(), ChartId::Ryodoraku);
    QCOMPARE(again.firstStatusText(),
             QStringLiteral("【平均體能】為基準中線的數據,每一受測者均不相同。"));
    // The programs page's captions.
    QStringList captions;
    for (const QLabel* l :
         again.findChild<QWidget*>(QStringLiteral("programsPage"))->findChildren<QLabel*>())
        captions << l->text();
    // On failure the message lists every caption found.
    QVERIFY2(captions.contains(QStringLiteral("療程項目")) &&
                 captions.contains(QStringLiteral("療程說明")),
             qPrintable(captions.join(u',')));

    // A choice of 0 draws nothing.
    f.ws.analysisView.chartChoice[2] = 0;
    // Choice 0 in the remembered group gives ChartId::None and an empty canvas.
    AnalysisWindow empty(f.ws, f.records);
    QCOMPARE(empty.currentChart(), ChartId::None);
    QVERIFY(!empty.findChild<ChartCanvas*>()->drawsChart());
}

// Ctrl+Tab, Ctrl+PgDown, Ctrl+Shift+Tab and Ctrl+PgUp turn the pages while
// the focus is in the measurement list of "體能狀況", which takes Tab and
// PgDown for itself.
void TestAnalysisWindow::pageKeysTurnPagesFromTheMeasurementList()
{
    Fixture f;
    // Page 0 is the one holding the measurement list.
    f.ws.analysisView.lastPage = 0;
    AnalysisWindow w(f.ws, f.records);
    w.show();
    // Key clicks go to the focus widget, which needs the window active.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("pages"));
    auto* list = w.findChild<ConditionPage*>()->measurementRows();
    QVERIFY(list->isEnabled());
    // Each step gives a key, its modifiers and the page expected after it.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;
    } steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, AnalysisWindow::PageCount - 1}, // round the end
    };
    for (const auto& s : steps) {
        // The focus is put back only on page 0, where the list is; on other pages the key goes to
        // whatever holds the focus.
        if (pages->currentIndex() == 0) {
            list->setFocus();
            QVERIFY(list->hasFocus());
        }
        // Sent to the focus widget so the list gets the key first, as it would from a keyboard.
        // The last Ctrl+PgUp, from page 0, wraps to the last page.
        QTest::keyClick(QApplication::focusWidget(), s.key, s.modifiers);
        QCOMPARE(pages->currentIndex(), s.page);
    }
}

// "載入分析紀錄" over the chart: every number, date and time shows whole,
// with no scroll bar across, however many rows there are.
void TestAnalysisWindow::chartMeasurementListShowsWholeCells()
{
    Fixture f;
    // Thirty more rows, keys 10 to 39, make 33, too many to show without a vertical scroll bar.
    for (int k = 10; k < 40; ++k)
        f.records.rows.push_back(row(k, 40, 44000.9 + k));
    // The list and its button are on the chart page.
    f.ws.analysisView.lastPage = AnalysisWindow::PageCharts;
    AnalysisWindow w(f.ws, f.records);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* list = w.findChild<QTableView*>(QStringLiteral("chartMeasurementRows"));
    // Hidden until the button is pressed.
    QVERIFY(!list->isVisible());
    QTest::mouseClick(w.findChild<QToolButton*>(QStringLiteral("loadRecordsButton")),
                      Qt::LeftButton);
    QVERIFY(list->isVisible());
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QVERIFY(list->verticalScrollBar()->isVisible()); // 33 rows
    // Widths are measured in the list's own font.
    const QFontMetrics fm(list->font());
    // Each cell of the first row must lie wholly inside the viewport and be wider than its text.
    for (int c = 0; c < list->model()->columnCount(); ++c) {
        const QModelIndex index = list->model()->index(0, c);
        const QRect cell = list->visualRect(index);
        QVERIFY2(list->viewport()->rect().contains(cell), qPrintable(QString::number(c)));
        QVERIFY2(fm.horizontalAdvance(index.data().toString()) < cell.width(),
                 qPrintable(index.data().toString()));
    }
    // Still over the chart, at its right edge.
    const QRect onFrame(list->mapTo(list->parentWidget(), QPoint()), list->size());
    // The list's rectangle, mapped into its parent, must fit inside the parent.
    QVERIFY(list->parentWidget()->rect().contains(onFrame));
}

void TestAnalysisWindow::conditionPageFigures()
{
    Fixture f;
    // The subject is made female before the window is built, since the analysis runs at
    // construction.
    f.ws.subject.male = false;
    AnalysisWindow w(f.ws, f.records);
    const AnalysisResult& r = *w.result();
    auto* bar = w.findChild<PartsBar*>(QStringLiteral("indexBar0"));
    // The bar fills as many parts as the rounded mean, 54 for the fixture.
    QCOMPARE(bar->filled(), int(std::lround(r.averageEnergy)));
    // The fifth index sentence carries the autonomic text.
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("indexSentence4"))->text(), r.autonomicText);

    // The balance index box follows the selector.
    w.setIndexDisplay(2);
    auto* figure = w.findChild<QLabel*>(QStringLiteral("indexFigure"));
    // Setting 2 shows the meridian balance index, setting 1 the eci, both with one decimal;
    // setting 0 leaves the box empty.
    QCOMPARE(figure->text(), QString::asprintf("%.1f", r.meridianBalanceIndex));
    w.setIndexDisplay(0);
    QVERIFY(figure->text().isEmpty());
    w.setIndexDisplay(1);
    QCOMPARE(figure->text(), QString::asprintf("%.1f", r.eci));
    // The selector reaches the settings at once, before the window closes.
    QCOMPARE(f.settings.integer(Settings::IndexDisplay), 1);

    // Page hints.
    w.showPage(AnalysisWindow::PageNotes);
    // Switching pages changes the status line hint.
    QCOMPARE(w.firstStatusText(), QStringLiteral("請將症狀與處置資料詳細紀錄."));
    auto* findings = w.findChild<QListWidget*>(QStringLiteral("findingList"));
    // The first finding starts with three spaces.
    QCOMPARE(findings->item(0)->text(), QStringLiteral("   身體能量狀況"));
}

void TestAnalysisWindow::scoreColours_data()
{
    QTest::addColumn<bool>("balance");
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    // Bands for balance: 10.0 blue in brackets, 8.0 and over green, 7.0 to 7.9 olive, below that
    // red. For quality: 80 and over green, 60 to 79.9 olive, below 60 red.
    const QColor green(53, 210, 45), olive(128, 128, 0);
    QTest::newRow("balance 10.0") << true << 10.0 << "[10.0]" << QColor(Qt::blue);
    QTest::newRow("balance 8.0") << true << 8.0 << "8.0" << green;
    // 7.96 shows as 8.0 and is coloured green like 8.0, not olive like 7.9.
    QTest::newRow("balance 7.96 shows 8.0") << true << 7.96 << "8.0" << green;
    QTest::newRow("balance 7.9") << true << 7.9 << "7.9" << olive;
    QTest::newRow("balance 7.0") << true << 7.0 << "7.0" << olive;
    QTest::newRow("balance 6.9") << true << 6.9 << "6.9" << QColor(Qt::red);
    QTest::newRow("quality 80") << false << 80.0 << "80.0" << green;
    QTest::newRow("quality 60") << false << 60.0 << "60.0" << olive;
    QTest::newRow("quality 59.9") << false << 59.9 << "59.9" << QColor(Qt::red);
    // A quality of 0 is formatted and coloured like any other low score.
    QTest::newRow("quality none") << false << 0.0 << "0.0" << QColor(Qt::red);
}

void TestAnalysisWindow::scoreColours()
{
    QFETCH(bool, balance);
    QFETCH(double, score);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    // One column chooses which of the two score functions is checked.
    const ScoreCell c = balance ? balanceScoreCell(score) : qualityScoreCell(score);
    QCOMPARE(c.text, text);
    QCOMPARE(c.colour, colour);
}

// Closing writes the options to the settings file; when that fails the user
// is told, instead of losing the options silently.
void TestAnalysisWindow::settingsThatCannotBeSavedAreReported()
{
    Fixture f;
    // A folder that does not exist, so writing the settings file fails.
    f.ws.settingsPath = f.dir.filePath(QStringLiteral("no such folder/EkDefTw6c.ini"));
    // Clears the recorded messages, so only the failure's warning is counted.
    MessageDialog::resetForTests(true);
    {
        AnalysisWindow w(f.ws, f.records);
        // Closing is what writes the settings.
        w.accept();
    }
    // One warning, whose text starts with the not-saved message.
    QCOMPARE(MessageDialog::history().size(), 1);
    QCOMPARE(MessageDialog::history()[0].kind, MessageKind::Warning);
    QVERIFY(MessageDialog::history()[0].text.startsWith(settingsNotSavedText()));
}

void TestAnalysisWindow::printOptionsRoundTrip()
{
    Fixture f;
    {
        AnalysisWindow w(f.ws, f.records);
        // Ticked by default; unticking it disables printOption41.
        auto* values = w.findChild<QCheckBox*>(QStringLiteral("printOption2"));
        auto* compensated = w.findChild<QCheckBox*>(QStringLiteral("printOption41"));
        QVERIFY(values->isChecked());
        QVERIFY(compensated->isEnabled());
        values->setChecked(false);
        QVERIFY(!compensated->isEnabled());
        auto* header = w.findChild<QCheckBox*>(QStringLiteral("printOption33"));
        // Stays disabled until printOption33 is ticked.
        auto* spin = w.findChild<QSpinBox*>(QStringLiteral("headerSpaceSpin"));
        QVERIFY(!spin->isEnabled());
        header->setChecked(true);
        QVERIFY(spin->isEnabled());
        // Inches: position 14 is 35.56 mm, shown as 1.4.
        for (QRadioButton* b : w.findChildren<QRadioButton*>())
            if (b->text() == QStringLiteral("英吋"))
                b->setChecked(true);
        // Each spin position is a tenth of an inch: 14 gives 14 * 2.54 = 35.56 mm, shown in inches
        // as 1.4.
        spin->setValue(14);
        QCOMPARE(w.headerSpaceMm(), 14 * 2.54);
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("headerSpaceDisplay"))->text(),
                 QStringLiteral("1.4"));
        w.accept();
    }
    // One character per option, option n at index n - 1: printOption2 at 1 (now '0'),
    // printOption33 at 32 (now '1').
    const QString stored = f.settings.value(Settings::PrintOptions);
    QCOMPARE(stored.size(), Settings::PrintOptionsLength);
    QCOMPARE(stored[1], QLatin1Char('0'));
    QCOMPARE(stored[32], QLatin1Char('1'));
    QCOMPARE(stored[34], QLatin1Char('1'));
    // The header space in whole millimetres in three characters: 35.56 rounds to 36, padded to "
    // 36".
    QCOMPARE(stored.mid(35, 3), QStringLiteral(" 36"));
    // The settings file was written.
    Settings reread;
    // A fresh Settings read from the file shows the options were written to disk, not just kept in
    // memory.
    QVERIFY(reread.load(f.ws.settingsPath));
    QCOMPARE(reread.value(Settings::PrintOptions), stored);
}

void TestAnalysisWindow::incompleteMeasurementIsNotAnalysed()
{
    Fixture f;
    // A zero at any point makes the current measurement incomplete.
    f.ws.measurement.values[3] = 0;
    AnalysisWindow w(f.ws, f.records);
    // Not analysed: it is flagged as unfinished and the canvas draws nothing.
    QVERIFY(!w.hasAnalysis());
    QVERIFY(w.unfinishedShown());
    QVERIFY(!w.findChild<ChartCanvas*>()->drawsChart());
    // A complete stored row still gives an analysis and clears the flag.
    w.selectMeasurementRow(0);
    QVERIFY(w.hasAnalysis());
    QVERIFY(!w.unfinishedShown());
}

// Creates the QApplication and runs each private slot; the .moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestAnalysisWindow)
#include "test_analysiswindow.moc"
