// The subject edit window: adding, changing and renumbering subjects, the
// refusal of a taken number, the birthday box and the Enter key.

#include "recordsfixture.h"

#include "store/widgets/subjecteditwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSqlQuery>

using namespace vyra;
using vyra::testing::RecordsFixture;
using vyra::testing::shownTexts;

class SubjectEditTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reset before each test, since the tests count MessageDialog::history() and shownTexts() from
    // empty.
    void init() { MessageDialog::resetForTests(true); }

    // In Add mode with a female preset, the birthday box starts off and saving is off until a
    // number is given. Stored fields are trimmed, an unticked birthday stores DBirth 0, and a
    // successful store plays no cue.
    void addStoresTrimmedFieldsAndUnknownBirthday()
    {
        RecordsFixture f;
        SubjectRecord preset;
        preset.Sex = false;
        int cues = 0;
        SubjectEditWindow w(SubjectEditWindow::Mode::Add, f.db, preset, [&](int) { ++cues; });
        QCOMPARE(w.windowTitle(), QString::fromUtf8("受測者資料新增"));
        QVERIFY(w.femaleButton()->isChecked()); // preset from the current subject
        QVERIFY(!w.birthdayBox()->isChecked());
        QVERIFY(!w.birthdayPicker()->isEnabled());
        QVERIFY(!w.saveAction()->isEnabled());
        // These limits cover typing only; storedTextsLongerThanTheTypingLimitsSurvive shows longer
        // stored texts are kept.
        QCOMPARE(w.numberBox()->maxLength(), 15);
        QCOMPARE(w.nameBox()->maxLength(), 20);
        QCOMPARE(w.addressBox()->maxLength(), 50);
        QCOMPARE(w.mobileBox()->maxLength(), 30);

        // Three spaces trim to nothing, so saving stays off; "  A001 " trims to "A001", the number
        // loaded back below.
        w.numberBox()->setText(QStringLiteral("   "));
        QVERIFY(!w.saveAction()->isEnabled()); // blanks are no number
        w.numberBox()->setText(QStringLiteral("  A001 "));
        QVERIFY(w.saveAction()->isEnabled());
        w.nameBox()->setText(QString::fromUtf8(" 王小明 "));
        w.telephoneBox()->setText(QStringLiteral(" 02-1234 "));
        w.notesBox()->setPlainText(QStringLiteral("line 1\nline 2"));
        w.saveAction()->trigger();

        QVERIFY(w.stored());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(cues, 0);
        const auto s = loadSubject(f.db, QStringLiteral("A001"));
        QVERIFY(s);
        QCOMPARE(s->CustNo, QStringLiteral("A001"));
        QCOMPARE(s->Name, QString::fromUtf8("王小明"));
        QCOMPARE(s->Tel, QStringLiteral("02-1234"));
        QCOMPARE(s->DBirth, 0.0);
        QCOMPARE(s->Sex, false);
        QCOMPARE(s->Memo, QStringLiteral("line 1\nline 2"));
        // storedSubject carries the rowKey of the row actually inserted.
        QCOMPARE(w.storedSubject().rowKey, s->rowKey);
    }

    // The taken-number check ignores letter case, so "ABC" collides with "abc". A warning naming
    // the existing subject is shown and the callback adds 1 once. The window stays open and the
    // typed number stays in the box.
    void addRefusesNumberInOtherLetterCase()
    {
        RecordsFixture f;
        f.addSubject(QStringLiteral("abc"), QString::fromUtf8("陳大文"));
        int cues = 0;
        SubjectEditWindow w(SubjectEditWindow::Mode::AddForSave, f.db, {},
                            [&](int c) { cues += c; });
        w.numberBox()->setText(QStringLiteral("ABC"));
        w.saveAction()->trigger();
        QVERIFY(!w.stored());
        QCOMPARE(w.result(), 0); // still open
        QCOMPARE(cues, 1);
        QCOMPARE(MessageDialog::history().size(), 1);
        QCOMPARE(MessageDialog::history().first().kind, MessageKind::Warning);
        QCOMPARE(MessageDialog::history().first().text,
                 QString::fromUtf8(
                     "您所輸入的受測者編號已經與姓名為\n[ 陳大文 ]\n重覆!!請重新指定另一個編號。"));
        QCOMPARE(w.numberBox()->text(), QStringLiteral("ABC")); // kept for correction
        QCOMPARE(countSubjects(f.db), 1);
    }

    // Change mode ticks the birthday box and fills the picker from DBirth. Unticking it stores
    // DBirth 0, the same as an unknown birthday in Add mode.
    void changeWritesFieldsAndBirthday()
    {
        RecordsFixture f;
        const double birthday = DayNumber::fromDate(QDate(1970, 5, 6));
        auto s = f.addSubject(QStringLiteral("B7"), QStringLiteral("Old"), true, birthday);
        SubjectEditWindow w(SubjectEditWindow::Mode::Change, f.db, s, {});
        QCOMPARE(w.windowTitle(), QString::fromUtf8("受測者資料修改"));
        QCOMPARE(w.statusText(), QString::fromUtf8("修改受測者基本資料，確認後請將資料儲存。"));
        QVERIFY(w.birthdayBox()->isChecked());
        QVERIFY(w.birthdayPicker()->isEnabled());
        QCOMPARE(w.birthdayPicker()->date(), QDate(1970, 5, 6));
        w.nameBox()->setText(QStringLiteral("New"));
        w.femaleButton()->setChecked(true);
        w.birthdayBox()->setChecked(false); // the birthday turns out wrong
        w.saveAction()->trigger();
        QVERIFY(w.stored());
        const auto after = loadSubject(f.db, QStringLiteral("B7"));
        QCOMPARE(after->Name, QStringLiteral("New"));
        QCOMPARE(after->Sex, false);
        QCOMPARE(after->DBirth, 0.0);
    }

    // Longer texts arrive by conversion and import: storing the subject
    // after a change of the telephone keeps them whole.
    void storedTextsLongerThanTheTypingLimitsSurvive()
    {
        // The name has 45 characters against a box limit of 20, and the address 90 against 50.
        // updateSubject writes them directly, and storing after changing only the telephone must
        // not cut them.
        RecordsFixture f;
        SubjectRecord s = f.addSubject(QStringLiteral("L1"), QString(45, QChar(0x738B)));
        s.Addr = QString(90, QLatin1Char('a'));
        QVERIFY(updateSubject(f.db, s.CustNo, s));
        SubjectEditWindow w(SubjectEditWindow::Mode::Change, f.db, s, {});
        w.telephoneBox()->setText(QStringLiteral("02-5555"));
        w.saveAction()->trigger();
        QVERIFY(w.stored());
        const auto after = loadSubject(f.db, QStringLiteral("L1"));
        QCOMPARE(after->Name, s.Name);
        QCOMPARE(after->Addr, s.Addr);
        QCOMPARE(after->Tel, QStringLiteral("02-5555"));
    }

    // Renumbering "abc" to "ABC" is refused even though the number is the subject's own. The
    // duplicate message names the subject itself, one cue plays, the box goes back to "abc" and
    // the measurement stays there.
    void renumberToOwnNumberInOtherCaseIsRefused()
    {
        RecordsFixture f;
        auto s = f.addSubject(QStringLiteral("abc"), QStringLiteral("Lin"));
        f.addMeasurement(QStringLiteral("abc"), 45000.5);
        int cues = 0;
        SubjectEditWindow w(SubjectEditWindow::Mode::Change, f.db, s, [&](int) { ++cues; });
        w.numberBox()->setText(QStringLiteral("ABC"));
        w.saveAction()->trigger();
        QVERIFY(!w.stored());
        QCOMPARE(cues, 1);
        QCOMPARE(shownTexts(),
                 QStringList{SubjectEditWindow::duplicateMessage(QStringLiteral("Lin"))});
        QCOMPARE(w.numberBox()->text(), QStringLiteral("abc")); // back to the old number
        QCOMPARE(countMeasurements(f.db, QStringLiteral("abc")), 1);
    }

    // " new " is trimmed to "new". The subject row and all five of its measurements move to it,
    // while the other subject's single measurement stays under "other".
    void renumberCarriesEveryMeasurement()
    {
        RecordsFixture f;
        auto s = f.addSubject(QStringLiteral("old"), QStringLiteral("Wu"));
        f.addSubject(QStringLiteral("other"), QStringLiteral("Ho"));
        for (int i = 0; i < 5; ++i)
            f.addMeasurement(QStringLiteral("old"), 45000 + i);
        f.addMeasurement(QStringLiteral("other"), 45010);
        SubjectEditWindow w(SubjectEditWindow::Mode::Change, f.db, s, {});
        w.numberBox()->setText(QStringLiteral(" new "));
        w.saveAction()->trigger();
        QVERIFY(w.stored());
        QCOMPARE(w.storedSubject().CustNo, QStringLiteral("new"));
        QVERIFY(!loadSubject(f.db, QStringLiteral("old")));
        QCOMPARE(countMeasurements(f.db, QStringLiteral("old")), 0);
        QCOMPARE(countMeasurements(f.db, QStringLiteral("new")), 5);
        QCOMPARE(countMeasurements(f.db, QStringLiteral("other")), 1);
    }

    // The measurement move fails after the subject row has been renumbered, so the whole change,
    // the name included, must be undone. One error message is shown, K1 keeps its name and both
    // measurements, and no K2 exists.
    void failureInTheMiddleOfRenumberingChangesNothing()
    {
        RecordsFixture f;
        auto s = f.addSubject(QStringLiteral("K1"), QStringLiteral("Su"));
        f.addMeasurement(QStringLiteral("K1"), 45000);
        f.addMeasurement(QStringLiteral("K1"), 45001);
        // Fault injection: moving the measurements fails after the subject
        // row has already been renumbered.
        failChanges(f.db, QStringLiteral("EkData"), QStringLiteral("UPDATE"),
                    QStringLiteral("CustNo"));
        SubjectEditWindow w(SubjectEditWindow::Mode::Change, f.db, s, {});
        w.numberBox()->setText(QStringLiteral("K2"));
        w.nameBox()->setText(QStringLiteral("Changed"));
        w.saveAction()->trigger();
        QVERIFY(!w.stored());
        QCOMPARE(w.result(), 0);
        QCOMPARE(MessageDialog::history().size(), 1);
        QCOMPARE(MessageDialog::history().first().kind, MessageKind::Error);
        const auto after = loadSubject(f.db, QStringLiteral("K1"));
        QVERIFY(after);
        QCOMPARE(after->Name, QStringLiteral("Su"));
        QVERIFY(!loadSubject(f.db, QStringLiteral("K2")));
        QCOMPARE(countMeasurements(f.db, QStringLiteral("K1")), 2);
        QCOMPARE(countMeasurements(f.db, QStringLiteral("K2")), 0);
    }

    // Tab goes down the form as it stands: the birthday follows the name.
    void tabFollowsTheScreen()
    {
        // The known birthday ticks the birthday box, so the picker is in the tab chain. The window
        // must be active before key clicks go to the focus widget; nine tabs from the number box
        // are recorded by objectName.
        RecordsFixture f;
        SubjectRecord known;
        known.CustNo = QStringLiteral("A001");
        known.DBirth = DayNumber::fromDate(QDate(1970, 5, 6));
        known.Sex = true;
        SubjectEditWindow w(SubjectEditWindow::Mode::Change, f.db, known, {});
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.numberBox()->setFocus();
        QStringList order;
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, (QStringList{"Name", "birthdayBox", "DBirth", "Addr", "EMail", "Tel",
                                     "Tel2", "Tel3", "maleButton"}));
    }

    // A birthday is typed as people type dates: over the whole field after
    // Ctrl+A, or after Backspace cleared digits; an incomplete or impossible
    // date goes back to the one before when Enter is pressed.
    void typingABirthday_data()
    {
        // "^A" Ctrl+A, "<" Backspace, "|" Home, ">" Right; the cursor starts
        // at the end.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QDate>("date");
        const QDate before(1970, 5, 6);
        // Ctrl+A selects the whole field, and eight digits form a full date.
        QTest::newRow("Ctrl+A, digits") << "^A19650312" << QDate(1965, 3, 12);
        QTest::newRow("Ctrl+A, with slashes") << "^A1965/3/12" << QDate(1965, 3, 12);
        // A year alone is incomplete, so Enter restores 1970/05/06.
        QTest::newRow("Ctrl+A, a year only") << "^A2026" << before;
        // The 30th of February does not exist, so Enter restores the earlier date.
        QTest::newRow("Ctrl+A, no such day") << "^A19650230" << before;
        // Ten Backspaces clear "1970/05/06", which is ten characters long. 19800229 is then a leap
        // day and is accepted.
        QTest::newRow("Backspace over all") << "<<<<<<<<<<19800229" << QDate(1980, 2, 29);
        // Home and four Rights put the cursor after "1970", four Backspaces erase the year, and
        // typing 1965 keeps month and day, giving 1965/05/06.
        QTest::newRow("Backspace over the year") << "|>>>><<<<1965" << QDate(1965, 5, 6);
    }
    void typingABirthday()
    {
        QFETCH(QString, keys);
        QFETCH(QDate, date);
        RecordsFixture f;
        SubjectRecord known;
        known.CustNo = QStringLiteral("A001");
        known.DBirth = DayNumber::fromDate(QDate(1970, 5, 6));
        SubjectEditWindow w(SubjectEditWindow::Mode::Change, f.db, known, {});
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        DateBox* box = w.birthdayPicker();
        box->setFocus();
        // The cursor is placed at the end first, as the key strings assume.
        box->end(false);
        for (int i = 0; i < keys.size(); ++i) {
            // The two-character marker is consumed at once, so the extra ++i skips its "A".
            if (keys.mid(i, 2) == QLatin1String("^A")) {
                QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                ++i;
            } else if (keys[i] == QLatin1Char('<')) {
                QTest::keyClick(box, Qt::Key_Backspace);
            } else if (keys[i] == QLatin1Char('|')) {
                QTest::keyClick(box, Qt::Key_Home);
            } else if (keys[i] == QLatin1Char('>')) {
                QTest::keyClick(box, Qt::Key_Right);
            } else {
                // Any other character is typed as text, one at a time.
                QTest::keyClicks(box, keys.mid(i, 1));
            }
        }
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(box->date(), date);
        // The shown text must match the resulting date, so a refused entry also restores the text,
        // not just the date.
        QCOMPARE(box->text(), date.toString(QStringLiteral("yyyy/MM/dd"))); // as shown
    }

    void enterKeyAndBirthdayBox()
    {
        RecordsFixture f;
        // Add mode with an empty preset and no cue callback.
        SubjectEditWindow w(SubjectEditWindow::Mode::Add, f.db, {}, {});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Enter in a box moves on.
        w.numberBox()->setFocus();
        QTest::keyClick(w.numberBox(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.nameBox());
        // Enter in the name box ticks the birthday and goes to the picker.
        QTest::keyClick(w.nameBox(), Qt::Key_Return);
        QVERIFY(w.birthdayBox()->isChecked());
        QVERIFY(w.birthdayPicker()->isEnabled());
        QVERIFY(w.birthdayPicker()->hasFocus());
        // Enter on the untouched preset date: no birthday after all.
        QTest::keyClick(w.birthdayPicker(), Qt::Key_Return);
        QVERIFY(!w.birthdayBox()->isChecked());
        QVERIFY(!w.birthdayPicker()->isEnabled());
        QVERIFY(w.addressBox()->hasFocus());
        // A changed date is kept and stored without its time.
        w.birthdayBox()->setChecked(true);
        w.birthdayPicker()->setDate(QDate(1980, 2, 29));
        w.birthdayPicker()->setFocus();
        QTest::keyClick(w.birthdayPicker(), Qt::Key_Return);
        QVERIFY(w.birthdayBox()->isChecked());
        w.numberBox()->setText(QStringLiteral("N1"));
        w.saveAction()->trigger();
        QCOMPARE(loadSubject(f.db, QStringLiteral("N1"))->DBirth,
                 DayNumber::fromDate(QDate(1980, 2, 29)));
    }

    // Edits to the name and notes are dropped when leaving. The dialog is rejected and the
    // database keeps the old name and empty notes.
    void leavingStoresNothing()
    {
        RecordsFixture f;
        auto s = f.addSubject(QStringLiteral("L1"), QStringLiteral("Keep"));
        SubjectEditWindow w(SubjectEditWindow::Mode::Change, f.db, s, {});
        w.nameBox()->setText(QStringLiteral("Drop"));
        w.notesBox()->setPlainText(QStringLiteral("drop"));
        w.leave();
        QVERIFY(!w.stored());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(loadSubject(f.db, QStringLiteral("L1"))->Name, QStringLiteral("Keep"));
        QCOMPARE(loadSubject(f.db, QStringLiteral("L1"))->Memo, QString());
    }
};

VYRA_BOTH_BACKENDS_MAIN(SubjectEditTest)
#include "test_subjectedit.moc"
