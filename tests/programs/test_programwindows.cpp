// The program list "自訂專家療程", the program edit window "專家療程異動" and
// the group list "療程群組異動" offscreen over a real main database.
#include "../store/storetestutil.h"
#include "core/launcher.h"
#include "core/widgets/messagedialog.h"
#include "programs/widgets/programeditwindow.h"
#include "programs/widgets/programfiles.h"
#include "programs/widgets/programgroupwindow.h"
#include "programs/widgets/programlistwindow.h"
#include "store/programstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

using namespace vyra;
using Tool = ProgramListWindow::Tool;
using Grid = ProgramListWindow::Grid;

namespace {

// Records each launch plan instead of starting anything, and reports every file as existing and
// runnable so launch buttons go ahead.
struct RecordingLauncher final : Launcher
{
    std::vector<LaunchPlan> plans;
    bool start(const LaunchPlan& plan) override
    {
        plans.push_back(plan);
        return true;
    }
    bool fileExists(const QString&) const override { return true; }
    bool isProgram(const QString&) const override { return true; }
};

// ProFN "0100" switches on only the second function, which gets a label, a program path and a
// parameter. The surrounding blanks let launches check that both are trimmed.
ExpertProgram addProgram(const QSqlDatabase& db, const QString& no, const QString& name)
{
    ExpertProgram p;
    p.ProNo = no;
    p.ProName = name;
    p.ProFN = QStringLiteral("0100");
    p.ProScrp[1] = QStringLiteral("記事本");
    p.ProPrg[1] = QStringLiteral("  /usr/bin/gedit ");
    p.ProParm[1] = QStringLiteral(" notes.txt ");
    if (!insertProgram(db, p))
        qFatal("cannot add a program");
    return p;
}

// Finds a child widget by object name and stops the run if there is none, so a renamed widget
// fails loudly.
template <typename T> T* child(QWidget* w, const char* name)
{
    auto* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

// The texts of the message dialogs, in the order they were shown.
QStringList shownTexts()
{
    QStringList t;
    for (const auto& s : MessageDialog::history())
        t << s.text;
    return t;
}

// Writes a 10×10 PNG when picture is true, and otherwise a plain text file that no picture reader
// accepts.
QString writeFile(const QTemporaryDir& dir, const QString& name, bool picture)
{
    const QString path = dir.filePath(name);
    if (picture) {
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.save(path, "PNG");
    } else {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("plain text");
    }
    return path;
}

} // namespace

// Drives the program list, program edit and group windows offscreen, over a temporary main
// database.
class TestProgramWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function, so MessageDialog::history() shows only the current test's
    // messages.
    void init() { MessageDialog::resetForTests(true); }

