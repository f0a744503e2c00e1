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
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;

class TestCalibrationWorkflow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    void calibrateThenMeasureThenLocate()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        Application app({QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()},
                        &clock);
        QVERIFY(app.ok());
        MainWindow& main = app.mainWindow();
        main.show();
        QVERIFY(QTest::qWaitFor([&] { return main.state() == MainWindow::State::Ready; }, 10000));
        auto* calibrate = main.findChild<QAction*>(QStringLiteral("actionCalibrate"));
        auto* locate = main.findChild<QAction*>(QStringLiteral("actionLocate"));
        QVERIFY(calibrate && calibrate->isEnabled());
        QVERIFY(locate && locate->isEnabled());

        ModalScript script;
        script.expect(QStringLiteral("CalibrationWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<CalibrationWindow*>(d);
            QVERIFY(w);
            QVERIFY(d->width() <= 1024 && d->height() <= 768 - 32); // a title bar above it
            QTest::mouseClick(w->toolButton(CalibrationWindow::Tool::Start), Qt::LeftButton);
            QCOMPARE(w->calibration().lastEnd(), Calibration::End::Passed);
            w->reject();
        });
        calibrate->trigger();
        // The demo instrument reads 3000 and 3050 at its grip.
        QCOMPARE(app.session().probeFullScale(), (FullScalePair{3000, 3050}));
        QCOMPARE(main.state(), MainWindow::State::Ready);
        QVERIFY(main.findChild<QToolButton*>(QStringLiteral("measureButton"))->isEnabled());

        double countsPerMicroamp = 0;
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<MeasurementWindow*>(d);
            QVERIFY(w);
            connect(&w->session(), &MeasurementSession::pointStored, w,
                    [w] { w->stopMeasuring(); });
            w->startMeasuring();
            countsPerMicroamp = w->session().countsPerMicroamp();
            static_cast<QDialog*>(w)->reject();
        });
        main.findChild<QAction*>(QStringLiteral("actionMeasure"))->trigger();
        QCOMPARE(countsPerMicroamp, 15.0);

        bool opened = false;
        script.expect(QStringLiteral("LocatingWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<LocatingWindow*>(d);
            QVERIFY(w);
            QVERIFY(d->width() <= 1024 && d->height() <= 768 - 32);
            opened = true;
            QCOMPARE(w->locating().countsPerMicroamp(), 15.0);
            w->reject();
        });
        locate->trigger();
        QVERIFY(opened);
        QVERIFY(script.unexpected().isEmpty());
        QCOMPARE(main.state(), MainWindow::State::Ready);

        MessageDialog::setNextAnswer(true);
        main.close();
    }
};

QTEST_MAIN(TestCalibrationWorkflow)
#include "test_calibration_workflow.moc"
