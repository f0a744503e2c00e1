// Calibration and locating through the real program on the simulated
// instrument: opened from the main window, handing control back to it, and
// the learned counts used by the next measurement.
#include "app/application.h"
#include "app/modalscript.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "device/devicesession.h"
#include "measure/widgets/calibrationwindow.h"
#include "measure/widgets/locatingwindow.h"
#include "measure/widgets/measurementwindow.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;

class TestCalibrationWorkflow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function, so each case starts with MessageDialog freshly reset by its
    // test hook.
    void init() { MessageDialog::resetForTests(true); }

    // Opens calibration, a measurement and locating in turn from the main window's actions. Each
    // window is closed by its handler so that control is back at the main window before the next
    // action is triggered.
    void calibrateThenMeasureThenLocate()
    {
        // The temporary folder is a fresh data folder for this run and is removed when the test
        // returns; the virtual clock is handed to the program, which runs on the simulated
        // instrument.
        QTemporaryDir dir;
        VirtualClock clock;
        Application app({QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()},
                        &clock);
        QVERIFY(app.ok());
        MainWindow& main = app.mainWindow();
        main.show();
        // Waits up to 10000 ms for start-up to finish; the actions are only checked for being
        // enabled after that.
        QVERIFY(QTest::qWaitFor([&] { return main.state() == MainWindow::State::Ready; }, 10000));
        auto* calibrate = main.findChild<QAction*>(QStringLiteral("actionCalibrate"));
        auto* locate = main.findChild<QAction*>(QStringLiteral("actionLocate"));
        QVERIFY(calibrate && calibrate->isEnabled());
        QVERIFY(locate && locate->isEnabled());

        // Each expect pairs a dialog class name with a handler that receives the opened dialog;
        // unexpected() is checked at the end so no other dialog slipped in.
        ModalScript script;
        script.expect(QStringLiteral("CalibrationWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<CalibrationWindow*>(d);
            QVERIFY(w);
            // The window must fit a 1024 by 768 screen with 32 pixels left over above it.
            QVERIFY(d->width() <= 1024 && d->height() <= 768 - 32); // a title bar above it
            // The click returns only when the run has ended, since the result is read straight
            // after it.
            QTest::mouseClick(w->toolButton(CalibrationWindow::Tool::Start), Qt::LeftButton);
            QCOMPARE(w->calibration().lastEnd(), Calibration::End::Passed);
            // Closing the window hands control back to the trigger call below.
            w->reject();
        });
        calibrate->trigger();
        // The demo instrument reads 3000 and 3050 at its grip.
        QCOMPARE(app.session().probeFullScale(), (FullScalePair{3000, 3050}));
        QCOMPARE(main.state(), MainWindow::State::Ready);
        QVERIFY(main.findChild<QToolButton*>(QStringLiteral("measureButton"))->isEnabled());

        // Read inside the handler while the window exists and compared outside it, because a
        // QCOMPARE failing inside the lambda only returns from the lambda.
        double countsPerMicroamp = 0;
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<MeasurementWindow*>(d);
            QVERIFY(w);
            // Stops the run as soon as one point is stored, so startMeasuring returns after a
            // single point.
            connect(&w->session(), &MeasurementSession::pointStored, w,
                    [w] { w->stopMeasuring(); });
            w->startMeasuring();
            countsPerMicroamp = w->session().countsPerMicroamp();
            static_cast<QDialog*>(w)->reject();
        });
        main.findChild<QAction*>(QStringLiteral("actionMeasure"))->trigger();
        // The measurement took its counts per microamp from the calibration just run.
        QCOMPARE(countsPerMicroamp, 15.0);

        // Set inside the handler so the outer QVERIFY can prove the locating window really opened.
        bool opened = false;
        script.expect(QStringLiteral("LocatingWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<LocatingWindow*>(d);
            QVERIFY(w);
            QVERIFY(d->width() <= 1024 && d->height() <= 768 - 32);
            opened = true;
            // Locating uses the same counts per microamp as the measurement.
            QCOMPARE(w->locating().countsPerMicroamp(), 15.0);
            w->reject();
        });
        locate->trigger();
        QVERIFY(opened);
        QVERIFY(script.unexpected().isEmpty());
        QCOMPARE(main.state(), MainWindow::State::Ready);

        // Answers the exit question with yes so that closing goes through.
        MessageDialog::setNextAnswer(true);
        main.close();
    }

    // "停止校準" during the standard phase: both phases still finish and are
    // stored, but the operator sees the end of a stopped run: empty charts
    // and both displays "off" in yellow.
    void stopDuringThePhasesEndsWithEmptyChartsAndOff()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        Application app({QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()},
                        &clock);
        QVERIFY(app.ok());
        MainWindow& main = app.mainWindow();
        main.show();
        QVERIFY(QTest::qWaitFor([&] { return main.state() == MainWindow::State::Ready; }, 10000));

        ModalScript script;
        bool seen = false;
        script.expect(QStringLiteral("CalibrationWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<CalibrationWindow*>(d);
            QVERIFY(w);
            // When the standard phase begins, a Stop click is scheduled 400 ahead on the virtual
            // clock; it fires only while the clock advances during the run started below.
            connect(&w->calibration(), &Calibration::phaseChanged, w, [&](Calibration::Phase p) {
                if (p == Calibration::Phase::Standard)
                    clock.schedule(400, [w] {
                        QTest::mouseClick(w->toolButton(CalibrationWindow::Tool::Stop),
                                          Qt::LeftButton);
                    });
            });
            QTest::mouseClick(w->toolButton(CalibrationWindow::Tool::Start), Qt::LeftButton);
            // The run was stopped, yet it still ends as Passed.
            QCOMPARE(w->calibration().lastEnd(), Calibration::End::Passed); // stored
            seen = true;
            // A chart counts as empty when no pixel of its grabbed image has exactly this trace
            // colour.
            const QColor trace(255, 81, 0);
            for (const char* name : {"standardChart", "highChart"}) {
                auto* chart = w->findChild<QWidget*>(QString::fromLatin1(name));
                QVERIFY(chart);
                const QImage shot = chart->grab().toImage();
                int tracePixels = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        if (shot.pixelColor(x, y) == trace)
                            ++tracePixels;
                QVERIFY2(tracePixels == 0, name);
            }
            // Counts the labels named "display" that read "off" and hold at least one pixel with
            // red and green above 200 and blue below 80; both loops stop at the first such pixel.
            int yellowOffs = 0;
            for (auto* label : w->findChildren<QLabel*>(QStringLiteral("display"))) {
                if (label->text() != QStringLiteral("off"))
                    continue;
                const QImage shot = label->grab().toImage();
                bool yellow = false;
                for (int y = 0; y < shot.height() && !yellow; ++y)
                    for (int x = 0; x < shot.width() && !yellow; ++x) {
                        const QColor c = shot.pixelColor(x, y);
                        yellow = c.red() > 200 && c.green() > 200 && c.blue() < 80;
                    }
                yellowOffs += yellow ? 1 : 0;
            }
            // Exactly two such labels must be found.
            QCOMPARE(yellowOffs, 2);
            QCOMPARE(w->displayText(false), QStringLiteral("off"));
            QCOMPARE(w->displayText(true), QStringLiteral("off"));
            w->reject();
        });
        main.findChild<QAction*>(QStringLiteral("actionCalibrate"))->trigger();
        QVERIFY(seen);
        QVERIFY(script.unexpected().isEmpty());
        MessageDialog::setNextAnswer(true);
        main.close();
    }
};

QTEST_MAIN(TestCalibrationWorkflow)
#include "test_calibration_workflow.moc"
