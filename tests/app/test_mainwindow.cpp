// The main window: start-up, states, refusing functions off-line, the
// external function buttons and the exit question.
#include "core/branding.h"
#include "core/launcher.h"
#include "core/settings.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "practice/widgets/practicesettingswindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vyra;

namespace {
// Builds MainWindow over a workspace in a temporary folder, with stub services that record what
// the window asks for. settings, dir and clock come before ws because ws uses them.
struct Fixture
{
    QTemporaryDir dir;
    Settings settings;
    VirtualClock clock;
    Workspace ws{settings, dir.filePath(QStringLiteral("EkDefTw6c.ini")), clock,
                 DataFolder(dir.path())};
    // Each check of the instrument reads this flag at call time, so a test can unplug or replug
    // during the test.
    bool online = true;
    QStringList sent;
    QList<int> cues;
    int databasesClosed = 0;
    // Counts how many Measure windows were opened.
    int opened = 0;

    // Each call builds a new window over the same workspace. Its Measure window is a dialog that
    // accepts itself on the first pass of its event loop, so opening it returns at once.
    std::unique_ptr<MainWindow> window()
    {
        MainWindowServices s;
        s.instrumentOnLine = [this] { return online; };
        s.runStartupCheck = [](QWidget*) {};
        s.playSoundCue = [this](int c) { cues << c; };
        s.sendCommand = [this](const QString& c) { sent << c; };
        s.closeDatabases = [this] { ++databasesClosed; };
        auto w = std::make_unique<MainWindow>(ws, s);
        w->setFunctionWindow(Function::Measure, [this](Workspace&, QWidget* parent) {
            ++opened;
            auto d = std::make_unique<QDialog>(parent);
            QTimer::singleShot(0, d.get(), &QDialog::accept);
            return d;
        });
        return w;
    }
};

// Top menu entries that are hidden while starting and visible once ready.
const char* const TopMenu[] = {"actionMeasure", "actionMultiCompare", "actionLocate",
                               "actionExplain", "actionRecords",      "menuSupport",
                               "actionAbout"};
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    // "隱私模式": one action in the tool bar and the support menu; the state
    // comes back at the next start and never goes into the settings file.
    void secureModeToggle()
    {
        // The first window lives in its own block and is destroyed before a second one is built
        // over the same fixture.
        Fixture f;
        {
            auto w = f.window();
            w->startUp();
            QVERIFY(!f.ws.secureMode);
            QAction* action = w->secureModeAction();
            QCOMPARE(action->text(), QString::fromUtf8("隱私模式"));
            auto* button = w->findChild<QToolButton*>(QStringLiteral("secureModeButton"));
            QVERIFY(button && button->isEnabled());
            QCOMPARE(button->defaultAction(), action);
            auto* support = w->findChild<QAction*>(QStringLiteral("menuSupport"))->menu();
            QVERIFY(support->actions().contains(action));
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(f.ws.secureMode);
            QVERIFY(action->isChecked());
        }
        // The settings file was never written, yet the next window over the same workspace starts
        // checked.
        QVERIFY(!QFile::exists(f.ws.settingsPath));
        auto again = f.window();
        QVERIFY(again->secureModeAction()->isChecked());
        // Like every tool, secure mode waits for the start-up check.
        QVERIFY(!again->secureModeAction()->isEnabled());
        again->startUp();
        again->secureModeAction()->trigger();
        QVERIFY(!f.ws.secureMode);
        // A new fixture with its own folder starts unchecked.
        QVERIFY(!Fixture().window()->secureModeAction()->isChecked());
    }

    void startsReadyWithTheInstrument()
    {
        Fixture f;
        auto w = f.window();
        QCOMPARE(w->state(), MainWindow::State::Starting);
        QVERIFY(!w->toolButton(QStringLiteral("measureButton"))->isEnabled());
        for (const char* name : TopMenu)
            QVERIFY(!w->findChild<QAction*>(QString::fromLatin1(name))->isVisible());
        // Runs start-up directly rather than through show(), and the state is Ready as soon as it
        // returns.
        w->startUp();
        QCOMPARE(w->state(), MainWindow::State::Ready);
        QVERIFY(w->toolButton(QStringLiteral("measureButton"))->isEnabled());
        QVERIFY(w->toolButton(QStringLiteral("exitButton"))->isEnabled());
        // Functions without a window yet stay disabled.
        QVERIFY(!w->toolButton(QStringLiteral("locateButton"))->isEnabled());
        for (const char* name : TopMenu)
            QVERIFY(w->findChild<QAction*>(QString::fromLatin1(name))->isVisible());
        QCOMPARE(w->statusText(), QStringLiteral("VYRA經絡能量分析系統"));
    }

