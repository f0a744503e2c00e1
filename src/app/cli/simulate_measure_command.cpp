// vyra-cli simulate measure: one whole measurement of the 24 points by the
// measuring session against the simulated instrument, on virtual time.
#include "app/cli/commands.h"

#include "core/clock.h"
#include "core/datafolder.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "device/instrumentfactory.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"
#include "measure/measurementjson.h"
#include "measure/measurementsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace vyra::cli {

namespace {
constexpr qint64 RunLimitMs = 60 * 60 * 1000;
} // namespace

int simulateMeasureCommand(QStringList args, Io io)
{
    bool given = false;
    const QString name = takeOption(args, QStringLiteral("scenario"), &given);
    bool orderGiven = false;
    const QString order = takeOption(args, QStringLiteral("order"), &orderGiven);
    const bool manual = takeFlag(args, QStringLiteral("manual"));
    const bool high = takeFlag(args, QStringLiteral("high-potential"));
    if (!args.isEmpty() || (given && name.isEmpty())) {
        return usageError(io.err, "simulate measure");
    }
    Scenario scenario;
    QString error;
    if (!loadScenario(given ? name : QLatin1String(DefaultScenarioName), &scenario, &error)) {
        io.err << "vyra-cli simulate measure: " << error << "\n";
        return 1;
    }

    // Settings of their own: nothing of the user's data folder is touched.
    QTemporaryDir dir;
    Settings settings;
    if (orderGiven)
        settings.setInteger(Settings::ColumnOrderOption, order.toInt());
    if (manual)
        settings.setInteger(Settings::MeasureMode, 0);
    settings.rebuildTables();
    if (orderGiven)
        for (int s = 1; s <= PointCount; ++s)
            scenario.order[std::size_t(s - 1)] = settings.tables().SequencePoint(s);

    VirtualClock clock;
    Workspace ws(settings, dir.filePath(QLatin1String(Settings::FileName)), clock,
                 DataFolder(dir.path()));
    SimulatedInstrument sim(clock, scenario);
    InstrumentLink link(clock);
    if (!sim.open()) {
        io.err << "vyra-cli simulate measure: " << sim.errorString() << "\n";
        return 1;
    }
    link.setDevice(&sim);
    ws.link = &link;
    ws.measurement.highPotential = high;

    SessionServices services;
    QStringList questions;
    services.ask = [&questions](MessageKind kind, const QString& text) {
        questions << text;
        return kind != MessageKind::Question; // go on: confirm the potential, keep measuring
    };
    if (scenario.isRegisterCalibratedModel())
        services.modelFullScale = [&link] { return std::optional(link.ReadModelFullScale(true)); };
    MeasurementSession session(ws, services);
    // Manual mode: "Start" is pressed a second after each point is shown.
    if (manual)
        QObject::connect(&session, &MeasurementSession::phaseChanged, &session,
                         [&](MeasurementSession::Phase p) {
                             if (p == MeasurementSession::Phase::Waiting)
                                 clock.schedule(1000, [&session] { session.pressStart(); });
                         });
    // Every run ends: a measurement that has not ended after an hour of
    // (virtual) time never will (an operator who never touches, an
    // instrument that is always busy); it is stopped.
    bool timedOut = false;
    clock.schedule(RunLimitMs, [&] {
        timedOut = true;
        session.stop();
    });
    const qint64 started = clock.now();
    const bool ran = session.run();

    static const char* const ends[] = {"none", "completed", "stopped", "offline", "refused"};
    QJsonObject out;
    out.insert(QStringLiteral("scenario"), scenario.name.isEmpty() ? name : scenario.name);
    out.insert(QStringLiteral("end"), timedOut ? QLatin1String("time limit")
                                               : QLatin1String(ends[int(session.lastEnd())]));
    out.insert(QStringLiteral("virtualMs"), double(clock.now() - started));
    out.insert(QStringLiteral("exchanges"), sim.reportsWritten());
    out.insert(QStringLiteral("questions"), QJsonArray::fromStringList(questions));
    out.insert(QStringLiteral("measurement"), measurementToJson(ws.measurement));
    io.out << QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented));
    if (timedOut)
        io.err << "vyra-cli simulate measure: no end after " << RunLimitMs / 60000
               << " minutes of simulated time; stopped\n";
    return ran && !timedOut && session.lastEnd() == MeasurementSession::End::Completed ? 0 : 1;
}

} // namespace vyra::cli
