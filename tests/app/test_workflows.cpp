// Workflows through the real program on the simulated instrument where one
// window opens another and the data must come out right: manual entry of a
// stored measurement, the analysis window over the measurement window.
#include "analysis/widgets/analysiswindow.h"
#include "app/application.h"
#include "app/modalscript.h"
#include "core/daynumber.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"
#include "measure/widgets/manualentrywindow.h"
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
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;

namespace {

struct Program
{
    QTemporaryDir dir;
    VirtualClock clock;
    Application app{{QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()},
                    &clock};

    bool start()
    {
        if (!app.ok())
            return false;
        app.mainWindow().show();
        return QTest::qWaitFor([&] { return app.mainWindow().state() == MainWindow::State::Ready; },
                               10000);
    }
    void trigger(const char* action)
    {
        auto* a = app.mainWindow().findChild<QAction*>(QString::fromLatin1(action));
        QVERIFY(a && a->isEnabled());
        a->trigger();
    }
    ~Program()
    {
        MessageDialog::setNextAnswer(true);
        app.mainWindow().close();
    }
};

// A subject row as conversion or import may leave it: the number exactly as
// given, blanks and all.
void insertRawSubject(const QString& custNo, const QString& name)
{
    QSqlQuery q(mainDb());
    q.prepare(QStringLiteral(
        "INSERT INTO EkCust (CustNo, Name, Sex, DBirth, PreMea) VALUES (?, ?, 1, 0, 0)"));
    q.addBindValue(custNo);
    q.addBindValue(name);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

MeasurementRecord storedMeasurement(const QString& custNo)
{
    MeasurementRecord m;
    m.CustNo = custNo;
    m.EkDate = 45000.5;
    for (int i = 0; i < 24; ++i)
        m.EK[size_t(i)] = 20 + i;
    m.STD = QString(24, QLatin1Char('3'));
    m.MEMO1 = QStringLiteral("初診");
    return m;
}

} // namespace

class TestWorkflows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    // "修改資料" writes the typed values and leaves the row's number, quality
    // scores and key alone; "資料新增" adds a row to the browse window's
    // subject. Both rows stay in the subject's list.
    void manualEntryChangesAndAddsStoredMeasurements()
    {
        Program p;
        QVERIFY(p.start());
        insertRawSubject(QStringLiteral("P0101 "), QStringLiteral("王小明"));
        MeasurementRecord original = storedMeasurement(QStringLiteral("P0101"));
        QVERIFY(insertMeasurement(mainDb(), original));

        // Typing a measurement in brings every chart group back to its first
        // chart; the group and the last page stay.
        AnalysisViewState& view = p.app.workspace().analysisView;
        view.lastPage = 3;
        view.chartGroup = 4;
        view.chartChoice[4] = 2;

        ModalScript script;
        int listed = -1;
        script.expect(QStringLiteral("RecordsWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<RecordsWindow*>(d);
            QVERIFY(w);
            SubjectGrid::goToRow(w->subjectGrid(), 0);
            QCOMPARE(w->measurements()->count(), 1);
            SubjectGrid::goToRow(w->measurementGrid(), 0);
            w->activate(RecordsWindow::ActiveList::Measurements);
            w->action(RecordsWindow::Command::ChangeMeasurement)->trigger(); // 修改資料
            w->activate(RecordsWindow::ActiveList::Measurements);
            w->action(RecordsWindow::Command::AddMeasurement)->trigger(); // 資料新增
            listed = w->measurements()->count();
            w->reject();
        });
        script.expect(QStringLiteral("ManualEntryWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<ManualEntryWindow*>(d);
            QCOMPARE(w->mode(), ManualEntryWindow::Mode::Change);
            w->grid()->item(0, 0)->setText(QStringLiteral("99.5"));
            w->save();
            QVERIFY(!w->isVisible());
        });
        script.expect(QStringLiteral("ManualEntryWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<ManualEntryWindow*>(d);
            QCOMPARE(w->mode(), ManualEntryWindow::Mode::Add);
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 12; ++c)
                    w->grid()->item(r, c)->setText(QStringLiteral("42"));
            w->save();
            QVERIFY(!w->isVisible());
        });
        p.trigger("actionRecords");
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);

        const auto changed = loadMeasurement(mainDb(), original.MKEY);
        QVERIFY(changed);
        QCOMPARE(changed->CustNo, original.CustNo);
        QCOMPARE(changed->STD, original.STD);
        QVERIFY(std::count(changed->EK.begin(), changed->EK.end(), 99.5) == 1);
        QCOMPARE(listed, 2);
        const auto all = loadMeasurements(mainDb(), QStringLiteral("P0101 "));
        QCOMPARE(all.size(), size_t(2));
        const auto added = std::find_if(all.begin(), all.end(), [&](const MeasurementRecord& m) {
            return m.MKEY != original.MKEY;
        });
        QCOMPARE(added->EK[0], 42.0);
        QVERIFY(added->STD.isEmpty());
        QCOMPARE(view.lastPage, 3);
        QCOMPARE(view.chartGroup, 4);
        QCOMPARE(view.chartChoice[4], 1);
    }

    // "能量分析" from the measurement window, then "離  開" or Esc in the
    // analysis window: the operator is back in the measurement window, whose
    // own modal loop still runs, and the analysis counted the measurement.
    void closingTheAnalysisReturnsToTheMeasurementWindow_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("離  開") << false;
        QTest::newRow("Esc") << true;
    }
    void closingTheAnalysisReturnsToTheMeasurementWindow()
    {
        QFETCH(bool, escape);
        Program p;
        QVERIFY(p.start());
        Workspace& ws = p.app.workspace();
        for (int i = 0; i < 24; ++i)
            ws.measurement.values[size_t(i)] = 40 + i;
        ws.measurement.date = 45000.5;
        ws.measurement.pointsMeasured = 24;
        const int counter = p.app.link().ReadUsageCounter();

        // Each modal window in turn; a fresh single shot each time, as a
        // repeating timer does not fire while its own slot waits in exec().
        bool analysisShown = false;
        bool analysisClosed = false;
        bool analysisReturned = false;
        bool cameBack = false;
        QObject owner;
        std::function<void()> check = [&] {
            QTimer::singleShot(1, &owner, check);
            auto* d = QApplication::activeModalWidget();
            if (auto* m = qobject_cast<MeasurementWindow*>(d)) {
                if (!analysisShown) {
                    analysisShown = true;
                    m->toolButton(MeasurementWindow::Tool::Analyse)
                        ->click(); // returns when the analysis closes
                    analysisReturned = true;
                } else if (analysisReturned && !cameBack) {
                    // The measurement window's own loop runs on.
                    cameBack = true;
                    m->toolButton(MeasurementWindow::Tool::Leave)->click();
                }
            } else if (auto* a = qobject_cast<AnalysisWindow*>(d); a && !analysisClosed) {
                analysisClosed = true;
                if (escape)
                    QTest::keyClick(a, Qt::Key_Escape);
                else
                    a->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
            }
        };
        QTimer::singleShot(1, &owner, check);
        p.trigger("actionMeasure");
        QVERIFY(analysisShown);
        QVERIFY(analysisClosed);
        QVERIFY(analysisReturned);
        QVERIFY(cameBack);
        QCOMPARE(p.app.link().ReadUsageCounter(), counter + 1);
        QCOMPARE(p.app.mainWindow().state(), MainWindow::State::Ready);
    }

    // A measurement stored for a subject added from the save window: back in
    // the measurement window, "測量年齡" shows the new subject's age at the
    // measurement at once.
    void savingToANewSubjectShowsTheAgeAtTheMeasurement()
    {
        Program p;
        QVERIFY(p.start());
        Workspace& ws = p.app.workspace();
        for (int i = 0; i < 24; ++i)
            ws.measurement.values[size_t(i)] = 40 + i;
        const QDate measured(2024, 6, 1);
        ws.measurement.date = DayNumber::fromDate(measured) + 0.5;
        ws.measurement.pointsMeasured = 24;
        const QDate born(1970, 6, 1);

        ModalScript script;
        QString ageBefore;
        QString ageAfter;
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            auto* age = d->findChild<QLabel*>(QStringLiteral("measuredAge"));
            QVERIFY(age);
            ageBefore = age->text();
            MessageDialog::setNextAnswer(true); // store the measurement now
            qobject_cast<MeasurementWindow*>(d)->toolButton(MeasurementWindow::Tool::Save)->click();
            ageAfter = age->text();
            d->reject();
        });
        script.expect(QStringLiteral("SaveWindow"), [&](QDialog* d) {
            qobject_cast<SaveWindow*>(d)->addSubjectAction()->trigger();
        });
        script.expect(QStringLiteral("SubjectEditWindow"), [&](QDialog* d) {
            auto* edit = qobject_cast<SubjectEditWindow*>(d);
            QTest::keyClicks(edit->numberBox(), QStringLiteral("A0001"));
            edit->birthdayBox()->setChecked(true);
            edit->birthdayPicker()->setDate(born);
            edit->store();
        });
        p.trigger("actionMeasure");
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);
        QVERIFY(ageBefore.isEmpty());
        QCOMPARE(ws.subject.number, QStringLiteral("A0001"));
        QCOMPARE(ageAfter,
                 SubjectList::ageText(DayNumber::fromDate(born), ws.measurement.date).trimmed());
        QVERIFY(ageAfter.startsWith(QStringLiteral("54.")));
    }
};

QTEST_MAIN(TestWorkflows)
#include "test_workflows.moc"
