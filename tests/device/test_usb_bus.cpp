// The USB backend end to end: UsbHidDevice runs unchanged over the fake bus
// (hidapi, libudev and the device nodes, tests/device/fakehid), with the
// simulated instrument behind the bus. What the backend writes is checked
// against the instrument's report layout by the bus itself (cleanup()).
#include "app/application.h"
#include "app/cli/commands.h"
#include "app/modalscript.h"
#include "app/statuswindow.h"
#include "core/settings.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "device/devicesession.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"
#include "device/usbhiddevice.h"
#include "fakehid/busclock.h"
#include "fakehid/fakehid.h"
#include "measure/measurementsession.h"
#include "measure/widgets/measurementwindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vyra;
using fakehid::Bus;
using fakehid::BusClock;
using fakehid::DeviceSpec;
using testing::ModalScript;

Q_DECLARE_METATYPE(vyra::Balloon)

namespace {

struct Run
{
    int rc = 0;
    QString out;
    QString err;
};

Run runCli(const QStringList& args)
{
    Run r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    r.rc = cli::run(args, {out, err});
    out.flush();
    err.flush();
    return r;
}

// The instrument's own reading of an output report: the five bytes after
// the report ID, shifted back with the key the firmware holds.
QString commandOf(const QByteArray& report)
{
    static const int key[5] = {0x12, 0x1B, 0x14, 0x19, 0x16};
    QString c;
    for (int i = 0; i < 5 && i + 1 < report.size(); ++i)
        c += QChar((uchar(report[i + 1]) - key[i] + 15) & 0xFF);
    return c;
}

QStringList commandsOf(const QList<QByteArray>& reports)
{
    QStringList out;
    for (const QByteArray& r : reports)
        out << commandOf(r);
    return out;
}

Scenario quiet()
{
    Scenario s;
    s.noiseCounts = 0;
    return s;
}

// The program's side on the bus without windows: backend, link and session.
struct Rig
{
    Rig() : link(clock), session(usb, link, settings) {}
    BusClock clock;
    Settings settings;
    UsbHidDevice usb;
    InstrumentLink link;
    DeviceSession session;
};

// Holds a node's lock as another running program does.
struct OtherProgram
{
    explicit OtherProgram(const QString& node)
        : fd(::open(QFile::encodeName(node).constData(), O_RDWR | O_CLOEXEC))
    {
        if (fd >= 0)
            ::flock(fd, LOCK_EX | LOCK_NB);
    }
    ~OtherProgram()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

bool inOrder(const QStringList& all, const QStringList& wanted)
{
    qsizetype at = 0;
    for (const QString& w : wanted) {
        at = all.indexOf(w, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

} // namespace

class TestUsbBus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }
    void cleanup()
    {
        const QStringList errors = Bus::instance().layoutErrors();
        Bus::instance().reset();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

    // vyra-cli device info finds the instrument by its IDs, takes the report
    // lengths from its descriptor, reads string descriptor 3 from sysfs or
    // by a control transfer, and exchanges every command over the bus.
    void deviceInfo_data()
    {
        QTest::addColumn<bool>("model");
        QTest::addColumn<int>("reportLength");
        QTest::addColumn<bool>("string3InSysfs");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("ordinary, 8-byte reports, version in sysfs")
            << false << 9 << true
            << QStringList{"instrument:        USB",
                           "on-line:           yes",
                           "hardware version:  VYRA6-20051001-A01",
                           "model:             ordinary",
                           "serial number:     5C0A12B7E403",
                           "usage counter:     412",
                           "report lengths:    9 in, 9 out",
                           "  probe            4000 / 4000"};
        QTest::newRow("register-calibrated, 64-byte reports, version by control transfer")
            << true << 65 << false
            << QStringList{"on-line:           yes",
                           "hardware version:  VYRA6-20051706-A02",
                           "model:             register-calibrated",
                           "trims:             CRG-H 33  CRG-L 28  MRG-H 31  MRG-L 27",
                           "report lengths:    65 in, 65 out",
                           "  probe            3990 / 4020",
                           "  patch channels   3990 / 4020"};
    }
    void deviceInfo()
    {
        QFETCH(bool, model);
        QFETCH(int, reportLength);
        QFETCH(bool, string3InSysfs);
        QFETCH(QStringList, lines);
        Scenario s;
        s.usageCounter = 412;
        s.inputReportLength = s.outputReportLength = reportLength;
        if (model) {
            s.makeRegisterCalibratedModel();
            s.modelFullScale = {3990, 4020};
            s.trims = {33, 28, 31, 27};
        }
        // The command runs on the real clock, so the instrument does too.
        RealClock clock;
        SimulatedInstrument sim(clock, s);
        DeviceSpec spec;
        spec.string3InSysfs = string3InSysfs;
        const int dev = Bus::instance().attach(&sim, spec);
        QTemporaryDir data;
        const int initsBefore = Bus::instance().initCalls();
        const Run r = runCli({"device", "info", "--data-dir", data.path()});
        QVERIFY(Bus::instance().initCalls() > initsBefore); // the backend ran on the bus
        QCOMPARE(r.rc, 0);
        for (const QString& line : lines)
            QVERIFY2(r.out.contains(line), qPrintable(r.out));

        // The first report, byte by byte: report ID 0, "R0000" shifted by
        // the instrument's key, spaces to the descriptor's length.
        QByteArray first("\x00\x55\x3C\x35\x3A\x37", 6);
        first.append(QByteArray(reportLength - 6, ' '));
        const QList<QByteArray> written = Bus::instance().written(dev);
        QVERIFY(!written.isEmpty());
        QCOMPARE(written.first(), first);
        QCOMPARE(commandsOf(written), sim.commands());
        QCOMPARE(commandsOf(written.mid(0, 6)),
                 (QStringList{"R0000", "R0100", "R0200", "R0300", "R0400", "R0500"}));
    }

    // The window program starts on the USB instrument: the status window
    // shows what was read over the bus, the lamp test goes out and the
    // program is ready; the measurement window then measures the 24 points.
    void windowProgram()
    {
        QTemporaryDir dir;
        BusClock clock;
        Scenario s = quiet();
        s.serialNumber = QStringLiteral("0123456789AB");
        // Every exchange crosses the reader thread: an instrument that
        // answers in 20 ms and a brisk operator keep the exchanges few.
        s.answerDelayMs = 20;
        s.operatorModel.approachMs = 300;
        s.operatorModel.liftMs = 100;
        SimulatedInstrument sim(clock, s);
        const int dev = Bus::instance().attach(&sim);
        Application program({QStringLiteral("--data-dir"), dir.path()}, &clock);
        QVERIFY2(program.ok(), qPrintable(program.error()));
        QVERIFY(qobject_cast<UsbHidDevice*>(&program.device()));
        QVERIFY(program.session().InstrumentOnLine());
        QString serialShown, hardwareShown;
        connect(&sim, &SimulatedInstrument::commandReceived, this, [&](const QString& c) {
            QWidget* w = QApplication::activeModalWidget();
            if (c != QLatin1String("X0000") || !w || w->objectName() != "StatusWindow")
                return;
            serialShown = w->findChild<QLabel*>(QStringLiteral("SerialNumber"))->text();
            hardwareShown = w->findChild<QLabel*>(QStringLiteral("HardwareVersion"))->text();
        });
        program.mainWindow().show();
        QVERIFY(clock.waitUntil(
            [&] { return program.mainWindow().state() != MainWindow::State::Starting; }, 60000));
        QCOMPARE(program.mainWindow().state(), MainWindow::State::Ready);
        QCOMPARE(serialShown, QStringLiteral("0123456789AB"));
        QCOMPARE(hardwareShown, QStringLiteral("VYRA6-20051001-A01"));
        const QStringList sent = commandsOf(Bus::instance().written(dev));
        QVERIFY2(
            inOrder(sent, {"C007F", "F00FF", "A00FF", "A0000", "B00FF", "B0000", "I00FF", "X0000"}),
            qPrintable(sent.join(QLatin1Char(' '))));

        ModalScript script;
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<MeasurementWindow*>(d);
            QVERIFY(w);
            w->toolButton(MeasurementWindow::Tool::Measure)->click();
            QCOMPARE(w->session().lastEnd(), MeasurementSession::End::Completed);
            w->toolButton(MeasurementWindow::Tool::Leave)->click();
        });
        program.mainWindow().findChild<QAction*>(QStringLiteral("actionMeasure"))->trigger();
        QCOMPARE(script.pending(), 0);
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        const auto subject = Scenario::demoSubject();
        for (int p = 1; p <= 24; ++p)
            QCOMPARE(program.workspace().measurement.values[p - 1], subject[p - 1]);

        MessageDialog::setNextAnswer(true);
        program.mainWindow().close();
        QCOMPARE(commandsOf(Bus::instance().written(dev)).last(), QStringLiteral("X0000"));
    }