    void endsWithoutQuestionWhenStartFails()
    {
        Fixture f;
        // Off-line before showing, so start-up fails. The window hides itself without asking
        // anything, sends no command and closes the databases once.
        f.online = false;
        auto w = f.window();
        w->show();
        QTRY_COMPARE(w->state(), MainWindow::State::Failed);
        QTRY_VERIFY(!w->isVisible());
        QVERIFY(MessageDialog::history().isEmpty());
        QVERIFY(f.sent.isEmpty());
        QCOMPARE(f.databasesClosed, 1);
    }

    void functionsRefuseWhileOffline()
    {
        Fixture f;
        auto w = f.window();
        w->startUp();
        f.online = false; // unplugged while ready
        QVERIFY(w->toolButton(QStringLiteral("measureButton"))->isEnabled());
        // The button stays enabled, but the click only shows an error and opens nothing.
        w->toolButton(QStringLiteral("measureButton"))->click();
        QCOMPARE(f.opened, 0);
        QCOMPARE(MessageDialog::history().size(), 1);
        QCOMPARE(MessageDialog::history()[0].kind, MessageKind::Error);
        QCOMPARE(MessageDialog::history()[0].text,
                 QStringLiteral("V.Y.R.A.已經離線！請重新連接裝置"));
        f.online = true;
        w->toolButton(QStringLiteral("measureButton"))->click();
        QCOMPARE(f.opened, 1);
        QVERIFY(w->toolButton(QStringLiteral("measureButton"))->isEnabled());
        QCOMPARE(w->state(), MainWindow::State::Ready);
    }

    void exitQuestion()
    {
        Fixture f;
        auto w = f.window();
        w->show();
        QTRY_COMPARE(w->state(), MainWindow::State::Ready);
        // Answering no keeps the program open. Exactly one sound cue is played, nothing is sent
        // and the databases stay open.
        MessageDialog::setNextAnswer(false);
        w->toolButton(QStringLiteral("exitButton"))->click();
        QVERIFY(w->isVisible());
        QCOMPARE(f.cues, QList<int>{2});
        QVERIFY(f.sent.isEmpty());
        QCOMPARE(f.databasesClosed, 0);
        QVERIFY(w->toolButton(QStringLiteral("measureButton"))->isEnabled());
        QCOMPARE(MessageDialog::history().last().text, QStringLiteral("您確定要結束本系統嗎?"));
        QCOMPARE(MessageDialog::history().last().kind, MessageKind::WarningQuestion);

        // Answering yes through the menu action hides the window, sends exactly one command and
        // closes the databases once.
        MessageDialog::setNextAnswer(true);
        w->findChild<QAction*>(QStringLiteral("actionExit"))->trigger();
        QVERIFY(!w->isVisible());
        QCOMPARE(f.sent, QStringList{QStringLiteral("X0000")});
        QCOMPARE(f.databasesClosed, 1);
    }

    void closingOfflineAsksNothing()
    {
        Fixture f;
        auto w = f.window();
        w->show();
        QTRY_COMPARE(w->state(), MainWindow::State::Ready);
        // Closing while off-line asks no question and sends nothing.
        f.online = false;
        w->close();
        QVERIFY(!w->isVisible());
        QVERIFY(MessageDialog::history().isEmpty());
        QVERIFY(f.sent.isEmpty());
    }

    void externalButtons_data()
    {
        QTest::addColumn<QString>("enable");
        QTest::addColumn<QString>("visible");
        // A six-character setting, one character per button. "1" alone shows all six buttons, and
        // any character but '0' enables its button; "x0y0z0" gives 101010.
        QTest::newRow("default") << "111000"
                                 << "111000";
        QTest::newRow("none") << "000000"
                              << "000000";
        QTest::newRow("short") << "1"
                               << "111111";
        QTest::newRow("any but 0") << "x0y0z0"
                                   << "101010";
    }
    void externalButtons()
    {
        QFETCH(QString, enable);
        QFETCH(QString, visible);
        Fixture f;
        f.settings.set(Settings::ExternalEnable, enable);
        auto w = f.window();
        // Applies the setting to the six buttons before they are read.
        w->RefreshExternalButtons();
        QString seen;
        for (int k = 1; k <= 6; ++k)
            seen += w->externalButtonVisible(k) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(seen, visible);
        QCOMPARE(w->externalButton(2)->text(), QStringLiteral("功能 2"));
    }

