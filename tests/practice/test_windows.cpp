// The message dialog, the about box and the practice settings window.
#include "core/launcher.h"
#include "core/settings.h"
#include "core/widgets/messagedialog.h"
#include "practice/widgets/aboutbox.h"
#include "practice/widgets/practicesettingswindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vyra;

namespace {
// Records every launch plan instead of starting anything, and reports success. A path counts as an
// existing file, and as a program, only when it is listed in existing.
struct RecordingLauncher : Launcher
{
    QList<LaunchPlan> plans;
    QStringList existing;
    bool start(const LaunchPlan& p) override
    {
        plans << p;
        return true;
    }
    bool fileExists(const QString& path) const override { return existing.contains(path); }
    bool isProgram(const QString& path) const override { return existing.contains(path); }
};

// Clicks a button of the next modal dialog once it is shown.
void clickInNextDialog(const QString& buttonName)
{
    // A zero-delay timer fires once the modal dialog's own event loop is running, so the dialog
    // can be found as the active modal widget. An empty button name closes it through the close
    // box instead.
    QTimer::singleShot(0, [buttonName] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        if (buttonName.isEmpty()) {
            d->close();
            return;
        }
        auto* b = d->findChild<QPushButton*>(buttonName);
        QVERIFY(b);
        b->click();
    });
}
} // namespace

class TestWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Given false, dialogs are really shown, so these tests answer them through timers, as
    // clickInNextDialog does.
    void init() { MessageDialog::resetForTests(false); }

    void messageKinds_data()
    {
        QTest::addColumn<int>("kindNumber");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("caption");
        // Each row names a message kind, the button to press (empty for the close box), the
        // expected return value and the expected caption. Closing returns false even for kinds
        // whose button returns true.
        QTest::newRow("1 yes") << 1 << "YesButton" << true << "詢問資訊";
        QTest::newRow("2 no") << 2 << "NoButton" << false << "注意";
        QTest::newRow("2 close box") << 2 << "" << false << "注意";
        QTest::newRow("3 yes") << 3 << "YesButton" << true << "重要資訊";
        QTest::newRow("4 ok") << 4 << "OkButton" << true << "詢問資訊";
        QTest::newRow("5 close box") << 5 << "" << false << "注意";
        QTest::newRow("6 ok") << 6 << "OkButton" << true << "重要資訊";
    }
    void messageKinds()
    {
        QFETCH(int, kindNumber);
        const auto kind = MessageKind(kindNumber);
        QFETCH(QString, button);
        QFETCH(bool, answer);
        QFETCH(QString, caption);
        QString seenCaption;
        int buttons = 0;
        // This timer is set before clickInNextDialog's, so it reads the caption and counts the
        // buttons of the dialog before the dialog is answered.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            seenCaption = d->windowTitle();
            buttons = int(d->findChildren<QPushButton*>().size());
        });
        clickInNextDialog(button);
        QCOMPARE(ShowMessageDialog(kind, QStringLiteral("測試訊息")), answer);
        QCOMPARE(seenCaption, caption);
        // Question kinds show two buttons and the others one.
        QCOMPARE(buttons, isQuestion(kind) ? 2 : 1);
    }

    // A question whose "是" destroys data takes "否" on Enter; an ordinary
    // one takes "是".
    void enterTakesTheDefaultAnswer_data()
    {
        QTest::addColumn<int>("defaultAnswer");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("focused");
        QTest::newRow("ordinary") << int(DefaultAnswer::Yes) << true << "YesButton";
        QTest::newRow("destroys data") << int(DefaultAnswer::No) << false << "NoButton";
    }
    void enterTakesTheDefaultAnswer()
    {
        QFETCH(int, defaultAnswer);
        QFETCH(bool, answer);
        QFETCH(QString, focused);
        QString focus;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            // Activating the dialog sends the Return key to it, and the focused button's object
            // name shows which answer is the default.
            QApplication::setActiveWindow(d);
            if (QWidget* f = d->focusWidget())
                focus = f->objectName();
            QTest::keyClick(d, Qt::Key_Return);
        });
        QCOMPARE(ShowMessageDialog(MessageKind::WarningQuestion, QStringLiteral("確定要刪除嗎?"),
                                   nullptr, DefaultAnswer(defaultAnswer)),
                 answer);
        QCOMPARE(focus, focused);
        // Each history entry records the default answer its dialog was shown with.
        QCOMPARE(MessageDialog::history().last().defaultAnswer, DefaultAnswer(defaultAnswer));
    }

    void queuedAnswersStandInForAPerson()
    {
        // Here resetForTests(true) overrides init, so no dialog is shown. A notice returns true
        // without using the queued answer, the queued yes answers the warning question, and a
        // question with nothing queued returns false; all three still enter the history.
        MessageDialog::resetForTests(true);
        MessageDialog::setNextAnswer(true);
        QVERIFY(ShowMessageDialog(MessageKind::Error,
                                  QStringLiteral("notice"))); // notices take no queued answer
        QVERIFY(ShowMessageDialog(MessageKind::WarningQuestion, QStringLiteral("question")));
        QVERIFY(!ShowMessageDialog(MessageKind::Question, QStringLiteral("unanswered")));
        QCOMPARE(MessageDialog::history().size(), 3);
        QCOMPARE(MessageDialog::history()[1].text, QStringLiteral("question"));
    }

    void aboutBoxCounter()
    {
        // counterText adds thousands separators, right-aligns the number in nine characters and
        // wraps it in brackets with a blank on each side. "16,777,215" is already ten characters,
        // so it gets no padding.
        QCOMPARE(AboutBox::counterText(1234), QStringLiteral("[    1,234 ]"));
        QCOMPARE(AboutBox::counterText(0), QStringLiteral("[        0 ]"));
        QCOMPARE(AboutBox::counterText(16777215), QStringLiteral("[ 16,777,215 ]"));
        AboutBox box(QStringLiteral("0123456789AB"), QStringLiteral("VYRA6-20051706-A02"), 1234);
        QCOMPARE(box.findChild<QLabel*>(QStringLiteral("SerialNumber"))->text(),
                 QStringLiteral("0123456789AB"));
        QCOMPARE(box.findChild<QLabel*>(QStringLiteral("UsageCounter"))->text(),
                 QStringLiteral("[    1,234 ]"));
    }

    void practiceSettingsSaveAndLeave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("EkDefTw6c.ini"));
        Settings settings;
        // Saving the default settings first gives the window an existing file to write to.
        QVERIFY(settings.save(path));

        { // Leaving after editing changes nothing.
            // reject leaves the settings object untouched even after edits.
            PracticeSettingsWindow w(settings, path);
            w.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("改過"));
            w.findChild<QCheckBox*>(QStringLiteral("Enabled4"))->setChecked(true);
            w.reject();
            QCOMPARE(settings.value(Settings::SystemTitle), QStringLiteral("VYRA經絡能量分析系統"));
            QVERIFY(!settings.externalEnabled(4));
        }
        PracticeSettingsWindow w(settings, path);
        w.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QString());
        w.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral(" 大安診所 "));
        w.findChild<QCheckBox*>(QStringLiteral("Enabled4"))->setChecked(true);
        w.findChild<QLineEdit*>(QStringLiteral("Hint4"))->setText(QStringLiteral("  病歷系統 "));
        // setNextFileName sets the name the next chooser click receives. An empty name counts as
        // cancelled and leaves that field empty.
        PracticeSettingsWindow::setNextFileName(QStringLiteral("/usr/bin/records"));
        w.findChild<QToolButton*>(QStringLiteral("ChooseProgram4"))->click();
        PracticeSettingsWindow::setNextFileName(QString()); // cancelled
        w.findChild<QToolButton*>(QStringLiteral("ChooseParameter4"))->click();
        QVERIFY(w.save());
        // Save keeps an emptied title empty and keeps the report title's blanks, but trims the
        // hint. ExternalEnable holds one flag character per row, and row 4's flag is now 1.
        QCOMPARE(settings.value(Settings::SystemTitle), QString());
        QCOMPARE(settings.value(Settings::ReportTitle), QStringLiteral(" 大安診所 "));
        QCOMPARE(settings.value(Settings::ExternalEnable), QStringLiteral("111100"));
        QCOMPARE(settings.externalHint(4), QStringLiteral("病歷系統"));
        QCOMPARE(settings.externalProgram(4), QStringLiteral("/usr/bin/records"));
        QCOMPARE(settings.externalParameter(4), QString());

        // The next start reads the default title back for the emptied one.
        Settings reread;
        // Reloading fills the emptied system title back in with its default, while the saved hint
        // stays.
        QVERIFY(reread.load(path));
        QCOMPARE(reread.value(Settings::SystemTitle), QStringLiteral("VYRA經絡能量分析系統"));
        QCOMPARE(reread.externalHint(4), QStringLiteral("病歷系統"));
    }

    void practiceSettingsRefusesTextOutsideBig5()
    {
        // Queued mode records the refusal message in the history instead of showing it.
        MessageDialog::resetForTests(true);
        QTemporaryDir dir;
        Settings settings;
        PracticeSettingsWindow w(settings, dir.filePath(QStringLiteral("EkDefTw6c.ini")));
        w.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("林宜堃診所"));
        // A title with a character outside Big5 makes save fail with one message, and the settings
        // keep the default title.
        QVERIFY(!w.save());
        QCOMPARE(MessageDialog::history().size(), 1);
        QCOMPARE(settings.value(Settings::SystemTitle), QStringLiteral("VYRA經絡能量分析系統"));
    }

    void testButtonLaunchesWhatTheRowHolds()
    {
        RecordingLauncher rec;
        rec.existing << QStringLiteral("E:\\app\\run.exe");
        // Installs the recording launcher as the current one, so the Test buttons hand their plans
        // to it.
        Launcher::setCurrent(&rec);
        Settings settings;
        PracticeSettingsWindow w(settings, QStringLiteral("/nonexistent/EkDefTw6c.ini"));
        // The typed program has blanks around it and a path the launcher does not list. The
        // recorded plan names the listed E: path, with the typed parameter as its only argument.
        w.findChild<QLineEdit*>(QStringLiteral("Program5"))
            ->setText(QStringLiteral(" D:\\app\\run.exe "));
        w.findChild<QLineEdit*>(QStringLiteral("Parameter5"))->setText(QStringLiteral("-x"));
        w.findChild<QToolButton*>(QStringLiteral("Test5"))->click();
        w.findChild<QLineEdit*>(QStringLiteral("Program6"))->setText(QString());
        w.findChild<QLineEdit*>(QStringLiteral("Parameter6"))
            ->setText(QStringLiteral("/tmp/報告.pdf"));
        // Row 6 has no program and a file path as its parameter, so it launches as a document.
        w.findChild<QToolButton*>(QStringLiteral("Test6"))->click();
        // Unset before the comparisons, so a failing check cannot leave this local launcher
        // installed.
        Launcher::setCurrent(nullptr);
        QCOMPARE(rec.plans.size(), 2);
        QCOMPARE(rec.plans[0].program, QStringLiteral("E:\\app\\run.exe"));
        QCOMPARE(rec.plans[0].arguments, QStringList{QStringLiteral("-x")});
        QCOMPARE(int(rec.plans[1].kind), int(LaunchPlan::Document));
    }
};

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
