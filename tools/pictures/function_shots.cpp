// vyra-function-shots OUTDIR: pictures of the calibration window (an ordinary
// instrument in its high phase, the register-calibrated one at its verdict)
// and of the locating window in locate mode, made with the simulated
// instrument on virtual time.
#include "core/clock.h"
#include "core/settings.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"
#include "measure/widgets/calibrationwindow.h"
#include "measure/widgets/locatingwindow.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTemporaryDir>

#include <cstdio>

using namespace vyra;

namespace {

// Bundles a simulated instrument, a link and a workspace that share one virtual clock. Fields are
// built in declaration order, so settings and clock exist before ws and sim receive them;
// reordering the fields would hand those constructors objects not yet built.
struct Rig
{
    explicit Rig(const QString& folder, Scenario scenario)
        : ws(settings, folder + QStringLiteral("/EkDefTw6c.ini"), clock, DataFolder(folder)),
          sim(clock, std::move(scenario)), link(clock)
    {
        // The instrument is opened before the link is given it, and the link before the workspace
        // points at it, so any window built on ws finds the whole chain ready.
        sim.open();
        link.setDevice(&sim);
        ws.link = &link;
        settings.set(Settings::CalibrationDate, QStringLiteral("2026/11/02"));
    }
    Settings settings;
    VirtualClock clock;
    Workspace ws;
    SimulatedInstrument sim;
    InstrumentLink link;
};

// Returns true only if the capture ran before startCalibration returned, since shot is read right
// after that call. With model set, the scenario is the register-calibrated one and the window is
// given its full scale through links.
bool calibrationShot(const QDir& out, bool model)
{
    QTemporaryDir dir;
    Scenario sc;
    if (model)
        sc.makeRegisterCalibratedModel();
    Rig rig(dir.path(), sc);
    CalibrationWindowLinks links;
    if (model)
        links.modelFullScale = [sc]() -> std::optional<FullScalePair> { return sc.modelFullScale; };
    CalibrationWindow w(rig.ws, links);
    w.show();
    bool shot = false;
    const QString file = model ? QStringLiteral("calibration-window-model.png")
                               : QStringLiteral("calibration-window.png");
    QObject::connect(&w.calibration(), &Calibration::phaseChanged, &w, [&](Calibration::Phase p) {
        // An ordinary instrument is caught in its High phase, and the register-calibrated one at
        // Release, where its verdict shows.
        const bool moment =
            model ? p == Calibration::Phase::Release : p == Calibration::Phase::High;
        if (!moment || shot)
            return;
        // The delay runs on the virtual clock from the start of the chosen phase: 300 for the
        // model, 1100 otherwise.
        rig.clock.schedule(model ? 300 : 1100, [&] {
            shot = true;
            // Lets pending repaints land before the window is grabbed.
            QApplication::processEvents();
            w.grab().save(out.filePath(file));
        });
    });
    w.startCalibration();
    return shot;
}

// Returns true only when the Near state was shown during one of the two startLocating runs.
bool locatingShot(const QDir& out)
{
    QTemporaryDir dir;
    Scenario sc;
    sc.area.enabled = true;
    sc.operatorModel.approachMs = 600;
    Rig rig(dir.path(), sc);
    LocatingWindow w(rig.ws, {});
    w.show();
    // A search over two strokes, then locating until the probe nears the point.
    rig.clock.schedule(9000, [&] { w.stopLocating(); });
    w.startLocating();
    // The mode is set after the first startLocating call and before the second one.
    w.locating().setMode(Locating::Mode::Locate);
    bool shot = false;
    QObject::connect(&w.locating(), &Locating::stateShown, &w, [&](PointState s) {
        if (s != PointState::Near || shot)
            return;
        shot = true;
        // Once the window has shown the new state.
        rig.clock.schedule(1, [&] {
            QApplication::processEvents();
            w.grab().save(out.filePath(QStringLiteral("locating-window.png")));
            // Stops the run as soon as the picture is saved, ahead of the 20000 limit.
            w.stopLocating();
        });
    });
    // Bounds the second run: if Near is never shown, the run ends here and shot stays false.
    rig.clock.schedule(20000, [&] { w.stopLocating(); });
    w.startLocating();
    return shot;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is used only when no platform is set, so a display can still be chosen from the
    // environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vyra-function-shots OUTDIR\n");
        return 2;
    }
    const QDir out(args[1]);
    QDir().mkpath(out.path());
    MessageDialog::resetForTests(true);
    // The && chain stops at the first window not caught, skips the remaining shots and gives exit
    // code 1.
    const bool ok = calibrationShot(out, false) && calibrationShot(out, true) && locatingShot(out);
    std::printf("%s\n", ok ? "written" : "a window was not caught in its run");
    return ok ? 0 : 1;
}
