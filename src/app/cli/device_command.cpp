// vyra-cli device info: the identity of the instrument (or of a simulated
// one); vyra-cli simulate link: the link exercised against a scenario.
#include "app/cli/commands.h"

#include "core/clock.h"
#include "core/datafolder.h"
#include "core/settings.h"
#include "device/devicesession.h"
#include "device/instrumentfactory.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"
#include "device/startupcheck.h"

#include <memory>

namespace vyra::cli {

namespace {

// Takes --simulator or --simulator=S out of the arguments.
QStringList withoutSimulatorFlag(QStringList args)
{
    args.erase(std::remove_if(args.begin(), args.end(),
                              [](const QString& a) { return simulatorRequested({a}); }),
               args.end());
    return args;
}

// The settings of the data folder, read when the file is there; the
// defaults otherwise. Nothing is written.
Settings readSettings(const QStringList& args)
{
    Settings settings;
    const DataFolder folder = DataFolder::fromArguments(args);
    if (folder.exists(QString::fromLatin1(Settings::FileName)))
        settings.load(folder.file(QString::fromLatin1(Settings::FileName)));
    return settings;
}

QString pair(const FullScalePair& p) { return QStringLiteral("%1 / %2").arg(p.standard).arg(p.high); }

int deviceInfo(const QStringList& args, Io io)
{
    RealClock clock;
    QString error;
    std::unique_ptr<HidDevice> device = createInstrument(args, clock, &error);
    if (!device) {
        io.err << "vyra-cli device: " << error << "\n";
        return 1;
    }
    const Settings settings = readSettings(args);
    InstrumentLink link(clock);
    DeviceSession session(*device, link, settings);
    session.start();
    io.out << "instrument:        " << (simulatorRequested(args) ? "simulated" : "USB") << "\n";
    io.out << "on-line:           " << (session.InstrumentOnLine() ? "yes" : "no") << "\n";
    if (!session.InstrumentOnLine()) {
        const QString why = session.searchError().isEmpty() ? device->errorString() : session.searchError();
        if (!why.isEmpty())
            io.out << "reason:            " << why << "\n";
        return 1;
    }
    const Trims trims = link.ReadTrims();
    io.out << "hardware version:  " << session.HardwareVersion() << "\n"
           << "model:             "
           << (session.RegisterCalibratedModel() ? "register-calibrated (keeps its own full-scale counts)"
                                                 : "ordinary (full-scale counts from the settings file)")
           << "\n"
           << "serial number:     " << session.SerialNumber() << "\n"
           << "usage counter:     " << link.ReadUsageCounter() << "\n"
           << "trims:             "
           << QStringLiteral("CRG-H %1  CRG-L %2  MRG-H %3  MRG-L %4")
                  .arg(trims.crgH)
                  .arg(trims.crgL)
                  .arg(trims.mrgH)
                  .arg(trims.mrgL)
           << "\n"
           << "report lengths:    " << device->inputReportLength() << " in, " << device->outputReportLength()
           << " out\n"
           << "full scale (standard / high) in force:\n"
           << "  probe            " << pair(session.fullScaleInForce(false)) << "\n"
           << "  patch channels   " << pair(session.fullScaleInForce(true)) << "\n";
    if (session.RegisterCalibratedModel())
        io.out << "  (from the instrument's registers 0B/0C and 09/0A)\n";
    else
        io.out << "  (from the settings file; the model registers are not used)\n";
    return 0;
}

int simulateLink(QStringList args, Io io)
{
    bool given = false;
    const QString name = takeOption(args, QStringLiteral("scenario"), &given);
    const bool realTime = takeFlag(args, QStringLiteral("real-time"));
    bool readsGiven = false;
    const QString readsText = takeOption(args, QStringLiteral("reads"), &readsGiven);
    const int reads = readsGiven ? readsText.toInt() : 20;
    if (!args.isEmpty() || (given && name.isEmpty()) || reads < 0) {
        io.err << "usage: vyra-cli simulate link [--scenario NAME|FILE] [--reads N] [--real-time]\n";
        return 2;
    }
    Scenario scenario;
    QString error;
    if (!loadScenario(given ? name : QLatin1String(DefaultScenarioName), &scenario, &error)) {
        io.err << "vyra-cli simulate: " << error << "\n";
        return 1;
    }
    std::unique_ptr<Clock> clock;
    if (realTime)
        clock = std::make_unique<RealClock>();
    else
        clock = std::make_unique<VirtualClock>(0);
    const qint64 t0 = clock->now();
    SimulatedInstrument sim(*clock, scenario);
    InstrumentLink link(*clock);
    const Settings settings;
    DeviceSession session(sim, link, settings);

    io.out << "scenario " << (scenario.name.isEmpty() ? name : scenario.name) << " on the "
           << (realTime ? "real" : "virtual") << " clock\n";
    if (!scenario.description.isEmpty())
        io.out << "  " << scenario.description << "\n";
    auto stamp = [&] { return QString::asprintf("%8lld ms  ", clock->now() - t0); };

    QStringList faults;
    int exchanges = 0, answered = 0, writes = 0;
    bool quiet = false; // while polling the probe: only exchanges that went wrong
    QObject::connect(&sim, &SimulatedInstrument::commandReceived, [&](const QString&, const QString& fault) {
        if (!fault.isEmpty())
            faults << fault;
    });
    QObject::connect(&link, &InstrumentLink::exchanged, [&](const Exchange& e) {
        ++exchanges;
        answered += e.answered;
        writes += e.writes;
        if (quiet && faults.isEmpty() && e.answered && e.writes == 1)
            return;
        io.out << stamp() << e.command << " -> "
               << (e.answered ? QLatin1Char('"') + e.answer + QLatin1Char('"') : QStringLiteral("no answer"));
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
    QObject::connect(&session, &DeviceSession::balloonRequested, [&](const Balloon& b) {
        io.out << stamp() << "balloon: " << b.text << "\n";
    });
    QObject::connect(&session, &DeviceSession::balloonHidden,
                     [&] { io.out << stamp() << "balloon hidden\n"; });

    io.out << "-- start-up\n";
    session.start();
    if (session.InstrumentOnLine())
        io.out << "   hardware version " << session.HardwareVersion() << ", serial " << session.SerialNumber()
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
        for (const char* c : {"X0000", "L0000", "I0000", "K0001", "F007F", "C0000"})
            link.SendCommand(QLatin1String(c));
        int value = 0;
        int polls = 0;
        const qint64 waitStart = clock->now();
        quiet = true;
        while ((value = link.ReadProbeValue()) <= 20 && clock->now() - waitStart < 10000)
            ++polls;
        quiet = false;
        io.out << "   " << polls << " readings at or below 20 counts in " << clock->now() - waitStart
               << " ms, then " << value << " at point " << sim.touchedPoint() << "\n";
        for (int i = 0; i < reads; ++i)
            link.ReadProbeValue();
        link.SendCommand(QStringLiteral("X0000"));
    }
    qint64 lastPlug = -1;
    for (const PlugEvent& p : scenario.plugEvents)
        lastPlug = std::max(lastPlug, p.atMs);
    if (lastPlug >= 0 && clock->now() - t0 <= lastPlug) {
        io.out << "-- waiting for the scheduled removal and re-attachment\n";
        clock->sleep(lastPlug - (clock->now() - t0) + 50);
        if (session.InstrumentOnLine())
            io.out << "   hardware version " << session.HardwareVersion() << ", serial "
                   << session.SerialNumber() << "\n";
    }
    io.out << "-- " << exchanges << " exchanges, " << answered << " answered, " << writes
           << " reports written, " << clock->now() - t0 << " ms\n";
    return session.InstrumentOnLine() ? 0 : 1;
}

} // namespace

int deviceCommand(QStringList args, Io io)
{
    if (args.value(0) == QLatin1String("info")) {
        args.removeFirst();
        const QStringList rest = withoutSimulatorFlag(args);
        bool dirGiven = false;
        QStringList check = rest;
        takeOption(check, QStringLiteral("data-dir"), &dirGiven);
        if (check.isEmpty())
            return deviceInfo(args, io);
    }
    io.err << "usage: vyra-cli device info [--simulator[=SCENARIO]] [--data-dir DIR]\n";
    return 2;
}

int simulateLinkCommand(QStringList args, Io io) { return simulateLink(std::move(args), io); }

} // namespace vyra::cli
