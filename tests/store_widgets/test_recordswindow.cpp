// The browse window: opening, the commands by active list, loading a
// measurement, deleting subjects and measurements with PreMea upkeep,
// changing a subject, manual entry, sorting and searching.

#include "recordsfixture.h"

#include "core/formats.h"

#include "store/measurementlist.h"
#include "store/qualityscore.h"
#include "store/subjectlist.h"
#include "store/widgets/recordswindow.h"
#include "store/widgets/subjecteditwindow.h"
#include "store/widgets/subjectgrid.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>

using namespace vyra;
using vyra::testing::onModal;
using vyra::testing::RecordsFixture;
using vyra::testing::shownTexts;

namespace {

// Three subjects; B2 has two measurements (the newer one with quality
// scores), C3 one.
struct Browse : RecordsFixture
{
    // A1 has no measurements. B2 gets two: the older one at 44000.25 with base 30, and the newer
    // one at 45000.5 with base 50. Only the newer one carries quality scores encoded into STD:
    // point 1 is 100, point 24 is 7.5 and every other point is 0. C3 gets one measurement at 45100
    // with the default base 40.
    Browse()
    {
        addSubject(QStringLiteral("A1"), QStringLiteral("Alpha"));
        addSubject(QStringLiteral("B2"), QStringLiteral("Beta"), false,
                   DayNumber::fromDate(QDate(1960, 1, 1)));
        addSubject(QStringLiteral("C3"), QStringLiteral("Gamma"));
        older = addMeasurement(QStringLiteral("B2"), 44000.25, 30);
        std::array<double, 24> q{};
        q[0] = 100;
        q[23] = 7.5;
        newer = addMeasurement(QStringLiteral("B2"), 45000.5, 50, QualityScoreText::encode(q).text);
        addMeasurement(QStringLiteral("C3"), 45100);
    }
    // Every window opened this way uses the fixture's database and records each sound cue it plays
    // in cues, in order.
    std::unique_ptr<RecordsWindow> open(bool confirmLoad = true, RecordsServices services = {})
    {
        services.db = db;
        services.playSoundCue = [this](int c) { cues << c; };
        return std::make_unique<RecordsWindow>(ws, confirmLoad, std::move(services));
    }
    // Reads the subject at the grid's current row through the window's list model. It returns an
    // empty string when no row is current.
    QString currentNumber(RecordsWindow& w) const
    {
        const auto s = w.subjects()->subjectAt(SubjectGrid::currentRow(w.subjectGrid()));
        return s ? s->CustNo : QString();
    }
    MeasurementRecord older, newer;
    QList<int> cues;
};

// Collects the enabled state of each command from Load through Leave in enum order. The expected
// lists in the tests follow that same order.
QList<bool> enabled(RecordsWindow& w)
{
    QList<bool> out;
    for (int n = int(RecordsWindow::Command::Load); n <= int(RecordsWindow::Command::Leave); ++n)
        out << w.action(RecordsWindow::Command(n))->isEnabled();
    return out;
}

} // namespace

class RecordsWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Resetting before each test function means MessageDialog::history() holds only the dialogs
    // shown by that test.
    void init() { MessageDialog::resetForTests(true); }

    void openingFindsCurrentSubjectWithCommandsWaiting()
    {
        Browse f;
        // A lowercase "b" is stored as the current number, yet the window still opens on B2.
        f.ws.subject.number = QStringLiteral("b");
        auto w = f.open();
        QCOMPARE(w->windowTitle(), QString::fromUtf8("經絡能量資料處理"));
        QCOMPARE(f.currentNumber(*w), QStringLiteral("B2"));
        QCOMPARE(w->measurements()->count(), 2);
        // The counts text shows 3 subjects and, in brackets, the 2 measurements of the current
        // subject.
        QCOMPARE(w->countsText(), QStringLiteral("     3  -  [ 2 ]"));
        // No list has been activated yet, so only the last three commands are enabled.
        QCOMPARE(enabled(*w),
                 (QList<bool>{false, false, false, false, false, false, false, true, true, true}));
        QVERIFY(w->detailGrid()->isHidden());
        QCOMPARE(w->subjectNotes()->toPlainText(), QString());
        QCOMPARE(w->measurementNotes()->toPlainText(), f.newer.MEMO1); // newest first
    }

    // Each expected list follows the Load..Leave order of enabled(), and its last three entries
    // are true in every row. The emptyDatabase rows use a fixture with no subjects at all. The
    // manualEntry column decides whether the window is given a manual-entry service.
    void commandsFollowTheActiveList_data()
    {
        QTest::addColumn<bool>("emptyDatabase");
        QTest::addColumn<bool>("measurements");
        QTest::addColumn<bool>("manualEntry");
        QTest::addColumn<QList<bool>>("expected");
        const bool T = true, F = false;
        QTest::newRow("subjects") << F << F << T << QList<bool>{F, T, T, T, F, F, F, T, T, T};
        QTest::newRow("measurements") << F << T << T << QList<bool>{T, F, F, F, T, T, T, T, T, T};
        QTest::newRow("measurements, no manual entry")
            << F << T << F << QList<bool>{T, F, F, F, F, F, T, T, T, T};
        QTest::newRow("empty subjects") << T << F << T << QList<bool>{F, T, F, F, F, F, F, T, T, T};
        QTest::newRow("empty measurements")
            << T << T << T << QList<bool>{F, F, F, F, F, F, F, T, T, T};
    }
    void commandsFollowTheActiveList()
    {
        QFETCH(bool, emptyDatabase);
        QFETCH(bool, measurements);
        QFETCH(bool, manualEntry);
        QFETCH(QList<bool>, expected);
        // The fixture holders are declared before w, so w is destroyed first and the window goes
        // away while its database is still open.
        std::unique_ptr<RecordsFixture> empty;
        std::unique_ptr<Browse> full;
        RecordsServices services;
        if (manualEntry)
            services.manualEntry = [](QWidget*, ManualEntryKind, const SubjectRecord&, int) {
                return false;
            };
        std::unique_ptr<RecordsWindow> w;
        if (emptyDatabase) {
            empty = std::make_unique<RecordsFixture>();
            services.db = empty->db;
            w = std::make_unique<RecordsWindow>(empty->ws, true, services);
        } else {
            full = std::make_unique<Browse>();
            full->ws.subject.number = QStringLiteral("B2");
            w = full->open(true, services);
        }
        w->activate(measurements ? RecordsWindow::ActiveList::Measurements
                                 : RecordsWindow::ActiveList::Subjects);
        QCOMPARE(enabled(*w), expected);
        // Exactly one grid carries the activeGrid property as true, and it matches the list passed
        // to activate().
        QCOMPARE(w->subjectGrid()->property("activeGrid").toBool(), !measurements);
        QCOMPARE(w->measurementGrid()->property("activeGrid").toBool(), measurements);
    }

    void loadingMakesTheMeasurementCurrent()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("B2");
        // pointsMeasured is set to 24 beforehand so the check further down proves that loading
        // resets it to 0.
        f.ws.measurement.pointsMeasured = 24;
        int loaded = 0;
        RecordsServices services;
        services.measurementLoaded = [&] { ++loaded; };
        auto w = f.open(true, services);
        w->activate(RecordsWindow::ActiveList::Measurements);
        // The older measurement has an empty STD.
        SubjectGrid::goToRow(w->measurementGrid(), 1);
        w->action(RecordsWindow::Command::Load)->trigger();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(MessageDialog::history().isEmpty()); // the command does not ask
        QCOMPARE(loaded, 1);
        QCOMPARE(f.ws.subject.number, QStringLiteral("B2"));
        QCOMPARE(f.ws.subject.name, QStringLiteral("Beta"));
        QCOMPARE(f.ws.subject.male, false);
        QCOMPARE(f.ws.subject.birthday, DayNumber::fromDate(QDate(1960, 1, 1)));
        const CurrentMeasurement& m = f.ws.measurement;
        QCOMPARE(m.key, f.older.MKEY);
        QCOMPARE(m.date, 44000.25);
        QCOMPARE(m.values, f.older.EK);
        // The older measurement's STD is empty, so all 24 quality values load as 0.
        QCOMPARE(m.quality, (std::array<double, 24>{}));
        QCOMPARE(m.pointsMeasured, 0);
        QCOMPARE(m.notes, f.older.MEMO1);
        // The first compensated value is derived from point 1 of the loaded values through the
        // settings' point tables.
        QCOMPARE(m.compensated[0], f.ws.settings.tables().compensate(1, f.older.EK[0]));
    }

    void loadingReadsQualityScores()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("B2");
        auto w = f.open();
        w->activate(RecordsWindow::ActiveList::Measurements);
        // The current measurement row is the first one, the newer measurement, whose STD carries
        // the encoded scores set up in Browse.
        w->loadMeasurement();
        QCOMPARE(f.ws.measurement.key, f.newer.MKEY);
        QCOMPARE(f.ws.measurement.quality[0], 100.0);
        QCOMPARE(f.ws.measurement.quality[23], 7.5);
        QCOMPARE(f.ws.measurement.quality[1], 0.0);
    }

    // A window opened with confirmLoad asks once, and loads only on a yes. A window opened without
    // it loads straight away and never asks.
    void doubleClickAsksOnlyFromTheMainWindow_data()
    {
        QTest::addColumn<bool>("confirmLoad");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("main window, yes") << true << true << 1 << true;
        QTest::newRow("main window, no") << true << false << 1 << false;
        QTest::newRow("measurement window") << false << false << 0 << true;
    }
    void doubleClickAsksOnlyFromTheMainWindow()
    {
        QFETCH(bool, confirmLoad);
        QFETCH(bool, answer);
        QFETCH(int, questions);
        QFETCH(bool, loaded);
        Browse f;
        f.ws.subject.number = QStringLiteral("B2");
        auto w = f.open(confirmLoad);
        MessageDialog::setNextAnswer(answer);
        // Emitting the signal directly, on column 1 of row 0 (the newer measurement), avoids
        // simulating mouse input.
        Q_EMIT w->measurementGrid()->doubleClicked(w->measurements()->index(0, 1));
        QCOMPARE(MessageDialog::history().size(), questions);
        if (questions) {
            QCOMPARE(MessageDialog::history().first().kind, MessageKind::Question);
            QCOMPARE(MessageDialog::history().first().text, RecordsWindow::loadQuestion());
        }
        QCOMPARE(f.ws.measurement.key == f.newer.MKEY, loaded);
        // Loading closes the window as Accepted. Declining leaves result() at something other than
        // Accepted.
        QCOMPARE(w->result() == QDialog::Accepted, loaded);
    }

    void deletingTheLastMeasurementClearsPreMea()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("C3");
        auto w = f.open();
        w->activate(RecordsWindow::ActiveList::Measurements);
        MessageDialog::setNextAnswer(true);
        w->action(RecordsWindow::Command::DeleteMeasurement)->trigger();
        // Cue 1 was played exactly once for the delete.
        QCOMPARE(f.cues, QList<int>{1});
        QCOMPARE(shownTexts(), QStringList{RecordsWindow::deleteMeasurementQuestion()});
        QCOMPARE(MessageDialog::history().first().kind, MessageKind::WarningQuestion);
        QCOMPARE(MessageDialog::history().first().defaultAnswer, DefaultAnswer::No);
        QCOMPARE(countMeasurements(f.db, QStringLiteral("C3")), 0);
        // C3 has no measurement left, so its PreMea falls back to 0.
        QCOMPARE(loadSubject(f.db, QStringLiteral("C3"))->PreMea, 0.0);
        QCOMPARE(f.currentNumber(*w), QStringLiteral("C3"));
        const int row = SubjectGrid::currentRow(w->subjectGrid());
        // The subject row's last-measured cell is blank now that C3 has no measurements.
        QCOMPARE(w->subjects()->index(row, SubjectList::LastMeasuredColumn).data().toString(),
                 QString());
        QCOMPARE(w->countsText(), QStringLiteral("     3  -  [ 0 ]"));
        // With the measurement list empty, both the delete and the load commands are disabled.
        QVERIFY(!w->action(RecordsWindow::Command::DeleteMeasurement)->isEnabled());
        QVERIFY(!w->action(RecordsWindow::Command::Load)->isEnabled());
    }

    void aFocusChangeDuringTheCueDoesNotRedirectADelete()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("C3");
        // The cue lambda captures the pointer variable by reference, so setting it after the
        // window is built still reaches the window when the cue plays.
        RecordsWindow* window = nullptr;
        RecordsServices services;
        services.db = f.db;
        // The instrument's cue lets events run; a late focus-in on the
        // subject list arrives in the middle of it.
        services.playSoundCue = [&window](int) {
            window->activate(RecordsWindow::ActiveList::Subjects);
        };
        RecordsWindow w(f.ws, true, services);
        window = &w;
        w.activate(RecordsWindow::ActiveList::Measurements);
        MessageDialog::setNextAnswer(true);
        f.ws.measurement.key =
            loadMeasurements(f.db, QStringLiteral("C3")).front().MKEY; // held in hand
        w.deleteMeasurement();
        QCOMPARE(shownTexts(), QStringList{RecordsWindow::deleteMeasurementQuestion()});
        QCOMPARE(countMeasurements(f.db, QStringLiteral("C3")), 0);
        // The measurement held in the workspace was the one deleted, so its key is cleared to 0.
        QCOMPARE(f.ws.measurement.key, 0); // no longer stored
    }

    void answeringNoStillRecomputesPreMea()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("B2");
        // PreMea is forced to 46000, past B2's newest measurement at 45000.5.
        QVERIFY(raisePreMea(f.db, QStringLiteral("B2"), 46000)); // out of step
        auto w = f.open();
        w->activate(RecordsWindow::ActiveList::Measurements);
        MessageDialog::setNextAnswer(false);
        w->deleteMeasurement();
        QCOMPARE(countMeasurements(f.db, QStringLiteral("B2")), 2);
        // Declining the delete keeps both measurements, yet PreMea is still brought back to the
        // newest date, 45000.5.
        QCOMPARE(loadSubject(f.db, QStringLiteral("B2"))->PreMea, 45000.5);
    }

    void deletingASubjectTakesItsMeasurements()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("B2");
        auto w = f.open();
        w->activate(RecordsWindow::ActiveList::Subjects);
        MessageDialog::setNextAnswer(false);
        w->action(RecordsWindow::Command::DeleteSubject)->trigger();
        QCOMPARE(countSubjects(f.db), 3);
        MessageDialog::setNextAnswer(true);
        w->action(RecordsWindow::Command::DeleteSubject)->trigger();
        // The cue plays on both triggers, so it comes before the question whatever the answer is.
        QCOMPARE(f.cues, (QList<int>{1, 1}));
        QCOMPARE(MessageDialog::history().last().text, RecordsWindow::deleteSubjectQuestion());
        QCOMPARE(MessageDialog::history().last().defaultAnswer, DefaultAnswer::No);
        QCOMPARE(MessageDialog::history().last().kind, MessageKind::WarningQuestion);
        QVERIFY(!loadSubject(f.db, QStringLiteral("B2")));
        QCOMPARE(countMeasurements(f.db, QStringLiteral("B2")), 0);
        // B2's two measurements went with it, and A1 has none, so only C3's single measurement
        // remains.
        QCOMPARE(countAllMeasurements(f.db), 1);
        // The current row moves to C3, which took B2's place in the list.
        QCOMPARE(f.currentNumber(*w), QStringLiteral("C3")); // the row that moved up
        QCOMPARE(w->countsText(), QStringLiteral("     2  -  [ 1 ]"));
    }

    void deletingTheLastSubjectEmptiesBothLists()
    {
        RecordsFixture f;
        f.addSubject(QStringLiteral("Z9"), QStringLiteral("Last"));
        f.addMeasurement(QStringLiteral("Z9"), 45000);
        RecordsServices services;
        services.db = f.db;
        RecordsWindow w(f.ws, true, services);
        w.activate(RecordsWindow::ActiveList::Subjects);
        MessageDialog::setNextAnswer(true);
        w.deleteSubject();
        QCOMPARE(w.subjects()->count(), 0);
        QCOMPARE(w.measurements()->count(), 0);
        QCOMPARE(countAllMeasurements(f.db), 0);
        w.activate(RecordsWindow::ActiveList::Subjects);
        // Only adding stays possible once the subject list is empty. Change and delete need a
        // current row.
        QVERIFY(w.action(RecordsWindow::Command::AddSubject)->isEnabled());
        QVERIFY(!w.action(RecordsWindow::Command::ChangeSubject)->isEnabled());
        QVERIFY(!w.action(RecordsWindow::Command::DeleteSubject)->isEnabled());
        w.deleteSubject(); // nothing left: no question
        // The one entry in the history is the question asked for Z9. Deleting from the empty list
        // adds nothing.
        QCOMPARE(MessageDialog::history().size(), 1);
    }

    void renumberingFromTheListCarriesMeasurements()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("B2");
        auto w = f.open();
        w->activate(RecordsWindow::ActiveList::Subjects);
        // onModal queues a zero-delay timer. It fires once the modal edit window's event loop is
        // running, edits the number and stores it, which lets trigger() return.
        onModal<SubjectEditWindow>([](SubjectEditWindow* edit) {
            QCOMPARE(edit->numberBox()->text(), QStringLiteral("B2"));
            edit->numberBox()->setText(QStringLiteral("X5"));
            edit->store();
        });
        w->action(RecordsWindow::Command::ChangeSubject)->trigger();
        QCOMPARE(f.currentNumber(*w), QStringLiteral("X5"));
        QCOMPARE(w->measurements()->count(), 2);
        // Renumbering B2 to X5 moves both of its measurements to X5, leaving none under B2.
        QCOMPARE(countMeasurements(f.db, QStringLiteral("B2")), 0);
        QCOMPARE(w->activeList(), RecordsWindow::ActiveList::Subjects);
    }

    void addingASubjectMovesToIt()
    {
        Browse f;
        auto w = f.open();
        w->activate(RecordsWindow::ActiveList::Subjects);
        onModal<SubjectEditWindow>([](SubjectEditWindow* edit) {
            QCOMPARE(edit->mode(), SubjectEditWindow::Mode::Add);
            edit->numberBox()->setText(QStringLiteral("B10"));
            edit->store();
        });
        w->addSubject();
        QCOMPARE(f.currentNumber(*w), QStringLiteral("B10"));
        // The new subject B10 becomes current with no measurements, and the subject count grows to
        // 4.
        QCOMPARE(w->countsText(), QStringLiteral("     4  -  [ 0 ]"));
        // Only the number was typed, and the stored birthday is 0.
        QCOMPARE(loadSubject(f.db, QStringLiteral("B10"))->DBirth, 0.0);
    }

    void manualEntryKeepsPreMeaUpToDate()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("A1");
        QList<ManualEntryKind> kinds;
        RecordsServices services;
        // The stub writes to the database directly. Add inserts a measurement dated 45400, and
        // Change rewrites the measurement with the given mkey to 45500. The PreMea checks below
        // show that the window recomputes PreMea after each entry.
        services.manualEntry = [&](QWidget*, ManualEntryKind kind, const SubjectRecord& s,
                                   int mkey) {
            kinds << kind;
            const bool change = kind == ManualEntryKind::Change;
            MeasurementRecord m = change ? *loadMeasurement(f.db, mkey) : MeasurementRecord{};
            m.CustNo = s.CustNo;
            m.EkDate = change ? 45500 : 45400;
            m.EK.fill(33);
            return bool(change ? updateMeasurement(f.db, m) : insertMeasurement(f.db, m));
        };
        auto w = f.open(true, services);
        w->activate(RecordsWindow::ActiveList::Measurements);
        w->action(RecordsWindow::Command::AddMeasurement)->trigger();
        // A1 had no measurements, so its PreMea becomes the single new date, 45400.
        QCOMPARE(loadSubject(f.db, QStringLiteral("A1"))->PreMea, 45400.0);
        QCOMPARE(w->measurements()->count(), 1);
        QCOMPARE(w->activeList(), RecordsWindow::ActiveList::Measurements);
        QVERIFY(w->action(RecordsWindow::Command::ChangeMeasurement)->isEnabled());
        w->action(RecordsWindow::Command::ChangeMeasurement)->trigger();
        QCOMPARE(kinds, (QList<ManualEntryKind>{ManualEntryKind::Add, ManualEntryKind::Change}));
        QCOMPARE(loadSubject(f.db, QStringLiteral("A1"))->PreMea, 45500.0);
        QCOMPARE(f.currentNumber(*w), QStringLiteral("A1"));
    }

    void detailGridShowsTheCurrentMeasurementInColumnOrder()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("B2");
        auto w = f.open();
        w->toggleDetail();
        QVERIFY(!w->detailGrid()->isHidden());
        const PointTables& t = f.ws.settings.tables();
        // Columns 1 to 12 come from the point tables: the header is the meridian named by
        // ColumnOrder(k), row 0 holds the left point and row 1 the right point. Point numbers are
        // 1-based, hence the -1 when indexing EK.
        for (int k = 1; k <= 12; ++k) {
            QCOMPARE(w->detailGrid()->horizontalHeaderItem(k - 1)->text(),
                     MeridianTable(t.ColumnOrder(k)).Name);
            const double left = f.newer.EK[size_t(t.ColumnLeftPoint(k) - 1)];
            const double right = f.newer.EK[size_t(t.ColumnRightPoint(k) - 1)];
            QCOMPARE(w->detailGrid()->item(0, k - 1)->text(), Format::f3_1(left));
            QCOMPARE(w->detailGrid()->item(1, k - 1)->text(), Format::f3_1(right));
        }
        // Row 0 is A1 here, and A1 has no measurements, so the detail cells are empty.
        SubjectGrid::goToRow(w->subjectGrid(), 0); // A1 has none: empty cells
        QCOMPARE(w->detailGrid()->item(0, 0)->text(), QString());
        w->toggleNotes();
        QVERIFY(w->notesPanel()->isHidden());
    }

    void sortingAndSearching()
    {
        Browse f;
        f.ws.subject.number = QStringLiteral("C3");
        auto w = f.open();
        // The sign of subjectSortColumn carries the direction: sorting the same column again turns
        // 2 into -2. The current subject stays C3 through the re-sort.
        w->sortByColumn(2); // by name, ascending: Alpha, Beta, Gamma
        QCOMPARE(f.ws.subjectSortColumn, 2);
        QCOMPARE(f.currentNumber(*w), QStringLiteral("C3"));
        w->sortByColumn(2);
        QCOMPARE(f.ws.subjectSortColumn, -2);
        // In descending name order Gamma comes first, so C3 now sits on row 0.
        QCOMPARE(SubjectGrid::currentRow(w->subjectGrid()), 0); // Gamma first
        // "be" finds Beta. The match becomes current, and its 2 measurements are loaded.
        w->search(QStringLiteral("be"));
        QCOMPARE(f.currentNumber(*w), QStringLiteral("B2"));
        QCOMPARE(w->measurements()->count(), 2);
        QCOMPARE(w->searchRow()->state(), SubjectList::SearchState::Found);
        w->search(QStringLiteral("nobody"));
        // A failed search leaves the current subject where it was.
        QCOMPARE(w->searchRow()->state(), SubjectList::SearchState::NotFound);
        QCOMPARE(f.currentNumber(*w), QStringLiteral("B2"));
        w->sortByColumn(3); // sex: no search
        QVERIFY(!w->searchRow()->box()->isEnabled());
        // Changing column keeps the descending direction, so -2 becomes -3.
        QCOMPARE(f.ws.subjectSortColumn, -3);
        // The direction survives into the next window.
        auto again = f.open();
        QCOMPARE(again->subjects()->sortValue(), -3);
    }
};

// The suite's main() creates a QApplication at 96 dpi and passes this test object to
// runOnBothBackends.
VYRA_BOTH_BACKENDS_MAIN(RecordsWindowTest)
#include "test_recordswindow.moc"
