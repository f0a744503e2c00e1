// A practitioner's session with the whole program on the simulated
// instrument: measure the 24 points, store them for a new subject, find the
// subject again in the records, load the measurement back and delete it.
#include "app/application.h"
#include "app/modalscript.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "measure/widgets/measurementwindow.h"
#include "store/connections.h"
#include "store/measurementlist.h"
#include "store/measurementstore.h"
#include "store/subjectlist.h"
#include "store/widgets/recordswindow.h"
#include "store/widgets/savewindow.h"
#include "store/widgets/subjecteditwindow.h"
#include "store/widgets/subjectgrid.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace vyra;
using vyra::testing::ModalScript;

namespace {

const QString Number = QStringLiteral("P0101");
const QString Name = QStringLiteral("王小明");
const QString OtherNumber = QStringLiteral("P0102");
const QString OtherName = QStringLiteral("陳大文");

QString currentSubject(RecordsWindow& w)
{
    const auto s = w.subjects()->subjectAt(SubjectGrid::currentRow(w.subjectGrid()));
    return s ? s->CustNo : QString();
}

// A click on a row of a list: the list takes the focus and the row.
void clickRow(QTableView* grid, int row)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QVERIFY(cell.isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(SubjectGrid::currentRow(grid), row);
}

// Chinese text arrives through the input method, as one committed string.
void typeThroughInputMethod(QWidget* box, const QString& text)
{
    box->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

void fillNewSubject(QDialog* d, const QString& number, const QString& name)
{
    auto* edit = qobject_cast<SubjectEditWindow*>(d);
    QVERIFY(edit);
    QTest::keyClicks(edit->numberBox(), number);
    typeThroughInputMethod(edit->nameBox(), name);
    QCOMPARE(edit->nameBox()->text(), name);
    edit->store();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    void measureStoreFindLoadDelete()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        Application program(
            {QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()}, &clock);
        QVERIFY2(program.ok(), qPrintable(program.error()));
        MainWindow& main = program.mainWindow();
        Workspace& ws = program.workspace();
        main.show();
        QTRY_COMPARE(main.state(), MainWindow::State::Ready);
        const auto trigger = [&](const char* action) {
            auto* a = main.findChild<QAction*>(QString::fromLatin1(action));
            QVERIFY(a && a->isEnabled());
            a->trigger();
        };
        ModalScript script;

        // 1-2. Measure, then store the measurement for a subject added from
        // the save window; clear the measurement in hand before leaving.
        int key = 0;
        std::array<double, 24> measured{};
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<MeasurementWindow*>(d);
            QVERIFY(w);
            QVERIFY(w->toolButton(MeasurementWindow::Tool::Measure)->isEnabled());
            QVERIFY(
                !w->toolButton(MeasurementWindow::Tool::Save)->isEnabled()); // nothing to store yet
            // The simulated operator touches the points in order; the clock
            // runs while the session waits.
            w->toolButton(MeasurementWindow::Tool::Measure)->click();
            QCOMPARE(ws.measurement.pointsMeasured, 24);
            for (int i = 0; i < 24; ++i)
                QVERIFY2(ws.measurement.values[size_t(i)] > 0, qPrintable(QString::number(i + 1)));
            QVERIFY(ws.measurement.date > 0);
            measured = ws.measurement.values;
            QVERIFY(w->toolButton(MeasurementWindow::Tool::Save)->isEnabled());

            MessageDialog::setNextAnswer(true); // "store now?" after adding
            w->toolButton(MeasurementWindow::Tool::Save)->click();
            QCOMPARE(script.pending(), 0); // the save and edit windows were seen
            key = ws.measurement.key;
            QVERIFY(key > 0);
            QCOMPARE(ws.subject.number, Number);
            QCOMPARE(ws.subject.name, Name);

            MessageDialog::setNextAnswer(true);
            w->toolButton(MeasurementWindow::Tool::Clear)->click(); // 清除數據
            QCOMPARE(ws.measurement.key, 0);
            QVERIFY(ws.measurement.isEmpty());
            w->toolButton(MeasurementWindow::Tool::Leave)->click(); // 離開
            QVERIFY(!w->isVisible());
        });
        script.expect(QStringLiteral("SaveWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<SaveWindow*>(d);
            QVERIFY(w);
            QVERIFY(!w->saveAction()->isEnabled()); // no subject chosen
            w->addSubjectAction()->trigger();
            QCOMPARE(w->result(), int(QDialog::Accepted));
        });
        script.expect(QStringLiteral("SubjectEditWindow"), [&](QDialog* d) {
            QCOMPARE(qobject_cast<SubjectEditWindow*>(d)->mode(),
                     SubjectEditWindow::Mode::AddForSave);
            fillNewSubject(d, Number, Name);
        });
        trigger("actionMeasure");
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(MessageDialog::history().first().text, SaveWindow::saveQuestion());
        const auto stored = loadMeasurement(mainDb(), key);
        QVERIFY(stored);
        QCOMPARE(stored->CustNo, Number);
        QCOMPARE(stored->EK, measured);
        QCOMPARE(main.state(), MainWindow::State::Ready);

