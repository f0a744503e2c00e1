// The save window: opening with and without a known subject, saving with
// the key read back, PreMea, adding a subject, the double-click question
// and leaving.

#include "recordsfixture.h"

#include "store/qualityscore.h"
#include "store/subjectlist.h"
#include "store/widgets/savewindow.h"
#include "store/widgets/subjecteditwindow.h"
#include "store/widgets/subjectgrid.h"

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

using namespace vyra;
using vyra::testing::onModal;
using vyra::testing::RecordsFixture;

namespace {

// Fixture that adds two subjects and fills ws.measurement ready to save. "Ab7" is female with a
// known birthday, and "C8" uses the defaults of addSubject, which the tests below show as male.
struct Save : RecordsFixture
{
    Save()
    {
        addSubject(QStringLiteral("Ab7"), QStringLiteral("Chou"), false,
                   DayNumber::fromDate(QDate(1975, 3, 4)));
        addSubject(QStringLiteral("C8"), QStringLiteral("Lee"));
        CurrentMeasurement& m = ws.measurement;
        // The 24 values run from 20 to 43. The first quality is 100, the second 0 and the rest
        // 55.4, which makes the stored quality text begin "100.0  0.0 55.4": three fields of five
        // characters each.
        for (int i = 0; i < 24; ++i) {
            m.values[size_t(i)] = 20 + i;
            m.quality[size_t(i)] = i == 0 ? 100 : i == 1 ? 0 : 55.4;
        }
        // The date keeps its fraction; both EkDate and the subject's PreMea are compared against
        // exactly 45200.75 after a save.
        m.date = 45200.75;
        m.highPotential = true;
        // The notes have no final newline; the stored MEMO1 is expected to end with one.
        m.notes = QStringLiteral("first\nsecond");
    }
    // Each call builds a new SaveWindow over the same workspace and database, so a test can open,
    // save and open again. The sound-cue callback only records the cue numbers.
    std::unique_ptr<SaveWindow> open()
    {
        RecordsServices services;
        services.db = db;
        services.playSoundCue = [this](int c) { cues << c; };
        return std::make_unique<SaveWindow>(ws, services);
    }
    // Every cue number the window plays, in order; adding a subject is expected to play exactly
    // one cue, numbered 1.
    QList<int> cues;
};

} // namespace

class SaveWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reset before each test, because several tests count MessageDialog::history() from empty and
    // rely on setNextAnswer.
    void init() { MessageDialog::resetForTests(true); }

    // No subject number is set, so the panel is empty except for the sex, which is taken from
    // ws.subject.male. Saving is off and the focus sits in the search box.
    void openingWithoutSubject()
    {
        Save f;
        f.ws.subject.male = false;
        auto w = f.open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->windowTitle(), QString::fromUtf8("經絡能量資料儲存"));
        QCOMPARE(
            w->statusText(),
            QString::fromUtf8("請至查詢視窗點選受測者資料，或新增一筆受測者基本資料以供儲存。"));
        QVERIFY(!w->saveAction()->isEnabled());
        QVERIFY(w->searchRow()->box()->hasFocus());
        QCOMPARE(w->panelNumber(), QString());
        QCOMPARE(w->panelName(), QString());
        QCOMPARE(w->panelBirthday(), QString());
        QCOMPARE(w->panelSex(), QString::fromUtf8("女性"));
        QVERIFY(!w->save()); // never a measurement without a subject
        QCOMPARE(countAllMeasurements(f.db), 0);
    }

    // With no subject chosen a heading click highlights the first row; a
    // click on that row chooses it.
    void clickOnTheHighlightedRowAfterSorting()
    {
        Save f;
        auto w = f.open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // With no subject chosen, sorting only moves the grid's current row; saving stays off
        // until that row is clicked.
        w->sortByColumn(2);
        QVERIFY(!w->saveAction()->isEnabled());
        QTableView* grid = w->grid();
        const int row = SubjectGrid::currentRow(grid);
        QVERIFY(row >= 0);
        // The click goes to the centre of column 1 of the highlighted row; visualRect needs the
        // shown window, hence the wait for exposure above.
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(w->saveAction()->isEnabled());
        QVERIFY(!w->panelNumber().isEmpty());
    }

    // ws holds "AB7" while the database holds "Ab7". The window still finds the subject and shows
    // the stored spelling in the panel, with grid row 0 current.
    void openingFindsTheSubjectInOtherLetterCase()
    {
        Save f;
        f.ws.subject.number = QStringLiteral("AB7");
        f.ws.subject.name = QStringLiteral("Chou");
        f.ws.subject.male = false;
        f.ws.subject.birthday = DayNumber::fromDate(QDate(1975, 3, 4));
        auto w = f.open();
        QVERIFY(w->saveAction()->isEnabled());
        QCOMPARE(w->panelNumber(), QStringLiteral("Ab7"));
        QCOMPARE(w->panelName(), QStringLiteral("Chou"));
        QCOMPARE(w->panelBirthday(), QStringLiteral("1975/03/04"));
        QCOMPARE(w->panelSex(), QString::fromUtf8("女性"));
        QCOMPARE(SubjectGrid::currentRow(w->grid()), 0);
        w->saveAction()->trigger();
        // Triggering save stores the measurement under the stored spelling "Ab7" and writes the
        // new row's MKEY back into ws.measurement.key.
        QCOMPARE(f.ws.measurement.key, loadMeasurements(f.db, QStringLiteral("Ab7")).front().MKEY);
    }

    void savingStoresTheMeasurementAndReadsBackItsKey()
    {
        Save f;
        auto w = f.open();
        // chooseRow takes a grid row index; row 1 is C8 in the fixture's order.
        w->chooseRow(1); // C8
        QVERIFY(w->saveAction()->isEnabled());
        QCOMPARE(w->panelNumber(), QStringLiteral("C8"));
        QCOMPARE(w->panelSex(), QString::fromUtf8("男性"));
        w->saveAction()->trigger();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        const auto stored = loadMeasurements(f.db, QStringLiteral("C8"));
        QCOMPARE(stored.size(), size_t(1));
        const MeasurementRecord& m = stored.front();
        // The key is assigned by the database on insert and must be positive before it is copied
        // into ws.
        QVERIFY(m.MKEY > 0);
        QCOMPARE(f.ws.measurement.key, m.MKEY);
        QCOMPARE(m.EK, f.ws.measurement.values);
        QCOMPARE(m.EkDate, 45200.75);
        QVERIFY(m.EkVota);
        QCOMPARE(m.MEMO1, QStringLiteral("first\nsecond\n"));
        // 24 quality values at five characters each make 120 characters.
        QCOMPARE(m.STD.size(), 120);
        QCOMPARE(m.STD.left(15), QStringLiteral("100.0  0.0 55.4"));
        // Only a save makes the chosen row the current subject in ws; leavingStoresNothing shows
        // choosing alone does not.
        QCOMPARE(f.ws.subject.number, QStringLiteral("C8"));
        QCOMPARE(f.ws.subject.name, QStringLiteral("Lee"));
        QCOMPARE(loadSubject(f.db, QStringLiteral("C8"))->PreMea, 45200.75);
        QVERIFY(MessageDialog::history().isEmpty()); // no confirmation
    }

    // The earlier measurement date set by addMeasurement is compared with the new 45200.75. Only
    // an older PreMea is raised; an equal one stays, and a newer 45300.5 is kept.
    void preMeaIsRaisedOnlyWhenOlder_data()
    {
        QTest::addColumn<double>("preMea");
        QTest::addColumn<double>("expected");
        QTest::newRow("older") << 45000.0 << 45200.75;
        QTest::newRow("equal") << 45200.75 << 45200.75;
        QTest::newRow("newer") << 45300.5 << 45300.5;
    }
    void preMeaIsRaisedOnlyWhenOlder()
    {
        QFETCH(double, preMea);
        QFETCH(double, expected);
        Save f;
        f.addMeasurement(QStringLiteral("C8"), preMea);
        f.ws.subject.number = QStringLiteral("C8");
        auto w = f.open();
        // Only the number is set in ws.subject, yet save() finds C8 and succeeds without any row
        // being chosen by hand.
        QVERIFY(w->save());
        QCOMPARE(loadSubject(f.db, QStringLiteral("C8"))->PreMea, expected);
    }

    // Each save through a new window must insert its own row, so the second key differs and C8
    // ends with two measurements.
    void twoSavesGiveTwoKeys()
    {
        Save f;
        f.ws.subject.number = QStringLiteral("C8");
        f.open()->save();
        const int first = f.ws.measurement.key;
        f.open()->save();
        QVERIFY(f.ws.measurement.key != first);
        QCOMPARE(countMeasurements(f.db, QStringLiteral("C8")), 2);
    }

    // A double click chooses the row and asks saveQuestion once. The answer No leaves the row
    // chosen but stores nothing; Yes saves and accepts the dialog.
    void doubleClickAsks()
    {
        Save f;
        auto w = f.open();
        // The queued answer is taken by the next question the window asks.
        MessageDialog::setNextAnswer(false);
        w->rowDoubleClicked(1);
        QCOMPARE(MessageDialog::history().size(), 1);
        QCOMPARE(MessageDialog::history().first().kind, MessageKind::Question);
        QCOMPARE(MessageDialog::history().first().text, SaveWindow::saveQuestion());
        QCOMPARE(countAllMeasurements(f.db), 0);
        QCOMPARE(w->panelNumber(), QStringLiteral("C8")); // chosen, not saved
        MessageDialog::setNextAnswer(true);
        w->rowDoubleClicked(1);
        QCOMPARE(countMeasurements(f.db, QStringLiteral("C8")), 1);
        QCOMPARE(w->result(), int(QDialog::Accepted));
    }

    // The onModal handler must be in place before the action triggers, since the edit window runs
    // modally inside it. It opens in AddForSave mode with the sex preset from ws.subject.male.
    void addingASubjectAndAnsweringNoSavesNothing()
    {
        Save f;
        f.ws.subject.male = false;
        auto w = f.open();
        onModal<SubjectEditWindow>([](SubjectEditWindow* edit) {
            QCOMPARE(edit->mode(), SubjectEditWindow::Mode::AddForSave);
            QVERIFY(edit->femaleButton()->isChecked());
            edit->numberBox()->setText(QStringLiteral("N1"));
            edit->nameBox()->setText(QStringLiteral("New"));
            edit->store();
        });
        MessageDialog::setNextAnswer(false);
        w->addSubjectAction()->trigger();
        // After the edit window stores N1, the save question is answered No: the dialog stays open
        // with N1 chosen in the grid and panel, and ws.subject still empty.
        QCOMPARE(f.cues, QList<int>{1});
        QCOMPARE(MessageDialog::history().size(), 1);
        QCOMPARE(MessageDialog::history().first().text, SaveWindow::saveQuestion());
        QCOMPARE(w->result(), 0); // still open
        QCOMPARE(countAllMeasurements(f.db), 0);
        QCOMPARE(w->selected().CustNo, QStringLiteral("N1"));
        QCOMPARE(w->panelName(), QStringLiteral("New"));
        QVERIFY(w->saveAction()->isEnabled());
        const auto row = w->subjects()->subjectAt(SubjectGrid::currentRow(w->grid()));
        QCOMPARE(row->CustNo, QStringLiteral("N1"));
        QVERIFY(f.ws.subject.number.isEmpty()); // not yet the current subject
    }

    // Calling addSubject directly takes the same path as the action. Answering Yes stores the
    // measurement under N2, makes N2 the current subject and accepts the dialog.
    void addingASubjectAndAnsweringYesSaves()
    {
        Save f;
        auto w = f.open();
        onModal<SubjectEditWindow>([](SubjectEditWindow* edit) {
            edit->numberBox()->setText(QStringLiteral("N2"));
            edit->store();
        });
        MessageDialog::setNextAnswer(true);
        w->addSubject();
        QCOMPARE(countMeasurements(f.db, QStringLiteral("N2")), 1);
        QCOMPARE(f.ws.subject.number, QStringLiteral("N2"));
        QCOMPARE(w->result(), int(QDialog::Accepted));
    }

    // Leaving the edit window without storing asks nothing and keeps the empty selection, so
    // saving stays off and only the fixture's two subjects exist.
    void leavingTheEditWindowKeepsTheSelection()
    {
        Save f;
        auto w = f.open();
        onModal<SubjectEditWindow>([](SubjectEditWindow* edit) { edit->leave(); });
        w->addSubject();
        QVERIFY(!w->saveAction()->isEnabled());
        QVERIFY(MessageDialog::history().isEmpty());
        QCOMPARE(countSubjects(f.db), 2);
    }

    // Choosing row 0 and then leaving rejects the dialog. ws.subject keeps its number and name,
    // and the measurement key stays 0.
    void leavingStoresNothing()
    {
        Save f;
        f.ws.subject.number = QStringLiteral("C8");
        f.ws.subject.name = QStringLiteral("Kept");
        auto w = f.open();
        w->chooseRow(0);
        w->leaveAction()->trigger();
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QCOMPARE(countAllMeasurements(f.db), 0);
        QCOMPARE(f.ws.subject.number, QStringLiteral("C8"));
        QCOMPARE(f.ws.subject.name, QStringLiteral("Kept"));
        QCOMPARE(f.ws.measurement.key, 0);
    }

    // After sorting by name, a search for "le" lands on C8's row and chooses it, which also turns
    // saving on.
    void searchChoosesTheRowTheListStandsOn()
    {
        Save f;
        auto w = f.open();
        w->sortByColumn(2); // by name
        w->search(QStringLiteral("le"));
        QCOMPARE(w->selected().CustNo, QStringLiteral("C8"));
        QVERIFY(w->saveAction()->isEnabled());
        w->search(QStringLiteral("zz")); // not found: the list stays on Lee
        QCOMPARE(w->searchRow()->state(), SubjectList::SearchState::NotFound);
        QCOMPARE(w->selected().CustNo, QStringLiteral("C8"));
    }
};

VYRA_BOTH_BACKENDS_MAIN(SaveWindowTest)
#include "test_savewindow.moc"
