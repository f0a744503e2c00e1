// Expert programs through the real program on the simulated instrument: a
// program made in "自訂專家療程" with a photo, two linked functions and three
// conditions is listed on the "專家療程" page of the next analysis; once its
// required condition no longer holds it is not; then it is deleted. Each
// window hands control back to the one that opened it.
#include "app/application.h"
#include "app/modalscript.h"
#include "core/launcher.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "measure/widgets/measurementwindow.h"
#include "programs/widgets/programfiles.h"
#include "programs/widgets/programlistwindow.h"
#include "store/connections.h"
#include "store/programstore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;
using Tool = ProgramListWindow::Tool;

namespace {

// Stands in for the real launcher. It records each program it is asked to start and reports every
// file as present and runnable, so the launch buttons can be clicked without running anything.
struct RecordingLauncher final : Launcher
{
    // The program of each start call, in click order. analysedPage copies it into
    // ProgramsPageView::launched.
    QStringList programs;
    bool start(const LaunchPlan& plan) override
    {
        programs << plan.program;
        return true;
    }
    bool fileExists(const QString&) const override { return true; }
    bool isProgram(const QString&) const override { return true; }
};

// What the "專家療程" page showed.
struct ProgramsPageView
{
    // Item texts of "programList", in list order. The list stays empty when the list widget is not
    // found.
    QStringList names;
    // Visibility is taken relative to the programs page, so it holds even when that page is not on
    // screen.
    bool photoShown = false;
    QString scale;
    // Enabled state of launchButton1 to launchButton4, always four entries in that order.
    QList<bool> launchEnabled;
    QStringList launched; // after a click on each enabled launch button
};

// Looks a descendant of w up by object name and returns null when there is none.
template <typename T> T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

// Checks or unchecks the named button. A missing button fails the current test with its name as
// the message, and that QVERIFY2 returns only from tick, not from its caller.
void tick(QWidget* w, const char* name, bool on = true)
{
    auto* b = child<QAbstractButton>(w, name);
    QVERIFY2(b, name);
    b->setChecked(on);
}

} // namespace

class TestProgramsWorkflow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    VirtualClock clock_;
    // Built once in initTestCase, so every test function shares one program and the database kept
    // under dir_.
    std::unique_ptr<Application> app_;

    // "專家療程設定" from the main window, one step in the list window.
    // `nested` are the windows the step opens, in order.
    void inProgramList(const std::function<void(ProgramListWindow*)>& step,
                       const QList<QPair<QString, ModalScript::Step>>& nested = {})
    {
        // The list window's step is expected first; the windows it opens follow, in the order step
        // opens them.
        ModalScript s;
        bool ran = false;
        auto* action = app_->mainWindow().findChild<QAction*>(QStringLiteral("actionPrograms"));
        QVERIFY(action && action->isEnabled());
        s.expect(QStringLiteral("ProgramListWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<ProgramListWindow*>(d);
            QVERIFY(w);
            step(w);
            ran = true;
            // Leave closes the list window from inside its own step, which hands control back to
            // the main window before the checks below run.
            w->toolButton(Tool::Leave)->click();
        });
        for (const auto& [window, nestedStep] : nested)
            s.expect(window, nestedStep);
        // Every expected window is handled inside this one call, as each opens.
        action->trigger();
        QVERIFY(ran);
        QVERIFY2(s.unexpected().isEmpty(), qPrintable(s.unexpected().join(u',')));
        // A leftover expectation means a window the step should have opened never appeared.
        QCOMPARE(s.pending(), 0);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // Ready shows the main window has taken control back after the list window closed.
        QCOMPARE(app_->mainWindow().state(), MainWindow::State::Ready);
    }

    // Measures (the values are set), analyses and reads the "專家療程" list.
    QStringList matchedPrograms() { return analysedPage().names; }
    ProgramsPageView analysedPage()
    {
        Workspace& ws = app_->workspace();
        // The 24 values run from 40 at point 0 to 63 at point 23, and pointsMeasured below marks
        // all 24 as done.
        for (int i = 0; i < 24; ++i)
            ws.measurement.values[size_t(i)] = 40 + i;
        ws.measurement.date = 45000.5;
        ws.measurement.pointsMeasured = 24;
        ProgramsPageView view;
        ModalScript script;
        script.expect(QStringLiteral("MeasurementWindow"), [](QDialog* d) {
            auto* m = qobject_cast<MeasurementWindow*>(d);
            // Analyse opens the AnalysisWindow, which the next expectation handles; Leave then
            // closes the measurement window.
            m->toolButton(MeasurementWindow::Tool::Analyse)->click();
            m->toolButton(MeasurementWindow::Tool::Leave)->click();
        });
        script.expect(QStringLiteral("AnalysisWindow"), [&](QDialog* d) {
            auto* page = d->findChild<QWidget*>(QStringLiteral("programsPage"));
            auto* list = d->findChild<QListWidget*>(QStringLiteral("programList"));
            for (int i = 0; list && i < list->count(); ++i)
                view.names << list->item(i)->text();
            view.photoShown =
                d->findChild<QWidget*>(QStringLiteral("programPhoto"))->isVisibleTo(page);
            view.scale = d->findChild<QLabel*>(QStringLiteral("scaleLabel"))->text();
            RecordingLauncher rec;
            // The recorder is current only while the buttons are clicked and is reset afterwards,
            // because rec is local to this step.
            Launcher::setCurrent(&rec);
            for (int k = 1; k <= 4; ++k) {
                auto* b = d->findChild<QPushButton*>(QStringLiteral("launchButton%1").arg(k));
                view.launchEnabled << b->isEnabled();
                if (b->isEnabled())
                    b->click();
            }
            Launcher::setCurrent(nullptr);
            view.launched = rec.programs;
            d->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
        });
        app_->mainWindow().findChild<QAction*>(QStringLiteral("actionMeasure"))->trigger();
        // A failed script replaces the names with a marker, so any comparison of names fails
        // visibly instead of passing on an empty list.
        if (!script.unexpected().isEmpty() || script.pending() != 0)
            view.names = QStringList{QStringLiteral("script failed")};
        return view;
    }

