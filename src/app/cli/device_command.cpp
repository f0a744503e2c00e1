// vyra-cli device info: the identity of the instrument (or of a simulated
// one).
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
    // remove_if moves every argument that simulatorRequested accepts when given on its own to the
    // tail, and erase drops that tail. For example, {"info-arg", "--data-dir", "D",
    // "--simulator=x"} becomes {"info-arg", "--data-dir", "D"}, with the order of the kept
    // arguments unchanged.
    args.erase(std::remove_if(args.begin(), args.end(),
                              [](const QString& a) { return simulatorRequested({a}); }),
               args.end());
    return args;
}

// The settings of the data folder, read when the file is there; the
// defaults otherwise. Nothing is written.
Settings readSettings(const QStringList& args)
{
    // A default-constructed Settings is what comes back when the folder has no settings file.
    Settings settings;
    const DataFolder folder = DataFolder::fromArguments(args);
    if (folder.exists(QString::fromLatin1(Settings::FileName)))
        settings.load(folder.file(QString::fromLatin1(Settings::FileName)));
    return settings;
}

QString pair(const FullScalePair& p)
{
    return QStringLiteral("%1 / %2").arg(p.standard).arg(p.high);
}

// Receives the full argument list, --simulator and --data-dir included, so createInstrument and
// readSettings each take what they need from it. Returns 1 when no instrument can be made or it
// does not come on-line, and 0 after the whole identity has been printed.
int deviceInfo(const QStringList& args, Io io)
{
    RealClock clock;
    QString error;
    // A null device means createInstrument failed, and its reason is in error.
    std::unique_ptr<HidDevice> device = createInstrument(args, clock, &error);
    if (!device) {
        io.err << "vyra-cli device: " << error << "\n";
        return 1;
    }
    const Settings settings = readSettings(args);
    InstrumentLink link(clock);
    // The session drives the device through the link, and start() must run before any of the
    // session's queries below.
    DeviceSession session(*device, link, settings);
    session.start();
    // The "simulated" or "USB" label comes from the arguments, not from the device that was
    // actually made.
    io.out << "instrument:        " << (simulatorRequested(args) ? "simulated" : "USB") << "\n";
    io.out << "on-line:           " << (session.InstrumentOnLine() ? "yes" : "no") << "\n";
    if (!session.InstrumentOnLine()) {
        // The session's search error is preferred, the device's own error string is the fallback,
        // and the reason line is left out when both are empty.
        const QString why =
            session.searchError().isEmpty() ? device->errorString() : session.searchError();
        if (!why.isEmpty())
            io.out << "reason:            " << why << "\n";
        return 1;
    }
    // Registers are read through the link only once the instrument is known to be on-line.
    const Trims trims = link.ReadTrims();
    io.out << "hardware version:  " << session.HardwareVersion() << "\n"
           << "model:             "
           << (session.RegisterCalibratedModel()
                   ? "register-calibrated (keeps its own full-scale counts)"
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
           << "report lengths:    " << device->inputReportLength() << " in, "
           << device->outputReportLength() << " out\n"
           << "full scale (standard / high) in force:\n"
           << "  probe            " << pair(session.fullScaleInForce(false)) << "\n"
           << "  patch channels   " << pair(session.fullScaleInForce(true)) << "\n";
    // The note names the source of the full-scale values in force, chosen by the same model test
    // as the model line above.
    if (session.RegisterCalibratedModel())
        io.out << "  (from the instrument's registers 0B/0C and 09/0A)\n";
    else
        io.out << "  (from the settings file; the model registers are not used)\n";
    // What calibration learned for an ordinary instrument, and when.
    io.out << "learned (standard / high):\n"
           << "  probe            " << pair(session.probeFullScale()) << "\n"
           << "  patch channels   " << pair(session.patchFullScale()) << "\n"
           << "calibration date:  " << settings.value(Settings::CalibrationDate) << "\n";
    return 0;
}

} // namespace

int deviceCommand(QStringList args, Io io)
{
    // args.value(0) gives an empty string for an empty list, so a bare "device" falls through to
    // the usage error.
    if (args.value(0) == QLatin1String("info")) {
        args.removeFirst();
        const QStringList rest = withoutSimulatorFlag(args);
        bool dirGiven = false;
        // The check runs on a copy: --data-dir is removed only there, and deviceInfo still gets it
        // in args. Anything left besides the simulator flag and --data-dir is a usage error.
        QStringList check = rest;
        takeOption(check, QStringLiteral("data-dir"), &dirGiven);
        if (check.isEmpty())
            return deviceInfo(args, io);
    }
    return usageError(io.err, "device");
}

} // namespace vyra::cli
