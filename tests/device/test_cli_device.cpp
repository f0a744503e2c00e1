// vyra-cli device info, simulate link and simulate measure, run in-process.
#include "app/cli/commands.h"
#include "core/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What one in-process run of the command line leaves behind: its return code and the full text it
// wrote to each stream.
struct Run
{
    int rc = 0;
    QString out;
    QString err;
};

// Runs vyra::cli::run with two QTextStreams that write into the Run's strings; both are flushed
// before the Run is returned, since a QTextStream buffers, and text still held in it would be
// missing from out or err.
Run cli(const QStringList& args)
{
    Run r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.rc = vyra::cli::run(args, {out, err});
    out.flush();
    err.flush();
    return r;
}

} // namespace

class TestCliDevice : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the --simulator variant and some lines the output must contain, not the whole
    // output; the absent row has the single line "on-line: no", which deviceInfo also reads to
    // expect a failure.
    void deviceInfo_data()
    {
        QTest::addColumn<QString>("simulator");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("demo") << "--simulator"
                              << QStringList{
                                     "on-line:           yes",
                                     "hardware version:  VYRA6-20051001-A01",
                                     "model:             ordinary",
                                     "serial number:     5C0A12B7E403",
                                     "usage counter:     412",
                                     "trims:             CRG-H 30  CRG-L 29  MRG-H 30  MRG-L 29",
                                     "  probe            4000 / 4000"};
        QTest::newRow("model") << "--simulator=model"
                               << QStringList{"hardware version:  VYRA6-20051706-A02",
                                              "model:             register-calibrated",
                                              "  probe            4060 / 4060",
                                              "  patch channels   4060 / 4060"};
        QTest::newRow("absent") << "--simulator=absent" << QStringList{"on-line:           no"};
    }
    void deviceInfo()
    {
        QFETCH(QString, simulator);
        QFETCH(QStringList, lines);
        // A fresh, empty data folder per run, so no settings file from another test changes what
        // device info prints.
        QTemporaryDir data;
        const Run r = cli({"device", "info", simulator, "--data-dir", data.path()});
        // The expected return code comes from each row's first line: 1 when it ends in "no" (the
        // absent instrument), 0 otherwise, so the on-line line must stay first in every row.
        QCOMPARE(r.rc, lines.first().endsWith(QLatin1String("no")) ? 1 : 0);
        for (const QString& line : lines)
            QVERIFY2(r.out.contains(line), qPrintable(r.out));
    }

    // After a calibration the settings file holds the learned counts and the
    // date; device info shows them, and on an ordinary instrument they are
    // the counts in force.
    void deviceInfoAfterCalibration()
    {
        // The settings are saved under Settings::FileName in the data folder before the run, which
        // is where --data-dir makes the command look for them.
        QTemporaryDir data;
        vyra::Settings settings;
        settings.setInteger(vyra::Settings::ProbeFullScaleStandard, 3000);
        settings.setInteger(vyra::Settings::ProbeFullScaleHigh, 3050);
        settings.set(vyra::Settings::CalibrationDate, QStringLiteral("2026/12/13"));
        QVERIFY(settings.save(data.filePath(QString::fromLatin1(vyra::Settings::FileName))));
        const Run r = cli({"device", "info", "--simulator", "--data-dir", data.path()});
        QCOMPARE(r.rc, 0);
        // Only the text from the first "learned" onward is searched, so both lines below are
        // matched in the learned block and not in the instrument's own counts printed before it.
        const QString learned = r.out.mid(r.out.indexOf(QStringLiteral("learned")));
        QVERIFY2(learned.contains(QStringLiteral("  probe            3000 / 3050")),
                 qPrintable(r.out));
        // Only probe counts were saved, and the row expects the patch channels to keep 4000 / 4000
        // there.
        QVERIFY2(learned.contains(QStringLiteral("  patch channels   4000 / 4000")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("calibration date:  2026/12/13")),
                 qPrintable(r.out));
    }

    // A simulated measurement that cannot end (nobody touches the points,
    // the instrument is always busy) is stopped after an hour of simulated
    // time instead of running for ever.
    void everySimulatedMeasurementEnds_data()
    {
        // Each scenario keeps a measurement from ever finishing; a count of -1 is the same "no
        // end" count that test_link uses for lasting faults.
        QTest::addColumn<QByteArray>("scenario");
        QTest::newRow("operator switched off") << QByteArray(R"({"operator": {"enabled": false}})");
        QTest::newRow("always busy")
            << QByteArray(R"({"faults": [{"kind": "busy", "count": -1}]})");
        QTest::newRow("always silent")
            << QByteArray(R"({"faults": [{"kind": "silence", "command": "D", "count": -1}]})");
    }
    void everySimulatedMeasurementEnds()
    {
        QFETCH(QByteArray, scenario);
        QTemporaryDir dir;
        QFile f(dir.filePath("endless.json"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(scenario);
        f.close();
        const Run r = cli({"simulate", "measure", "--scenario", f.fileName()});
        // Return code 1 in every row; how the end is reported depends on the scenario, so any of
        // time limit, offline or stopped is accepted, and only the first 300 characters are
        // printed on failure.
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.out.contains("\"end\": \"time limit\"") ||
                     r.out.contains("\"end\": \"offline\"") ||
                     r.out.contains("\"end\": \"stopped\""),
                 qPrintable(r.out.left(300)));
    }

    void simulateLink()
    {
        // Runs the link against the "faults" scenario with two reads and checks the trace for
        // echoed commands, busy retries, the probe-fault flag and its hiding again.
        const Run r = cli({"simulate", "link", "--scenario", "faults", "--reads", "2"});
        QCOMPARE(r.rc, 0);
        for (const char* text : {"C007F -> \"C007F\"", "[busy, busy]", "[probe-fault]",
                                 "balloon hidden", "X0000 -> \"X0000\""})
            QVERIFY2(r.out.contains(QLatin1String(text)), qPrintable(r.out));
    }

    // Two kinds of failure: an unknown scenario is a run-time error with return code 1 and a
    // message on err, while an unknown subcommand of device or simulate is a usage error with
    // return code 2.
    void errors()
    {
        const Run missing = cli({"simulate", "link", "--scenario", "no-such-scenario"});
        QCOMPARE(missing.rc, 1);
        QVERIFY(missing.err.contains(QStringLiteral("no scenario \"no-such-scenario\"")));
        QCOMPARE(cli({"device", "explode"}).rc, 2);
        QCOMPARE(cli({"simulate", "weather"}).rc, 2);
    }
};

// No GUI application is built, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCliDevice)
#include "test_cli_device.moc"
