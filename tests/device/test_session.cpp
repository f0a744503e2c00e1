// The device session and the start-up check against the simulated
// instrument on the virtual clock.
#include "core/clock.h"
#include "core/settings.h"
#include "device/devicesession.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"
#include "device/startupcheck.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vyra;
using Lamp = StartupState::Lamp;

// Lets Balloon be held in a QVariant, the form in which QSignalSpy keeps signal arguments.
Q_DECLARE_METATYPE(vyra::Balloon)

namespace {

// Puts a simulated instrument, an instrument link and a device session on one virtual clock
// starting at 0 and records every balloon the session requests. Members are declared so the
// session, given the simulator, link and settings, is built last and destroyed first.
struct Rig
{
    // The scenario starts with the operator model disabled and a fixed serial number; tune may
    // change any field before the simulator is built from it.
    explicit Rig(const std::function<void(Scenario&)>& tune = {})
    {
        Scenario s;
        s.operatorModel.enabled = false;
        s.serialNumber = QStringLiteral("0123456789AB");
        if (tune)
            tune(s);
        sim = std::make_unique<SimulatedInstrument>(clock, s);
        session = std::make_unique<DeviceSession>(*sim, link, settings);
        QObject::connect(session.get(), &DeviceSession::balloonRequested,
                         [this](const Balloon& b) { balloons << b; });
    }
    // Advances the virtual clock by 10 ms; tests call it after plugging or unplugging so the
    // session has handled the change before they look.
    void settle() { clock.sleep(10); }

    VirtualClock clock{0};
    Settings settings;
    std::unique_ptr<SimulatedInstrument> sim;
    InstrumentLink link{clock};
    std::unique_ptr<DeviceSession> session;
    QList<Balloon> balloons;
};

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attachedAtStartIsFoundWithoutBalloon()
    {
        Rig r;
        // Attached before start, so the spy sees the tray change made when start finds the
        // instrument.
        QSignalSpy tray(r.session.get(), &DeviceSession::trayChanged);
        r.session->start();
        QVERIFY(r.session->InstrumentOnLine());
        QVERIFY(r.balloons.isEmpty());
        QCOMPARE(r.session->SerialNumber(), QStringLiteral("0123456789AB"));
        // Unless a scenario changes it, the hardware version ends in "A01", which is not
        // register-calibrated, and both full-scale values read 4060.
        QCOMPARE(r.session->HardwareVersion(), QStringLiteral("VYRA6-20051001-A01"));
        QVERIFY(!r.session->RegisterCalibratedModel());
        QCOMPARE(r.session->modelFullScale(), (FullScalePair{4060, 4060}));
        QCOMPARE(tray.size(), 1);
        // The second argument of trayChanged carries the tray text.
        QCOMPARE(tray[0][1].toString(), QStringLiteral("Torvix\nV.Y.R.A. is on-line."));
        QCOMPARE(r.link.device(), r.sim.get());
    }

    void laterArrivalShowsTheBalloon()
    {
        // An instrument found at start gets no balloon; one arriving later gets a ten-second
        // information balloon.
        Rig r([](Scenario& s) { s.attached = false; });
        r.session->start();
        QVERIFY(!r.session->InstrumentOnLine());
        QVERIFY(!r.link.isDeviceOpen());
        r.sim->plug();
        r.settle();
        QVERIFY(r.session->InstrumentOnLine());
        QCOMPARE(r.balloons.size(), 1);
        QCOMPARE(r.balloons[0].kind, Balloon::Kind::Information);
        QCOMPARE(r.balloons[0].title, QStringLiteral("VYRA Information"));
        QCOMPARE(r.balloons[0].text, QStringLiteral("VYRA 已連線"));
        QCOMPARE(r.balloons[0].durationMs, 10000);
    }

    void anotherDeviceChangesNothing()
    {
        Rig r;
        r.session->start();
        const int exchanged = r.sim->reportsWritten();
        // An arrival that is not the instrument starts no report exchange, so the written report
        // count stays the same.
        r.sim->attachOtherDevice();
        r.settle();
        QVERIFY(r.session->InstrumentOnLine());
        QVERIFY(r.balloons.isEmpty());
        QCOMPARE(r.sim->reportsWritten(), exchanged);
    }

