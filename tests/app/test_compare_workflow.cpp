// The comparisons through the real program on the simulated instrument:
// "能量比對" from the measurement window, "多重比對" from the main window
// with its set kept between openings, and the progress view from the browse
// window. Each window hands control back to the one that opened it.
#include "app/application.h"
#include "app/modalscript.h"
#include "compare/widgets/comparisonentrywindow.h"
#include "compare/widgets/comparisonwindow.h"
#include "compare/widgets/multiplecomparisonwindow.h"
#include "compare/widgets/progresswindow.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "measure/widgets/measurementwindow.h"
#include "store/connections.h"
#include "store/measurementlist.h"
#include "store/measurementstore.h"
#include "store/subjectlist.h"
#include "store/widgets/recordswindow.h"
#include "store/widgets/subjectgrid.h"

#include <QAction>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;

namespace {

// Builds the program on the simulator with its own temporary data folder. dir and clock are
// declared before app so they exist when its initializer uses dir.path() and &clock.
struct Program
{
    QTemporaryDir dir;
    VirtualClock clock;
    Application app{{QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()},
                    &clock};

    // Returns false when the program did not start, otherwise shows the main window and waits up
    // to 10000 ms for Ready.
    bool start()
    {
        if (!app.ok())
            return false;
        app.mainWindow().show();
        return QTest::qWaitFor([&] { return app.mainWindow().state() == MainWindow::State::Ready; },
                               10000);
    }
    // A failing QVERIFY here returns only from this helper; the caller goes on and the failure is
    // still recorded.
    void trigger(const char* action)
    {
        auto* a = app.mainWindow().findChild<QAction*>(QString::fromLatin1(action));
        QVERIFY(a && a->isEnabled());
        a->trigger();
    }
    // Answers the exit question with yes and closes the main window while app is still alive, so
    // every test ends by closing the program.
    ~Program()
    {
        MessageDialog::setNextAnswer(true);
        app.mainWindow().close();
    }
};

// Inserts one subject and count measurements for it into the main database. Measurement k is dated
// 46000.5 + 7k and point i gets 30 + k + i % 5; for k = 1 and i = 7 that is 33.
void addSubjectWithMeasurements(const QString& number, const QString& name, int count)
{
    SubjectRecord s;
    s.CustNo = number;
    s.Name = name;
    QVERIFY(insertSubject(mainDb(), s));
    for (int k = 0; k < count; ++k) {
        MeasurementRecord m;
        m.CustNo = number;
        // The first measurement gets 46000.5, the date the first test expects at row 2 of its
        // three.
        m.EkDate = 46000 + 7 * k + 0.5;
        for (int i = 0; i < 24; ++i)
            m.EK[std::size_t(i)] = 30 + k + i % 5;
        QVERIFY(insertMeasurement(mainDb(), m));
    }
}

} // namespace