    // An instrument that cannot be opened: the status window says why, and
    // so does vyra-cli.
    void refusedOpen_data()
    {
        QTest::addColumn<int>("how"); // 0 absent, 1 no permission, 2 held by another program
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("cliReason");
        // Nothing attached: how to try the program without an instrument.
        QTest::newRow("absent") << 0 << StatusWindow::tryTheSimulatorText()
                                << "no instrument attached (USB c925:a13f)";
        QTest::newRow("no permission")
            << 1
            << QStringLiteral(
                   "沒有開啟儀器的權限：請安裝 udev 規則 70-vyra.rules，再重新連接儀器。")
            << "install the udev rule 70-vyra.rules";
        QTest::newRow("held by another program")
            << 2 << QStringLiteral("儀器正由另一個執行中的程式使用，請先關閉該程式。")
            << "in use by another running VYRA program";
    }
    void refusedOpen()
    {
        QFETCH(int, how);
        QFETCH(QString, reason);
        QFETCH(QString, cliReason);
        RealClock real;
        SimulatedInstrument sim(real, quiet());
        DeviceSpec spec;
        spec.noPermission = how == 1;
        std::unique_ptr<OtherProgram> other;
        int dev = -1;
        if (how > 0) {
            dev = Bus::instance().attach(&sim, spec);
            if (how == 2)
                other = std::make_unique<OtherProgram>(Bus::instance().nodePath(dev));
        }
        QTemporaryDir dir;
        const Run r = runCli({"device", "info", "--data-dir", dir.path()});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.out.contains(QStringLiteral("on-line:           no")), qPrintable(r.out));
        QVERIFY2(r.out.contains(cliReason), qPrintable(r.out));