    void unplugAndReplugWhileIdle()
    {
        Rig r;
        r.session->start();
        r.sim->unplug();
        r.settle();
        QVERIFY(!r.session->InstrumentOnLine());
        // Removal closes the simulator, flushes it once, shows an error balloon and sets the
        // off-line tray hint.
        QVERIFY(!r.sim->isOpen());
        QCOMPARE(r.sim->flushCount(), 1);
        QCOMPARE(r.balloons.size(), 1);
        QCOMPARE(r.balloons[0].kind, Balloon::Kind::Error);
        QCOMPARE(r.balloons[0].text, QStringLiteral("VYRA 已中斷連線！"));
        QCOMPARE(r.session->trayHint(), QStringLiteral("Torvix\nV.Y.R.A. is off-line !!"));
        // With no device open the command fails without waiting on the clock.
        QVERIFY(!r.link.SendCommand(QStringLiteral("L0000"))); // no device: at once

        // Another instrument goes in: everything is read anew.
        r.sim->scenario().makeRegisterCalibratedModel();
        // For a register-calibrated model the serial comes from registers 0 to 5 as two hex digits
        // each, and the standard full scale from 0x0B (high) and 0x0C (low): 0x0F and 0xB4 give
        // 0x0FB4 = 4020.
        for (int i = 0; i < 6; ++i)
            r.sim->setRegister(i, 0xA0 + i);
        r.sim->setRegister(0x0B, 0x0F);
        r.sim->setRegister(0x0C, 0xB4);
        r.sim->plug();
        r.settle();
        QVERIFY(r.session->InstrumentOnLine());
        // The second instrument adds a second balloon, and nothing read from the first one is
        // kept.
        QCOMPARE(r.balloons.size(), 2);
        QCOMPARE(r.session->SerialNumber(), QStringLiteral("A0A1A2A3A4A5"));
        QVERIFY(r.session->RegisterCalibratedModel());
        QCOMPARE(r.session->modelFullScale().standard, 0x0FB4);
    }

    void replugFasterThanEventsRun()
    {
        // Removal and arrival both wait in the queue: the instrument is
        // released first, then taken again.
        Rig r;
        r.session->start();
        QSignalSpy onLine(r.session.get(), &DeviceSession::onLineChanged);
        r.sim->unplug();
        r.sim->plug();
        r.settle();
        QVERIFY(r.session->InstrumentOnLine());
        // Two on-line changes (off, then on), an error balloon before the information one, and
        // still a single flush.
        QCOMPARE(onLine.size(), 2);
        QCOMPARE(r.balloons.size(), 2);
        QCOMPARE(r.balloons[0].kind, Balloon::Kind::Error);
        QCOMPARE(r.balloons[1].kind, Balloon::Kind::Information);
        QCOMPARE(r.sim->flushCount(), 1);
    }

    void modelFlagWithBlanksAroundTheText()
    {
        Rig r([](Scenario& s) {
            // The blanks are trimmed for HardwareVersion and for the model check alike, so the
            // model full scale matches the scenario's pair.
            s.hardwareVersion = QStringLiteral("  VYRA6-20051706-A02 \t");
            s.modelFullScale = {4020, 3990};
        });
        r.session->start();
        QCOMPARE(r.session->HardwareVersion(), QStringLiteral("VYRA6-20051706-A02"));
        QVERIFY(r.session->RegisterCalibratedModel());
        QCOMPARE(r.session->modelFullScale(), (FullScalePair{4020, 3990}));
    }

    void fullScaleInForce_data()
    {
        QTest::addColumn<bool>("model");
        QTest::addColumn<bool>("patch");
        QTest::addColumn<int>("standard");
        QTest::addColumn<int>("high");
        QTest::newRow("probe pair") << false << false << 3010 << 3020;
        QTest::newRow("patch pair") << false << true << 3030 << 3040;
        QTest::newRow("model, probe") << true << false << 4020 << 3990;
        QTest::newRow("model, patch") << true << true << 4020 << 3990;
    }
    void fullScaleInForce()
    {
        QFETCH(bool, model);
        QFETCH(bool, patch);
        QFETCH(int, standard);
        QFETCH(int, high);
        Rig r([&](Scenario& s) {
            if (model)
                s.makeRegisterCalibratedModel();
            s.modelFullScale = {4020, 3990};
        });
        for (int line = 1; line <= 4; ++line)
            r.settings.setInteger(line, 3000 + 10 * line);
        r.session->start();
        QCOMPARE(r.session->fullScaleInForce(patch), (FullScalePair{standard, high}));
    }

