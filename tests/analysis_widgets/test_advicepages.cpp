// The advice pages of the analysis window offscreen: the finding lists and
// their panes, a library program's texts behind the eight buttons, the
// lists following one another, and copying into the treatment notes.

#include "analysis/widgets/analysisrecords.h"
#include "analysis/widgets/analysiswindow.h"
#include "analysis/widgets/notespage.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/widgets/messagedialog.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;

namespace {

// Advice rows whose texts name themselves ("DtMH3 of 12"), texts of more
// than one line as they are stored, and two library programs: one for any
// abnormal lung, one for a deficient kidney.
class FakeRecords final : public AnalysisRecords
{
public:
    // Only libraryPrograms and advice return content that the tests check; no measurements or
    // practice programs are listed, and saving notes always reports success.
    std::vector<MeasurementRecord> measurementsOf(const QString&) override { return {}; }
    bool saveNotes(int, const QString&) override { return true; }
    std::vector<ExpertProgram> practicePrograms() override { return {}; }
    std::vector<ExpertProgram> libraryPrograms() override
    {
        // Every text of a built program starts with its name, so a pane's content tells which
        // program and which slot it came from. ProData holds a stored CR LF break, and ProMed and
        // ProHel hold med1..med3 and hel1..hel5, because the index is shifted to 1-based by arg(i
        // + 1).
        auto program = [](const QString& name, int position, int v) {
            ExpertProgram p;
            p.ProNo = name;
            p.ProName = name;
            p.ProData = name + QStringLiteral(" data\r\nsecond line");
            for (size_t i = 0; i < 3; ++i)
                p.ProMed[i] = name + QStringLiteral(" med%1").arg(i + 1);
            for (size_t i = 0; i < 5; ++i)
                p.ProHel[i] = name + QStringLiteral(" hel%1").arg(i + 1);
            ProgramCondition c;
            // Each condition string is 24 characters of '0', with one position set to the digit v.
            // For example, program("lung", 6, 3) puts '3' at index 5, since position counts from
            // 1.
            c.ProCond = QString(24, QLatin1Char('0'));
            c.ProCond[position - 1] = QChar(u'0' + v);
            c.ProAnd = QString(24, QLatin1Char('0'));
            p.conditions.push_back(c);
            return p;
        };
        // The library order is lung, then kidney. libraryProgramTexts expects the
        // multiMeridianList in that same order.
        std::vector<ExpertProgram> library{program(QStringLiteral("lung"), 6, 3),
                                           program(QStringLiteral("kidney"), 16, 1)};
        // The twin keeps ProName "lung" but gets its own ProNo and ProData. A pane showing "lung
        // data" therefore proves that the earlier program was the one picked.
        if (lungTwin) {
            // A second program under the same name, later in the library.
            ExpertProgram twin = program(QStringLiteral("lung"), 6, 3);
            twin.ProNo = QStringLiteral("lung twin");
            twin.ProData = QStringLiteral("twin data");
            library.push_back(twin);
        }
        return library;
    }
    // This flag is read on each libraryPrograms call. sharedNameShowsTheFirstProgram sets it
    // before the window is constructed.
    bool lungTwin = false;

    // A row is returned for any code, never an empty optional. Each text names its field, its
    // 1-based index and the code, so name("DtMH", 2) for code 12 gives "DtMH3 of 12".
    std::optional<AdviceRow> advice(int code) override
    {
        AdviceRow r;
        r.MKEY = code;
        auto name = [code](const char* field, size_t i) {
            return QStringLiteral("%1%2 of %3").arg(QLatin1String(field)).arg(i + 1).arg(code);
        };
        for (size_t i = 0; i < 3; ++i)
            r.DtMA[i] = name("DtMA", i);
        for (size_t i = 0; i < 5; ++i) {
            r.DtMH[i] = name("DtMH", i);
            r.DtML[i] = name("DtML", i);
        }
        // The appended CR LF is the stored break that the panes are expected to show as a single
        // "\n".
        r.DtMH[2] += QStringLiteral("\r\nmore");
        return r;
    }
};

// Compensated values per meridian (both sides, or left and right), every
// other meridian at `level`.
struct Fixture
{
    // Members are constructed in declaration order, so dir, settings and clock exist before ws is
    // built from them. Moving ws above them would hand it an unconstructed directory path.
    QTemporaryDir dir;
    Settings settings;
    VirtualClock clock;
    Workspace ws{settings, dir.path() + QStringLiteral("/EkDefTw6c.ini"), clock,
                 DataFolder(dir.path())};
    FakeRecords records;