    // An empty database opens in browse mode with only "add program" enabled. The window fits in
    // 1024×768.
    void opensBrowsingWithTheCommandsOfTheProgramGrid()
    {
        TempMainDb t;
        {
            ProgramListWindow empty(t.db, {});
            QCOMPARE(empty.statusText(), QStringLiteral("【查詢療程模式】"));
            QVERIFY(empty.toolButton(Tool::AddProgram)->isEnabled());
            QVERIFY(!empty.toolButton(Tool::ChangeProgram)->isEnabled());
            QVERIFY(!empty.toolButton(Tool::DeleteProgram)->isEnabled());
            for (Tool tool : {Tool::AddCondition, Tool::ChangeCondition, Tool::DeleteCondition,
                              Tool::Confirm, Tool::Drop})
                QVERIFY(!empty.toolButton(tool)->isEnabled());
            // The first box may be disabled itself or through a disabled parent. Either one
            // counts.
            QVERIFY(!child<QCheckBox>(&empty, "firstBox1")->isEnabled() ||
                    !child<QCheckBox>(&empty, "firstBox1")->isEnabledTo(&empty));
            QVERIFY(empty.width() <= 1024 && empty.height() <= 768);
        }
        // B2 is added before A1, yet A1 is listed first, so the list is ordered by program number.
        addProgram(t.db, QStringLiteral("B2"), QStringLiteral("乙"));
        addProgram(t.db, QStringLiteral("A1"), QStringLiteral("甲"));
        ProgramListWindow w(t.db, {});
        QCOMPARE(w.programs().size(), size_t(2));
        QCOMPARE(w.programs()[0].ProNo, QStringLiteral("A1"));
        QCOMPARE(w.countText(), QStringLiteral("療程總計:     2  -  [ 0 ]"));
        QVERIFY(w.toolButton(Tool::ChangeProgram)->isEnabled());
        // The coloured header marks which grid is active.
        const auto headerColoured = [&](const char* grid) {
            return child<QTableWidget>(&w, grid)->horizontalHeader()->styleSheet().contains(
                QStringLiteral("rgb(255,176,128)"));
        };
        QVERIFY(headerColoured("programGrid") && !headerColoured("conditionGrid"));
        // Entering the condition grid swaps the commands. "Add program" is disabled and "add
        // condition" enabled. "Change condition" stays off while the program has no condition.
        w.enterGrid(Grid::Conditions);
        QVERIFY(!headerColoured("programGrid") && headerColoured("conditionGrid"));
        QVERIFY(!w.toolButton(Tool::AddProgram)->isEnabled());
        QVERIFY(w.toolButton(Tool::AddCondition)->isEnabled());
        QVERIFY(!w.toolButton(Tool::ChangeCondition)->isEnabled()); // no condition yet
        // The launch button of the program's second function, trimmed texts.
        RecordingLauncher rec;
        // The recorder is a local, so the current launcher is cleared right after the click.
        Launcher::setCurrent(&rec);
        auto* launch2 = child<QPushButton>(&w, "launchButton2");
        QVERIFY(launch2->isEnabled());
        // With ProFN "0100" only the second launch button is enabled.
        QVERIFY(!child<QPushButton>(&w, "launchButton1")->isEnabled());
        QCOMPARE(launch2->toolTip(), QStringLiteral("記事本"));
        launch2->click();
        Launcher::setCurrent(nullptr);
        QCOMPARE(rec.plans.size(), size_t(1));
        QCOMPARE(rec.plans[0].program, QStringLiteral("/usr/bin/gedit"));
        QCOMPARE(rec.plans[0].arguments, QStringList{QStringLiteral("notes.txt")});
    }