    void practiceSettingsApplyAtOnce()
    {
        Fixture f;
        auto w = f.window();
        // Once the settings dialog's event loop starts, this fills in the fields and triggers
        // Save, so opening the dialog returns with the settings saved.
        w->setFunctionWindow(Function::PracticeSettings, [](Workspace& ws, QWidget* parent) {
            auto d = std::make_unique<PracticeSettingsWindow>(ws.settings, ws.settingsPath, parent);
            QTimer::singleShot(0, d.get(), [p = d.get()] {
                p->findChild<QCheckBox*>(QStringLiteral("Enabled4"))->setChecked(true);
                p->findChild<QLineEdit*>(QStringLiteral("Hint4"))->setText(QStringLiteral("病歷"));
                p->findChild<QLineEdit*>(QStringLiteral("Text1"))
                    ->setText(QStringLiteral("仁心診所"));
                p->findChild<QAction*>(QStringLiteral("SaveAction"))->trigger();
            });
            return std::unique_ptr<QDialog>(std::move(d));
        });
        w->startUp();
        w->RefreshExternalButtons();
        // Button 4 is hidden before; after saving it is visible with its hint, the status line
        // shows the new text and the settings file exists.
        QVERIFY(!w->externalButtonVisible(4));
        w->findChild<QAction*>(QStringLiteral("actionPracticeSettings"))->trigger();
        QVERIFY(w->externalButtonVisible(4));
        QCOMPARE(w->externalButton(4)->toolTip(), QStringLiteral("病歷"));
        QCOMPARE(w->statusText(), QStringLiteral("仁心診所"));
        QVERIFY(QFile::exists(f.ws.settingsPath));
    }

    void externalButtonLaunchesOnlyOnline()
    {
        // Launcher double that records each plan. The real launcher is put back before any check,
        // so a failing check cannot return while this local object is still installed.
        struct Rec : Launcher
        {
            QList<LaunchPlan> plans;
            bool start(const LaunchPlan& p) override
            {
                plans << p;
                return true;
            }
        } rec;
        Launcher::setCurrent(&rec);
        Fixture f;
        auto w = f.window();
        w->startUp();
        w->externalButton(1)->click(); // the maker's web site by default
        f.online = false;
        // Off-line the second click launches nothing and shows a single message.
        w->externalButton(1)->click();
        Launcher::setCurrent(nullptr);
        QCOMPARE(rec.plans.size(), 1);
        QCOMPARE(int(rec.plans[0].kind), int(LaunchPlan::Document));
        QCOMPARE(MessageDialog::history().size(), 1);
    }

    // Where the status line stands in for the tray, a notice gives way to
    // the system title: when the session takes it down, or after a while.
    void noticesGiveTheTitleBack()
    {
        Fixture f;
        f.settings.set(Settings::SystemTitle, QStringLiteral("仁心診所"));
        auto w = f.window();
        // The check only applies where the status line stands in for the tray.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("the desktop has a tray");
        // A notice shown with true stays until hideNotice. One shown with false gives way after
        // NoticeMs on the virtual clock: it is still shown at NoticeMs - 1 and gone one step
        // later.
        w->showNotice(QStringLiteral("V.Y.R.A. Information"), QStringLiteral("探棒異常"), true);
        QCOMPARE(w->statusText(), QStringLiteral("探棒異常"));
        w->hideNotice();
        QCOMPARE(w->statusText(), QStringLiteral("仁心診所"));
        w->showNotice(QStringLiteral("V.Y.R.A. Information"), QStringLiteral("已連線"), false);
        f.clock.waitUntil(nullptr, MainWindow::NoticeMs - 1);
        QCOMPARE(w->statusText(), QStringLiteral("已連線"));
        f.clock.waitUntil(nullptr, 1);
        QCOMPARE(w->statusText(), QStringLiteral("仁心診所"));
    }

    // The web link of the bottom band opens the maker's address with the
    // desktop's handler; when that fails the user is told.
    void webLinkOpensTheAddress()
    {
        struct Rec : Launcher
        {
            QList<LaunchPlan> plans;
            bool works = true;
            bool start(const LaunchPlan& p) override
            {
                plans << p;
                return works;
            }
        } rec;
        Launcher::setCurrent(&rec);
        Fixture f;
        auto w = f.window();
        auto* link = w->findChild<QLabel*>(QStringLiteral("WebLink"));
        QVERIFY(link);
        // Emits the signal directly, as a click on the link would.
        Q_EMIT link->linkActivated(Branding::get().WebAddress);
        // The second launch fails and must leave one warning that names the address.
        rec.works = false;
        Q_EMIT link->linkActivated(Branding::get().WebAddress);
        Launcher::setCurrent(nullptr);
        QCOMPARE(rec.plans.size(), 2);
        QCOMPARE(int(rec.plans[0].kind), int(LaunchPlan::Document));
        QCOMPARE(rec.plans[0].document, Branding::get().WebAddress);
        QCOMPARE(MessageDialog::history().size(), 1);
        QCOMPARE(MessageDialog::history().first().kind, MessageKind::Warning);
        QVERIFY(MessageDialog::history().first().text.contains(Branding::get().WebAddress));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
