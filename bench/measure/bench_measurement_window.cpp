// CPU used by the measurement window while it measures on the simulated
// instrument with the real clock, the way the program runs with --simulator.
// Each figure is CPU time over wall time of the whole process for a fixed
// span, side by side in one run with its references:
//   - the same window idle (the event loop running, nothing to do);
//   - the measuring session and the simulator without a window, the floor
//     that the window's displays add to.
// The goal is at most 5 % of one core for the window while measuring.

#include "core/clock.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"
#include "measure/measurementsession.h"
#include "measure/widgets/measurementwindow.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace vyra;

namespace {

constexpr double GoalPercent = 5.0;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A workspace with the simulated instrument, all on the real clock.
struct Rig
{
    Rig()
        : ws(settings, dir.filePath(QStringLiteral("EkDefTw6c.ini")), clock,
             DataFolder(dir.path())),
          sim(clock, Scenario()), link(clock)
    {
        settings.rebuildTables();
        sim.open();
        link.setDevice(&sim);
        ws.link = &link;
    }
    QTemporaryDir dir;
    RealClock clock;
    Settings settings;
    Workspace ws;
    SimulatedInstrument sim;
    InstrumentLink link;
};

struct Figure
{
    double cpuPercent = 0;
    int readings = 0;
    int points = 0;
};

// Runs `measure` (which returns when stopped) and stops it after `spanMs`.
template <class Start, class Stop>
Figure measuring(Rig& rig, MeasurementSession& session, qint64 spanMs, Start start, Stop stop)
{
    Figure f;
    QObject::connect(&session, &MeasurementSession::traceChanged, &session, [&f] { ++f.readings; });
    rig.clock.schedule(spanMs, stop);
    const double cpu0 = cpuSeconds();
    const qint64 wall0 = rig.clock.now();
    start();
    const qint64 wall = rig.clock.now() - wall0;
    f.cpuPercent = 100.0 * (cpuSeconds() - cpu0) / (double(wall) / 1000.0);
    f.points = rig.ws.measurement.pointsMeasured;
    return f;
}

Figure idleWindow(qint64 spanMs)
{
    Rig rig;
    MeasurementWindow w(rig.ws, {});
    w.show();
    rig.clock.sleep(500);
    const double cpu0 = cpuSeconds();
    const qint64 wall0 = rig.clock.now();
    rig.clock.sleep(spanMs);
    const qint64 wall = rig.clock.now() - wall0;
    return {100.0 * (cpuSeconds() - cpu0) / (double(wall) / 1000.0), 0, 0};
}

Figure sessionAlone(qint64 spanMs)
{
    Rig rig;
    MeasurementSession session(rig.ws);
    return measuring(
        rig, session, spanMs, [&] { session.run(); }, [&] { session.stop(); });
}

Figure windowMeasuring(qint64 spanMs)
{
    Rig rig;
    MeasurementWindow w(rig.ws, {});
    w.show();
    rig.clock.sleep(500);
    return measuring(
        rig, w.session(), spanMs, [&] { w.startMeasuring(); }, [&] { w.stopMeasuring(); });
}

void row(const char* what, const Figure& f, qint64 spanMs, bool goal)
{
    std::printf("%-44s %6.2f %% of a core", what, f.cpuPercent);
    if (f.readings > 0)
        std::printf("  %5.0f readings/s  %2d points", f.readings * 1000.0 / double(spanMs),
                    f.points);
    if (goal)
        std::printf("  goal <= %.0f %%  %s", GoalPercent,
                    f.cpuPercent <= GoalPercent ? "ok" : "MISSED");
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);

    qint64 spanMs = 20000;
    const QStringList args = QApplication::arguments();
    if (const int i = args.indexOf(QStringLiteral("--span")); i > 0 && i + 1 < args.size())
        spanMs = qint64(args.at(i + 1).toDouble() * 1000);

    // --case idle|session|window runs one case alone (for a profiler).
    QString only;
    if (const int i = args.indexOf(QStringLiteral("--case")); i > 0 && i + 1 < args.size())
        only = args.at(i + 1);
    const auto wanted = [&](const char* name) {
        return only.isEmpty() || only == QLatin1String(name);
    };

    std::printf("measurement window on the simulated instrument, real clock, %.0f s each "
                "(platform %s)\n",
                double(spanMs) / 1000, qPrintable(QGuiApplication::platformName()));
    if (wanted("idle"))
        row("window idle (reference)", idleWindow(spanMs), spanMs, false);
    if (wanted("session"))
        row("session and simulator, no window (reference)", sessionAlone(spanMs), spanMs, false);
    if (!wanted("window"))
        return 0;
    const Figure w = windowMeasuring(spanMs);
    row("window measuring", w, spanMs, true);
    return w.cpuPercent <= GoalPercent ? 0 : 1;
}