    // Each meridian 1..MeridianCount takes its (left, right) pair from the map, or (level, level)
    // when absent. The pair is written to the 1-based left and right point slots.
    Fixture(double level, const std::map<int, std::pair<double, double>>& meridians)
    {
        ws.subject.number = QStringLiteral("A001");
        ws.subject.male = true;
        ws.subject.birthday = 30000;
        for (int m = 1; m <= MeridianCount; ++m) {
            // count is checked first, because at() would throw for a meridian that is not in the
            // map.
            auto [l, r] = meridians.count(m) ? meridians.at(m) : std::pair{level, level};
            // Each value is divided by the meridian's default factor, so the stored reading times
            // that factor gives back the value passed in. For example, 55 with a factor f is
            // stored as 55 / f.
            const double f = PointTables::defaultFactors()[size_t(m - 1)];
            ws.measurement.values[size_t(leftPoint(m) - 1)] = l / f;
            ws.measurement.values[size_t(rightPoint(m) - 1)] = r / f;
        }
        ws.measurement.date = 45000.5;
        ws.measurement.notes = QStringLiteral("notes");
    }
};

// Lung +1 / -2, kidney and stomach both deficient / both excess.
Fixture* typical()
{
    // Meridians 1, 9 and 12 are set off from a level of 40; meridian 1 is 55 on the left and 15 on
    // the right. The tests read their advice under codes 1, 9 and 12, and the body energy under
    // 13. The caller owns the returned Fixture.
    return new Fixture(40, {{1, {55, 15}}, {9, {20, 20}}, {12, {62, 62}}});
}

// A missing object name aborts the whole run with qFatal and the name, instead of handing a null
// pointer to the test.
template <typename T> T* child(QWidget& w, const QString& name)
{
    T* c = w.findChild<T*>(name);
    if (!c)
        qFatal("no child %s", qPrintable(name));
    return c;
}

// Returns the item texts of the named list in row order.
QStringList entries(QWidget& w, const char* list)
{
    QStringList t;
    auto* l = child<QListWidget>(w, QLatin1String(list));
    for (int i = 0; i < l->count(); ++i)
        t << l->item(i)->text();
    return t;
}

QString pane(QWidget& w, const char* name)
{
    return child<QPlainTextEdit>(w, QLatin1String(name))->toPlainText();
}

// Sets the current row directly, without a click. It therefore works on a window that was never
// shown, unlike clickEntry.
void choose(QWidget& w, const char* list, int row)
{
    child<QListWidget>(w, QLatin1String(list))->setCurrentRow(row);
}

// k runs 1..8 and matches the object names libraryButton1..libraryButton8.
QPushButton* libraryButton(QWidget& w, int k)
{
    return child<QPushButton>(w, QStringLiteral("libraryButton%1").arg(k));
}

// Shows a page as the user does: a click on its tab.
void clickTab(QWidget& w, int page)
{
    QTabBar* bar = child<QTabWidget>(w, QStringLiteral("pages"))->tabBar();
    // The click lands on the centre of the tab's rectangle. A failing QCOMPARE afterwards returns
    // only from this helper, and the calling test goes on already marked failed.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    QCOMPARE(child<QTabWidget>(w, QStringLiteral("pages"))->currentIndex(), page);
}

// Chooses an entry of a list as the user does: a click on it.
void clickEntry(QWidget& w, const char* list, int row)
{
    auto* l = child<QListWidget>(w, QLatin1String(list));
    // The list must be visible, because a click on the rectangle of a list on a hidden page would
    // not reach it.
    QVERIFY(l->isVisible());
    // visualItemRect is in viewport coordinates, so the click is sent to the viewport rather than
    // to the list itself.
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
}

// The text a pane shows to the user: empty unless the pane is on screen.
QString shownText(QWidget& w, const char* name)
{
    auto* p = child<QPlainTextEdit>(w, QLatin1String(name));
    // An empty visible region means the pane is covered or sits on a page that is not in front.
    // Text on another tab therefore reads as empty.
    return p->isVisible() && !p->visibleRegion().isEmpty() ? p->toPlainText() : QString();
}

// The library buttons (1..8) shown pressed.
QList<int> pressedLibraryButtons(QWidget& w)
{
    // Collects buttons in ascending order, so comparisons such as {2, 7} are order-sensitive.
    QList<int> pressed;
    for (int k = 1; k <= 8; ++k)
        if (libraryButton(w, k)->isChecked())
            pressed << k;
    return pressed;
}

bool anyLibraryButtonEnabled(QWidget& w)
{
    for (int k = 1; k <= 8; ++k)
        if (libraryButton(w, k)->isEnabled())
            return true;
    return false;
}

} // namespace

