// Calibration against the simulated instrument on the virtual clock: the
// counts an ordinary instrument learns, the gain trims of the register-
// calibrated instrument, loss of contact, the release wait and stop.
#include "sessionfixture.h"

#include "measure/calibration.h"

#include <QTest>

#include <memory>

using namespace vyra;
using namespace vyra::testing;

namespace {

const QString Today = QStringLiteral("2026/12/13");

struct CalibrationRig
{
    explicit CalibrationRig(Scenario scenario) : f(std::move(scenario))
    {
        f.settings.set(Settings::CalibrationDate, QStringLiteral("2020/01/01"));
    }

    std::unique_ptr<Calibration> make()
    {
        CalibrationServices s;
        s.tell = [this](MessageKind kind, const QString& text) { told << qMakePair(kind, text); };
        s.today = [] { return Today; };
        if (f.sim.scenario().isRegisterCalibratedModel())
            s.modelFullScale = [this]() -> std::optional<FullScalePair> {
                return f.sim.scenario().modelFullScale;
            };
        return std::make_unique<Calibration>(f.ws, s);
    }

    // The commands received between the first `from` and the next `to`.
    QStringList between(const QString& from, const QString& to) const
    {
        const QStringList c = f.sim.commands();
        const qsizetype a = c.indexOf(from);
        const qsizetype b = c.indexOf(to, a + 1);
        return a < 0 ? QStringList() : c.mid(a + 1, (b < 0 ? c.size() : b) - a - 1);
    }
    static QStringList gains(const QStringList& commands)
    {
        QStringList out;
        for (const QString& c : commands)
            if (c.startsWith(QLatin1Char('G')))
                out << c;
        return out;
    }

    SessionFixture f;
    QList<QPair<MessageKind, QString>> told;
};

// A quiet scenario whose readings settle at once, so means are exact.
Scenario exact(bool model = false)
{
    Scenario s = quietScenario();
    s.operatorModel.settleMs = 0;
    if (model)
        s.makeRegisterCalibratedModel();
    return s;
}

} // namespace