    // The example condition of the editor, entered box by box.
    void aConditionIsStoredAsItsCode()
    {
        // Each box adds one digit to the code. firstBox1 gives 1 at position 1 and secondBox6
        // gives 2 at position 6. ageAtLeast gives 1 at position 23 with ProAGL 40, and female
        // gives 2 at position 24. itemBox6 marks 1 at position 6 of the mandatory code.
        TempMainDb t;
        const ExpertProgram p = addProgram(t.db, QStringLiteral("A1"), QStringLiteral("甲"));
        ProgramListWindow w(t.db, {});
        w.enterGrid(Grid::Conditions);
        w.toolButton(Tool::AddCondition)->click();
        QCOMPARE(w.mode(), ProgramListWindow::Mode::AddCondition);
        QCOMPARE(w.statusText(), QStringLiteral("【新增條件模式】"));
        // "Leave" is disabled while an edit is open, and "confirm" is enabled.
        QVERIFY(!w.toolButton(Tool::Leave)->isEnabled());
        QVERIFY(w.toolButton(Tool::Confirm)->isEnabled());
        child<QLineEdit>(&w, "subNameBox")->setText(QStringLiteral("虛弱女性"));
        child<QCheckBox>(&w, "firstBox1")->setChecked(true);  // 虛弱
        child<QCheckBox>(&w, "secondBox6")->setChecked(true); // 肺經 實證
        child<QCheckBox>(&w, "itemBox6")->setChecked(true);
        child<QCheckBox>(&w, "ageAtLeastBox")->setChecked(true);
        // The "at least" box enables only the lower age control.
        QVERIFY(w.ageLowControl()->isEnabled() && !w.ageHighControl()->isEnabled());
        w.ageLowControl()->setValue(40);
        child<QCheckBox>(&w, "sexBox")->setChecked(true);
        // Ticking the sex box selects male first.
        QVERIFY(child<QRadioButton>(&w, "maleButton")->isChecked());
        child<QRadioButton>(&w, "femaleButton")->setChecked(true);
        QVERIFY(w.confirm());
        QCOMPARE(w.mode(), ProgramListWindow::Mode::Browse);
        QCOMPARE(w.statusText(), QStringLiteral("【查詢療程模式】"));
        QVERIFY(w.toolButton(Tool::ChangeCondition)->isEnabled());
        const auto stored = loadProgram(t.db, p.MKEY);
        QCOMPARE(stored->conditions.size(), size_t(1));
        const ProgramCondition& c = stored->conditions[0];
        QCOMPARE(c.ProCond, QStringLiteral("100002000000000000000012"));
        QCOMPARE(c.ProAnd, QStringLiteral("000001000000000000000000"));
        QCOMPARE(c.ProAGL, 40);
        QCOMPARE(c.ProSubN, QStringLiteral("虛弱女性"));
        // The bracketed number counts the conditions of the current program.
        QCOMPARE(w.countText(), QStringLiteral("療程總計:     1  -  [ 1 ]"));

        // Range mode "大於 >" 50, whatever 虛弱 shows.
        w.toolButton(Tool::ChangeCondition)->click();
        QCOMPARE(w.statusText(), QStringLiteral("【修改療程模式】"));
        QVERIFY(child<QCheckBox>(&w, "firstBox1")->isChecked());
        // Range mode disables firstBox1. Comparison index 1 is stored as digit 5 at position 1,
        // and the energy value is stored as ProEng. The unchanged MKEY shows the same row was
        // changed.
        child<QCheckBox>(&w, "rangeBox")->setChecked(true);
        QVERIFY(!child<QCheckBox>(&w, "firstBox1")->isEnabled());
        QCOMPARE(child<QComboBox>(&w, "comparison")->currentIndex(), 0);
        child<QComboBox>(&w, "comparison")->setCurrentIndex(1);
        child<QSpinBox>(&w, "energyControl")->setValue(50);
        QVERIFY(w.confirm());
        const ProgramCondition c2 = loadProgram(t.db, p.MKEY)->conditions[0];
        QCOMPARE(c2.ProCond, QStringLiteral("500002000000000000000012"));
        QCOMPARE(c2.ProEng, 50.0);
        QCOMPARE(c2.MKEY, c.MKEY);
    }

    // A condition stored with empty codes shows every box cleared. Confirming it unchanged writes
    // both codes as 24 zeros.
    void anEmptyCodeShowsClearedAndIsStoredWhole()
    {
        TempMainDb t;
        const ExpertProgram p = addProgram(t.db, QStringLiteral("A1"), QStringLiteral("甲"));
        ProgramCondition c;
        c.ProNo = p.ProNo;
        c.ProSubN = QStringLiteral("舊條件");
        QVERIFY(insertCondition(t.db, c));
        ProgramListWindow w(t.db, {});
        const ConditionBoxes b = w.boxes();
        QVERIFY(!b.rangeMode && !b.ageAtLeast && !b.sexCondition);
        for (size_t i = 0; i < b.first.size(); ++i)
            QVERIFY(!b.first[i] && !b.second[i] && !b.mandatory[i]);
        w.enterGrid(Grid::Conditions);
        w.changeCondition();
        QVERIFY(w.confirm());
        const ProgramCondition stored = loadProgram(t.db, p.MKEY)->conditions[0];
        QCOMPARE(stored.ProCond, QString(24, QLatin1Char('0')));
        QCOMPARE(stored.ProAnd, QString(24, QLatin1Char('0')));
    }

