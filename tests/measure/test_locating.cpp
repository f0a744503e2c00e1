// Locating an acupoint against the simulated instrument on the virtual
// clock: the state table, the meters, the search for the highest value, the
// scale under high potential, the pace of the state updates, and the
// simulated operator stroking an area.
#include "sessionfixture.h"

#include "core/formats.h"
#include "measure/locating.h"

#include <QSet>
#include <QTest>

#include <memory>

using namespace vyra;
using namespace vyra::testing;

namespace {

struct LocatingRig
{
    // The probe rests on a point that reads `uA` (4000 counts at 200 uA,
    // no noise, settled at once).
    explicit LocatingRig(double uA = 0, const Settings& base = {}) : f(scenario(uA), base) {}

    static Scenario scenario(double uA)
    {
        Scenario s = quietScenario();
        s.operatorModel.enabled = false;
        s.operatorModel.settleMs = 0;
        s.subject[0] = uA;
        return s;
    }

    std::unique_ptr<Locating> make(std::optional<FullScalePair> model = std::nullopt)
    {
        LocatingServices s;
        if (model)
            s.modelFullScale = [model] { return model; };
        return std::make_unique<Locating>(f.ws, s);
    }

    // Settings that open the window in locate mode with H.
    static Settings keeping(double highest)
    {
        Settings s;
        s.setFlag(Settings::LocateKeepHighest, true);
        s.setReal(Settings::LocateHighest, highest);
        return s;
    }

    // The probe touches the point once the run has selected it.
    void touchWhenSelected()
    {
        QObject::connect(&f.sim, &SimulatedInstrument::commandReceived, &f.sim,
                         [this](const QString& c, const QString&) {
                             if (c == QLatin1String("K0001"))
                                 f.sim.touchPoint(1);
                         });
    }

    SessionFixture f;
};

// Stops `l` after `ms` of virtual time.
void stopAfter(LocatingRig& rig, Locating& l, qint64 ms)
{
    rig.f.clock.schedule(ms, [&l] { l.stop(); });
}

} // namespace