    void heldByAnotherProgram()
    {
        Rig r([](Scenario& s) { s.heldByOther = true; });
        r.session->start();
        QVERIFY(!r.session->InstrumentOnLine());
        // The search error mentions the other holder; the start-up check then refuses to run and
        // passes that error on as its detail.
        QVERIFY(r.session->searchError().contains(QStringLiteral("another")));
        StartupCheck check(*r.session, r.link, r.clock);
        QVERIFY(!check.run());
        QCOMPARE(check.state().message, StartupCheck::notStartedMessage());
        QCOMPARE(check.state().detail, r.session->searchError());
    }

    void probeFaultBalloon()
    {
        FaultRule f;
        f.kind = FaultRule::Kind::ProbeFault;
        f.command = QStringLiteral("D");
        f.count = 2;
        Rig r([&](Scenario& s) { s.faults << f; });
        r.session->start();
        // Hidden balloons are counted from here on, after start.
        QSignalSpy hidden(r.session.get(), &DeviceSession::balloonHidden);
        // The fault rule answers the first two "D" commands with a probe fault: after both,
        // exactly one error balloon is up, and the third read, past the fault count, hides it.
        r.link.ReadProbeValue();
        r.link.ReadProbeValue();
        QCOMPARE(r.balloons.size(), 1);
        QCOMPARE(r.balloons[0].kind, Balloon::Kind::Error);
        QCOMPARE(r.balloons[0].text, QStringLiteral("V.Y.R.A. 檢測棒異常！請檢查.."));
        QCOMPARE(hidden.size(), 0);
        r.link.ReadProbeValue();
        QCOMPARE(hidden.size(), 1);
    }

    void removalDuringACommand()
    {
        FaultRule f;
        f.kind = FaultRule::Kind::Removal;
        f.command = QStringLiteral("D");
        Rig r([&](Scenario& s) { s.faults << f; });
        r.session->start();
        const qint64 t = r.clock.now();
        // A removal during the command makes the read return 0 at once, without the clock moving;
        // the session goes off-line only once the clock moves on.
        QCOMPARE(r.link.ReadProbeValue(), 0);
        QCOMPARE(r.clock.now(), t);
        r.settle();
        QVERIFY(!r.session->InstrumentOnLine());
    }

    // The start-up check.

    void checkOnLineSendsEachLampGroupOnce()
    {
        Rig r;
        // Commands sent during start are cleared so only the check's own commands are compared.
        r.session->start();
        r.sim->clearRecords();
        StartupCheck check(*r.session, r.link, r.clock);
        QList<StartupState> seen;
        connect(&check, &StartupCheck::changed, [&](const StartupState& s) { seen << s; });
        const qint64 t0 = r.clock.now();
        QVERIFY(check.run());
        // Each lamp group is sent once, in this order, ending with "X0000".
        QCOMPARE(r.sim->commands(), (QStringList{"C007F", "F00FF", "A00FF", "A0000", "B00FF",
                                                 "B0000", "I00FF", "X0000"}));
        // The check takes at least DurationMs of virtual time and ends within 50 ms after it.
        QVERIFY(r.clock.now() - t0 >= StartupCheck::DurationMs);
        QVERIFY(r.clock.now() - t0 < StartupCheck::DurationMs + 50);

        // Lamps light one by one as the progress passes their marks; the
        // identity appears above 26 per cent.
        int lastProgress = -1;
        for (const StartupState& s : seen) {
            // Progress never goes back between reported states.
            QVERIFY(s.progress >= lastProgress);
            lastProgress = s.progress;
            const int lit = int(std::count(s.lamps.begin(), s.lamps.end(), Lamp::Green));
            // Lamp marks are 13, 26, 40, 53, 66 and 80 per cent, with the first lamp lit from the
            // start: progress 30 passes two marks, so three lamps are green.
            const int expected = 1 + (s.progress > 13) + (s.progress > 26) + (s.progress > 40) +
                                 (s.progress > 53) + (s.progress > 66) + (s.progress > 80);
            QCOMPARE(lit, expected);
            // The serial text stays empty up to and including 26 per cent.
            QCOMPARE(s.serialText.isEmpty(), s.progress <= 26);
        }
        const StartupState& end = check.state();
        // On success the exit button is hidden.
        QVERIFY(end.finished && end.onLine && !end.exitVisible);
        QCOMPARE(end.progress, 100);
        QCOMPARE(end.statusLine, QStringLiteral("Done."));
        QCOMPARE(end.serialText, QStringLiteral("0123456789AB"));
        QCOMPARE(end.hardwareText, QStringLiteral("VYRA6-20051001-A01"));

        // A second run reports success again without sending anything.
        QVERIFY(check.run()); // once only
        QCOMPARE(r.sim->commands().size(), 8);
    }