private Q_SLOTS:
    void initTestCase()
    {
        MessageDialog::resetForTests(true);
        // The simulator stands in for the instrument, and the data directory is the fresh
        // temporary one, so each run starts with no programs.
        app_ = std::make_unique<Application>(
            QStringList{QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir_.path()},
            &clock_);
        QVERIFY(app_->ok());
        app_->mainWindow().show();
        // Waits up to ten seconds for the main window to become Ready before any test runs.
        QVERIFY(QTest::qWaitFor(
            [&] { return app_->mainWindow().state() == MainWindow::State::Ready; }, 10000));
    }
    void cleanupTestCase()
    {
        MessageDialog::setNextAnswer(true);
        app_->mainWindow().close();
        app_.reset();
    }

    void aProgramMadeInTheEditorIsMatched()
    {
        QImage photo(16, 12, QImage::Format_RGB32);
        photo.fill(Qt::green);
        const QString photoFile = dir_.filePath(QStringLiteral("photo.png"));
        QVERIFY(photo.save(photoFile));
        // With no programs stored yet, the analysis lists none; this is the baseline for the match
        // below.
        QCOMPARE(matchedPrograms(), QStringList());

        bool listHidden = false;
        // Step for the ProgramEditWindow. listHidden records whether the list window was hidden
        // while the editor was open.
        const ModalScript::Step edit = [&](QDialog* d) {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* l = qobject_cast<ProgramListWindow*>(t))
                    listHidden = !l->isVisible();
            child<QLineEdit>(d, "numberBox")->setText(QStringLiteral("T-01"));
            child<QLineEdit>(d, "nameBox")->setText(QStringLiteral("溫灸保健"));
            // The file choice is set before the click, so the load button takes photoFile.
            setNextChosenFiles({photoFile});
            child<QPushButton>(d, "loadPhotoButton")->click();
            // Function 1 gets a program path and function 2 a parameter; functions 3 and 4 stay
            // off.
            tick(d, "enableBox1");
            child<QLineEdit>(d, "programBox1")->setText(QStringLiteral("/usr/bin/true"));
            tick(d, "enableBox2");
            child<QLineEdit>(d, "parameterBox2")->setText(QStringLiteral("https://example.org/"));
            child<QPushButton>(d, "saveButton")->click();
        };
        inProgramList(
            [&](ProgramListWindow* w) {
                // The click runs the edit step. After it returns the list holds the one new
                // program, selected at index 0.
                w->toolButton(Tool::AddProgram)->click(); // the edit window, then back here
                QVERIFY(listHidden);
                QVERIFY(w->isVisible());
                QCOMPARE(w->programs().size(), size_t(1));
                QCOMPARE(w->currentProgram(), 0);
                // Each condition is added from the conditions grid and confirmed; a return to
                // Browse mode shows the confirm was accepted.
                const auto addCondition = [&](const QString& name,
                                              const std::function<void()>& boxes) {
                    w->enterGrid(ProgramListWindow::Grid::Conditions);
                    w->toolButton(Tool::AddCondition)->click();
                    child<QLineEdit>(w, "subNameBox")->setText(name);
                    boxes();
                    w->toolButton(Tool::Confirm)->click();
                    QCOMPARE(w->mode(), ProgramListWindow::Mode::Browse);
                };
                addCondition(QStringLiteral("男性必須"), [&] {
                    tick(w, "requiredBox");
                    tick(w, "sexBox");
                });
                addCondition(QStringLiteral("體能大於10"), [&] {
                    tick(w, "rangeBox");
                    child<QComboBox>(w, "comparison")->setCurrentIndex(1);
                    child<QSpinBox>(w, "energyControl")->setValue(10);
                });
                addCondition(QStringLiteral("四十歲以上男性"), [&] {
                    tick(w, "ageAtLeastBox");
                    w->ageLowControl()->setValue(40);
                    tick(w, "sexBox");
                });
                // One program, and three conditions shown in brackets.
                QCOMPARE(w->countText(), QStringLiteral("療程總計:     1  -  [ 3 ]"));
            },
            {{QStringLiteral("ProgramEditWindow"), edit}});
        // The number was typed as "T-01", and the lower-case lookup must still find it.
        const auto stored = findProgramByNo(mainDb(), QStringLiteral("t-01"));
        QVERIFY(stored);
        QCOMPARE(stored->conditions.size(), size_t(3));
        // One character per function slot; the two ticked functions give "1100".
        QCOMPARE(stored->ProFN, QStringLiteral("1100"));
        QVERIFY(!stored->ProPict.isEmpty());

        const ProgramsPageView page = analysedPage();
        QCOMPARE(page.names, QStringList{QStringLiteral("溫灸保健")});
        QVERIFY(page.photoShown);
        QCOMPARE(page.scale, QStringLiteral("Fit"));
        // Only the two filled functions can be launched, so exactly two starts are recorded, the
        // program path first.
        QCOMPARE(page.launchEnabled, (QList<bool>{true, true, false, false}));
        QCOMPARE(page.launched.size(), 2);
        QCOMPARE(page.launched.value(0), QStringLiteral("/usr/bin/true"));

        // The required condition now asks for a woman: the program fails.
        inProgramList([&](ProgramListWindow* w) {
            w->enterGrid(ProgramListWindow::Grid::Conditions);
            // Condition 0 is the first one added, the required "男性必須".
            w->selectCondition(0);
            w->toolButton(Tool::ChangeCondition)->click();
            tick(w, "femaleButton");
            w->toolButton(Tool::Confirm)->click();
        });
        const ProgramsPageView none = analysedPage();
        QCOMPARE(none.names, QStringList());
        QVERIFY(!none.photoShown);
        QCOMPARE(none.launchEnabled, (QList<bool>{false, false, false, false}));

        inProgramList([&](ProgramListWindow* w) {
            w->enterGrid(ProgramListWindow::Grid::Programs);
            // The answer is set before the click, so the delete is confirmed.
            MessageDialog::setNextAnswer(true);
            w->toolButton(Tool::DeleteProgram)->click();
            QVERIFY(w->programs().empty());
        });
        // Deleting the program also leaves the EkPrDt table empty.
        QCOMPARE(countPrograms(mainDb()), 0);
        QSqlQuery q(mainDb());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM EkPrDt")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
};

QTEST_MAIN(TestProgramsWorkflow)
#include "test_programs_workflow.moc"
