// The instrument link against the simulated instrument on the virtual clock:
// retries, the single answer slot, the decoders' defaults and removal.
#include "core/clock.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vyra;
using Kind = FaultRule::Kind;

// Registered so that a fault list can be a QTest data column.
Q_DECLARE_METATYPE(QList<vyra::FaultRule>)

namespace {

// Builds a FaultRule; count -1 keeps the fault for good, skip lets that many matching exchanges
// pass first, and command narrows it to one command as in the "D" and "R0600" cases below.
FaultRule fault(Kind kind, int count = 1, const char* command = "", int skip = 0)
{
    FaultRule f;
    f.kind = kind;
    f.count = count;
    f.skip = skip;
    f.command = QLatin1String(command);
    return f;
}

// A simulator (operator kept still) behind a link, on a virtual clock.
struct Bench
{
    // The operator model is switched off so that no simulated touch changes a reading; tune runs
    // after the faults are set, and the simulator is opened before the link is given it.
    explicit Bench(QList<FaultRule> faults = {}, const std::function<void(Scenario&)>& tune = {})
    {
        Scenario s;
        s.operatorModel.enabled = false;
        s.faults = std::move(faults);
        if (tune)
            tune(s);
        sim = std::make_unique<SimulatedInstrument>(clock, s);
        sim->open();
        link.setDevice(sim.get());
    }
    // Declared before link, which is built with it, and starting at 0, so clock.now() after a call
    // is exactly the virtual time that call took; link is also destroyed before sim, so it never
    // holds a dead device.
    VirtualClock clock{0};
    std::unique_ptr<SimulatedInstrument> sim;
    InstrumentLink link{clock};
};

// The raw, still shifted form of a text, which is what the link keeps for an over-long answer.
QString shifted(const char* text)
{
    return QString::fromLatin1(shiftText(QByteArray(text), InstrumentShiftKey));
}

} // namespace

class TestLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Worked times with 2 ms per answer and 100 ms per unanswered attempt: busy three times is 3
    // writes of 2 ms, 6; silent once is 100 + 2 = 102; silent, then busy (skip 1 passes the silent
    // attempt), then answered is 100 + 2 + 2 = 104; a failed write costs a flush and the same 100
    // ms pause; three failures give 300 and 3 flushes.
    void sendCommandUnderFaults_data()
    {
        QTest::addColumn<QList<FaultRule>>("faults");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("writes");
        QTest::addColumn<int>("elapsed"); // virtual ms; answers take 2 ms
        QTest::addColumn<int>("flushes");

        // Two delayed answers of 150 ms: the first attempt gives up at 100 ms and writes again,
        // and its own late answer at 150 ms ends the second wait, hence 2 writes and 150 ms.
        FaultRule late = fault(Kind::Delay, 2);
        late.delayMs = 150;
        QTest::newRow("answered at once") << QList<FaultRule>{} << true << "L0000" << 1 << 2 << 0;
        QTest::newRow("busy three times")
            << QList{fault(Kind::Busy, 3)} << false << "" << 3 << 6 << 0;
        QTest::newRow("busy twice, then accepted")
            << QList{fault(Kind::Busy, 2)} << true << "L0000" << 3 << 6 << 0;
        QTest::newRow("silent once, answered on the second attempt")
            << QList{fault(Kind::Silence)} << true << "L0000" << 2 << 102 << 0;
        QTest::newRow("silent three times")
            << QList{fault(Kind::Silence, 3)} << false << "" << 3 << 300 << 0;
        QTest::newRow("silent, busy, answered")
            << QList{fault(Kind::Silence), fault(Kind::Busy, 1, "", 1)} << true << "L0000" << 3
            << 104 << 0;
        QTest::newRow("write fails once: flush and pause")
            << QList{fault(Kind::WriteFailure)} << true << "L0000" << 2 << 102 << 1;
        QTest::newRow("write fails always")
            << QList{fault(Kind::WriteFailure, -1)} << false << "" << 3 << 300 << 3;
        QTest::newRow("over-long answer stored unshifted")
            << QList{fault(Kind::Long)} << true << shifted("L0000") + "00" << 1 << 2 << 0;
        QTest::newRow("short answer restored without running past its end")
            << QList{fault(Kind::Short)} << true << "L00" << 1 << 2 << 0;
        QTest::newRow("late answer of the first attempt ends the second")
            << QList{late} << true << "L0000" << 2 << 150 << 0;
        QTest::newRow("probe-fault answer kept plain")
            << QList{fault(Kind::ProbeFault)} << true << "Z0001" << 1 << 2 << 0;
    }
    void sendCommandUnderFaults()
    {
        QFETCH(QList<FaultRule>, faults);
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        QFETCH(int, writes);
        QFETCH(int, elapsed);
        QFETCH(int, flushes);
        Bench b(faults);
        // Rows that fail expect an empty answer, so this leftover would show if the slot were not
        // emptied.
        b.link.HidCtlDeviceData(QByteArray("stale")); // the slot is cleared first
        // However many attempts are made, one exchanged signal is expected per SendCommand,
        // carrying the count of writes.
        QSignalSpy traced(&b.link, &InstrumentLink::exchanged);
        QCOMPARE(b.link.SendCommand(QStringLiteral("L0000")), answered);
        QCOMPARE(b.link.AnswerArrived(), answered);
        QCOMPARE(b.link.LastAnswer(), answer);
        QCOMPARE(b.sim->reportsWritten(), writes);
        QCOMPARE(b.clock.now(), elapsed);
        QCOMPARE(b.sim->flushCount(), flushes);
        QCOMPARE(traced.size(), 1);
        QCOMPARE(traced[0][0].value<Exchange>().writes, writes);
    }

    // Two hundred garbled answers: each is still stored as an answer, and decodeProbeValue must
    // keep its result within 0 to 4095 whatever the text holds.
    void garbledAnswersAreStoredAndDoNotCrash()
    {
        Bench b({fault(Kind::Garbled, -1)});
        for (int i = 0; i < 200; ++i) {
            QVERIFY(b.link.SendCommand(QStringLiteral("D0000")));
            const int v = decodeProbeValue(b.link.LastAnswer());
            QVERIFY(v >= 0 && v <= 4095);
        }
    }

    // Two ways to lose the device: clearing the link's device and closing the simulator; in both
    // the call fails at once, with no clock time, no write, and the previous answer and its
    // arrived flag kept.
    void noDeviceReturnsAtOnceAndKeepsTheAnswer()
    {
        Bench b;
        QVERIFY(b.link.SendCommand(QStringLiteral("L0000")));
        const qint64 before = b.clock.now();
        // The unary plus turns each capture-free lambda into a plain function pointer, so both
        // share one type in the list.
        for (auto take :
             {+[](Bench& x) { x.link.setDevice(nullptr); }, +[](Bench& x) { x.sim->close(); }}) {
            Bench c;
            QVERIFY(c.link.SendCommand(QStringLiteral("H0000")));
            take(c);
            const qint64 t = c.clock.now();
            QVERIFY(!c.link.SendCommand(QStringLiteral("L0000")));
            QCOMPARE(c.link.LastAnswer(), QStringLiteral("H0000"));
            QVERIFY(c.link.AnswerArrived());
            QCOMPARE(c.clock.now(), t);
            QCOMPARE(c.sim->reportsWritten(), 1);
        }
        // Each Bench has its own clock, so the inner benches must not have moved b's.
        QCOMPARE(b.clock.now(), before);
    }

    // The Removal fault unplugs on the first write, so the call ends at time 0; in the second case
    // the unplug scheduled at 40 ms ends the wait there instead of at the 100 ms timeout.
    void removalDuringACommandStopsTheAttempts()
    {
        // Unplugged by the command itself, and unplugged while waiting.
        Bench b({fault(Kind::Removal)});
        QVERIFY(!b.link.SendCommand(QStringLiteral("L0000")));
        QCOMPARE(b.clock.now(), 0);
        QCOMPARE(b.sim->reportsWritten(), 1);

        Bench c({fault(Kind::Silence, -1)});
        c.clock.schedule(40, [&] { c.sim->unplug(); });
        QVERIFY(!c.link.SendCommand(QStringLiteral("L0000")));
        QCOMPARE(c.clock.now(), 40);
        QCOMPARE(c.sim->reportsWritten(), 1);
        QVERIFY(c.link.LastAnswer().isEmpty());
    }

    // A report that arrives with no command waiting still replaces the stored answer and sets the
    // arrived flag.
    void unsolicitedReportReplacesTheAnswer()
    {
        Bench b;
        QVERIFY(b.link.SendCommand(QStringLiteral("L0000")));
        b.link.HidCtlDeviceData(encodeAnswer(QStringLiteral("D0123"), 8, InstrumentShiftKey));
        QCOMPARE(b.link.LastAnswer(), QStringLiteral("D0123"));
        QVERIFY(b.link.AnswerArrived());
    }

    // The scheduled send fires 1 ms in, while K0001 still waits for its 2 ms answer; the order of
    // commands and the simulator's lamp and input state show that both commands reached it and
    // took effect.
    void nestedCallFromAnEventHandler()
    {
        // A handler that runs while a command waits sends a command of its
        // own; both exchanges end and the instrument got both.
        Bench b;
        bool innerDone = false;
        b.clock.schedule(1, [&] { innerDone = b.link.SendCommand(QStringLiteral("C007F")); });
        QVERIFY(b.link.SendCommand(QStringLiteral("K0001")));
        QVERIFY(b.clock.waitUntil([&] { return innerDone; }, 1000));
        QCOMPARE(b.sim->commands(), (QStringList{"K0001", "C007F"}));
        QCOMPARE(b.sim->lamp('C'), int(LampHalf));
        QCOMPARE(b.sim->input(), 1);
    }

    // With skip 1 and count 2 on "D", the first read is normal, the next two carry the fault and
    // read 1, and the flag changes twice, so probeFaultChanged is expected exactly twice: true,
    // then false.
    void probeFaultShownOnceAndHiddenAgain()
    {
        // Answers: normal, fault, fault, normal, normal.
        Bench b({fault(Kind::ProbeFault, 2, "D", 1)});
        QSignalSpy notice(&b.link, &InstrumentLink::probeFaultChanged);
        QList<int> values;
        QList<bool> flags;
        for (int i = 0; i < 5; ++i) {
            values << b.link.ReadProbeValue();
            flags << b.link.ProbeFault();
        }
        QCOMPARE(values.mid(1, 2), (QList<int>{1, 1}));
        QCOMPARE(flags, (QList<bool>{false, true, true, false, false}));
        QCOMPARE(notice.size(), 2);
        QCOMPARE(notice[0][0].toBool(), true);
        QCOMPARE(notice[1][0].toBool(), false);
    }

    // Two seconds of virtual time pass before the second read, and the reading may differ from
    // 1700 by less than 30 counts.
    void probeReadingFollowsTheContact()
    {
        Bench b;
        QVERIFY(b.link.SendCommand(QStringLiteral("K0001")));
        QVERIFY(b.link.ReadProbeValue() < 10);
        b.sim->touchPoint(4); // 85 uA at 4000 counts per 200 uA: 1700
        b.clock.sleep(2000);
        const int r = b.link.ReadProbeValue();
        QVERIFY2(std::abs(r - 1700) < 30, qPrintable(QString::number(r)));
    }

    void decodersFallBackWithoutAnswers()
    {
        // Every command stays unanswered, so each read falls back: trims to 30, 29, 30, 29 and the
        // register-calibrated full scale to 4060 / 4060.
        Bench b({fault(Kind::Silence, -1)}, [](Scenario& s) { s.makeRegisterCalibratedModel(); });
        QCOMPARE(b.link.ReadProbeValue(), 0);
        QCOMPARE(b.link.ReadTrims(), (Trims{30, 29, 30, 29}));
        QCOMPARE(b.link.ReadUsageCounter(), 0);
        QCOMPARE(b.link.ReadSerialNumber(), QString());
        QCOMPARE(b.link.ReadModelFullScale(true), (FullScalePair{4060, 4060}));
        // Each read costs three silent attempts.
        QCOMPARE(b.clock.now(), (1 + 4 + 3 + 6 + 4) * 300);
    }

    // The counter is read from registers 06 to 08 and written back low byte first: 0xFF + 1 =
    // 0x100 becomes 00, 01, 00; trims go one byte each to registers 0D to 10.
    void registers()
    {
        Bench b({}, [](Scenario& s) {
            s.makeRegisterCalibratedModel();
            s.serialNumber = QStringLiteral("0123456789AB");
            s.usageCounter = 0xFF;
            s.trims = {0x31, 0x2A, 0x1F, 0x20};
            s.modelFullScale = {4020, 3990};
        });
        QCOMPARE(b.link.ReadSerialNumber(), QStringLiteral("0123456789AB"));
        QCOMPARE(b.link.ReadTrims(), (Trims{0x31, 0x2A, 0x1F, 0x20}));
        QCOMPARE(b.link.ReadModelFullScale(true), (FullScalePair{4020, 3990}));
        QCOMPARE(b.link.ReadUsageCounter(), 0xFF);

        b.sim->clearRecords();
        b.link.IncrementUsageCounter();
        QCOMPARE(b.sim->commands(),
                 (QStringList{"R0600", "R0700", "R0800", "W0600", "W0701", "W0800"}));
        QCOMPARE(b.link.ReadUsageCounter(), 0x100);

        b.sim->clearRecords();
        b.link.WriteTrims({1, 2, 3, 0xFE});
        QCOMPARE(b.sim->commands(), (QStringList{"W0D01", "W0E02", "W0F03", "W10FE"}));
        QCOMPARE(b.link.ReadTrims(), (Trims{1, 2, 3, 0xFE}));

        // An ordinary instrument is not asked.
        b.sim->clearRecords();
        // With false, the default 4060 / 4060 comes back and no report is written.
        QCOMPARE(b.link.ReadModelFullScale(false), (FullScalePair{4060, 4060}));
        QCOMPARE(b.sim->reportsWritten(), 0);
    }

    void usageCounterSaturates()
    {
        // The counter holds three bytes; one more than 0xFFFFFF stays 0xFFFFFF.
        Bench b({}, [](Scenario& s) { s.usageCounter = 0xFFFFFF; });
        b.link.IncrementUsageCounter();
        QCOMPARE(b.link.ReadUsageCounter(), 0xFFFFFF);
    }

    // A register read that goes unanswered leaves the counter as it was:
    // nothing is written.
    void usageCounterUnreadIsNotRewritten_data()
    {
        // Each row silences one of the three register reads for all three attempts, so the
        // increment fails and no W command may follow.
        QTest::addColumn<QString>("silent");
        QTest::newRow("first") << "R0600";
        QTest::newRow("second") << "R0700";
        QTest::newRow("third") << "R0800";
    }
    void usageCounterUnreadIsNotRewritten()
    {
        QFETCH(QString, silent);
        FaultRule f = fault(Kind::Silence, 3);
        f.command = silent;
        Bench b({f}, [](Scenario& s) { s.usageCounter = 12345; });
        QVERIFY(!b.link.IncrementUsageCounter());
        for (const QString& c : b.sim->commands())
            QVERIFY2(!c.startsWith(u'W'), qPrintable(c));
        QCOMPARE(b.link.ReadUsageCounter(), 12345);
    }

    // Analysing a measurement of 12 or more points counts it once.
    void analysedMeasurementCountsOnce_data()
    {
        // Twelve points is the threshold; the second call must not count again, because a counted
        // measurement has its pointsMeasured set to 0.
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("counter");
        QTest::newRow("11 points") << 11 << 100;
        QTest::newRow("12 points") << 12 << 101;
        QTest::newRow("24 points") << 24 << 101;
    }
    void analysedMeasurementCountsOnce()
    {
        QFETCH(int, points);
        QFETCH(int, counter);
        Bench b({}, [](Scenario& s) { s.usageCounter = 100; });
        CurrentMeasurement m;
        m.pointsMeasured = points;
        CountAnalysedMeasurement(m, &b.link);
        CountAnalysedMeasurement(m, &b.link); // analysed again
        QCOMPARE(b.link.ReadUsageCounter(), counter);
        QCOMPARE(m.pointsMeasured, points < 12 ? points : 0);
    }

    // Cues 1 to 13 each send a fixed list of S commands; 0 and 14 lie outside that range and send
    // nothing.
    void soundCues_data()
    {
        QTest::addColumn<int>("cue");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("attention") << 1 << QStringList{"S8863"};
        QTest::newRow("warning") << 2 << QStringList{"S885E", "S8862"};
        QTest::newRow("error") << 3 << QStringList{"S5662", "S8960"};
        QTest::newRow("countdown tick") << 13 << QStringList{"SC040"};
        QTest::newRow("none below") << 0 << QStringList{};
        QTest::newRow("none above") << 14 << QStringList{};
    }
    void soundCues()
    {
        QFETCH(int, cue);
        QFETCH(QStringList, sent);
        Bench b;
        b.link.PlaySoundCue(cue);
        QCOMPARE(b.sim->soundCommands(), sent);
    }

    // With a four-byte output report only three command characters fit, consistent with one byte
    // going to the report ID; the cut command is refused on all three attempts.
    void shortOutputReportCutsTheCommand()
    {
        Bench b({}, [](Scenario& s) { s.outputReportLength = 4; });
        // The instrument refuses the cut command as it would any other.
        QVERIFY(!b.link.SendCommand(QStringLiteral("S8863")));
        QCOMPARE(b.sim->commands(), (QStringList{"S88", "S88", "S88"}));
    }
};

QTEST_GUILESS_MAIN(TestLink)
#include "test_link.moc"