class TestLocating : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // With H = 40.0: the state of a reading, its colours, sound and lamps,
    // and the balance meter limited to +-20.
    void stateTable_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QStringList>("lamps");
        QTest::addColumn<double>("balance");
        using C = LocatingColour;
        QTest::newRow("10.0") << 10.0 << int(PointState::Away) << LocatingTexts::Away
                              << int(C::Black) << "SAB5D" << QStringList{"C007F", "F0000"} << -20.0;
        QTest::newRow("30.0") << 30.0 << int(PointState::Away) << LocatingTexts::Away
                              << int(C::Black) << "SAB5D" << QStringList{"C007F", "F0000"} << -10.0;
        QTest::newRow("30.1") << 30.1 << int(PointState::Near) << LocatingTexts::Near
                              << int(C::Olive) << "S905D" << QStringList{"C007F", "F007F"} << -9.9;
        QTest::newRow("38.0") << 38.0 << int(PointState::Near) << LocatingTexts::Near
                              << int(C::Olive) << "S905D" << QStringList{"C007F", "F007F"} << -2.0;
        QTest::newRow("38.1") << 38.1 << int(PointState::On) << LocatingTexts::OnPoint
                              << int(C::Red) << "S685D" << QStringList{"C0000", "F00FF"} << -1.9;
        QTest::newRow("65.0") << 65.0 << int(PointState::On) << LocatingTexts::OnPoint
                              << int(C::Red) << "S685D" << QStringList{"C0000", "F00FF"} << 20.0;
    }
    void stateTable()
    {
        QFETCH(double, r);
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(int, colour);
        QFETCH(QString, sound);
        QFETCH(QStringList, lamps);
        QFETCH(double, balance);
        QCOMPARE(int(Locating::stateOf(r, 40.0)), state);

        LocatingRig rig(r, LocatingRig::keeping(40.0));
        auto l = rig.make();
        QCOMPARE(l->mode(), Locating::Mode::Locate);
        rig.touchWhenSelected();
        LocatingDisplay seen;
        connect(l.get(), &Locating::stateShown, l.get(), [&](PointState) {
            // Look at the display once the reading has been taken in.
            rig.f.clock.schedule(5, [&] {
                seen = l->display();
                l->stop();
            });
        });
        QVERIFY(l->run());
        QCOMPARE(seen.stateText, text);
        QCOMPARE(int(seen.stateColour), colour);
        QCOMPARE(seen.current, QString::asprintf("%5.1f", r));
        QVERIFY(qAbs(seen.balance - balance) < 1e-9);
        QCOMPARE(seen.segment, int(roundHalfEven(r * 10)));
        QCOMPARE(rig.f.sim.soundCommands().value(0), sound);
        const QStringList c = rig.f.sim.commands();
        QCOMPARE(c.mid(c.indexOf(sound) + 1, 2), lamps);
        QCOMPARE(c.mid(0, 5), (QStringList{"X0000", "L0000", "K0001", "F007F", "C0000"}));
        QCOMPARE(c.last(), QStringLiteral("X0000"));
        // After the run: no state, H unchanged in locate mode.
        QCOMPARE(l->display().stateText, LocatingTexts::None);
        QCOMPARE(l->highest(), 40.0);
    }

    void zones()
    {
        const Locating::Zones z = Locating::zonesOf(50.0);
        QCOMPARE(z.green, 400);
        QCOMPARE(z.yellow, 75);
        QCOMPARE(z.red, 25);
        LocatingRig rig(0, LocatingRig::keeping(50.0));
        auto l = rig.make();
        QCOMPARE(l->display().greenZone, 400);
        QCOMPARE(l->display().redZone, 25);
        l->setMode(Locating::Mode::Search);
        QCOMPARE(l->display().greenZone, 0);
        QCOMPARE(l->display().stateText, LocatingTexts::SearchMode);
    }

    // Searching keeps the highest reading; the mode buttons stay enabled
    // after the run only when H exceeds the sensitivity.
    void search_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("at the sensitivity") << 2.0 << false;
        QTest::newRow("above it") << 2.1 << true;
    }
    void search()
    {
        QFETCH(double, r);
        QFETCH(bool, enabled);
        LocatingRig rig(r);
        auto l = rig.make();
        QCOMPARE(l->mode(), Locating::Mode::Search);
        QVERIFY(!l->display().modeButtonsEnabled);
        rig.touchWhenSelected();
        bool enabledDuringRun = false;
        connect(l.get(), &Locating::displayChanged, l.get(),
                [&] { enabledDuringRun = enabledDuringRun || l->display().modeButtonsEnabled; });
        stopAfter(rig, *l, 1000);
        QVERIFY(l->run());
        QCOMPARE(l->highest(), r);
        QVERIFY(enabledDuringRun);
        QCOMPARE(l->display().modeButtonsEnabled, enabled);
        QCOMPARE(l->display().highest, QString::asprintf("%5.1f", r));
        QVERIFY(
            rig.f.sim.soundCommands().contains(QStringLiteral("SD05D"))); // cue 9 while searching
    }

    // Under high potential the reading is still in microamperes of the
    // standard full-scale count, of the model's pair on that instrument.
    void highPotentialScale_data()
    {
        QTest::addColumn<bool>("model");
        QTest::newRow("probe pair") << false;
        QTest::newRow("model pair") << true;
    }
    void highPotentialScale()
    {
        QFETCH(bool, model);
        Settings base;
        base.setFlag(Settings::LocateHighPotential, true);
        base.setInteger(Settings::ProbeFullScaleHigh, 2000);
        LocatingRig rig(50.0, base); // 50 uA x 1.12 under high potential
        auto l = model ? rig.make(FullScalePair{4000, 2500}) : rig.make();
        QCOMPARE(l->potentialText(), LocatingTexts::HighPotential);
        rig.touchWhenSelected();
        stopAfter(rig, *l, 500);
        QVERIFY(l->run());
        QVERIFY(rig.f.sim.commands().mid(0, 2).contains(QStringLiteral("H0000")));
        QCOMPARE(l->countsPerMicroamp(), 20.0);
        QVERIFY(qAbs(l->highest() - 56.0) < 0.051);
    }

    // However fast the readings come, the state and its sound change at most
    // every 350 ms.
    void statePace()
    {
        LocatingRig rig(39.0, LocatingRig::keeping(40.0));
        auto l = rig.make();
        rig.touchWhenSelected();
        QList<qint64> at;
        connect(l.get(), &Locating::stateShown, l.get(),
                [&](PointState) { at << rig.f.clock.now(); });
        int reads = 0;
        connect(&rig.f.sim, &SimulatedInstrument::commandReceived, l.get(),
                [&](const QString& c, const QString&) {
                    if (c == QLatin1String("D0000"))
                        ++reads;
                });
        stopAfter(rig, *l, 3000);
        QVERIFY(l->run());
        QVERIFY(reads > 500);
        QVERIFY2(at.size() >= 8 && at.size() <= 9,
                 qPrintable(QString::number(at.size()))); // 3 s / 350 ms
        for (qsizetype i = 1; i < at.size(); ++i)
            QVERIFY(at[i] - at[i - 1] >= Locating::StateIntervalMs);
        QCOMPARE(rig.f.sim.soundCommands().size(), at.size());
    }

    // Opening, clearing and closing: the highest value is kept across
    // openings only when asked; options are written to the file.
    void highestAcrossOpenings()
    {
        {
            LocatingRig rig(0, [] {
                Settings s;
                s.setReal(Settings::LocateHighest, 40.0);
                s.setInteger(Settings::LocateSensitivity, 1);
                return s;
            }());
            auto l = rig.make();
            QCOMPARE(l->highest(), 0.0);
            QCOMPARE(l->mode(), Locating::Mode::Search);
            QCOMPARE(l->sensitivity(), 2);
        }
        LocatingRig rig(0, LocatingRig::keeping(40.0));
        auto l = rig.make();
        QCOMPARE(l->display().highest, QStringLiteral(" 40.0"));
        QCOMPARE(l->display().highestBar, 400);
        QVERIFY(l->display().modeButtonsEnabled);
        l->clearHighest();
        QCOMPARE(l->highest(), 0.0);
        QCOMPARE(l->mode(), Locating::Mode::Search);
        QVERIFY(!l->display().modeButtonsEnabled);
        QCOMPARE(rig.f.sim.soundCommands(), QStringList{QStringLiteral("S8863")});
        l->setSensitivity(200);
        l->setSoundOn(false);
        QVERIFY(l->saveSettings());
        Settings saved;
        QVERIFY(saved.load(rig.f.ws.settingsPath));
        QCOMPARE(saved.real(Settings::LocateHighest), 0.0);
        QCOMPARE(saved.integer(Settings::LocateSensitivity), 150);
        QVERIFY(!saved.flag(Settings::LocateSound));
    }

    // The simulated operator strokes an area over a point: searching finds
    // the peak, and locating then passes through every state.
    void simulatedArea()
    {
        Scenario sc = quietScenario();
        sc.area.enabled = true;
        sc.operatorModel.approachMs = 300;
        SessionFixture f(sc);
        LocatingServices services;
        Locating l(f.ws, services);
        f.clock.schedule(9000, [&] { l.stop(); });
        QVERIFY(l.run());
        QVERIFY2(qAbs(l.highest() - sc.area.peakUa) < 1.0,
                 qPrintable(QString::number(l.highest())));
        QVERIFY(l.display().modeButtonsEnabled);

        l.setMode(Locating::Mode::Locate);
        QSet<int> states;
        connect(&l, &Locating::stateShown, &l, [&](PointState s) { states.insert(int(s)); });
        f.clock.schedule(12000, [&] { l.stop(); });
        QVERIFY(l.run());
        QCOMPARE(states,
                 (QSet<int>{int(PointState::Away), int(PointState::Near), int(PointState::On)}));
    }
};

QTEST_GUILESS_MAIN(TestLocating)
#include "test_locating.moc"