class TestAdvicePages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test function, as Qt Test calls initTestCase.
    void initTestCase() { MessageDialog::resetForTests(true); }

    // With every meridian at 40, only the five fixed findings are listed. The advice lists and
    // panes stay empty.
    void noAbnormalMeridian()
    {
        Fixture f(40, {});
        AnalysisWindow w(f.ws, f.records);
        QCOMPARE(entries(w, "findingList").size(), 5);
        QVERIFY(entries(w, "dietList").isEmpty());
        QVERIFY(entries(w, "prescriptionList").isEmpty());
        QVERIFY(entries(w, "multiMeridianList").isEmpty());
        QVERIFY(pane(w, "dietPane").isEmpty());
        QVERIFY(pane(w, "prescriptionPane").isEmpty());
        // The body energy is shown at once.
        QCOMPARE(pane(w, "findingUpper"), QStringLiteral("DtMA1 of 13\n\nDtMA2 of 13"));
    }

    // A level of 15 gives energy class -3, which adds the warning paragraph; 25 gives -2 without
    // it.
    void bodyEnergyWarning_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("warning");
        QTest::newRow("class -3") << 15.0 << true;
        QTest::newRow("class -2") << 25.0 << false;
    }
    void bodyEnergyWarning()
    {
        QFETCH(double, level);
        QFETCH(bool, warning);
        Fixture f(level, {});
        AnalysisWindow w(f.ws, f.records);
        QCOMPARE(w.result()->energyClass, warning ? -3 : -2);
        // Body energy text comes from code 13: DtMA1 followed by DtML1.
        QString expected = QStringLiteral("DtMA1 of 13\n\nDtML1 of 13");
        if (warning)
            expected +=
                QStringLiteral("\n\n【您的體能過度低落，請特別留意身體機能及經絡的異常狀態】");
        QCOMPARE(pane(w, "findingUpper"), expected);
    }

    void meridiansWithOppositeSides()
    {
        std::unique_ptr<Fixture> f(typical());
        AnalysisWindow w(f->ws, f->records);
        const AnalysisResult& r = *w.result();
        // Point 1 is in class 1 and point 7 in class -2: the two sides of one meridian differ.
        QCOMPARE(r.classOfPoint(1), 1);
        QCOMPARE(r.classOfPoint(7), -2);
        // Findings after the five fixed entries follow the meridian order lung, kidney, stomach.
        // The prescription list has no lung entry.
        QCOMPARE(
            entries(w, "findingList").mid(5),
            QStringList({QStringLiteral("【肺經異常辨證】"), QStringLiteral("【腎經異常辨證】"),
                         QStringLiteral("【胃經異常辨證】")}));
        QCOMPARE(entries(w, "dietList"), QStringList({QStringLiteral("【肺經異常食療】"),
                                                      QStringLiteral("【腎經異常食療】"),
                                                      QStringLiteral("【胃經異常食療】")}));
        QCOMPARE(entries(w, "prescriptionList"),
                 QStringList({QStringLiteral("【腎經異常】"), QStringLiteral("【胃經異常】")}));
        // Row 5 is the lung finding. Its heading and DtMA2 then DtMA1 of code 1 fill the upper
        // pane, ending with a newline, while the lower pane stays empty.
        choose(w, "findingList", 5);
        QCOMPARE(pane(w, "findingUpper"),
                 QStringLiteral("【肺經異常辨證】\n\nDtMA2 of 1\n\nDtMA1 of 1\n"));
        QVERIFY(pane(w, "findingLower").isEmpty());
        // Row 7, the stomach, shows DtMH5 below. The prescription list follows to the stomach,
        // which is why its pane holds DtMH3 and DtMH2 of code 12.
        choose(w, "findingList", 7);
        QCOMPARE(pane(w, "findingLower"), QStringLiteral("DtMH5 of 12"));
        // Stored line breaks show as line breaks.
        QCOMPARE(pane(w, "prescriptionPane"), QStringLiteral("DtMH3 of 12\nmore\n\nDtMH2 of 12"));
    }

    // The lists follow one another to the same meridian (not to the same
    // position: the prescription list lacks the lung, so its second entry
    // is the stomach's); a list without the meridian shows nothing.
    void listsFollowTheMeridian()
    {
        std::unique_ptr<Fixture> f(typical());
        AnalysisWindow w(f->ws, f->records);
        // Row 2 of dietList is the stomach. It maps to prescription row 1 and finding row 7, that
        // is, the five fixed findings plus index 2.
        choose(w, "dietList", 2); // stomach
        QCOMPARE(child<QListWidget>(w, QStringLiteral("prescriptionList"))->currentRow(), 1);
        QCOMPARE(child<QListWidget>(w, QStringLiteral("findingList"))->currentRow(), 7);
        // The stomach, with both sides excess, gets DtMH texts. The kidney, deficient on both
        // sides, gets DtML texts, as the pane after choosing it below shows.
        QCOMPARE(pane(w, "dietPane"), QStringLiteral("DtMA3 of 12\n\nDtMH4 of 12"));
        // With lung chosen, the prescription list loses its current row and its pane is cleared.
        // The findings still move to row 5.
        choose(w, "dietList", 0); // lung: no prescription
        QCOMPARE(child<QListWidget>(w, QStringLiteral("prescriptionList"))->currentRow(), -1);
        QVERIFY(pane(w, "prescriptionPane").isEmpty());
        QCOMPARE(child<QListWidget>(w, QStringLiteral("findingList"))->currentRow(), 5);
        choose(w, "prescriptionList", 0); // kidney
        QCOMPARE(child<QListWidget>(w, QStringLiteral("dietList"))->currentRow(), 1);
        QCOMPARE(pane(w, "dietPane"), QStringLiteral("DtMA3 of 9\n\nDtML4 of 9"));
    }

    void libraryProgramTexts()
    {
        std::unique_ptr<Fixture> f(typical());
        AnalysisWindow w(f->ws, f->records);
        // Both programs qualify: lung through position 6 and kidney through position 16 of the
        // fixture values.
        QCOMPARE(entries(w, "multiMeridianList"),
                 QStringList({QStringLiteral("lung"), QStringLiteral("kidney")}));
        // No button is usable until a library program is chosen.
        QVERIFY(!anyLibraryButtonEnabled(w));
        QVERIFY(!libraryButton(w, 3)->isVisibleTo(&w)); // the prescriptions' massage is not shown

        w.showPage(AnalysisWindow::PagePrescriptions);
        choose(w, "multiMeridianList", 1);
        // The CR LF in ProData reaches the pane as a single "\n".
        QCOMPARE(pane(w, "findingUpper"), QStringLiteral("kidney data\nsecond line"));
        QCOMPARE(pane(w, "prescriptionPane"), QStringLiteral("kidney med1"));
        QCOMPARE(pane(w, "dietPane"), QStringLiteral("kidney hel1"));
        QVERIFY(pane(w, "findingLower").isEmpty());
        // Once a program is chosen, all eight buttons are enabled. Button 1 and button 4 start
        // pressed, giving med1 and hel1.
        for (int k = 1; k <= 8; ++k) {
            QVERIFY(libraryButton(w, k)->isEnabled());
            QCOMPARE(libraryButton(w, k)->isChecked(), k == 1 || k == 4);
        }
        // Choosing a program clears the current row of every single-meridian list.
        for (const char* list : {"findingList", "dietList", "prescriptionList"})
            QCOMPARE(child<QListWidget>(w, QLatin1String(list))->currentRow(), -1);

        // Buttons 1..3 pick ProMed texts (button 2 gives med2), and the press moves from button 1
        // to button 2.
        libraryButton(w, 2)->click(); // "漢  方"
        QCOMPARE(pane(w, "prescriptionPane"), QStringLiteral("kidney med2"));
        QVERIFY(libraryButton(w, 2)->isChecked() && !libraryButton(w, 1)->isChecked());
        w.showPage(AnalysisWindow::PageLifestyle);
        QVERIFY(anyLibraryButtonEnabled(w));
        // Buttons 4..8 pick ProHel texts from hel1, so button 7 gives hel4 and replaces the press
        // on button 4.
        libraryButton(w, 7)->click(); // "花草茶"
        QCOMPARE(pane(w, "dietPane"), QStringLiteral("kidney hel4"));
        QVERIFY(libraryButton(w, 7)->isChecked() && !libraryButton(w, 4)->isChecked());

        // A single-meridian entry ends the library texts.
        choose(w, "dietList", 1);
        // After a single-meridian choice, the buttons stay disabled even when the prescriptions
        // page is brought back.
        QVERIFY(!anyLibraryButtonEnabled(w));
        QCOMPARE(child<QListWidget>(w, QStringLiteral("multiMeridianList"))->currentRow(), -1);
        QVERIFY(
            child<QListWidget>(w, QStringLiteral("multiMeridianList"))->selectedItems().isEmpty());
        w.showPage(AnalysisWindow::PagePrescriptions);
        QVERIFY(!anyLibraryButtonEnabled(w));
    }

    // A multi-meridian finding chosen on "經絡分析" stays in force on
    // "醫方資料" and "養生建議", in the shown window, whether or not these
    // pages were seen before; the button shown pressed is the one whose text
    // is shown, and none is pressed while a single-meridian finding is.
    void libraryFindingKeptOnEveryPage_data()
    {
        QTest::addColumn<bool>("visitedBefore");
        QTest::newRow("pages not seen before") << false;
        QTest::newRow("pages seen before") << true;
    }
    // Runs twice. In one run the prescriptions and lifestyle pages were already clicked before the
    // program is chosen; in the other they never were.
    void libraryFindingKeptOnEveryPage()
    {
        QFETCH(bool, visitedBefore);
        std::unique_ptr<Fixture> f(typical());
        AnalysisWindow w(f->ws, f->records);
        // The window must be exposed and active so that real mouse clicks and visibility checks
        // take effect.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // PageCondition is the page in front after construction.
        QCOMPARE(child<QTabWidget>(w, QStringLiteral("pages"))->currentIndex(),
                 int(AnalysisWindow::PageCondition));
        if (visitedBefore)
            for (int page : {AnalysisWindow::PagePrescriptions, AnalysisWindow::PageLifestyle})
                clickTab(w, page);

        clickTab(w, AnalysisWindow::PageMeridians);
        clickEntry(w, "multiMeridianList", 1); // kidney
        QCOMPARE(shownText(w, "findingUpper"), QStringLiteral("kidney data\nsecond line"));

        // On the prescriptions page the program still rules: med1 is shown, buttons 1 and 4 are
        // pressed, and only kidney is selected in the multi list.
        clickTab(w, AnalysisWindow::PagePrescriptions);
        QCOMPARE(shownText(w, "prescriptionPane"), QStringLiteral("kidney med1"));
        QVERIFY(libraryButton(w, 1)->isVisible() && libraryButton(w, 2)->isEnabled());
        QCOMPARE(pressedLibraryButtons(w), QList<int>({1, 4}));
        auto* multi = child<QListWidget>(w, QStringLiteral("multiMeridianList"));
        QVERIFY(multi->isVisible());
        QCOMPARE(multi->selectedItems().size(), 1);
        QCOMPARE(multi->selectedItems().first()->text(), QStringLiteral("kidney"));
        QVERIFY(
            child<QListWidget>(w, QStringLiteral("prescriptionList"))->selectedItems().isEmpty());
        // Pressing button 2 changes only the ProMed choice, so button 4 stays pressed.
        QTest::mouseClick(libraryButton(w, 2), Qt::LeftButton); // "漢  方"
        QCOMPARE(shownText(w, "prescriptionPane"), QStringLiteral("kidney med2"));
        QCOMPARE(pressedLibraryButtons(w), QList<int>({2, 4}));

        clickTab(w, AnalysisWindow::PageLifestyle);
        QCOMPARE(shownText(w, "dietPane"), QStringLiteral("kidney hel1"));
        QVERIFY(libraryButton(w, 7)->isEnabled());
        QTest::mouseClick(libraryButton(w, 7), Qt::LeftButton); // "花草茶"
        QCOMPARE(shownText(w, "dietPane"), QStringLiteral("kidney hel4"));
        // The button 7 press replaces 4 while 2 keeps its press, giving {2, 7}.
        QCOMPARE(pressedLibraryButtons(w), QList<int>({2, 7}));

        // Back on "醫方資料" the herbal formulas are still in front.
        clickTab(w, AnalysisWindow::PagePrescriptions);
        // The ProMed choice made earlier survives the trip through the lifestyle page.
        QCOMPARE(shownText(w, "prescriptionPane"), QStringLiteral("kidney med2"));

        // A single-meridian finding: its texts, no button pressed or usable.
        clickEntry(w, "prescriptionList", 1); // stomach
        // Prescription row 1 is the stomach. Its texts replace the program's, presses are cleared
        // and the multi list is deselected.
        QCOMPARE(shownText(w, "prescriptionPane"),
                 QStringLiteral("DtMH3 of 12\nmore\n\nDtMH2 of 12"));
        QVERIFY(pressedLibraryButtons(w).isEmpty());
        QVERIFY(!anyLibraryButtonEnabled(w));
        QVERIFY(multi->selectedItems().isEmpty());
        clickTab(w, AnalysisWindow::PageMeridians);
        QCOMPARE(shownText(w, "findingLower"), QStringLiteral("DtMH5 of 12"));

        // The same program again, from "養生建議": 營養素 and 針灸 in front.
        clickTab(w, AnalysisWindow::PageLifestyle);
        // Choosing the program again resets the buttons to 1 and 4, not to the earlier 2 and 7.
        clickEntry(w, "multiMeridianList", 1);
        QCOMPARE(shownText(w, "dietPane"), QStringLiteral("kidney hel1"));
        QCOMPARE(pressedLibraryButtons(w), QList<int>({1, 4}));
        clickTab(w, AnalysisWindow::PageMeridians);
        QCOMPARE(shownText(w, "findingUpper"), QStringLiteral("kidney data\nsecond line"));
    }

    // Two library programs share a name: the entry shows the first of them.
    void sharedNameShowsTheFirstProgram()
    {
        std::unique_ptr<Fixture> f(typical());
        // The twin has to be enabled before the window reads the library.
        f->records.lungTwin = true;
        AnalysisWindow w(f->ws, f->records);
        w.showPage(AnalysisWindow::PageMeridians);
        QCOMPARE(entries(w, "multiMeridianList").first(), QStringLiteral("lung"));
        choose(w, "multiMeridianList", 0);
        QCOMPARE(pane(w, "findingUpper"), QStringLiteral("lung data\nsecond line"));
    }

    // The prescription pane already holds the first prescription entry, the kidney's DtML texts.
    // Paste stays disabled until select all makes a selection.
    void pastingIntoTheNotes()
    {
        std::unique_ptr<Fixture> f(typical());
        AnalysisWindow w(f->ws, f->records);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showPage(AnalysisWindow::PagePrescriptions);
        QWidget* page = w.page(AnalysisWindow::PagePrescriptions);
        auto* selectAll = child<QPushButton>(*page, QStringLiteral("selectAllButton"));
        auto* paste = child<QPushButton>(*page, QStringLiteral("pasteButton"));
        QVERIFY(!paste->isEnabled());
        selectAll->click();
        QVERIFY(paste->isEnabled());
        paste->click();
        // Pasted text goes after the existing notes with a blank line between: "notes" becomes
        // "notes\n\n" plus the pane text.
        QCOMPARE(w.notes(), QStringLiteral("notes\n\nDtML3 of 9\n\nDtML2 of 9"));
        QVERIFY(w.notesChanged());
        // After pasting, the selection is cleared and paste is disabled again.
        QVERIFY(!paste->isEnabled());
        QVERIFY(!child<QPlainTextEdit>(w, QStringLiteral("prescriptionPane"))
                     ->textCursor()
                     .hasSelection());

        // "經絡分析": the pane with the focus, or both, the upper first.
        w.showPage(AnalysisWindow::PageMeridians);
        choose(w, "findingList", 7);
        page = w.page(AnalysisWindow::PageMeridians);
        selectAll = child<QPushButton>(*page, QStringLiteral("selectAllButton"));
        paste = child<QPushButton>(*page, QStringLiteral("pasteButton"));
        auto* lower = child<QPlainTextEdit>(w, QStringLiteral("findingLower"));
        w.activateWindow();
        lower->setFocus();
        // Focus arrives through the event loop, so the check waits with QTRY_VERIFY instead of
        // testing at once.
        QTRY_VERIFY(lower->hasFocus());
        selectAll->click();
        QVERIFY(
            !child<QPlainTextEdit>(w, QStringLiteral("findingUpper"))->textCursor().hasSelection());
        // With empty notes the paste adds only one "\n" before the text. With "x\n" below, a
        // single further "\n" yields the blank line.
        w.notesPage().loadNotes(QString());
        paste->click();
        QCOMPARE(w.notes(), QStringLiteral("\nDtMH5 of 12"));
        w.notesPage().loadNotes(QStringLiteral("x\n"));
        // With no pane focused, select all covers both panes, and paste puts the upper pane before
        // the lower, separated by a blank line.
        closeButtonFocus(w);
        selectAll->click();
        paste->click();
        QCOMPARE(w.notes(), QStringLiteral("x\n\n") + pane(w, "findingUpper") +
                                QStringLiteral("\n\nDtMH5 of 12"));
    }

private:
    // Takes the focus out of the panes.
    static void closeButtonFocus(AnalysisWindow& w)
    {
        auto* close = child<QPushButton>(w, QStringLiteral("closeButton"));
        close->setFocus();
        // Waits for focus to arrive, which goes through the event loop.
        QTRY_VERIFY(close->hasFocus());
    }
};

QTEST_MAIN(TestAdvicePages)
#include "test_advicepages.moc"
