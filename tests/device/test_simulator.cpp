// The simulated instrument: scenarios, the operator model, the calibration
// reference, lamps and sounds, the bus.
#include "core/clock.h"
#include "core/meridian.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"

#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vyra;

namespace {

// Test harness: builds a simulated instrument from a scenario, opens it and puts the link in front
// of it, so each test talks to it only through link commands and probe reads.
struct Rig
{
    // The tune callback edits a default Scenario before the instrument is built, so each test
    // changes only the settings it needs.
    explicit Rig(const std::function<void(Scenario&)>& tune = {})
    {
        Scenario s;
        if (tune)
            tune(s);
        // The instrument is opened before the link gets it, so the first command sent already
        // finds an open device.
        sim = std::make_unique<SimulatedInstrument>(clock, s);
        sim->open();
        link.setDevice(sim.get());
    }
    // Each command must be accepted; QVERIFY inside a helper only returns from the helper, so a
    // refusal records a failure but the calling test runs on.
    void send(std::initializer_list<const char*> commands)
    {
        for (const char* c : commands)
            QVERIFY(link.SendCommand(QLatin1String(c)));
    }
    // Reads until the reading passes (above) or falls to (below) the
    // threshold; the time it took, or -1.
    qint64 waitReading(bool above, int threshold = 20, qint64 limit = 20000)
    {
        // Nothing in the loop sleeps, so the loop ends only as far as each read moves the virtual
        // clock forward.
        const qint64 t0 = clock.now();
        while (clock.now() - t0 < limit) {
            const int r = link.ReadProbeValue();
            // The default threshold of 20 matches holdPoint, which treats a reading of 20 or less
            // as no contact.
            if (above ? r > threshold : r <= threshold)
                return clock.now() - t0;
        }
        // -1 means the limit ran out; earlyLiftAndHeldOn expects this for a 6500 ms wait while the
        // probe is still held on.
        return -1;
    }
    // Holds the point like a measuring loop: false when the probe left early.
    bool holdPoint(qint64 ms, double* mean)
    {
        // Mirrors a measuring loop: any reading of 20 or less ends the hold at once, and *mean is
        // then left untouched.
        const qint64 t0 = clock.now();
        double sum = 0;
        int n = 0;
        while (clock.now() - t0 < ms) {
            const int r = link.ReadProbeValue();
            if (r <= 20)
                return false;
            // The first 500 ms are left out of the mean. With ms = 2500, only readings between 500
            // and 2500 ms are averaged.
            if (clock.now() - t0 > 500) {
                sum += r;
                ++n;
            }
        }
        *mean = n ? sum / n : 0;
        return true;
    }
    // Declared before sim and link so that it exists when link{clock} is built. Members are
    // destroyed in reverse order, so link, which holds sim.get(), goes before sim.
    VirtualClock clock{0};
    std::unique_ptr<SimulatedInstrument> sim;
    InstrumentLink link{clock};
};

// VYRA_SOURCE_DIR must expand to a string literal, because it is joined to "/" at compile time.
QString sourceFile(const char* relative)
{
    return QStringLiteral(VYRA_SOURCE_DIR "/") + QLatin1String(relative);
}

} // namespace

