// vyra-cli simulate link: the link exercised against a scenario, on the
// virtual clock unless --real-time.
#include "app/cli/commands.h"

#include "core/clock.h"
#include "core/settings.h"
#include "device/devicesession.h"
#include "device/instrumentfactory.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"
#include "device/startupcheck.h"

#include <memory>

namespace vyra::cli {

int simulateLinkCommand(QStringList args, Io io)
{
    bool given = false;
    const QString name = takeOption(args, QStringLiteral("scenario"), &given);
    const bool realTime = takeFlag(args, QStringLiteral("real-time"));
    bool readsGiven = false;
    const QString readsText = takeOption(args, QStringLiteral("reads"), &readsGiven);
    // --reads defaults to 20. Text that is not a number gives 0 through toInt, meaning no extra
    // readings, and a negative count is a usage error.
    const int reads = readsGiven ? readsText.toInt() : 20;
    if (!args.isEmpty() || (given && name.isEmpty()) || reads < 0) {
        return usageError(io.err, "simulate link");
    }
    Scenario scenario;
    QString error;
    // Without --scenario, the scenario named DefaultScenarioName is loaded.
    if (!loadScenario(given ? name : QLatin1String(DefaultScenarioName), &scenario, &error)) {
        io.err << "vyra-cli simulate: " << error << "\n";
        return 1;
    }
    // The virtual clock starts at 0. Every stamp is the time elapsed since t0, so the output does
    // not depend on when it was run.
    std::unique_ptr<Clock> clock;
    if (realTime)
        clock = std::make_unique<RealClock>();
    else
        clock = std::make_unique<VirtualClock>(0);
    const qint64 t0 = clock->now();
    // The simulator, the link and the check below all share one clock, so sleeping on it moves the
    // scenario forward.
    SimulatedInstrument sim(*clock, scenario);
    InstrumentLink link(*clock);
    // A default Settings is used, and no data folder is read.
    const Settings settings;
    DeviceSession session(sim, link, settings);

    // When the scenario has no name of its own, the --scenario text is printed, which is empty if
    // none was given.
    io.out << "scenario " << (scenario.name.isEmpty() ? name : scenario.name) << " on the "
           << (realTime ? "real" : "virtual") << " clock\n";
    if (!scenario.description.isEmpty())
        io.out << "  " << scenario.description << "\n";
    // The elapsed time is right-aligned in 8 columns, for example "     150 ms  ".
    auto stamp = [&] { return QString::asprintf("%8lld ms  ", clock->now() - t0); };

    QStringList faults;
    int exchanges = 0, answered = 0, writes = 0;
    bool quiet = false; // while polling the probe: only exchanges that went wrong
    // Faults reported by the simulator are gathered until the next exchange line, which shows them
    // and then clears the list.
    QObject::connect(&sim, &SimulatedInstrument::commandReceived,
                     [&](const QString&, const QString& fault) {
                         if (!fault.isEmpty())
                             faults << fault;
                     });
    QObject::connect(&link, &InstrumentLink::exchanged, [&](const Exchange& e) {
        ++exchanges;
        answered += e.answered;
        writes += e.writes;
        // In quiet mode, an exchange is skipped only when it had no fault, was answered and took a
        // single write; every other exchange is still printed.
        if (quiet && faults.isEmpty() && e.answered && e.writes == 1)
            return;
        io.out << stamp() << e.command << " -> "
               << (e.answered ? QLatin1Char('"') + e.answer + QLatin1Char('"')
                              : QStringLiteral("no answer"));
        if (e.writes > 1)
            io.out << "  (" << e.writes << " writes)";
        if (!faults.isEmpty())
            io.out << "  [" << faults.join(QStringLiteral(", ")) << "]";
        io.out << "\n";
        faults.clear();
    });
    QObject::connect(&session, &DeviceSession::onLineChanged, [&](bool on) {
        io.out << stamp() << (on ? "instrument on-line" : "instrument off-line") << "\n";
    });
    QObject::connect(&session, &DeviceSession::balloonRequested,
                     [&](const Balloon& b) { io.out << stamp() << "balloon: " << b.text << "\n"; });
    QObject::connect(&session, &DeviceSession::balloonHidden,
                     [&] { io.out << stamp() << "balloon hidden\n"; });

    io.out << "-- start-up\n";
    // Going on-line here makes the session emit onLineChanged, which the handler above prints.
    session.start();
    if (session.InstrumentOnLine())
        io.out << "   hardware version " << session.HardwareVersion() << ", serial "
               << session.SerialNumber()
               << (session.RegisterCalibratedModel() ? ", register-calibrated" : "") << "\n";
    io.out << "-- start-up check with lamp test\n";
    StartupCheck check(session, link, *clock);
    check.run();
    io.out << "   " << check.state().statusLine << "\n";
    if (session.InstrumentOnLine()) {
        io.out << "-- registers\n";
        const int usage = link.ReadUsageCounter();
        io.out << "   usage counter " << usage << "\n";
        const Trims t = link.ReadTrims();
        io.out << "   trims " << t.crgH << " " << t.crgL << " " << t.mrgH << " " << t.mrgL << "\n";
        io.out << "-- sound cue 1\n";
        link.PlaySoundCue(1);
        io.out << "-- probe: waiting for contact at the first point\n";
        // These commands are sent in this order before polling, and each one shows up through the
        // exchanged handler.
        for (const char* c : {"X0000", "L0000", "I0000", "K0001", "F007F", "C0000"})
            link.SendCommand(QLatin1String(c));
        int value = 0;
        int polls = 0;
        const qint64 waitStart = clock->now();
        quiet = true;
        // Polling stops at the first reading above 20 or after 10000 ms on the clock. polls counts
        // only the readings at or below 20. After a timeout, value is the last reading, which is
        // still 20 or less.
        while ((value = link.ReadProbeValue()) <= 20 && clock->now() - waitStart < 10000)
            ++polls;
        quiet = false;
        io.out << "   " << polls << " readings at or below 20 counts in "
               << clock->now() - waitStart << " ms, then " << value << " at point "
               << sim.touchedPoint() << "\n";
        // The extra readings are printed only when they go wrong, or all of them once quiet has
        // been turned off above.
        for (int i = 0; i < reads; ++i)
            link.ReadProbeValue();
        link.SendCommand(QStringLiteral("X0000"));
    }
    // lastPlug is the latest scheduled plug event, or -1 when the scenario has none.
    qint64 lastPlug = -1;
    for (const PlugEvent& p : scenario.plugEvents)
        lastPlug = std::max(lastPlug, p.atMs);
    // The wait happens only while that event is still ahead. It sleeps until 50 ms past it, so
    // with lastPlug 3000 and 1200 ms elapsed it sleeps 1850 ms.
    if (lastPlug >= 0 && clock->now() - t0 <= lastPlug) {
        io.out << "-- waiting for the scheduled removal and re-attachment\n";
        clock->sleep(lastPlug - (clock->now() - t0) + 50);
        if (session.InstrumentOnLine())
            io.out << "   hardware version " << session.HardwareVersion() << ", serial "
                   << session.SerialNumber() << "\n";
    }
    // The totals cover every exchange, including the ones left out while quiet.
    io.out << "-- " << exchanges << " exchanges, " << answered << " answered, " << writes
           << " reports written, " << clock->now() - t0 << " ms\n";
    // The exit code reflects the on-line state at the end, after any scheduled removal and
    // re-attachment.
    return session.InstrumentOnLine() ? 0 : 1;
}

} // namespace vyra::cli
