// The measuring session against the simulated instrument on the virtual
// clock: sounds, values, contact, grid choice, questions, stop, lifts and
// the loss of the instrument.
#include "sessionfixture.h"

#include "device/protocol.h"

#include <QTest>

using namespace vyra;
using namespace vyra::testing;

namespace {

QStringList cueCommands(const QList<int>& cues)
{
    QStringList out;
    for (int c : cues)
        out << soundCueCommands(c);
    return out;
}

// Stops the session when `point` has been stored.
void stopAfter(MeasurementSession& s, int storedPoints)
{
    // The counter lives in a shared_ptr so that each copy of the lambda shares one count for as
    // long as the connection lasts. The session is stopped exactly once, when the count reaches
    // storedPoints; later stores pass it by and do nothing. With storedPoints of 0 the count never
    // matches, so the session is never stopped.
    auto count = std::make_shared<int>(0);
    // The connection's context is the session itself, so the lambda, and with it the captured
    // reference to `s`, is dropped when the session is destroyed.
    QObject::connect(&s, &MeasurementSession::pointStored, &s, [&s, count, storedPoints](int) {
        if (++*count == storedPoints)
            s.stop();
    });
}

// Records the point numbers in the order the session reports them as stored. Tests compare this
// list with the points expected, which checks both which points were skipped and the order of
// measuring.
struct Recorder
{
    QList<int> points;
    explicit Recorder(MeasurementSession& s)
    {
        QObject::connect(&s, &MeasurementSession::pointStored, &s, [this](int p) { points << p; });
    }
};

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The spread is half the distance between the largest and smallest samples: (140 - 100) / 2 =
    // 20, (180 - 100) / 2 = 40 and (240 - 0) / 2 = 120. The row names mark 20 and 40 as edges that
    // still take the milder colour.
    void spreadAndStability_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("spread");
        QTest::addColumn<int>("stability");
        QTest::newRow("20 is still green") << 100.0 << 140.0 << 20.0 << int(Stability::Green);
        QTest::newRow("40 is still yellow") << 100.0 << 180.0 << 40.0 << int(Stability::Yellow);
        QTest::newRow("120 is red") << 0.0 << 240.0 << 120.0 << int(Stability::Red);
        QTest::newRow("equal samples") << 77.0 << 77.0 << 0.0 << int(Stability::Green);
    }
    void spreadAndStability()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, spread);
        QFETCH(int, stability);
        SampleRing ring;
        // Without this fill, a slot the pushes below failed to replace would keep 999 and inflate
        // the spread, so the test also checks that Size pushes overwrite every slot.
        ring.fill(999); // every slot is replaced below
        // Even slots take `high` and odd slots take `low`, so both extremes are present whatever
        // Size is, as long as it is at least 2.
        for (int i = 0; i < SampleRing::Size; ++i)
            ring.push(i % 2 ? low : high);
        QCOMPARE(ring.spread(), spread);
        QCOMPARE(int(stabilityOf(ring.spread())), stability);
    }

    // The sounds of whole measurements: per point the start cue, the tick
    // cues and the finishing cue; the last point has its own.
    void soundCues_data()
    {
        // The procedure number, the LDS and DSS times in ms, the sound setting, the cue numbers of
        // every point but the last, those of the last point, and the point time the session should
        // derive.
        QTest::addColumn<int>("procedure");
        QTest::addColumn<int>("lds");
        QTest::addColumn<int>("dss");
        QTest::addColumn<int>("sound");
        QTest::addColumn<QList<int>>("point");
        QTest::addColumn<QList<int>>("lastPoint");
        QTest::addColumn<qint64>("pointTime");
        // With the default procedure the point time is 2500 even though LDS and DSS are both 9000,
        // so those two times play no part there.
        QTest::newRow("default procedure, standard")
            << 0 << 9000 << 9000 << 1 << QList<int>{4, 4, 4, 4, 4, 5}
            << QList<int>{4, 4, 4, 4, 4, 6} << qint64(2500);
        // Procedure 1 takes the point time from the two times: 5000 + 1000 = 6000. Six cue-13
        // ticks come before the five cue-4 ticks.
        QTest::newRow("LDS 5.0 DSS 1.0, standard")
            << 1 << 5000 << 1000 << 1 << QList<int>{13, 13, 13, 13, 13, 13, 4, 4, 4, 4, 4, 5}
            << QList<int>{13, 13, 13, 13, 13, 13, 4, 4, 4, 4, 4, 6} << qint64(6000);
        QTest::newRow("single tone")
            << 0 << 2000 << 500 << 2 << QList<int>{13, 4} << QList<int>{13, 4, 5} << qint64(2500);
        // Sound setting 0 sends no sound commands at all, not even the finishing cues.
        QTest::newRow("mute") << 0 << 2000 << 500 << 0 << QList<int>{} << QList<int>{}
                              << qint64(2500);
    }
    void soundCues()
    {
        QFETCH(int, procedure);
        QFETCH(int, lds);
        QFETCH(int, dss);
        QFETCH(int, sound);
        QFETCH(QList<int>, point);
        QFETCH(QList<int>, lastPoint);
        QFETCH(qint64, pointTime);
        Settings base;
        base.setInteger(Settings::MeasureProcedure, procedure);
        base.setInteger(Settings::LdsTime, lds);
        base.setInteger(Settings::DssTime, dss);
        base.setInteger(Settings::MeasureSound, sound);
        SessionFixture f(quietScenario(), base);
        auto s = f.session();
        // The point time is already known before the run, straight from the settings.
        QCOMPARE(s->pointTimeMs(), pointTime);
        // Each point lasts exactly the point time from its first sample.
        QList<qint64> durations;
        // A point's duration is measured from the Measuring phase to AfterPoint on the virtual
        // clock, so no wall time enters it.
        qint64 began = 0;
        connect(s.get(), &MeasurementSession::phaseChanged, s.get(),
                [&](MeasurementSession::Phase p) {
                    if (p == MeasurementSession::Phase::Measuring)
                        began = f.clock.now();
                    if (p == MeasurementSession::Phase::AfterPoint)
                        durations << f.clock.now() - began;
                });
        QVERIFY(s->run());
        QCOMPARE(s->lastEnd(), MeasurementSession::End::Completed);
        QList<int> expected;
        // Points 1 to 23 give the ordinary cues and the 24th gives the last-point cues, in the
        // order they are sent.
        for (int i = 1; i < 24; ++i)
            expected << point;
        expected << lastPoint;
        QCOMPARE(f.sim.soundCommands(), cueCommands(expected));
        QCOMPARE(durations.size(), 24);
        for (qint64 d : durations) {
            // Each point must last at least the point time, with less than 20 ms of virtual time
            // allowed over it.
            QVERIFY2(d >= pointTime && d < pointTime + 20, qPrintable(QString::number(d)));
        }
    }

    // A whole measurement of the demo subject: values, compensation,
    // quality, the commands around it and the usage of CurrentMeasurement.
    void fullMeasurement()
    {
        SessionFixture f(quietScenario());
        auto s = f.session();
        Recorder rec(*s);
        QElapsedTimer wall;
        wall.start();
        QVERIFY(s->run());
        QCOMPARE(s->lastEnd(), MeasurementSession::End::Completed);
        // Twenty-four points of 2500 ms are a minute of virtual time. Finishing in under five
        // seconds of wall time shows that the virtual clock, not real waiting, drives the run.
        QVERIFY2(wall.elapsed() < 5000, "24 points run on virtual time");
        const CurrentMeasurement& m = f.ws.measurement;
        const PointTables& t = f.settings.tables();
        const auto subject = Scenario::demoSubject();
        for (int p = 1; p <= 24; ++p) {
            QCOMPARE(m.values[p - 1], subject[p - 1]);
            // The compensated value is the raw value times the factor of the point's meridian,
            // taken from the fixture's tables.
            QCOMPARE(m.compensated[p - 1], subject[p - 1] * t.MeridianFactor(meridianOfPoint(p)));
            QCOMPARE(m.quality[p - 1], 100.0); // no noise, a settled reading
        }
        QCOMPARE(rec.points, (QList<int>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                         13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
        QCOMPARE(m.pointsMeasured, 24);
        QCOMPARE(m.date, 46000.5);
        const QStringList c = f.sim.commands();
        // The opening commands are compared by exact position, so any reordering of the start-up
        // sequence fails here.
        QCOMPARE(c.mid(0, 4), (QStringList{"X0000", "L0000", "I0000", "K0001"}));
        QCOMPARE(c.mid(4, 2), (QStringList{"F007F", "C0000"}));
        QCOMPARE(c.last(), QStringLiteral("X0000"));
        QVERIFY(c.contains(QStringLiteral("C007F")));
        QCOMPARE(s->phase(), MeasurementSession::Phase::Idle);
        // Once idle, the remaining-time display reads "off".
        QCOMPARE(s->display().remaining, QStringLiteral("off"));
    }

    // The value is the mean of the samples of the last DSS milliseconds: a
    // reading that changes before LDS leaves no trace in it.
    void valueIsTheDssMean()
    {
        // In this test, the reading changes 1900 ms into the first point, and the stored value is
        // exactly 100. So with the default 2500 ms point, every averaged sample comes from after
        // that change.
        SessionFixture f(quietScenario());
        auto s = f.session();
        connect(s.get(), &MeasurementSession::phaseChanged, s.get(),
                [&](MeasurementSession::Phase p) {
                    // The check on sequence() == 1 limits the change to the first point. stopAfter
                    // ends the run once that point is stored.
                    if (p == MeasurementSession::Phase::Measuring && s->sequence() == 1)
                        f.clock.schedule(1900, [&] { f.sim.scenario().subject[0] = 100; });
                });
        stopAfter(*s, 1);
        QVERIFY(s->run());
        QCOMPARE(f.ws.measurement.values[0], 100.0);
        QCOMPARE(s->lastEnd(), MeasurementSession::End::Stopped);
    }

    // Sensitivity 1.0 at 4000 counts: 20 counts are not contact, 21 are.
    void contactThreshold()
    {
        // The operator model is off, and settling takes 0 ms, so the reading is exactly what
        // `subject[0]` says at each instant.
        Scenario sc = quietScenario();
        sc.operatorModel.enabled = false;
        sc.operatorModel.settleMs = 0;
        // At 20 counts per microampere, 1.0 uA is 20 counts, which equals the contact threshold
        // and so does not count as contact.
        sc.subject[0] = 1.0; // 20 counts
        SessionFixture f(sc);
        auto s = f.session();
        // The value -1 is a sentinel, so that only the first entry into Measuring is recorded.
        qint64 measuringAt = -1;
        connect(s.get(), &MeasurementSession::phaseChanged, s.get(),
                [&](MeasurementSession::Phase p) {
                    if (p == MeasurementSession::Phase::Measuring && measuringAt < 0)
                        measuringAt = f.clock.now();
                });
        // After the first stored point, the probe is lifted and the run is stopped, so only one
        // point is measured.
        connect(s.get(), &MeasurementSession::pointStored, s.get(), [&](int) {
            f.sim.lift();
            s->stop();
        });
        qint64 t0 = -1;
        // Qt calls both phaseChanged handlers in the order they were connected. This one reacts
        // only to the first Waiting, touching the point and raising the reading to 21 counts 3000
        // ms later.
        connect(
            s.get(), &MeasurementSession::phaseChanged, s.get(), [&](MeasurementSession::Phase p) {
                if (p != MeasurementSession::Phase::Waiting || t0 >= 0)
                    return;
                t0 = f.clock.now();
                f.sim.touchPoint(1);
                f.clock.schedule(3000, [&] { f.sim.scenario().subject[0] = 1.05; }); // 21 counts
            });
        QVERIFY(s->run());
        QCOMPARE(s->contactThreshold(), 20.0);
        // Measuring begins within 20 ms after the reading crosses the threshold at t0 + 3000, and
        // never before it.
        QVERIFY(measuringAt >= t0 + 3000);
        QVERIFY(measuringAt < t0 + 3020);
        QCOMPARE(f.ws.measurement.values[0], 1.05);
    }

    // A click on the right-hand cell of column 8 while waiting makes
    // sequence position 20 current; the measurement goes on with 21.
    void gridChoice()
    {
        SessionFixture f(quietScenario());
        auto s = f.session();
        Recorder rec(*s);
        bool clicked = false;
        // The `clicked` flag limits the choice to one click, even if sequence 8 becomes current
        // again.
        connect(s.get(), &MeasurementSession::pointChanged, s.get(), [&](int seq) {
            if (seq == 8 && !clicked) {
                clicked = true;
                f.clock.schedule(300, [&] {
                    // Here row 2 of column 8 maps to sequence 20. The simulated operator is moved
                    // there too, so the probe reading matches the chosen point.
                    QVERIFY(s->choosePoint(2, 8));
                    f.sim.setOperatorSequence(20);
                });
            }
        });
        QVERIFY(s->run());
        // Sequences 8 to 19 are skipped, so only 12 points are stored. Their values stay 0.
        QCOMPARE(rec.points, (QList<int>{1, 2, 3, 4, 5, 6, 7, 20, 21, 22, 23, 24}));
        for (int p = 8; p <= 19; ++p)
            QCOMPARE(f.ws.measurement.values[p - 1], 0.0);
        QCOMPARE(f.ws.measurement.pointsMeasured, 12);
        QCOMPARE(s->lastEnd(), MeasurementSession::End::Completed);
        // Once a point is stored, clicks choose nothing.
        QVERIFY(!s->choosePoint(1, 1));
    }

    // Order option 1 measures left LU and then left LI: EK1 and EK6.
    void columnOrderOption()
    {
        Settings base;
        base.setInteger(Settings::ColumnOrderOption, 1);
        // The tables must be rebuilt after the order option is changed, or SequencePoint still
        // gives the default order.
        base.rebuildTables();
        Scenario sc = quietScenario();
        // The simulated operator follows the same sequence as the session, so each touched point
        // is the one the session expects.
        for (int seq = 1; seq <= 24; ++seq)
            sc.order[std::size_t(seq - 1)] = base.tables().SequencePoint(seq);
        SessionFixture f(sc, base);
        auto s = f.session();
        Recorder rec(*s);
        stopAfter(*s, 2);
        QVERIFY(s->run());
        QCOMPARE(rec.points, (QList<int>{1, 6}));
        const auto subject = Scenario::demoSubject();
        QCOMPARE(f.ws.measurement.values[0], subject[0]);
        QCOMPARE(f.ws.measurement.values[5], subject[5]);
        QCOMPARE(f.ws.measurement.compensated[5], subject[5] * 0.8039);
        // Point 2 is not among the first two in this order, so it is never measured.
        QCOMPARE(f.ws.measurement.values[1], 0.0);
    }

    // A stored record in hand: the question whether to clear it first.
    void storedRecordQuestion_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("no keeps the record") << false;
        QTest::newRow("yes clears it") << true;
    }
    void storedRecordQuestion()
    {
        QFETCH(bool, clear);
        SessionFixture f(quietScenario());
        CurrentMeasurement& m = f.ws.measurement;
        m.key = 42;
        m.values.fill(50);
        m.quality.fill(90);
        m.notes = QStringLiteral("舊的記錄");
        m.pointsMeasured = 3;
        // This queued answer is the reply to the clear-before-start question.
        f.answers << clear;
        auto s = f.session();
        stopAfter(*s, 1);
        QVERIFY(s->run());
        QCOMPARE(f.asked.value(0),
                 qMakePair(MessageKind::Question, MeasureTexts::ClearBeforeStart));
        // Cue 1 is still the first sound, whether the record was cleared or kept.
        QCOMPARE(f.sim.soundCommands().mid(0, 1), soundCueCommands(1));
        QCOMPARE(m.values[0], Scenario::demoSubject()[0]);
        QCOMPARE(m.key, clear ? 0 : 42);
        QCOMPARE(m.values[1], clear ? 0.0 : 50.0);
        QCOMPARE(m.quality[23], clear ? 0.0 : 90.0);
        QCOMPARE(m.notes.isEmpty(), clear);
        // A kept record adds the new point to its 3, giving 4. A cleared one starts from 0, giving
        // 1.
        QCOMPARE(m.pointsMeasured, clear ? 1 : 4);
    }

    // Refusals: off-line, and the high potential not confirmed.
    void refusals()
    {
        {
            SessionFixture f;
            f.sim.unplug();
            auto s = f.session();
            QVERIFY(!s->run());
            QCOMPARE(f.asked.value(0), qMakePair(MessageKind::Error, MeasureTexts::Offline));
            // When off-line, the run is refused before any report is written to the instrument.
            QCOMPARE(f.sim.reportsWritten(), 0);
        }
        {
            SessionFixture f;
            f.ws.measurement.highPotential = true;
            f.answers << false;
            auto s = f.session();
            QVERIFY(!s->run());
            QCOMPARE(f.asked.value(0),
                     qMakePair(MessageKind::ImportantQuestion, MeasureTexts::ConfirmHighPotential));
            // An unconfirmed high potential sends only the commands of cue 2 and nothing else.
            QCOMPARE(f.sim.commands(), soundCueCommands(2));
        }
        {
            // Confirmed: the high potential and its full-scale count.
            Settings base;
            // 4480 counts over 200 uA give 22.4 counts per microampere. The default 4000 gives 20.
            base.setInteger(Settings::ProbeFullScaleHigh, 4480);
            SessionFixture f(quietScenario(), base);
            f.ws.measurement.highPotential = true;
            f.answers << true;
            auto s = f.session();
            stopAfter(*s, 1);
            QVERIFY(s->run());
            QCOMPARE(f.sim.commands().mid(2, 2), (QStringList{"X0000", "H0000"}));
            QCOMPARE(s->countsPerMicroamp(), 22.4);
            // 78 uA x 1.12 at 20 counts per uA, read against 22.4.
            QCOMPARE(f.ws.measurement.values[0], std::lround(78 * 20 * 1.12) / 22.4);
        }
    }

    // Stop while a point is measured: the point is finished and stored, the
    // probe is lifted, and no further point is started.
    void stopDuringAPoint()
    {
        SessionFixture f(quietScenario());
        auto s = f.session();
        Recorder rec(*s);
        connect(s.get(), &MeasurementSession::phaseChanged, s.get(),
                [&](MeasurementSession::Phase p) {
                    // Stop comes 1000 ms into the third point; that point is still completed and
                    // stored.
                    if (p == MeasurementSession::Phase::Measuring && s->sequence() == 3)
                        f.clock.schedule(1000, [&] { s->stop(); });
                });
        QVERIFY(s->run());
        QCOMPARE(rec.points, (QList<int>{1, 2, 3}));
        QCOMPARE(s->lastEnd(), MeasurementSession::End::Stopped);
        QCOMPARE(f.sim.contact(), SimulatedInstrument::Contact::None); // the lift was awaited
        const QStringList c = f.sim.commands();
        // Three stored points give three C007F commands, so none is sent for a point that was
        // never started.
        QCOMPARE(c.count(QStringLiteral("C007F")), 3);
        QCOMPARE(c.last(), QStringLiteral("X0000"));
    }

    // A probe lifted early measures the same point again; nothing of the
    // first attempt is stored.
    void earlyLift()
    {
        Scenario sc = quietScenario();
        // With this entry, the point in sequence 2 is measured three times: two attempts that end
        // early and the stored one.
        sc.operatorModel.earlyLifts = {{2, 1000, 2}};
        SessionFixture f(sc);
        auto s = f.session();
        Recorder rec(*s);
        int attempts = 0;
        connect(s.get(), &MeasurementSession::phaseChanged, s.get(),
                [&](MeasurementSession::Phase p) {
                    if (p == MeasurementSession::Phase::Measuring && s->sequence() == 2)
                        ++attempts;
                });
        stopAfter(*s, 3);
        QVERIFY(s->run());
        QCOMPARE(attempts, 3);
        QCOMPARE(rec.points, (QList<int>{1, 2, 3}));
        QCOMPARE(f.ws.measurement.values[1], Scenario::demoSubject()[1]);
        QCOMPARE(f.ws.measurement.pointsMeasured, 3);
        // Early lifts raise no question.
        QVERIFY(f.asked.isEmpty());
    }

    // The probe held on for more than 5 s after a point: cue 3 and the
    // question; yes goes on, no ends with the points done kept. After the
    // last point nobody asks.
    void liftTimeout_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void liftTimeout()
    {
        QFETCH(bool, goOn);
        Scenario sc = quietScenario();
        sc.operatorModel.heldOn = {5, 24};
        SessionFixture f(sc);
        f.answers << goOn;
        auto s = f.session();
        QVERIFY(s->run());
        // The list holds exactly one question, so none is asked after the last point.
        QCOMPARE(f.asked, (QList<QPair<MessageKind, QString>>{
                              {MessageKind::ImportantQuestion, MeasureTexts::TooLong}}));
        // The sound commands are joined with commas, so the commands of cue 3 must appear as one
        // unbroken run.
        QVERIFY(f.sim.soundCommands()
                    .join(QLatin1Char(','))
                    .contains(soundCueCommands(3).join(QLatin1Char(','))));
        // Answering no keeps the 5 points already done and ends the run as Stopped.
        QCOMPARE(f.ws.measurement.pointsMeasured, goOn ? 24 : 5);
        QCOMPARE(s->lastEnd(),
                 goOn ? MeasurementSession::End::Completed : MeasurementSession::End::Stopped);
    }

    // The instrument unplugged in the middle of a point: the measurement
    // ends at once, the points measured stay.
    void unplugged()
    {
        Scenario sc = quietScenario();
        SessionFixture f(sc);
        auto s = f.session();
        connect(s.get(), &MeasurementSession::phaseChanged, s.get(),
                [&](MeasurementSession::Phase p) {
                    // The instrument is unplugged 800 ms into the sixth point.
                    if (p == MeasurementSession::Phase::Measuring && s->sequence() == 6)
                        f.clock.schedule(800, [&] { f.sim.unplug(); });
                });
        // run() still returns true here. The loss of the instrument shows only in lastEnd() being
        // Offline.
        QVERIFY(s->run());
        QCOMPARE(s->lastEnd(), MeasurementSession::End::Offline);
        QCOMPARE(s->phase(), MeasurementSession::Phase::Idle);
        const CurrentMeasurement& m = f.ws.measurement;
        QCOMPARE(m.pointsMeasured, 5);
        for (int p = 1; p <= 5; ++p)
            QCOMPARE(m.values[p - 1], Scenario::demoSubject()[p - 1]);
        // The interrupted sixth point leaves nothing behind.
        QCOMPARE(m.values[5], 0.0);
    }

    // Manual mode: the circuit stays open until "Start", closes after each
    // point, and the pause of 1.5 s separates the points.
    void manualMode()
    {
        Settings base;
        // Mode 0 is the manual mode that the comment above describes.
        base.setInteger(Settings::MeasureMode, 0);
        SessionFixture f(quietScenario(), base);
        auto s = f.session();
        QList<qint64> startPressed;
        connect(s.get(), &MeasurementSession::phaseChanged, s.get(),
                [&](MeasurementSession::Phase p) {
                    // Every Waiting phase schedules a press of Start 2000 ms later. The Start
                    // button must be enabled at that moment.
                    if (p == MeasurementSession::Phase::Waiting)
                        f.clock.schedule(2000, [&] {
                            QVERIFY(s->display().startEnabled);
                            startPressed << f.clock.now();
                            s->pressStart();
                        });
                });
        stopAfter(*s, 2);
        QVERIFY(s->run());
        QCOMPARE(f.ws.measurement.pointsMeasured, 2);
        const QStringList c = f.sim.commands();
        QCOMPARE(c.mid(0, 4), (QStringList{"X0000", "L0000", "I0000", "K0000"}));
        QStringList inputs;
        for (const QString& cmd : c)
            if (cmd.startsWith(QLatin1Char('K')))
                inputs << cmd;
        // In manual mode, K0000 comes first and again after each of the two points, and K0001
        // follows each press of Start.
        QCOMPARE(inputs, (QStringList{"K0000", "K0001", "K0000", "K0001", "K0000"}));
        QCOMPARE(startPressed.size(), 2);
        // Between the two presses lie the 2000 ms wait, the 2500 ms point and the 1500 ms pause:
        // at least 6000 ms in all.
        QVERIFY(startPressed[1] - startPressed[0] >= 2000 + 2500 + 1500);
        QCOMPARE(f.ws.measurement.values[1], Scenario::demoSubject()[1]);
    }
};

// QTEST_GUILESS_MAIN runs these tests with a QCoreApplication only, since no widgets are created
// here.
QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