        // 3. In the records, add a second subject (the list moves to it),
        // then find the first one by name and load its measurement.
        script.expect(QStringLiteral("RecordsWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<RecordsWindow*>(d);
            QVERIFY(w);
            clickRow(w->subjectGrid(), 0);
            w->activate(
                RecordsWindow::ActiveList::Subjects); // the offscreen window gets no focus events
            w->action(RecordsWindow::Command::AddSubject)->trigger(); // 客戶新增
            QCOMPARE(currentSubject(*w), OtherNumber);
            QCOMPARE(w->measurements()->count(), 0);

            w->sortByColumn(2); // by name: the search row searches names
            QVERIFY(w->searchRow()->box()->isEnabled());
            typeThroughInputMethod(w->searchRow()->box(), Name.left(1));
            QTest::keyClick(w->searchRow()->box(), Qt::Key_Return);
            QCOMPARE(w->searchRow()->state(), SubjectList::SearchState::Found);
            QCOMPARE(currentSubject(*w), Number);
            QCOMPARE(w->measurements()->count(), 1);
            const int row = w->measurements()->rowOfKey(key);
            QVERIFY(row >= 0);

            clickRow(w->measurementGrid(), row);
            w->activate(RecordsWindow::ActiveList::Measurements); // the offscreen window gets no
                                                                  // focus events
            QVERIFY(w->action(RecordsWindow::Command::Load)->isEnabled());
            w->action(RecordsWindow::Command::Load)->trigger(); // 載入資料
            QCOMPARE(w->result(), int(QDialog::Accepted));
        });
        script.expect(QStringLiteral("SubjectEditWindow"), [&](QDialog* d) {
            QCOMPARE(qobject_cast<SubjectEditWindow*>(d)->mode(), SubjectEditWindow::Mode::Add);
            fillNewSubject(d, OtherNumber, OtherName);
        });
        trigger("actionRecords");
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ws.measurement.key, key);
        QCOMPARE(ws.measurement.values, measured);
        QCOMPARE(ws.subject.number, Number);
        QCOMPARE(ws.subject.name, Name);
        QCOMPARE(countSubjects(mainDb()), 2);

        // 4. Delete the measurement: gone from the list and the database.
        script.expect(QStringLiteral("RecordsWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<RecordsWindow*>(d);
            QVERIFY(w);
            QCOMPARE(currentSubject(*w), Number); // opens at the loaded subject
            clickRow(w->measurementGrid(), w->measurements()->rowOfKey(key));
            w->activate(RecordsWindow::ActiveList::Measurements); // the offscreen window gets no
                                                                  // focus events
            MessageDialog::setNextAnswer(true);
            w->action(RecordsWindow::Command::DeleteMeasurement)->trigger(); // 刪除資料
            QCOMPARE(MessageDialog::history().last().text,
                     RecordsWindow::deleteMeasurementQuestion());
            QCOMPARE(MessageDialog::history().last().defaultAnswer, DefaultAnswer::No);
            QCOMPARE(w->measurements()->count(), 0);
            QCOMPARE(currentSubject(*w), Number);
            w->reject();
        });
        trigger("actionRecords");
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);
        QVERIFY(!loadMeasurement(mainDb(), key));
        QCOMPARE(countMeasurements(mainDb(), Number), 0);
        QCOMPARE(countSubjects(mainDb()), 2);
        QCOMPARE(main.state(), MainWindow::State::Ready);

        MessageDialog::setNextAnswer(true);
        main.close();
        QVERIFY(!main.isVisible());
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