class TestCompareWorkflow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    void comparisonFromTheMeasurementWindow()
    {
        Program p;
        QVERIFY(p.start());
        addSubjectWithMeasurements(QStringLiteral("C100"), QStringLiteral("陳"), 3);
        Workspace& ws = p.app.workspace();
        ws.subject.number = QStringLiteral("C100");
        // The measurement in hand has all points at 42, so the current side averages 42.
        ws.measurement.values.fill(42);
        ws.measurement.date = 46100.5;

        ModalScript script;
        bool compared = false;
        bool measurementWindowBack = false;
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<MeasurementWindow*>(d);
            QVERIFY(w);
            QToolButton* compare = w->toolButton(MeasurementWindow::Tool::Compare);
            QVERIFY(compare->isEnabled());
            // The click opens the comparison window inside this one; afterwards the measurement
            // window must be the active modal window again.
            compare->click();
            measurementWindowBack = QApplication::activeModalWidget() == d && d->isVisible();
        });
        script.expect(QStringLiteral("ComparisonWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<ComparisonWindow*>(d);
            QVERIFY(w);
            QCOMPARE(w->currentSide().average, 42.0);
            QCOMPARE(w->measurements()->count(), 3);
            SubjectGrid::goToRow(w->measurementGrid(), 2);
            w->chooseComparison();
            compared = w->comparisonSide() && w->comparisonSide()->takenAt == 46000.5;
        });
        p.trigger("actionMeasure");
        QVERIFY(compared);
        QVERIFY(measurementWindowBack);
        // Both expected dialogs were seen.
        QCOMPARE(script.pending(), 0);
        QVERIFY(script.unexpected().isEmpty());
    }

    void multipleComparisonKeepsItsSet()
    {
        Program p;
        QVERIFY(p.start());
        addSubjectWithMeasurements(QStringLiteral("M1"), QStringLiteral("甲"), 4);
        addSubjectWithMeasurements(QStringLiteral("M2"), QStringLiteral("乙"), 2);

        ModalScript script;
        int listed = -1;
        script.expect(QStringLiteral("MultipleComparisonWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<MultipleComparisonWindow*>(d);
            QVERIFY(w);
            // A fresh program starts with an empty set.
            QCOMPARE(w->entryList()->count(), 0);
            // Load opens the entry window, whose handler adds every measurement of both subjects.
            w->action(MultipleComparisonWindow::Tool::Load)->trigger();
            listed = w->entryList()->count();
        });
        script.expect(QStringLiteral("ComparisonEntryWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<ComparisonEntryWindow*>(d);
            QVERIFY(w);
            // For each subject, selects its row, moves to its measurement list and adds each
            // measurement.
            for (const char* number : {"M1", "M2"}) {
                SubjectGrid::goToRow(w->subjectGrid(),
                                     w->subjects()->findNumber(QString::fromLatin1(number)));
                w->focusGrid(ComparisonEntryWindow::Focus::Measurements);
                for (int r = 0; r < w->measurements()->count(); ++r) {
                    SubjectGrid::goToRow(w->measurementGrid(), r);
                    w->addCurrentMeasurement();
                }
            }
        });
        p.trigger("actionMultiCompare");
        QCOMPARE(listed, 7); // six entries and "[隱藏生理界線]"

        int again = -1;
        // The second opening of the window must still show the set built in the first one.
        script.expect(QStringLiteral("MultipleComparisonWindow"), [&](QDialog* d) {
            again = qobject_cast<MultipleComparisonWindow*>(d)->entryList()->count();
        });
        p.trigger("actionMultiCompare");
        QCOMPARE(again, 7);
        QVERIFY(script.unexpected().isEmpty());
    }

    void progressFromTheBrowseWindow()
    {
        Program p;
        QVERIFY(p.start());
        addSubjectWithMeasurements(QStringLiteral("T10"), QStringLiteral("丙"), 10);

        ModalScript script;
        int points = -1;
        bool browseBack = false;
        script.expect(QStringLiteral("RecordsWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<RecordsWindow*>(d);
            QVERIFY(w && w->progressAction());
            SubjectGrid::goToRow(w->subjectGrid(),
                                 w->subjects()->findNumber(QStringLiteral("T10")));
            // The progress action is checked as enabled only after the subject list is made the
            // active one.
            w->activate(RecordsWindow::ActiveList::Subjects);
            QVERIFY(w->progressAction()->isEnabled());
            w->progressAction()->trigger();
            browseBack = QApplication::activeModalWidget() == d && d->isVisible();
        });
        script.expect(QStringLiteral("ProgressWindow"), [&](QDialog* d) {
            points = int(qobject_cast<ProgressWindow*>(d)->points().size());
        });
        p.trigger("actionRecords");
        // The progress view has one point for each of the ten stored measurements.
        QCOMPARE(points, 10);
        QVERIFY(browseBack);
        QVERIFY(script.unexpected().isEmpty());
    }
};

QTEST_MAIN(TestCompareWorkflow)
#include "test_compare_workflow.moc"