    // The two age controls keep low at most high. Raising low to 70 lifts high to 70, and lowering
    // high to 30 pulls low down to 30.
    void theAgeControlsKeepLowAtMostHigh()
    {
        TempMainDb t;
        addProgram(t.db, QStringLiteral("A1"), QStringLiteral("甲"));
        ProgramListWindow w(t.db, {});
        w.enterGrid(Grid::Conditions);
        w.addCondition();
        w.ageHighControl()->setValue(60);
        w.ageLowControl()->setValue(70);
        QCOMPARE(w.ageLowControl()->value(), 70);
        QCOMPARE(w.ageHighControl()->value(), 70);
        w.ageHighControl()->setValue(30);
        QCOMPARE(w.ageLowControl()->value(), 30);
    }

    // "放  棄" and an Esc while editing change nothing.
    void droppingAnEditChangesNothing()
    {
        // The code "1" shows firstBox1 ticked.
        TempMainDb t;
        const ExpertProgram p = addProgram(t.db, QStringLiteral("A1"), QStringLiteral("甲"));
        ProgramCondition c;
        c.ProNo = p.ProNo;
        c.ProCond = QStringLiteral("1");
        QVERIFY(insertCondition(t.db, c));
        ProgramListWindow w(t.db, {});
        w.show();
        w.enterGrid(Grid::Conditions);
        w.changeCondition();
        child<QCheckBox>(&w, "secondBox2")->setChecked(true);
        child<QCheckBox>(&w, "firstBox1")->setChecked(false);
        // Esc does not close the window while an edit is open. "Drop" returns to browse and shows
        // the stored boxes again.
        w.reject(); // Esc
        QVERIFY(w.isVisible());
        w.toolButton(Tool::Drop)->click();
        QCOMPARE(w.mode(), ProgramListWindow::Mode::Browse);
        QVERIFY(w.boxes().first[0]);
        QVERIFY(!w.boxes().second[1]);
        // A dropped new condition adds no row.
        w.addCondition();
        w.drop();
        const auto stored = loadProgram(t.db, p.MKEY);
        QCOMPARE(stored->conditions.size(), size_t(1));
        QCOMPARE(stored->conditions[0].ProCond, QStringLiteral("1"));
    }

