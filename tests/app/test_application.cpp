// The whole program on the simulated instrument: from the start-up status
// window to the ready main window, or to the end when no instrument answers.
#include "app/application.h"
#include "app/statuswindow.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "device/devicesession.h"
#include "device/simulatedinstrument.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vyra;

class TestApplication : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function, so each sees only its own messages.
    void init() { MessageDialog::resetForTests(true); }

    void startsReadyOnTheSimulator()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        // The simulated instrument with a temporary data folder; the virtual clock drives the
        // waits below.
        Application program(
            {QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()}, &clock);
        // On failure the program's error is printed.
        QVERIFY2(program.ok(), qPrintable(program.error()));
        QVERIFY(program.session().InstrumentOnLine());
        program.mainWindow().show();
        // Polls until the start-up check has finished.
        QTRY_COMPARE(program.mainWindow().state(), MainWindow::State::Ready);
        QVERIFY(program.mainWindow().toolButton(QStringLiteral("exitButton"))->isEnabled());
        // Each of these seven entries must be visible once ready.
        for (const char* name : {"actionMeasure", "actionMultiCompare", "actionLocate",
                                 "actionExplain", "actionRecords", "menuSupport", "actionAbout"})
            QVERIFY(
                program.mainWindow().findChild<QAction*>(QString::fromLatin1(name))->isVisible());
        // The database check made the main database and copied the delivered files.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra6.mdb"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyraTw.mdb"))));
        // Start-up showed no messages.
        QVERIFY(MessageDialog::history().isEmpty());

        // A notice in the status line goes when the session takes it down.
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            // Taken only when no system tray is available, where the notice goes to the status
            // line; the old text is kept to check it comes back.
            const QString title = program.mainWindow().statusText();
            Q_EMIT program.session().balloonRequested({Balloon::Kind::Error,
                                                       QStringLiteral("V.Y.R.A. Information"),
                                                       QStringLiteral("探棒異常")});
            QCOMPARE(program.mainWindow().statusText(), QStringLiteral("探棒異常"));
            Q_EMIT program.session().balloonHidden();
            QCOMPARE(program.mainWindow().statusText(), title);
        }

        // Unplugged while ready: the tool bar stays, every function refuses.
        auto& sim = static_cast<SimulatedInstrument&>(program.device());
        // Unplugged while ready; the wait runs up to 1000 on the virtual clock.
        sim.unplug();
        QVERIFY(clock.waitUntil([&] { return !program.session().InstrumentOnLine(); }, 1000));
        // With the instrument offline, a function answers with the offline message instead of
        // opening its window.
        program.mainWindow().findChild<QAction*>(QStringLiteral("actionAbout"))->trigger();
        QCOMPARE(MessageDialog::history().last().text,
                 QStringLiteral("V.Y.R.A.已經離線！請重新連接裝置"));
        sim.plug();
        QVERIFY(clock.waitUntil([&] { return program.session().InstrumentOnLine(); }, 1000));

        // Answers the exit question with yes, so closing goes through.
        MessageDialog::setNextAnswer(true);
        program.mainWindow().close();
        QVERIFY(!program.mainWindow().isVisible());
        // Closing sends this command to the instrument last.
        QCOMPARE(sim.commands().last(), QStringLiteral("X0000"));
    }

    void everyWiredFunctionOpens_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        // Each row pairs an action with the object name of the window it opens.
        QTest::newRow("measure") << "actionMeasure"
                                 << "MeasurementWindow";
        QTest::newRow("records") << "actionRecords"
                                 << "RecordsWindow";
        QTest::newRow("practice settings") << "actionPracticeSettings"
                                           << "PracticeSettingsWindow";
        QTest::newRow("meridian explanation") << "actionExplain"
                                              << "MeridianExplanationWindow";
        QTest::newRow("about") << "actionAbout"
                               << "AboutBox";
    }
    void everyWiredFunctionOpens()
    {
        QFETCH(QString, action);
        QFETCH(QString, window);
        QTemporaryDir dir;
        VirtualClock clock;
        Application program(
            {QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()}, &clock);
        program.mainWindow().show();
        QTRY_COMPARE(program.mainWindow().state(), MainWindow::State::Ready);
        QString seen;
        QSize size;
        // Close the function window as soon as it is up (opening may wait
        // for the instrument first).
        QTimer poll;
        // Every 1 ms, the first modal dialog found is recorded with its size, at least its
        // minimum, and then closed; the timer runs inside that dialog's exec().
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen = d->objectName();
                size = d->size().expandedTo(d->minimumSize());
                d->done(QDialog::Rejected);
                poll.stop();
            }
        });
        poll.start(1);
        auto* a = program.mainWindow().findChild<QAction*>(action);
        QVERIFY(a && a->isEnabled());
        // Returns only after the dialog has been closed by the timer.
        a->trigger();
        QCOMPARE(seen, window);
        // Every window fits a 1024 x 768 screen with its title bar.
        QVERIFY2(size.width() <= 1024 && size.height() <= 768 - 32,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        // Opening and closing a function leaves the main window ready.
        QCOMPARE(program.mainWindow().state(), MainWindow::State::Ready);
    }

    // The check's message, and under it why the instrument could not be
    // opened when that is known.
    void endsWhenNoInstrumentAnswers_data()
    {
        QTest::addColumn<QByteArray>("instrument");
        QTest::addColumn<QString>("reason");
        // Each row is the value written under "instrument" in the scenario file; the reason is the
        // second line expected in the status window.
        QTest::newRow("absent") << QByteArray(R"({"attached": false})") << QString();
        QTest::newRow("in use") << QByteArray(R"({"heldByOther": true})")
                                << QStringLiteral(
                                       "儀器正由另一個執行中的程式使用，請先關閉該程式。");
        QTest::newRow("no permission")
            << QByteArray(R"({"noPermission": true})")
            << QStringLiteral(
                   "沒有開啟儀器的權限：請安裝 udev 規則 70-vyra.rules，再重新連接儀器。");
    }
    void endsWhenNoInstrumentAnswers()
    {
        QFETCH(QByteArray, instrument);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString scenario = dir.filePath(QStringLiteral("absent.json"));
        QFile f(scenario);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file becomes {"instrument": ...} and is passed with --simulator=.
        f.write(R"({"instrument": )" + instrument + "}");
        f.close();
        VirtualClock clock;
        Application program(
            {QStringLiteral("--simulator=") + scenario, QStringLiteral("--data-dir"), dir.path()},
            &clock);
        QVERIFY2(program.ok(), qPrintable(program.error()));
        QString statusLine;
        bool exitShown = false;
        bool centred = false;
        // Press the status window's exit button once the check has failed.
        QTimer poll;
        // Waits for the status window's exit button, which appears once the check has failed, then
        // records the status line and whether the window is centred on the available screen area
        // before clicking exit.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* status = qobject_cast<StatusWindow*>(QApplication::activeModalWidget());
            if (!status || !status->exitButton()->isVisible())
                return;
            statusLine = status->statusLine();
            centred = status->geometry().center() == status->screen()->availableGeometry().center();
            exitShown = true;
            status->exitButton()->click();
        });
        poll.start(1);
        program.mainWindow().show();
        // The check fails, and exiting hides the main window.
        QTRY_COMPARE(program.mainWindow().state(), MainWindow::State::Failed);
        QTRY_VERIFY(!program.mainWindow().isVisible());
        QVERIFY(exitShown);
        QVERIFY(centred);
        const QString message =
            QStringLiteral("V.Y.R.A.並未啟動！請檢查電源是否開啟，USB連線是否正常。");
        // The reason goes on its own line under the message, and only when there is one.
        QCOMPARE(statusLine, reason.isEmpty() ? message : message + QLatin1Char('\n') + reason);
        // Exiting from the status window asks no exit question.
        QVERIFY(MessageDialog::history().isEmpty()); // no exit question
    }
};

// Creates the QApplication and runs each private slot; the .moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestApplication)
#include "test_application.moc"