    void checkOutcomes_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("hardware");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("serialText");
        QTest::addColumn<QString>("hardwareText");
        // Without an instrument every lamp is red and both identity fields read "None!".
        QTest::newRow("no instrument") << false << "VYRA6-20051001-A01" << int(Lamp::Red)
                                       << StartupCheck::notStartedMessage() << "None!"
                                       << "None!";
        // A blank hardware version counts as an interface error: yellow lamps, the serial still
        // shown and "USB Status Error!" as the hardware text.
        QTest::newRow("no hardware version")
            << true << "   " << int(Lamp::Yellow) << StartupCheck::interfaceErrorMessage()
            << "0123456789AB"
            << "USB Status Error!";
    }
    void checkOutcomes()
    {
        QFETCH(bool, attached);
        QFETCH(QString, hardware);
        QFETCH(int, colour);
        QFETCH(QString, message);
        QFETCH(QString, serialText);
        QFETCH(QString, hardwareText);
        Rig r([&](Scenario& s) {
            s.attached = attached;
            s.hardwareVersion = hardware;
        });
        r.session->start();
        r.sim->clearRecords();
        StartupCheck check(*r.session, r.link, r.clock);
        QSignalSpy finished(&check, &StartupCheck::finished);
        // In both cases the run fails and the session ends off-line, even with the instrument
        // attached.
        QVERIFY(!check.run());
        QVERIFY(!r.session->InstrumentOnLine());
        QVERIFY(r.sim->commands().isEmpty()); // no lamp test, no "X0000"
        const StartupState& s = check.state();
        QVERIFY(s.finished && !s.onLine && s.exitVisible);
        QCOMPARE(s.message, message);
        // The status line repeats the message.
        QCOMPARE(s.statusLine, message);
        QCOMPARE(s.serialText, serialText);
        QCOMPARE(s.hardwareText, hardwareText);
        for (Lamp l : s.lamps)
            QCOMPARE(int(l), colour);
        QCOMPARE(finished.size(), 1);
        // finished is emitted exactly once, carrying false.
        QCOMPARE(finished[0][0].toBool(), false);
    }

    void checkWithASlowInstrumentStillSendsEachGroupOnce()
    {
        // Each answer takes 60 ms; the check must wait for it and not send a group again.
        Rig r([](Scenario& s) { s.answerDelayMs = 60; });
        r.session->start();
        r.sim->clearRecords();
        StartupCheck check(*r.session, r.link, r.clock);
        QVERIFY(check.run());
        QCOMPARE(r.sim->commands(), (QStringList{"C007F", "F00FF", "A00FF", "A0000", "B00FF",
                                                 "B0000", "I00FF", "X0000"}));
    }

    void exitButtonTakesTheInstrumentOffLine()
    {
        Rig r;
        r.session->start();
        StartupCheck check(*r.session, r.link, r.clock);
        // exit works without a prior run and takes the instrument off-line.
        check.exit();
        QVERIFY(!r.session->InstrumentOnLine());
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