    // Both answers to the confirmation are tried.
    void deletingAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("否") << false;
        QTest::newRow("是") << true;
    }
    void deletingAsksFirst()
    {
        QFETCH(bool, answer);
        TempMainDb t;
        const ExpertProgram p = addProgram(t.db, QStringLiteral("A1"), QStringLiteral(" 甲 "));
        addProgram(t.db, QStringLiteral("B1"), QStringLiteral("乙"));
        // Two conditions, 一 and 二. Deleting removes the first one, which the message names.
        for (const char* name : {"一", "二"}) {
            ProgramCondition c;
            c.ProNo = p.ProNo;
            c.ProSubN = QString::fromUtf8(name);
            QVERIFY(insertCondition(t.db, c));
        }
        std::vector<int> cues;
        // The cue callback is called once for each confirmation question, so cues is {1, 1}
        // whichever answer is given.
        ProgramListWindow w(t.db, [&](int cue) { cues.push_back(cue); });
        // Every command of the tool bar has its tile, as in the other windows.
        for (auto* b :
             w.findChild<QToolBar*>(QStringLiteral("toolBar"))->findChildren<QToolButton*>())
            if (b->objectName().endsWith(QLatin1String("Button")))
                QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
        w.enterGrid(Grid::Conditions);
        MessageDialog::setNextAnswer(answer);
        w.deleteCondition();
        QCOMPARE(shownTexts().value(0), QStringLiteral("您確定要刪除【一】這筆條件嗎 ?"));
        QCOMPARE(MessageDialog::history().value(0).defaultAnswer, DefaultAnswer::No);
        QCOMPARE(loadProgram(t.db, p.MKEY)->conditions.size(), size_t(answer ? 1 : 2));
        w.enterGrid(Grid::Programs);
        MessageDialog::setNextAnswer(answer);
        // The question names the program trimmed of blanks and defaults to "No". On "yes" the
        // program goes with its conditions, which leaves B1 alone and EkPrDt empty.
        w.deleteProgram();
        QCOMPARE(shownTexts().value(1), QStringLiteral("您確定要刪除【甲】這筆療程群組嗎 ?"));
        QCOMPARE(MessageDialog::history().value(1).defaultAnswer, DefaultAnswer::No);
        QCOMPARE(cues, (std::vector<int>{1, 1}));
        QCOMPARE(w.statusText(), QStringLiteral("【查詢療程模式】"));
        QCOMPARE(loadProgram(t.db, p.MKEY).has_value(), !answer);
        QSqlQuery q(t.db);
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM EkPrDt")) && q.next());
        QCOMPARE(q.value(0).toInt(), answer ? 0 : 2);
        QCOMPARE(w.programs().size(), size_t(answer ? 1 : 2));
    }

    // The photo button is disabled while browsing.
    void thePhotoOfAConditionEditIsStoredWithIt()
    {
        TempMainDb t;
        QTemporaryDir dir;
        const ExpertProgram p = addProgram(t.db, QStringLiteral("A1"), QStringLiteral("甲"));
        ProgramListWindow w(t.db, {});
        QVERIFY(!child<QPushButton>(&w, "loadPhotoButton")->isEnabled());
        w.enterGrid(Grid::Conditions);
        w.addCondition();
        // The chosen-file queue is used in order: the picture for the first load and the text file
        // for the second.
        setNextChosenFiles({writeFile(dir, QStringLiteral("a.png"), true),
                            writeFile(dir, QStringLiteral("b.txt"), false)});
        w.loadPhoto();
        // The refused second load shows one message naming b.txt and keeps the first photo.
        w.loadPhoto(); // not a picture: refused, the first stays
        QCOMPARE(MessageDialog::history().size(), 1);
        QVERIFY(MessageDialog::history()[0].text.contains(QStringLiteral("b.txt")));
        child<QCheckBox>(&w, "scaleBox")->setChecked(true);
        QVERIFY(w.confirm());
        const auto stored = loadProgram(t.db, p.MKEY);
        QVERIFY(stored->ProScal);
        QFile f(dir.filePath(QStringLiteral("a.png")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The stored photo equals the chosen file's bytes.
        QCOMPARE(stored->ProPict, f.readAll());
    }

    // A number that is blank or only spaces keeps "save" disabled. " aBC " clashes with "Abc"
    // regardless of case and blanks. The clash shows a message naming the existing program, sends
    // cue 1 and adds no row.
    void theEditWindowAddsAProgramUnderAFreeNumber()
    {
        TempMainDb t;
        QTemporaryDir dir;
        addProgram(t.db, QStringLiteral("Abc"), QStringLiteral("既有"));
        std::vector<int> cues;
        ProgramEditWindow w(t.db, ProgramEditWindow::Mode::New, {},
                            [&](int cue) { cues.push_back(cue); });
        QVERIFY(w.width() <= 1024 && w.height() <= 768);
        auto* number = child<QLineEdit>(&w, "numberBox");
        QVERIFY(!w.saveButton()->isEnabled());
        number->setText(QStringLiteral("   "));
        QVERIFY(!w.saveButton()->isEnabled());
        number->setText(QStringLiteral(" aBC "));
        QVERIFY(w.saveButton()->isEnabled());
        QVERIFY(!w.save());
        QCOMPARE(shownTexts(),
                 QStringList{QStringLiteral(
                     "您所輸入的群組編號已經與另一群組 [ 既有 ] 重覆!!請重新指定另一個編號。")});
        QCOMPARE(cues, std::vector<int>{1});
        QCOMPARE(countPrograms(t.db), 1);

        number->setText(QStringLiteral(" N01 "));
        child<QLineEdit>(&w, "nameBox")->setText(QStringLiteral("新療程"));
        // The three queued paths feed loadPhoto, chooseProgram(2) and chooseParameter(2) in that
        // order. Chooser index 2 fills programBox3 and ProPrg[2].
        setNextChosenFiles({writeFile(dir, QStringLiteral("p.png"), true),
                            QStringLiteral("/usr/bin/true"), QStringLiteral("/tmp/doc.txt")});
        w.loadPhoto();
        w.chooseProgram(2);
        w.chooseParameter(2);
        // Ticking enable boxes 1 and 3 stores ProFN as "1010".
        child<QCheckBox>(&w, "enableBox1")->setChecked(true);
        child<QCheckBox>(&w, "enableBox3")->setChecked(true);
        QCOMPARE(child<QLineEdit>(&w, "programBox3")->toolTip(), QStringLiteral("/usr/bin/true"));
        RecordingLauncher rec;
        Launcher::setCurrent(&rec);
        // testLink(2) launches through the current launcher, so exactly one plan is recorded.
        w.testLink(2);
        Launcher::setCurrent(nullptr);
        QCOMPARE(rec.plans.size(), size_t(1));
        QVERIFY(w.save());
        // The number is saved trimmed, and the lookup by "n01" finds it regardless of case.
        QCOMPARE(w.programNo(), QStringLiteral("N01"));
        const auto stored = findProgramByNo(t.db, QStringLiteral("n01"));
        QVERIFY(stored);
        QCOMPARE(stored->ProName, QStringLiteral("新療程"));
        QCOMPARE(stored->ProFN, QStringLiteral("1010"));
        QCOMPARE(stored->ProPrg[2], QStringLiteral("/usr/bin/true"));
        QCOMPARE(stored->ProParm[2], QStringLiteral("/tmp/doc.txt"));
        QVERIFY(!stored->ProPict.isEmpty());
    }

    // In change mode the number box is read-only and shows the stored number. enableBox2 follows
    // ProFN "0100". Saving a new name keeps the number and the program paths.
    void theEditWindowChangesAllButTheNumber()
    {
        TempMainDb t;
        const ExpertProgram p = addProgram(t.db, QStringLiteral("A1"), QStringLiteral("甲"));
        ProgramEditWindow w(t.db, ProgramEditWindow::Mode::Change, *loadProgram(t.db, p.MKEY), {});
        auto* number = child<QLineEdit>(&w, "numberBox");
        QVERIFY(number->isReadOnly());
        QCOMPARE(number->text(), QStringLiteral("A1"));
        QVERIFY(child<QCheckBox>(&w, "enableBox2")->isChecked());
        child<QLineEdit>(&w, "nameBox")->setText(QStringLiteral("甲改"));
        QVERIFY(w.save());
        const auto stored = loadProgram(t.db, p.MKEY);
        QCOMPARE(stored->ProName, QStringLiteral("甲改"));
        QCOMPARE(stored->ProNo, QStringLiteral("A1"));
        QCOMPARE(stored->ProPrg[1], p.ProPrg[1]);
    }

    // Saving returns the chosen row. Leaving returns the group the window opened with.
    void theGroupListKeepsOrReturnsTheGroup_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("儲存資料") << true;
        QTest::newRow("離  開") << false;
    }
    void theGroupListKeepsOrReturnsTheGroup()
    {
        QFETCH(bool, save);
        std::vector<ProgramGroup> groups(3);
        for (int i = 0; i < 3; ++i) {
            groups[size_t(i)].ProGrp = QString::number(i + 1);
            groups[size_t(i)].ProName = QStringLiteral("群組%1").arg(i + 1);
        }
        ProgramGroupWindow w(groups, 0);
        w.chooseRow(2);
        child<QPushButton>(&w, save ? "saveButton" : "exitButton")->click();
        QCOMPARE(w.currentGroup(), save ? 2 : 0);
    }
};

// A full application object is created, because these cases build widgets.
QTEST_MAIN(TestProgramWindows)
#include "test_programwindows.moc"