        BusClock clock;
        Application program({QStringLiteral("--data-dir"), dir.path()}, &clock);
        QString statusLine;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* w = QApplication::activeModalWidget();
            auto* exit = w ? w->findChild<QPushButton*>(QStringLiteral("ExitButton")) : nullptr;
            if (!exit || !exit->isVisible())
                return;
            statusLine = w->findChild<QLabel*>(QStringLiteral("StatusLine"))->text();
            exit->click();
        });
        poll.start(1);
        program.mainWindow().show();
        QVERIFY(clock.waitUntil(
            [&] { return program.mainWindow().state() == MainWindow::State::Failed; }, 600000));
        const QString message =
            QStringLiteral("V.Y.R.A.並未啟動！請檢查電源是否開啟，USB連線是否正常。");
        QCOMPARE(statusLine, reason.isEmpty() ? message : message + QLatin1Char('\n') + reason);
        QVERIFY(Bus::instance().written(dev).isEmpty());
    }

    // Two instruments: the first that can be taken is used, the other gets
    // nothing; one plugged in while an instrument is on-line changes
    // nothing, and neither does another kind of HID device.
    void secondInstrument_data()
    {
        QTest::addColumn<bool>("firstHeld");
        QTest::addColumn<bool>("secondLater");
        QTest::newRow("both attached: the first") << false << false;
        QTest::newRow("first held by another program: the second") << true << false;
        QTest::newRow("second plugged in while on-line: ignored") << false << true;
    }
    void secondInstrument()
    {
        QFETCH(bool, firstHeld);
        QFETCH(bool, secondLater);
        Rig rig;
        Scenario a = quiet();
        a.serialNumber = QStringLiteral("AAAAAAAAAAAA");
        Scenario b = quiet();
        b.serialNumber = QStringLiteral("BBBBBBBBBBBB");
        SimulatedInstrument simA(rig.clock, a);
        SimulatedInstrument simB(rig.clock, b);
        const int devA = Bus::instance().attach(&simA);
        int devB = secondLater ? -1 : Bus::instance().attach(&simB);
        std::unique_ptr<OtherProgram> other;
        if (firstHeld)
            other = std::make_unique<OtherProgram>(Bus::instance().nodePath(devA));
        QSignalSpy balloons(&rig.session, &DeviceSession::balloonRequested);
        rig.session.start();
        QVERIFY(rig.session.InstrumentOnLine());
        const int taken = firstHeld ? devB : devA;
        const int ignored = firstHeld ? devA : devB;
        QCOMPARE(rig.usb.path(), Bus::instance().nodePath(taken));
        QCOMPARE(rig.session.SerialNumber(), firstHeld ? b.serialNumber : a.serialNumber);
        if (secondLater) {
            devB = Bus::instance().attach(&simB, {}, true);
            Bus::instance().attachOtherDevice();
            rig.clock.waitUntil(nullptr, 500);
            QCOMPARE(rig.usb.path(), Bus::instance().nodePath(devA));
            QVERIFY(rig.link.SendCommand(QStringLiteral("R0000")));
            QCOMPARE(rig.link.LastAnswer(), QStringLiteral("R00AA"));
            QCOMPARE(balloons.count(), 0);
            QVERIFY(Bus::instance().written(devB).isEmpty());
        } else {
            QVERIFY(Bus::instance().written(ignored).isEmpty());
        }
        QVERIFY(!Bus::instance().written(taken).isEmpty());
    }

    // The instrument vanishes in the middle of a measurement: the reader
    // fails (with or without the udev event), the session goes off-line and
    // the measurement ends. Plugged in again (udev "add") it is taken anew,
    // its identity read again, and a whole measurement follows.
    void vanishesAndComesBack_data()
    {
        QTest::addColumn<bool>("udevRemove");
        QTest::newRow("read error only") << false;
        QTest::newRow("read error and udev remove") << true;
    }
    void vanishesAndComesBack()
    {
        QFETCH(bool, udevRemove);
        Rig rig;
        QTemporaryDir dir;
        rig.settings.rebuildTables();
        Workspace ws(rig.settings, dir.filePath(QStringLiteral("EkDefTw6c.ini")), rig.clock,
                     DataFolder(dir.path()));
        ws.link = &rig.link;
        // Every exchange crosses the reader thread: an instrument that
        // answers in 20 ms and a brisk operator keep the exchanges few.
        Scenario s = quiet();
        s.answerDelayMs = 20;
        s.operatorModel.approachMs = 300;
        s.operatorModel.liftMs = 100;
        SimulatedInstrument sim(rig.clock, s);
        const int dev = Bus::instance().attach(&sim);
        QSignalSpy balloons(&rig.session, &DeviceSession::balloonRequested);
        rig.session.start();
        QVERIFY(rig.session.InstrumentOnLine());

        SessionServices services;
        services.ask = [](MessageKind, const QString&) { return true; };
        services.dayNow = [] { return 46000.5; };
        services.onLine = [&] { return rig.session.InstrumentOnLine(); };
        MeasurementSession measuring(ws, services);
        int stored = 0;
        connect(&measuring, &MeasurementSession::pointStored, this, [&] {
            if (++stored == 6)
                Bus::instance().unplug(dev, udevRemove);
        });
        measuring.run();
        QCOMPARE(measuring.lastEnd(), MeasurementSession::End::Offline);
        QCOMPARE(stored, 6);
        QVERIFY(!rig.session.InstrumentOnLine());
        QVERIFY(!rig.usb.isOpen());
        QCOMPARE(balloons.count(), 1);
        QCOMPARE(balloons.last().first().value<Balloon>().text,
                 QStringLiteral("VYRA 已中斷連線！"));

        const qsizetype before = Bus::instance().written(dev).size();
        Bus::instance().plug(dev);
        QVERIFY(rig.clock.waitUntil([&] { return rig.session.InstrumentOnLine(); }, 1000));
        QCOMPARE(balloons.count(), 2);
        QCOMPARE(balloons.last().first().value<Balloon>().text, QStringLiteral("VYRA 已連線"));
        QCOMPARE(commandsOf(Bus::instance().written(dev).mid(before, 6)),
                 (QStringList{"R0000", "R0100", "R0200", "R0300", "R0400", "R0500"}));
        QCOMPARE(rig.session.SerialNumber(), quiet().serialNumber);

        stored = 100; // no second removal
        QVERIFY(measuring.run());
        QCOMPARE(measuring.lastEnd(), MeasurementSession::End::Completed);
        const auto subject = Scenario::demoSubject();
        for (int p = 1; p <= 24; ++p)
            QCOMPARE(ws.measurement.values[p - 1], subject[p - 1]);
    }

    // Input reports of the wrong length: a short one is taken as the text
    // it carries, a long one is cut at the descriptor's report length, an
    // empty one is no answer (the command is sent again). The next exchange
    // is normal.
    void wrongLengthReport_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("writes");
        // "R005C" shifted is 55 3C 35 3F 4A; three of its bytes.
        QTest::newRow("short") << QByteArray("\x55\x3C\x35", 3) << "R00" << 1;
        QTest::newRow("longer than the descriptor")
            << QByteArray("ABCDEFGHIJKLMNOPQRST") << "ABCDEFGHI" << 1;
        QTest::newRow("empty") << QByteArray() << "R005C" << 2;
    }
    void wrongLengthReport()
    {
        QFETCH(QByteArray, report);
        QFETCH(QString, answer);
        QFETCH(int, writes);
        Rig rig;
        SimulatedInstrument sim(rig.clock, quiet());
        const int dev = Bus::instance().attach(&sim);
        rig.session.start();
        QVERIFY(rig.session.InstrumentOnLine());
        Bus::instance().editNextInput(dev, [report](const QByteArray&) { return report; });
        Exchange seen;
        connect(&rig.link, &InstrumentLink::exchanged, this, [&](const Exchange& e) { seen = e; });
        QVERIFY(rig.link.SendCommand(QStringLiteral("R0000")));
        QCOMPARE(rig.link.LastAnswer(), answer);
        QCOMPARE(seen.writes, writes);
        QVERIFY(rig.link.SendCommand(QStringLiteral("R0000")));
        QCOMPARE(rig.link.LastAnswer(), QStringLiteral("R005C"));
    }
};

QTEST_MAIN(TestUsbBus)
#include "test_usb_bus.moc"
