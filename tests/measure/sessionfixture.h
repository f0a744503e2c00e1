#pragma once

// A workspace with a simulated instrument on the virtual clock.

#include "core/clock.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"
#include "measure/measurementsession.h"

#include <QTemporaryDir>

#include <memory>

namespace vyra::testing {

struct SessionFixture
{
    explicit SessionFixture(Scenario scenario = {}, const Settings& base = {})
        : settings(base), ws(settings, dir.filePath(QStringLiteral("EkDefTw6c.ini")), clock,
                             DataFolder(dir.path())),
          sim(clock, std::move(scenario)), link(clock)
    {
        settings.rebuildTables();
        sim.open();
        link.setDevice(&sim);
        ws.link = &link;
    }

    // A session whose questions take the queued answers (no when none left)
    // and are recorded.
    std::unique_ptr<MeasurementSession> session()
    {
        SessionServices s;
        s.ask = [this](MessageKind kind, const QString& text) {
            asked << qMakePair(kind, text);
            if (!isQuestion(kind))
                return true;
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        s.dayNow = [] { return 46000.5; };
        return std::make_unique<MeasurementSession>(ws, s);
    }

    QTemporaryDir dir;
    VirtualClock clock;
    Settings settings;
    Workspace ws;
    SimulatedInstrument sim;
    InstrumentLink link;
    QList<bool> answers;
    QList<QPair<MessageKind, QString>> asked;
};

// A scenario without noise, so that values are exact.
inline Scenario quietScenario()
{
    Scenario s;
    s.noiseCounts = 0;
    return s;
}

} // namespace vyra::testing
