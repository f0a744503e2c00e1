// The simulated instrument never passes for a real one: it works in a
// demonstration folder of its own unless a folder is named on purpose, the
// program says that it is in use, and what it produced is marked wherever
// it is shown. Without it, a missing instrument is reported, not replaced.
#include "analysis/widgets/analysiswindow.h"
#include "app/application.h"
#include "app/modalscript.h"
#include "app/statuswindow.h"
#include "core/simulated.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "device/devicesession.h"
#include "measure/widgets/measurementwindow.h"
#include "store/connections.h"
#include "store/measurementlist.h"
#include "store/measurementstore.h"
#include "store/widgets/recordswindow.h"
#include "store/widgets/savewindow.h"
#include "store/widgets/subjectgrid.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;

namespace {

// Sets an environment variable for the life of the object.
struct EnvironmentValue
{
    EnvironmentValue(const char* name, const QByteArray& value) : name_(name)
    {
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvironmentValue()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    const char* name_;
    bool had_ = false;
    QByteArray old_;
};

bool startReady(Application& program)
{
    if (!program.ok())
        return false;
    program.mainWindow().show();
    return QTest::qWaitFor([&] { return program.mainWindow().state() == MainWindow::State::Ready; },
                           10000);
}

void closeProgram(Application& program)
{
    MessageDialog::setNextAnswer(true);
    program.mainWindow().close();
}

bool visibleMark(const QWidget& window, const char* name)
{
    const auto* mark = window.findChild<QLabel*>(QString::fromLatin1(name));
    return mark && mark->isVisible();
}

} // namespace

class TestSimulatedInstrument : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    // Which folder a run works in: the practice's own (VYRA_DATA_DIR) for the
    // instrument, the demonstration folder beside it for the simulator, and
    // whatever --data-dir names, on purpose, for either.
    void folderOfTheRun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder"); // relative to the temporary folder
        QTest::newRow("instrument") << QStringList() << "practice";
        QTest::newRow("simulator") << QStringList{"--simulator"} << "practice-demo";
        QTest::newRow("scenario") << QStringList{"--simulator=model"} << "practice-demo";
        QTest::newRow("simulator, folder named")
            << QStringList{"--simulator", "--data-dir", "@/training"} << "training";
        QTest::newRow("simulator, folder named with =")
            << QStringList{"--data-dir=@/practice", "--simulator"} << "practice";
    }
    void folderOfTheRun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        QTemporaryDir dir;
        const EnvironmentValue practice("VYRA_DATA_DIR",
                                        QFile::encodeName(dir.filePath("practice")));
        for (QString& a : arguments)
            a.replace(QLatin1Char('@'), dir.path());
        VirtualClock clock;
        Application program(arguments, &clock);
        QVERIFY2(program.ok(), qPrintable(program.error()));
        QCOMPARE(program.workspace().folder.path(), dir.filePath(folder));
        const bool simulated = arguments.join(u' ').contains(QLatin1String("--simulator"));
        QCOMPARE(program.workspace().simulatedInstrument, simulated);
        QCOMPARE(program.mainWindow().windowTitle().endsWith(Simulated::titleSuffix()), simulated);
    }

    // Started for a demonstration, the simulator keeps to its own folder:
    // nothing is written into the practice's folder, and the practice's
    // server (VYRA_DATABASE) is left alone. The program says what it runs on.
    void demonstrationLeavesThePracticeAlone()
    {
        QTemporaryDir dir;
        const QString practice = dir.filePath(QStringLiteral("vyra"));
        QVERIFY(QDir().mkpath(practice));
        const EnvironmentValue folder("VYRA_DATA_DIR", QFile::encodeName(practice));
        // A server that would refuse every connection: the run must not try it.
        const EnvironmentValue server("VYRA_DATABASE", "postgresql://nobody@127.0.0.1:1/practice");
        VirtualClock clock;
        Application program({QStringLiteral("--simulator")}, &clock);
        QVERIFY(startReady(program));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra-demo/vyra6.mdb"))));
        QCOMPARE(QDir(practice).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QVERIFY(visibleMark(program.mainWindow(), "SimulatedInstrumentMark"));
        QVERIFY(MessageDialog::history().isEmpty());

        // The measuring window says so too.
        bool marked = false;
        ModalScript script;
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            marked = visibleMark(*d, "SimulatedInstrumentMark") &&
                     d->windowTitle().endsWith(Simulated::titleSuffix());
        });
        program.mainWindow().findChild<QAction*>(QStringLiteral("actionMeasure"))->trigger();
        QVERIFY(marked);
        closeProgram(program);
    }

    // With no instrument attached and no simulator asked for, the status
    // window says that none is attached and how to try the program; the
    // program does not start on invented values.
    void noInstrumentIsReportedNotReplaced()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        Application program({QStringLiteral("--data-dir"), dir.path()}, &clock);
        QVERIFY2(program.ok(), qPrintable(program.error()));
        QVERIFY(!program.workspace().simulatedInstrument);
        QString statusLine;
        bool markShown = true;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* status = qobject_cast<StatusWindow*>(QApplication::activeModalWidget());
            if (!status || !status->exitButton()->isVisible())
                return;
            statusLine = status->statusLine();
            markShown = visibleMark(*status, "SimulatedInstrumentMark");
            status->exitButton()->click();
        });
        poll.start(1);
        program.mainWindow().show();
        QTRY_COMPARE(program.mainWindow().state(), MainWindow::State::Failed);
        QVERIFY2(statusLine.contains(StatusWindow::tryTheSimulatorText()), qPrintable(statusLine));
        QVERIFY(!markShown);
        QVERIFY(!program.session().InstrumentOnLine());
    }

    // A measurement taken on the simulator is stored as simulated, comes
    // back so when loaded, and every list and the analysis window mark it.
    void simulatedMeasurementIsMarkedWhereverItIsShown()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        Application program(
            {QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()}, &clock);
        QVERIFY(startReady(program));
        Workspace& ws = program.workspace();
        SubjectRecord subject;
        subject.CustNo = QStringLiteral("D001");
        subject.Name = QStringLiteral("示範");
        QVERIFY(insertSubject(mainDb(), subject));
        MeasurementRecord real;
        real.CustNo = subject.CustNo;
        real.EkDate = 45000.5;
        real.EK.fill(40);
        QVERIFY(insertMeasurement(mainDb(), real));

        ModalScript script;
        bool analysisMarked = false;
        int simulatedRows = -1;
        QString firstIndexText;
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<MeasurementWindow*>(d);
            QVERIFY(w);
            w->toolButton(MeasurementWindow::Tool::Measure)->click();
            QCOMPARE(ws.measurement.pointsMeasured, 24);
            QVERIFY(ws.measurement.simulated);
            ws.subject = currentSubjectOf(subject);
            w->toolButton(MeasurementWindow::Tool::Analyse)->click();
            w->toolButton(MeasurementWindow::Tool::Save)->click();
            QVERIFY(ws.measurement.key > 0);
            w->toolButton(MeasurementWindow::Tool::Leave)->click();
        });
        script.expect(QStringLiteral("AnalysisWindow"),
                      [&](QDialog* d) { analysisMarked = visibleMark(*d, "SimulatedDataMark"); });
        script.expect(QStringLiteral("SaveWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<SaveWindow*>(d);
            QVERIFY(w && w->saveAction()->isEnabled());
            QVERIFY(w->save());
        });
        program.mainWindow().findChild<QAction*>(QStringLiteral("actionMeasure"))->trigger();
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QVERIFY(analysisMarked);
        const int key = ws.measurement.key;
        const auto stored = loadMeasurement(mainDb(), key);
        QVERIFY(stored && stored->Simulated);
        QVERIFY(!loadMeasurement(mainDb(), real.MKEY)->Simulated);

        // The browse window's list marks the simulated row only; loading it
        // brings the mark back into the measurement in hand.
        ws.measurement.clear();
        script.expect(QStringLiteral("RecordsWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<RecordsWindow*>(d);
            QVERIFY(w);
            SubjectGrid::goToRow(w->subjectGrid(), 0);
            QCOMPARE(w->measurements()->count(), 2);
            simulatedRows = 0;
            for (int r = 0; r < 2; ++r) {
                const QString index = w->measurementGrid()
                                          ->model()
                                          ->index(r, MeasurementList::IndexColumn)
                                          .data()
                                          .toString();
                if (index.contains(Simulated::dataText()))
                    ++simulatedRows;
            }
            const int row = w->measurements()->rowOfKey(key);
            SubjectGrid::goToRow(w->measurementGrid(), row);
            w->activate(RecordsWindow::ActiveList::Measurements);
            w->action(RecordsWindow::Command::Load)->trigger();
        });
        program.mainWindow().findChild<QAction*>(QStringLiteral("actionRecords"))->trigger();
        QCOMPARE(simulatedRows, 1);
        QCOMPARE(ws.measurement.key, key);
        QVERIFY(ws.measurement.simulated);
        closeProgram(program);
    }
};

QTEST_MAIN(TestSimulatedInstrument)
#include "test_simulated_instrument.moc"