class TestCalibration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An ordinary instrument learns the mean of each phase for its target,
    // passed or failed, and saves it with the date.
    void ordinaryRun_data()
    {
        QTest::addColumn<int>("grip");
        QTest::addColumn<bool>("channel");
        QTest::addColumn<bool>("passed");
        QTest::newRow("3000 passes") << 3000 << false << true;
        QTest::newRow("2799 fails") << 2799 << false << false;
        QTest::newRow("2800 passes, patch channel") << 2800 << true << true;
    }
    void ordinaryRun()
    {
        QFETCH(int, grip);
        QFETCH(bool, channel);
        QFETCH(bool, passed);
        Scenario sc = exact();
        sc.gripStandard = sc.gripHigh = grip;
        CalibrationRig rig(sc);
        auto c = rig.make();
        c->setTarget(channel ? Calibration::Target::Channel : Calibration::Target::Probe);
        QVERIFY(c->run());
        QCOMPARE(c->lastEnd(), passed ? Calibration::End::Passed : Calibration::End::Failed);
        const Settings& s = rig.f.settings;
        const int standardLine =
            channel ? Settings::PatchFullScaleStandard : Settings::ProbeFullScaleStandard;
        const int highLine = channel ? Settings::PatchFullScaleHigh : Settings::ProbeFullScaleHigh;
        QCOMPARE(s.integer(standardLine), grip);
        QCOMPARE(s.integer(highLine), grip);
        QCOMPARE(s.integer(channel ? Settings::ProbeFullScaleStandard
                                   : Settings::PatchFullScaleStandard),
                 4000);
        QCOMPARE(c->pair(), (FullScalePair{grip, grip}));
        QCOMPARE(c->display().date, Today);
        // The file holds what was learned.
        Settings saved;
        QVERIFY(saved.load(rig.f.ws.settingsPath));
        QCOMPARE(saved.integer(standardLine), grip);
        QCOMPARE(saved.value(Settings::CalibrationDate), Today);

        const QString verdict = passed ? CalibrationTexts::Pass : CalibrationTexts::Failure;
        QCOMPARE(c->display().standard.text, verdict);
        QCOMPARE(c->display().high.text, verdict);
        QCOMPARE(c->display().standardPair, QStringLiteral("4000:%1").arg(grip));
        QCOMPARE(c->display().highPair, QStringLiteral("4000:%1").arg(grip));
        QVERIFY(rig.told.isEmpty());

        const QStringList cmd = rig.f.sim.commands();
        const QStringList start = channel ? QStringList{"X0000", "N00FF", "K0002", "I00FF"}
                                          : QStringList{"X0000", "N0000", "K0001"};
        QCOMPARE(cmd.mid(0, start.size()), start);
        QCOMPARE(cmd.last(), QStringLiteral("X0000"));
        // The verdict on the instrument's lamps and its sound.
        const QStringList end = rig.between(QStringLiteral("H0000"), QStringLiteral("X0000"));
        const QStringList verdictLamps =
            passed ? QStringList{"F00FF", "C0000"} : QStringList{"C00FF", "F0000"};
        QVERIFY(end.join(QLatin1Char(' ')).contains(verdictLamps.join(QLatin1Char(' '))));
        const QStringList sounds = rig.f.sim.soundCommands();
        QCOMPARE(sounds.count(QStringLiteral("SA060")), 2); // each phase ends with cue 8
        QVERIFY(passed ? sounds.contains(QStringLiteral("S8863"))
                       : sounds.contains(QStringLiteral("S5662")));
        QCOMPARE(c->phase(), Calibration::Phase::Idle);
        QVERIFY(c->display().status.isEmpty());
    }

    // A learned count below 2000 does not come back from the settings file
    // at the next start (4000 does): the count in force after the run is the
    // one the next start reads, so a subject measured now and after a
    // restart is scaled alike; the status line names the replaced counts.
    void learnedCountBelow2000_data()
    {
        QTest::addColumn<int>("gripStandard");
        QTest::addColumn<int>("gripHigh");
        QTest::addColumn<int>("standardInForce");
        QTest::addColumn<int>("highInForce");
        QTest::addColumn<QString>("note");
        QTest::newRow("both below 2000")
            << 1850 << 1920 << 4000 << 4000
            << QStringLiteral(
                   "校準值低於 2000，設定檔不予採用，已改用 4000：標準電位 1850、高電位 1920。");
        QTest::newRow("high below 2000")
            << 2500 << 1990 << 2500 << 4000
            << QStringLiteral("校準值低於 2000，設定檔不予採用，已改用 4000：高電位 1990。");
        QTest::newRow("2000 is kept") << 2000 << 2000 << 2000 << 2000 << QString();
    }
    void learnedCountBelow2000()
    {
        QFETCH(int, gripStandard);
        QFETCH(int, gripHigh);
        QFETCH(int, standardInForce);
        QFETCH(int, highInForce);
        QFETCH(QString, note);
        Scenario sc = exact();
        sc.gripStandard = gripStandard;
        sc.gripHigh = gripHigh;
        CalibrationRig rig(sc);
        auto c = rig.make();
        QString releaseStatus;
        connect(c.get(), &Calibration::displayChanged, this, [&] {
            if (c->phase() == Calibration::Phase::Release)
                releaseStatus = c->display().status;
        });
        QVERIFY(c->run());
        QCOMPARE(c->lastEnd(), Calibration::End::Failed);
        QCOMPARE(c->standardResult(), gripStandard);
        QCOMPARE(c->highResult(), gripHigh);
        QCOMPARE(c->display().standardPair, QStringLiteral("4000:%1").arg(gripStandard));
        const FullScalePair inForce{standardInForce, highInForce};
        QCOMPARE(c->pair(), inForce);
        Settings restarted;
        QVERIFY(restarted.load(rig.f.ws.settingsPath));
        QCOMPARE((FullScalePair{restarted.fullScaleCount(false, false),
                                restarted.fullScaleCount(false, true)}),
                 inForce);
        QCOMPARE(releaseStatus, note.isEmpty() ? CalibrationTexts::Failed
                                               : CalibrationTexts::Failed + u'\n' + note);
        QCOMPARE(c->display().status, note);

        // The same subject before and after a restart.
        auto now = rig.f.session();
        QVERIFY(now->run());
        SessionFixture later(exact(), restarted);
        auto afterRestart = later.session();
        QVERIFY(afterRestart->run());
        QCOMPARE(rig.f.ws.measurement.values, later.ws.measurement.values);
    }

    // The register-calibrated instrument trims its gain: a first mean of
    // 3460 against 4060 sends 20 + 600/6 = 120 ("78"); 4058 then sends
    // nothing more. Its own counts stay; the trims are read back.
    void modelTrims()
    {
        Scenario sc = exact(true);
        sc.gainSlopeStandard = 5.98; // trim 120 reads 4058
        CalibrationRig rig(sc);
        auto c = rig.make();
        QVERIFY(c->isModel());
        QCOMPARE(c->display().previousTrims, std::optional<Trims>(Trims{30, 29, 30, 29}));
        QVERIFY(c->run());
        QCOMPARE(c->lastEnd(), Calibration::End::Passed);
        const QStringList standard = rig.between(QStringLiteral("L0000"), QStringLiteral("H0000"));
        QCOMPARE(CalibrationRig::gains(standard), (QStringList{"G0014", "G0078"}));
        // The high phase measures first: CRG-H 30 reads 3700, then 90 and
        // 10 steps of |m| / 4.
        const QStringList high = rig.between(QStringLiteral("H0000"), QStringLiteral("X0000"));
        QCOMPARE(CalibrationRig::gains(high), (QStringList{"G006E", "G0078"}));
        QCOMPARE(c->display().currentTrims, std::optional<Trims>(Trims{120, 120, 30, 29}));
        QCOMPARE(c->display().standardPair, QStringLiteral("4060:4058"));
        QCOMPARE(c->display().highPair, QStringLiteral("4060:4060"));
        QCOMPARE(rig.f.settings.integer(Settings::ProbeFullScaleStandard), 4000);
        QCOMPARE(rig.f.settings.value(Settings::CalibrationDate), Today);
    }

    // A reference the gain cannot reach drives the trim to its limit, sent as
    // "FF", and the phase fails.
    void modelTrimLimit()
    {
        Scenario sc = exact(true);
        sc.gripModelStandard = 2000;
        CalibrationRig rig(sc);
        auto c = rig.make();
        QVERIFY(c->run());
        QCOMPARE(c->lastEnd(), Calibration::End::Failed);
        const QStringList g =
            CalibrationRig::gains(rig.between(QStringLiteral("L0000"), QStringLiteral("H0000")));
        QCOMPARE(g.first(), QStringLiteral("G0014"));
        QVERIFY(g.size() > 2);
        for (const QString& cmd : g.mid(1))
            QCOMPARE(cmd, QStringLiteral("G00FF"));
        QCOMPARE(c->display().standard.text, CalibrationTexts::Failure);
        QCOMPARE(c->display().high.text, CalibrationTexts::Pass);
    }

    void nextTrim_data()
    {
        QTest::addColumn<int>("trim");
        QTest::addColumn<int>("deviation");
        QTest::addColumn<int>("divisor");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("send");
        QTest::newRow("600 / 6 up") << 20 << 600 << 6 << 120 << true;
        QTest::newRow("2: no step, not sent") << 120 << 2 << 6 << 120 << false;
        QTest::newRow("4: one step, not sent") << 120 << 4 << 6 << 121 << false;
        QTest::newRow("9 / 6 = 1.5 to 2") << 50 << 9 << 6 << 52 << true;
        QTest::newRow("15 / 6 = 2.5 to 2") << 50 << 15 << 6 << 52 << true;
        QTest::newRow("down") << 50 << -60 << 6 << 40 << true;
        QTest::newRow("above 255 held at 255") << 250 << 60 << 6 << 255 << true;
        QTest::newRow("below 0 held at 0") << 5 << -600 << 6 << 0 << true;
        QTest::newRow("high: 4 sent") << 20 << 4 << 4 << 21 << true;
        QTest::newRow("high: 3 not sent") << 20 << 3 << 4 << 21 << false;
    }
    void nextTrim()
    {
        QFETCH(int, trim);
        QFETCH(int, deviation);
        QFETCH(int, divisor);
        QFETCH(int, next);
        QFETCH(bool, send);
        bool sent = !send;
        QCOMPARE(Calibration::nextTrim(trim, deviation, divisor, divisor == 6 ? 4 : 3, &sent),
                 next);
        QCOMPARE(sent, send);
    }

    // Losing the grip: in the first cycle of a phase a low mean passes; in a
    // later cycle it is an error with its message (the model's previous
    // trims written back first) and the run starts again; during the hold
    // it starts again silently.
    void contactLoss_data()
    {
        QTest::addColumn<bool>("model");
        QTest::addColumn<int>("phase");
        QTest::addColumn<qint64>("liftAt");
        QTest::addColumn<bool>("error");
        using P = Calibration::Phase;
        QTest::newRow("first cycle of the standard phase")
            << false << int(P::Standard) << qint64(0) << false;
        QTest::newRow("later in the standard phase")
            << false << int(P::Standard) << qint64(500) << true;
        QTest::newRow("later in the high phase") << false << int(P::High) << qint64(300) << true;
        QTest::newRow("model, later in the standard phase")
            << true << int(P::Standard) << qint64(500) << true;
        QTest::newRow("during the hold") << false << int(P::Hold) << qint64(900) << false;
    }
    void contactLoss()
    {
        QFETCH(bool, model);
        QFETCH(int, phase);
        QFETCH(qint64, liftAt);
        QFETCH(bool, error);
        Scenario sc = exact(model);
        sc.operatorModel.enabled = false;
        CalibrationRig rig(sc);
        SimulatedInstrument& sim = rig.f.sim;
        bool done = false;
        int restoredCrgL = -1;
        CalibrationServices s;
        s.tell = [&](MessageKind kind, const QString& text) {
            rig.told << qMakePair(kind, text);
            restoredCrgL = sim.registerValue(Register::TrimCrgL);
        };
        s.today = [] { return Today; };
        if (model)
            s.modelFullScale = [&]() -> std::optional<FullScalePair> {
                return sim.scenario().modelFullScale;
            };
        auto c = std::make_unique<Calibration>(rig.f.ws, s);
        connect(c.get(), &Calibration::phaseChanged, c.get(), [&](Calibration::Phase p) {
            if (p == Calibration::Phase::Contact &&
                sim.contact() == SimulatedInstrument::Contact::None && !done)
                sim.touchGrip();
            if (int(p) == phase && !done) {
                done = true;
                // At 0 the first two samples of the first cycle read nothing.
                if (liftAt == 0)
                    sim.lift();
                else
                    rig.f.clock.schedule(liftAt, [&] { sim.lift(); });
                rig.f.clock.schedule(liftAt == 0 ? 3 : 2000, [&] { sim.touchGrip(); });
            }
        });
        QVERIFY(c->run());
        QCOMPARE(c->lastEnd(), Calibration::End::Passed);
        const int starts = int(sim.commands().count(QStringLiteral("L0000")));
        const bool restarted = phase == int(Calibration::Phase::Hold) || error;
        QCOMPARE(starts, restarted ? 2 : 1);
        if (error) {
            QCOMPARE(rig.told.size(), 1);
            QCOMPARE(rig.told[0].first, MessageKind::Warning);
            QCOMPARE(rig.told[0].second, CalibrationTexts::ErrorMessage);
            QVERIFY(sim.soundCommands().contains(QStringLiteral("S5662"))); // cue 3
            if (model)
                QCOMPARE(restoredCrgL, 29); // the previous trim, not the working one
        } else {
            QVERIFY(rig.told.isEmpty());
        }
    }

    // The release wait ends when the probe leaves the grip, at once when it
    // already has, else after 5 s.
    void releaseWait_data()
    {
        QTest::addColumn<bool>("lifted");
        QTest::addColumn<qint64>("atMost");
        QTest::addColumn<qint64>("atLeast");
        QTest::newRow("already lifted")
            << true << qint64(12) << qint64(0); // the verdict's lamps and sound, one reading
        QTest::newRow("held") << false << qint64(5020) << qint64(5000);
    }
    void releaseWait()
    {
        QFETCH(bool, lifted);
        QFETCH(qint64, atMost);
        QFETCH(qint64, atLeast);
        Scenario sc = exact();
        sc.operatorModel.enabled = false;
        CalibrationRig rig(sc);
        auto c = rig.make();
        qint64 from = -1;
        qint64 to = -1;
        connect(c.get(), &Calibration::phaseChanged, c.get(), [&](Calibration::Phase p) {
            if (p == Calibration::Phase::Contact)
                rig.f.sim.touchGrip();
            if (p == Calibration::Phase::Release) {
                if (lifted)
                    rig.f.sim.lift();
                from = rig.f.clock.now();
            }
            if (p == Calibration::Phase::Idle)
                to = rig.f.clock.now();
        });
        QVERIFY(c->run());
        QVERIFY2(to - from <= atMost && to - from >= atLeast,
                 qPrintable(QString::number(to - from)));
    }

    // The target of the register-calibrated instrument changes the commands
    // at the start, not its counts; on an ordinary one it picks the pair.
    void targetChoice()
    {
        {
            CalibrationRig rig(exact(true));
            rig.f.sim.scenario().modelFullScale = {4100, 4200};
            auto c = rig.make();
            c->setTarget(Calibration::Target::Channel);
            QCOMPARE(c->pair(), (FullScalePair{4100, 4200}));
            QCOMPARE(c->display().standardPair, QStringLiteral("4100"));
            QVERIFY(c->run());
            const QStringList cmd = rig.f.sim.commands();
            QCOMPARE(cmd.mid(cmd.indexOf(QStringLiteral("X0000")), 4),
                     (QStringList{"X0000", "N00FF", "K0002", "I00FF"}));
            QVERIFY(rig.f.sim.registerValue(Register::TrimMrgL) !=
                    29); // the channel's trim was driven
            QCOMPARE(rig.f.sim.registerValue(Register::TrimCrgL), 29);
        }
        {
            CalibrationRig rig(exact());
            rig.f.settings.setInteger(Settings::PatchFullScaleStandard, 3300);
            rig.f.settings.setInteger(Settings::PatchFullScaleHigh, 3400);
            auto c = rig.make();
            QCOMPARE(c->pair(), (FullScalePair{4000, 4000}));
            c->setTarget(Calibration::Target::Channel);
            QCOMPARE(c->pair(), (FullScalePair{3300, 3400}));
            QCOMPARE(c->display().highPair, QStringLiteral("3400"));
        }
    }

    // Stop before the phases ends the run with nothing stored; during the
    // phases both phases finish and are stored, and the release wait ends
    // at once. Either way the run ends with empty charts and both displays
    // "off" in yellow.
    void stop_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("stored");
        using P = Calibration::Phase;
        QTest::newRow("waiting for contact") << int(P::Contact) << qint64(300) << false;
        QTest::newRow("during the hold") << int(P::Hold) << qint64(700) << false;
        QTest::newRow("standard phase") << int(P::Standard) << qint64(400) << true;
        QTest::newRow("high phase") << int(P::High) << qint64(400) << true;
    }
    void stop()
    {
        QFETCH(int, phase);
        QFETCH(qint64, after);
        QFETCH(bool, stored);
        Scenario sc = exact();
        sc.gripStandard = 3100;
        sc.gripHigh = 3200;
        sc.operatorModel.enabled = false;
        CalibrationRig rig(sc);
        auto c = rig.make();
        qint64 releaseAt = -1;
        qint64 idleAt = -1;
        connect(c.get(), &Calibration::phaseChanged, c.get(), [&](Calibration::Phase p) {
            if (p == Calibration::Phase::Contact && phase != int(Calibration::Phase::Contact))
                rig.f.sim.touchGrip();
            if (int(p) == phase)
                rig.f.clock.schedule(after, [&] { c->stop(); });
            if (p == Calibration::Phase::Release)
                releaseAt = rig.f.clock.now();
            if (p == Calibration::Phase::Idle)
                idleAt = rig.f.clock.now();
        });
        QVERIFY(c->run());
        const Settings& s = rig.f.settings;
        QCOMPARE(s.integer(Settings::ProbeFullScaleStandard), stored ? 3100 : 4000);
        QCOMPARE(s.integer(Settings::ProbeFullScaleHigh), stored ? 3200 : 4000);
        QCOMPARE(s.value(Settings::CalibrationDate), stored ? Today : QStringLiteral("2020/01/01"));
        QCOMPARE(QFile::exists(rig.f.ws.settingsPath), stored);
        QCOMPARE(rig.f.sim.commands().last(), QStringLiteral("X0000"));
        if (stored) {
            QCOMPARE(c->lastEnd(), Calibration::End::Passed);
            QVERIFY2(
                idleAt - releaseAt <= 12,
                qPrintable(QString::number(idleAt - releaseAt))); // the stop ends the release wait
        } else {
            QCOMPARE(c->lastEnd(), Calibration::End::Stopped);
            QVERIFY(!rig.f.sim.commands().contains(QStringLiteral("H0000")));
        }
        for (const auto* row : {&c->display().standard, &c->display().high}) {
            QCOMPARE(row->text, CalibrationTexts::Off);
            QCOMPARE(row->colour, CalibrationDisplay::Colour::Yellow);
        }
        QVERIFY(c->trace().standard.isEmpty());
        QVERIFY(c->trace().high.isEmpty());
        QCOMPARE(c->display().countdownLamps, 0);
        QVERIFY(!c->isRunning());
    }

    // The simulated operator: touches the grip when asked, slips off once
    // during the standard phase, and lifts after the verdict.
    void simulatedOperator()
    {
        Scenario sc = quietScenario();
        sc.operatorModel.gripSlipAfterMs = 2600; // 1800 ms hold, then 800 ms into the phase
        CalibrationRig rig(sc);
        auto c = rig.make();
        QElapsedTimer wall;
        wall.start();
        QVERIFY(c->run());
        QCOMPARE(c->lastEnd(), Calibration::End::Passed);
        QCOMPARE(rig.told.size(), 1);
        QCOMPARE(rig.told[0].second, CalibrationTexts::ErrorMessage);
        QCOMPARE(rig.f.settings.integer(Settings::ProbeFullScaleStandard), 3000);
        QCOMPARE(rig.f.settings.integer(Settings::ProbeFullScaleHigh), 3050);
        QVERIFY(wall.elapsed() < 5000);
    }

    // The calibration sound: ticks of the phases only under the standard
    // sound; the contact hold, the phase ends and the verdict unless mute.
    void sound_data()
    {
        QTest::addColumn<int>("sound");
        QTest::addColumn<bool>("phaseTicks");
        QTest::addColumn<int>("holdTicks");
        QTest::addColumn<int>("phaseEnds");
        QTest::newRow("standard") << int(Calibration::Sound::Standard) << true << 3 << 2;
        QTest::newRow("single tone") << int(Calibration::Sound::SingleTone) << false << 3 << 2;
        QTest::newRow("mute") << int(Calibration::Sound::Mute) << false << 0 << 0;
    }
    void sound()
    {
        QFETCH(int, sound);
        QFETCH(bool, phaseTicks);
        QFETCH(int, holdTicks);
        QFETCH(int, phaseEnds);
        CalibrationRig rig(exact());
        auto c = rig.make();
        c->setSound(Calibration::Sound(sound));
        QCOMPARE(rig.f.settings.integer(Settings::CalibrationSound), sound);
        QVERIFY(c->run());
        const QStringList sounds = rig.f.sim.soundCommands();
        const qsizetype ticks = sounds.count(QStringLiteral("SD05D"));
        QVERIFY2(phaseTicks ? ticks > holdTicks + 6 : ticks == holdTicks,
                 qPrintable(QString::number(ticks)));
        QCOMPARE(sounds.count(QStringLiteral("SA060")), phaseEnds);
        QCOMPARE(sounds.count(QStringLiteral("S8863")), phaseEnds ? 1 : 0);
    }

    void offline()
    {
        CalibrationRig rig(exact());
        rig.f.link.setDevice(nullptr);
        auto c = rig.make();
        QVERIFY(!c->run());
        QCOMPARE(c->lastEnd(), Calibration::End::Refused);
        QCOMPARE(rig.told.value(0).second, CalibrationTexts::Offline);
    }
};

QTEST_GUILESS_MAIN(TestCalibration)
#include "test_calibration.moc"