class TestSimulator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every part of the scenario is set away from its default, so the round trip covers the nested
    // fields, lists and faults. The test compares JSON with JSON, so it passes only if fromJson
    // reads back every field that toJson writes.
    void scenarioJsonRoundTrip()
    {
        Scenario s;
        s.name = QStringLiteral("round trip");
        s.makeRegisterCalibratedModel();
        s.trims = {1, 2, 3, 4};
        s.subject[5] = 12.5;
        s.operatorModel.earlyLifts << OperatorModel::EarlyLift{3, 700, 2};
        s.operatorModel.heldOn << 7;
        FaultRule f;
        f.kind = FaultRule::Kind::Removal;
        f.reattachMs = 2000;
        f.command = QStringLiteral("D");
        s.faults << f;
        s.plugEvents << PlugEvent{500, false};
        Scenario back;
        QString error;
        QVERIFY2(Scenario::fromJson(s.toJson(), &back, &error), qPrintable(error));
        QCOMPARE(back.toJson(), s.toJson());
    }

    // Each row pairs a JSON document that must be refused with a substring that the error message
    // must contain. Only that fragment is checked, not the whole message.
    void scenarioErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown key")
            << QByteArray(R"({"operator": {"holdMS": 3}})") << "unknown key \"holdMS\"";
        QTest::newRow("wrong type")
            << QByteArray(R"({"instrument": {"attached": 1}})") << "instrument.attached";
        QTest::newRow("unknown fault")
            << QByteArray(R"({"faults": [{"kind": "smoke"}]})") << "faults[].kind";
        QTest::newRow("short subject")
            << QByteArray(R"({"subject": {"values": [1, 2]}})") << "24 values";
        // Point 1 appears twice and point 2 never does, while the list still has 24 entries.
        QTest::newRow("order repeats a point")
            << QByteArray(
                   R"({"subject": {"order": [1,1,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24]}})")
            << "each point";
        QTest::newRow("serial too short")
            << QByteArray(R"({"instrument": {"serialNumber": "12"}})") << "12 hexadecimal";
        QTest::newRow("out of range")
            << QByteArray(R"({"instrument": {"inputReportLength": 0}})") << "from 6";
        // Files that cannot run: refused when read.
        QTest::newRow("report length 1")
            << QByteArray(R"({"instrument": {"outputReportLength": 1}})") << "from 6";
        QTest::newRow("shift key 100000")
            << QByteArray(R"({"instrument": {"shiftKey": [100000, 0, 0, 0, 0]}})") << "0..255";
        QTest::newRow("answer at once")
            << QByteArray(R"({"instrument": {"answerDelayMs": 0}})") << "from 1";
        QTest::newRow("negative reading")
            << QByteArray(
                   R"({"subject": {"values": [-5,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]}})")
            << "0..400";
        QTest::newRow("huge reference")
            << QByteArray(R"({"reference": {"countsAt200uA": 100000}})") << "from 1";
        QTest::newRow("delay fault of 0")
            << QByteArray(R"({"faults": [{"kind": "delay", "delayMs": 0}]})") << "faults[].delayMs";
    }
    // An invalid JSON text would become an empty object here, so every row is written as valid
    // JSON that breaks only one scenario rule.
    void scenarioErrors()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        Scenario s;
        QString message;
        QVERIFY(!Scenario::fromJson(QJsonDocument::fromJson(json).object(), &s, &message));
        QVERIFY2(message.contains(error), qPrintable(message));
    }

    void shippedScenariosLoad()
    {
        const QDir dir(sourceFile("data/scenarios"));
        const QStringList files = dir.entryList({QStringLiteral("*.json")});
        // Requiring demo.json keeps an empty or misplaced folder from passing with no files
        // checked.
        QVERIFY(files.contains(QStringLiteral("demo.json")));
        for (const QString& f : files) {
            Scenario s;
            QString error;
            QVERIFY2(Scenario::load(dir.filePath(f), &s, &error), qPrintable(error));
        }
    }

    void operatorMeasuresTheSequence()
    {
        // A measuring loop in miniature: ask for contact, hold 2500 ms, show
        // a verdict, wait for the lift.
        Rig r;
        r.send({"X0000", "L0000", "I0000", "K0001"});
        const PointTables tables;
        const qint64 start = r.clock.now();
        // s is the position in the sequence. tables.SequencePoint(s) gives the point the operator
        // should touch at that position, and the expected mean uses that point's demo subject
        // value.
        for (int s = 1; s <= 24; ++s) {
            r.send({"F007F", "C0000"});
            QVERIFY(r.waitReading(true) >= 0);
            QCOMPARE(r.sim->touchedPoint(), tables.SequencePoint(s));
            r.send({"C007F", "F0000"});
            double mean = 0;
            QVERIFY(r.holdPoint(2500, &mean));
            const double expected =
                Scenario::demoSubject()[std::size_t(tables.SequencePoint(s) - 1)] * 20;
            // The tolerance of 10 counts allows for the scenario's default noise, which this test
            // leaves on.
            QVERIFY2(std::abs(mean - expected) < 10,
                     qPrintable(QStringLiteral("%1 %2").arg(mean).arg(expected)));
            r.send({"F00FF", "C0000"});
            QVERIFY(r.waitReading(false) >= 0);
        }
        r.send({"X0000"});
        // Virtual minutes: 24 x (approach 1.2 s + 2.5 s + lift 0.4 s).
        const qint64 took = r.clock.now() - start;
        // The bounds are 24 × 4000 = 96000 ms and 24 × 4300 = 103200 ms. The commented estimate of
        // 4.1 s per point, 98400 ms in all, falls inside them.
        QVERIFY2(took > 24 * 4000 && took < 24 * 4300, qPrintable(QString::number(took)));
        QCOMPARE(r.sim->lamp('F'), int(LampOff));
        QCOMPARE(r.sim->lamp('C'), int(LampOff));
    }

    // The loop resends the contact request for the same first point after each failed hold,
    // counting lifts until a hold lasts the full 2500 ms.
    void earlyLiftAndHeldOn()
    {
        Rig r([](Scenario& s) {
            s.operatorModel.earlyLifts << OperatorModel::EarlyLift{1, 1000, 2};
            s.operatorModel.heldOn << 1;
            s.operatorModel.heldOnMs = 7000;
        });
        r.send({"X0000", "L0000", "K0001"});
        const int first = PointTables().SequencePoint(1);
        int lifts = 0;
        double mean = 0;
        for (;;) {
            r.send({"F007F", "C0000"});
            QVERIFY(r.waitReading(true) >= 0);
            QCOMPARE(r.sim->touchedPoint(), first);
            r.send({"C007F", "F0000"});
            if (r.holdPoint(2500, &mean))
                break;
            ++lifts;
        }
        QCOMPARE(lifts, 2);
        r.send({"F00FF", "C0000"});
        // Held on: still touching 6.5 s after the verdict, gone after 7 s.
        QCOMPARE(r.waitReading(false, 20, 6500), -1);
        QVERIFY(r.waitReading(false, 20, 1000) >= 0);
        // After the held-on probe finally leaves, the operator has moved on to sequence position
        // 2.
        QCOMPARE(r.sim->operatorSequence(), 2);
    }

    void fixedHoldTime()
    {
        Rig r([](Scenario& s) {
            s.operatorModel.holdMs = 1000;
            s.operatorModel.approachMs = 300;
        });
        // No commands are sent between contact and lift, so the operator model alone decides how
        // long the touch lasts.
        r.send({"K0001", "F007F", "C0000"});
        const qint64 approach = r.waitReading(true);
        // The window of about ±10 ms around approachMs allows for the time between reads; the hold
        // window around holdMs is tighter.
        QVERIFY2(approach >= 290 && approach <= 304, qPrintable(QString::number(approach)));
        const qint64 hold = r.waitReading(false);
        QVERIFY2(hold >= 996 && hold <= 1004, qPrintable(QString::number(hold)));
        QCOMPARE(r.sim->operatorSequence(), 2);
        // Still asked for contact: the next point follows.
        QVERIFY(r.waitReading(true) >= 0);
        QCOMPARE(r.sim->touchedPoint(), PointTables().SequencePoint(2));
    }

    // With noise at 0 and the operator model off, readings are exact. Standard is 78 × 20 = 1560;
    // high is 1560 × 1.12 = 1747.2, rounded to 1747.
    void highPotentialReadsHigher()
    {
        Rig r([](Scenario& s) {
            s.noiseCounts = 0;
            s.operatorModel.enabled = false;
        });
        r.send({"K0001"});
        r.sim->touchPoint(1);
        // Waits 3000 ms after the touch before reading, so the reading is settled.
        r.clock.sleep(3000);
        const int standard = r.link.ReadProbeValue();
        r.send({"H0000"});
        const int high = r.link.ReadProbeValue();
        QCOMPARE(standard, 78 * 20);
        QCOMPARE(high, qRound(78 * 20 * 1.12));
        r.send({"K0000"});
        QVERIFY(r.link.ReadProbeValue() < 10); // input off
    }

    // A trimRegister of -1 skips the register check. Otherwise the register must hold the last two
    // hex digits of the last command, for example "G0078" gives 0x78 = 120.
    void calibrationReference_data()
    {
        QTest::addColumn<bool>("model");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("trimRegister");
        QTest::newRow("ordinary, standard") << false << QStringList{} << 3000 << -1;
        QTest::newRow("ordinary, high") << false << QStringList{"H0000"} << 3050 << -1;
        QTest::newRow("ordinary ignores gain") << false << QStringList{"G0078"} << 3000 << -1;
        QTest::newRow("model at trim 20") << true << QStringList{"G0014"} << 3460 << 0x0E;
        QTest::newRow("model at trim 120") << true << QStringList{"G0078"} << 4060 << 0x0E;
        QTest::newRow("model, high, trim 120")
            << true << QStringList{"H0000", "G0078"} << 4060 << 0x0D;
        QTest::newRow("model, patch target")
            << true << QStringList{"N00FF", "G0078"} << 4060 << 0x10;
    }
    void calibrationReference()
    {
        QFETCH(bool, model);
        QFETCH(QStringList, commands);
        QFETCH(int, expected);
        QFETCH(int, trimRegister);
        Rig r([&](Scenario& s) {
            s.noiseCounts = 0;
            if (model)
                s.makeRegisterCalibratedModel();
        });
        r.send({"X0000", "N0000", "K0001", "L0000", "C0000", "F007F"});
        // The threshold of 1000 keeps the wait from ending until contact reads above 1000. The
        // next line then checks that the contact is the reference grip.
        QVERIFY(r.waitReading(true, 1000) >= 0);
        QCOMPARE(r.sim->contact(), SimulatedInstrument::Contact::Grip);
        for (const QString& c : commands)
            QVERIFY(r.link.SendCommand(c));
        // Waits 2000 ms after the commands before the exact comparison, since noise is 0.
        r.clock.sleep(2000);
        QCOMPARE(r.link.ReadProbeValue(), expected);
        if (trimRegister >= 0)
            QCOMPARE(r.sim->registerValue(trimRegister),
                     commands.last().right(2).toInt(nullptr, 16));
        // The verdict lamps send the operator away.
        r.send({"F00FF", "C0000"});
        QVERIFY(r.waitReading(false, 1000) >= 0);
    }

    void lampsAndSoundsAreRecorded()
    {
        Rig r;
        // Six commands are sent: five change lamps and S8863 is a sound. The A lamp goes on and
        // off again, so it ends Off but adds two changes.
        r.send({"C007F", "F00FF", "A00FF", "A0000", "B00FF", "S8863"});
        QCOMPARE(r.sim->lamp('C'), int(LampHalf));
        QCOMPARE(r.sim->lamp('F'), int(LampFull));
        QCOMPARE(r.sim->lamp('A'), int(LampOff));
        QCOMPARE(r.sim->lamp('B'), int(LampFull));
        QCOMPARE(r.sim->lampChanges().size(), 5);
        QCOMPARE(r.sim->soundCommands(), QStringList{"S8863"});
        r.send({"X0000"});
        for (char lamp : {'A', 'B', 'C', 'F'})
            QCOMPARE(r.sim->lamp(lamp), int(LampOff));
        // Malformed commands are refused with the busy answer.
        QVERIFY(!r.link.SendCommand(QStringLiteral("C0012")));
        QVERIFY(!r.link.SendCommand(QStringLiteral("Q0000")));
        QVERIFY(!r.link.SendCommand(QStringLiteral("K0009")));
        QCOMPARE(r.sim->lamp('C'), int(LampOff));
    }

    void busOnSchedule()
    {
        VirtualClock clock(0);
        Scenario s;
        s.attached = false;
        // The instrument is absent until 1000 ms, pulled at 5000 ms and back at 6000 ms. The
        // sleeps below step the virtual clock across each event, and every event raises
        // deviceChanged once.
        s.plugEvents = {{1000, true}, {5000, false}, {6000, true}};
        SimulatedInstrument sim(clock, s);
        QSignalSpy changes(&sim, &HidDevice::deviceChanged);
        QVERIFY(!sim.open());
        QVERIFY(!sim.errorString().isEmpty());
        clock.sleep(1000);
        QCOMPARE(changes.size(), 1);
        QVERIFY(sim.open());
        QCOMPARE(sim.stringDescriptor(3), s.hardwareVersion);
        QCOMPARE(sim.inputReportLength(), 9);
        // The clock is now at 5500 ms, after the removal. The handle stays open but dead, so
        // writes fail and the string descriptor reads empty.
        clock.sleep(4500);
        QCOMPARE(changes.size(), 2);
        QVERIFY(sim.isOpen() && !sim.isPluggedIn());
        QVERIFY(!sim.writeReport(encodeOutputReport(u"L0000", 9, InstrumentShiftKey)));
        QVERIFY(sim.stringDescriptor(3).isEmpty());
        clock.sleep(1000);
        QCOMPARE(changes.size(), 3);
        QVERIFY(sim.isOpen() && !sim.isPluggedIn()); // the old handle stays dead
        // Only closing and opening again binds to the instrument plugged back in at 6000 ms.
        sim.close();
        QVERIFY(sim.open());
        QVERIFY(sim.isPluggedIn());
    }

    void heldByAnotherProgram()
    {
        VirtualClock clock(0);
        Scenario s;
        s.heldByOther = true;
        SimulatedInstrument sim(clock, s);
        QVERIFY(!sim.open());
        QVERIFY(sim.errorString().contains(QStringLiteral("another")));
    }
};

QTEST_GUILESS_MAIN(TestSimulator)
#include "test_simulator.moc"
