// The calibration and locating windows on the offscreen platform, with the
// simulated instrument on the virtual clock: what is usable during and
// after a run, and what the windows show.
#include "sessionfixture.h"

#include "core/widgets/messagedialog.h"
#include "measure/widgets/calibrationwindow.h"
#include "measure/widgets/locatingwindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vyra;
using namespace vyra::testing;

class TestFunctionWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    // Both kinds of instrument: the trim panel or the meters; during the run
    // only "停止校準" is usable and the window stays open; afterwards the
    // verdict stays on the displays.
    void calibrationWindow_data()
    {
        QTest::addColumn<bool>("model");
        QTest::newRow("ordinary") << false;
        QTest::newRow("register-calibrated") << true;
    }
    void calibrationWindow()
    {
        QFETCH(bool, model);
        Scenario sc = quietScenario();
        if (model)
            sc.makeRegisterCalibratedModel();
        SessionFixture f(sc);
        CalibrationWindowLinks links;
        if (model)
            links.modelFullScale = [&]() -> std::optional<FullScalePair> {
                return sc.modelFullScale;
            };
        CalibrationWindow w(f.ws, links);
        w.show();
        QCOMPARE(w.trimPanelShown(), model);
        QCOMPARE(w.displayText(false), QStringLiteral("off"));
        QVERIFY(!w.toolButton(CalibrationWindow::Tool::Stop)->isEnabled());
        bool checked = false;
        connect(&w.calibration(), &Calibration::phaseChanged, &w, [&](Calibration::Phase p) {
            if (p != Calibration::Phase::Standard)
                return;
            checked = true;
            QVERIFY(!w.toolButton(CalibrationWindow::Tool::Start)->isEnabled());
            QVERIFY(w.toolButton(CalibrationWindow::Tool::Stop)->isEnabled());
            QVERIFY(!w.toolButton(CalibrationWindow::Tool::Target)->isEnabled());
            QVERIFY(!w.toolButton(CalibrationWindow::Tool::Leave)->isEnabled());
            w.reject();
            QVERIFY(w.isVisible());
        });
        QTest::mouseClick(w.toolButton(CalibrationWindow::Tool::Start), Qt::LeftButton);
        QVERIFY(checked);
        QCOMPARE(w.calibration().lastEnd(), Calibration::End::Passed);
        QCOMPARE(w.displayText(false), QStringLiteral("pass"));
        QCOMPARE(w.displayText(true), QStringLiteral("pass"));
        QVERIFY(w.statusText().isEmpty());
        QVERIFY(w.toolButton(CalibrationWindow::Tool::Start)->isEnabled());
        QVERIFY(!w.toolButton(CalibrationWindow::Tool::Stop)->isEnabled());
        w.reject();
        QVERIFY(!w.isVisible());
        QVERIFY(QFile::exists(f.ws.settingsPath));
    }

    // A calibration that learned counts too low to be kept says in the
    // window's last status line which counts were replaced.
    void calibrationWindowNamesReplacedCounts()
    {
        Scenario sc = quietScenario();
        sc.gripStandard = 1850;
        sc.gripHigh = 1920;
        SessionFixture f(sc);
        CalibrationWindow w(f.ws, CalibrationWindowLinks{});
        w.show();
        QTest::mouseClick(w.toolButton(CalibrationWindow::Tool::Start), Qt::LeftButton);
        QCOMPARE(w.calibration().lastEnd(), Calibration::End::Failed);
        auto* status = w.findChild<QLabel*>(QStringLiteral("statusLine"));
        QVERIFY(status && status->isVisible());
        QCOMPARE(status->text(), QStringLiteral("校準值低於 2000，設定檔不予採用，已改用 4000："
                                                "標準電位 1850、高電位 1920。"));
        // The whole text is inside the window.
        const QRect shown = status->geometry();
        QVERIFY(w.rect().contains(shown));
        QVERIFY(status->heightForWidth(shown.width()) <= shown.height());
        QVERIFY(w.width() <= 1024 && w.height() <= 768 - 32);
        w.reject();
    }

    // A search on the simulated area, then the mode buttons: the potential
    // box is locked during the run; closing saves the highest value.
    void locatingWindow()
    {
        Scenario sc = quietScenario();
        sc.area.enabled = true;
        sc.operatorModel.approachMs = 300;
        Settings base;
        base.setFlag(Settings::LocateKeepHighest, true);
        SessionFixture f(sc, base);
        LocatingWindow w(f.ws, {});
        w.show();
        QVERIFY(w.searchButton()->isChecked());
        QVERIFY(!w.searchButton()->isEnabled());
        QVERIFY(!w.toolButton(LocatingWindow::Tool::Clear)->isEnabled());
        bool checked = false;
        f.clock.schedule(5000, [&] {
            checked = true;
            QVERIFY(!w.potentialBox()->isEnabled());
            QVERIFY(!w.toolButton(LocatingWindow::Tool::Leave)->isEnabled());
            QVERIFY(w.locateButton()->isEnabled()); // a value above the sensitivity was seen
            QTest::mouseClick(w.toolButton(LocatingWindow::Tool::Stop), Qt::LeftButton);
        });
        QTest::mouseClick(w.toolButton(LocatingWindow::Tool::Start), Qt::LeftButton);
        QVERIFY(checked);
        QCOMPARE(w.stateText(), QStringLiteral("無"));
        QVERIFY(w.potentialBox()->isEnabled());
        QVERIFY(w.toolButton(LocatingWindow::Tool::Start)->isEnabled());
        QVERIFY(w.locateButton()->isEnabled());
        QTest::mouseClick(w.locateButton(), Qt::LeftButton);
        QCOMPARE(w.locating().mode(), Locating::Mode::Locate);
        QCOMPARE(w.stateText(), QStringLiteral("穴道定位模式"));
        const double h = w.locating().highest();
        QVERIFY(h > 60);
        w.reject();
        Settings saved;
        QVERIFY(saved.load(f.ws.settingsPath));
        QVERIFY(qAbs(saved.real(Settings::LocateHighest) - h) < 0.01);
    }
};

QTEST_MAIN(TestFunctionWindows)
#include "test_function_windows.moc"
