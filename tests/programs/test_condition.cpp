// The condition code written from and read into the editor's boxes.
#include "programs/condition.h"

#include <QTest>

using namespace vyra;

namespace {

// Compares every field of the two sets of boxes, so a test can check that ShowCondition gives back
// exactly the boxes that were encoded; a field left out here would go unchecked by every such
// comparison.
bool operator==(const ConditionBoxes& a, const ConditionBoxes& b)
{
    return a.first == b.first && a.second == b.second && a.mandatory == b.mandatory &&
           a.rangeMode == b.rangeMode && a.comparison == b.comparison && a.energy == b.energy &&
           a.ageAtLeast == b.ageAtLeast && a.ageAtMost == b.ageAtMost && a.ageLow == b.ageLow &&
           a.ageHigh == b.ageHigh && a.sexCondition == b.sexCondition && a.female == b.female;
}

// Wraps EncodeCondition, which fills a row passed to it, into a call that returns a fresh row.
ProgramCondition encoded(const ConditionBoxes& b)
{
    ProgramCondition row;
    EncodeCondition(b, row);
    return row;
}

// Twenty-four '0' characters: the stored code and mandatory flags when no box is set.
const QString Zeros(24, QLatin1Char('0'));

} // namespace

class TestCondition : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected code puts 1 at index 0 for the first box, 2 at index 5 for the second box, 1 at
    // index 22 for age at least and 2 at index 23 for the female sex condition. ProAnd marks only
    // index 5, and the age goes to ProAGL.
    void weakLungExcessWomanOver40()
    {
        ConditionBoxes b;
        b.first[0] = true;     // "體能狀態" "虛弱"
        b.second[5] = true;    // "肺    經" "實證"
        b.mandatory[5] = true; // with its name box
        b.ageAtLeast = true;
        b.ageLow = 40;
        b.sexCondition = true;
        b.female = true;
        const ProgramCondition row = encoded(b);
        QCOMPARE(row.ProCond, QStringLiteral("100002000000000000000012"));
        QCOMPARE(row.ProAnd, QStringLiteral("000001000000000000000000"));
        QCOMPARE(row.ProAGL, 40);
        QVERIFY(ShowCondition(row) == b);
    }

    // In range mode, index 0 holds 4, 5 or 6 for none or 等於, 大於 and 小於. No comparison (-1) is
    // stored like 等於.
    void rangeModeIgnoresTheBoxes_data()
    {
        QTest::addColumn<int>("comparison");
        QTest::addColumn<QChar>("digit");
        QTest::newRow("none chosen") << -1 << QChar(u'4');
        QTest::newRow("等於 =") << 0 << QChar(u'4');
        QTest::newRow("大於 >") << 1 << QChar(u'5');
        QTest::newRow("小於 <") << 2 << QChar(u'6');
    }
    void rangeModeIgnoresTheBoxes()
    {
        QFETCH(int, comparison);
        QFETCH(QChar, digit);
        ConditionBoxes b;
        // Both boxes of the first item are set, so the test can see that range mode drops them
        // from the code.
        b.first[0] = b.second[0] = true;
        b.rangeMode = true;
        b.comparison = comparison;
        b.energy = 50;
        const ProgramCondition row = encoded(b);
        QCOMPARE(row.ProCond[0], digit);
        QCOMPARE(row.ProCond.mid(1), Zeros.mid(1));
        QCOMPARE(row.ProEng, 50.0);
        const ConditionBoxes shown = ShowCondition(row);
        QVERIFY(shown.rangeMode);
        QVERIFY(!shown.energyBoxesEnabled());
        // A comparison of -1 was stored as 4, so it reads back as 0.
        QCOMPARE(shown.comparison, comparison < 0 ? 0 : comparison);
        QVERIFY(!shown.first[0] && !shown.second[0]);
    }

    // A default row reads as cleared boxes. The energy boxes are enabled, but the age and sex
    // controls are not until their condition boxes are set. Encoding the cleared boxes gives Zeros
    // in both strings.
    void emptyCodeShowsClearedBoxesAndStoresTwentyFourZeros()
    {
        ProgramCondition row;
        const ConditionBoxes b = ShowCondition(row);
        QVERIFY(b == ConditionBoxes{});
        QVERIFY(b.energyBoxesEnabled() && !b.ageLowEnabled() && !b.sexButtonsEnabled());
        EncodeCondition(b, row);
        QCOMPARE(row.ProCond, Zeros);
        QCOMPARE(row.ProAnd, Zeros);
    }

    // A code the editor writes reads back into the same boxes and code.
    void canonicalCodesRoundTrip_data()
    {
        QTest::addColumn<QString>("cond");
        QTest::addColumn<QString>("mand");
        QTest::newRow("every digit the editor writes") << "631310123012301231230232"
                                                       << "101010101010101010101000";
        QTest::newRow("age at most, male") << "000000000000000000000021"
                                           << "111111111111111111111100";
        QTest::newRow("excited, both ages") << "200000000000000000000030" << Zeros;
    }
    // Energy and both ages are set as well, so the round trip also covers ProEng, ProAGL and
    // ProAGH beside the two strings.
    void canonicalCodesRoundTrip()
    {
        QFETCH(QString, cond);
        QFETCH(QString, mand);
        ProgramCondition row;
        row.ProCond = cond;
        row.ProAnd = mand;
        row.ProEng = 120;
        row.ProAGL = 20;
        row.ProAGH = 65;
        ProgramCondition back;
        EncodeCondition(ShowCondition(row), back);
        QCOMPARE(back.ProCond, cond);
        QCOMPARE(back.ProAnd, mand);
        QCOMPARE(back.ProEng, 120.0);
        QCOMPARE(back.ProAGL, 20);
        QCOMPARE(back.ProAGH, 65);
    }

    // Codes the editor never writes: how they show and are stored back.
    void otherCodesAreReadAsTheEditorShowsThem_data()
    {
        // Short codes are padded to 24 and long ones cut. Blanks around the code are dropped.
        // Non-digits read as 0, so "x2-3a1" stores as "020301". Any digit in a single-box item
        // stores as 1. A digit an item cannot take, such as energy 8, meridian 9, age 5 or sex 3,
        // is cleared.
        QTest::addColumn<QString>("cond");
        QTest::addColumn<QString>("storedBack");
        QTest::newRow("short") << "12"
                               << "120000000000000000000000";
        QTest::newRow("non-digits") << "x2-3a1"
                                    << "020301000000000000000000";
        QTest::newRow("blanks around") << "  1  "
                                       << "100000000000000000000000";
        QTest::newRow("single boxes any digit") << "002070"
                                                << "001010000000000000000000";
        QTest::newRow("energy 8, meridian 9") << "800009" << Zeros;
        QTest::newRow("age 5, sex 3") << "000000000000000000000053" << Zeros;
        QTest::newRow("longer than 24") << "0000000000000000000000121111"
                                        << "000000000000000000000012";
    }
    void otherCodesAreReadAsTheEditorShowsThem()
    {
        QFETCH(QString, cond);
        QFETCH(QString, storedBack);
        ProgramCondition row;
        row.ProCond = cond;
        // The row is encoded into itself; only ProCond is compared.
        EncodeCondition(ShowCondition(row), row);
        QCOMPARE(row.ProCond, storedBack);
    }

    void digitsAndFlags()
    {
        // The leading blank is dropped, 'a' reads as 0, and indexes past the string are 0. Only
        // '1' sets a mandatory flag, so '2' and the missing fifth place are false.
        const auto d = conditionDigits(QStringLiteral(" 9a3 "));
        QCOMPARE(d[0], 9);
        QCOMPARE(d[1], 0);
        QCOMPARE(d[2], 3);
        QCOMPARE(d[23], 0);
        const auto f = mandatoryFlags(QStringLiteral("1021"));
        QVERIFY(f[0] && !f[1] && !f[2] && f[3] && !f[4]);
    }

    // Out-of-range values are held to the controls: energy at most 200, ages from 0 to 100. An
    // energy of 50.5 shows as 50.
    void controlsStayInRange()
    {
        ProgramCondition row;
        row.ProEng = 250.4;
        row.ProAGL = -3;
        row.ProAGH = 150;
        const ConditionBoxes b = ShowCondition(row);
        QCOMPARE(b.energy, 200);
        QCOMPARE(b.ageLow, 0);
        QCOMPARE(b.ageHigh, 100);
        row.ProEng = 50.5;
        QCOMPARE(ShowCondition(row).energy, 50);
    }

    // Raising the low age above the high one lifts the high one with it, and the reverse: 70 over
    // 60 gives 70 and 70, then 20 gives 20 and 20. A high age above the low one leaves the low one
    // alone.
    void ageControlsKeepLowBelowHigh()
    {
        ConditionBoxes b;
        b.ageLow = 30;
        b.ageHigh = 60;
        b.setAgeLow(70);
        QCOMPARE(b.ageLow, 70);
        QCOMPARE(b.ageHigh, 70);
        b.setAgeHigh(20);
        QCOMPARE(b.ageLow, 20);
        QCOMPARE(b.ageHigh, 20);
        b.setAgeHigh(55);
        QCOMPARE(b.ageLow, 20);
    }

    // Items are numbered from 1: item 1 labels first[0] and item 6 labels second[5] in the first
    // test.
    void labels()
    {
        QCOMPARE(conditionItemLabel(1), QStringLiteral("體能狀態"));
        QCOMPARE(conditionItemLabel(6), QStringLiteral("肺    經"));
        QCOMPARE(conditionItemLabel(17), QStringLiteral("膀胱經"));
        QCOMPARE(conditionItemLabel(19), QStringLiteral("火"));
        QCOMPARE(conditionItemLabel(24), QStringLiteral("性別條件"));
    }
};

QTEST_APPLESS_MAIN(TestCondition)
#include "test_condition.moc"
