// Matching expert programs against an analysis.
#include "core/daynumber.h"
#include "programs/matching.h"

#include <QTest>

using namespace vyra;

namespace {

// Facts written as "LU=-1,-2;yy=1;age=45;female;avg=50.9": meridian codes
// set their left and right point classes; en, ul, lr, yy, au the whole-body
// classes; wood, fire, earth, metal, water the element classes.
MatchFacts facts(const QString& written)
{
    // Defaults for facts the text leaves out: age 45 and an average energy of 40. Other fields
    // keep MatchFacts' own defaults, and several rows rely on those, such as "male only, male"
    // with no facts given.
    MatchFacts f;
    f.age = 45;
    f.averageEnergy = 40;
    // A code's position plus one is the meridian number handed to leftPoint and rightPoint, so
    // "LU" is meridian 1 and "ST" is meridian 12.
    static const QStringList codes{
        QStringLiteral("LU"), QStringLiteral("PC"), QStringLiteral("HT"), QStringLiteral("SI"),
        QStringLiteral("TE"), QStringLiteral("LI"), QStringLiteral("SP"), QStringLiteral("LR"),
        QStringLiteral("KI"), QStringLiteral("BL"), QStringLiteral("GB"), QStringLiteral("ST")};
    // Positions in this list are elementClass indices: wood is 0, earth 3 and fire 6. The blank
    // entries only keep the named elements at those indices.
    static const QStringList elements{QStringLiteral("wood"),
                                      {},
                                      {},
                                      QStringLiteral("earth"),
                                      QStringLiteral("metal"),
                                      QStringLiteral("water"),
                                      QStringLiteral("fire")};
    // Empty parts are skipped, so "" gives the defaults and a trailing ';' is harmless.
    for (const QString& item : written.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The key is the text before the first '='. The value is everything after it, which is
        // empty for a bare flag such as "female".
        const QString key = item.section(QLatin1Char('='), 0, 0);
        const QString value = item.section(QLatin1Char('='), 1);
        // A key that nothing below recognises reaches qFatal, so a typo in a data row stops the
        // run instead of quietly leaving a fact at its default.
        if (key == QLatin1String("female"))
            f.male = false;
        else if (key == QLatin1String("age"))
            f.age = value.toInt();
        else if (key == QLatin1String("avg"))
            f.averageEnergy = value.toDouble();
        else if (key == QLatin1String("en"))
            f.energyClass = value.toInt();
        else if (key == QLatin1String("ul"))
            f.upperLowerClass = value.toInt();
        else if (key == QLatin1String("lr"))
            f.leftRightClass = value.toInt();
        else if (key == QLatin1String("yy"))
            f.yinYangClass = value.toInt();
        else if (key == QLatin1String("au"))
            f.autonomicClass = value.toInt();
        else if (codes.contains(key)) {
            // For example, "LU=-1,-2" gives m = 1. The left point's class becomes -1 and the right
            // point's becomes -2.
            const int m = int(codes.indexOf(key)) + 1;
            // leftPoint and rightPoint are 1-based, hence the -1. A value with no comma leaves the
            // right part empty, and toInt then gives 0.
            f.pointClass[leftPoint(m) - 1] = value.section(QLatin1Char(','), 0, 0).toInt();
            f.pointClass[rightPoint(m) - 1] = value.section(QLatin1Char(','), 1, 1).toInt();
        } else if (elements.contains(key))
            f.elementClass[elements.indexOf(key)] = value.toInt();
        else
            qFatal("unknown fact %s", qPrintable(key));
    }
    return f;
}

// Builds a condition from its code, its mandatory code, the energy threshold, the age bounds and
// the required flag. The conditions rows vary all of these except the flag, which only the
// programs case sets.
ProgramCondition condition(const QString& cond, const QString& mand = {}, double eng = 0,
                           int agl = 0, int agh = 0, bool required = false)
{
    ProgramCondition c;
    c.ProCond = cond;
    c.ProAnd = mand;
    c.ProEng = eng;
    c.ProAGL = agl;
    c.ProAGH = agh;
    c.ProFlg = required;
    return c;
}

// Position p (1-based) set to digit v, the rest 0.
QString at(int p, int v, const QString& base = QString(24, QLatin1Char('0')))
{
    // Copies the base so that one digit can be laid over an existing code. at(5, 1, lung) keeps
    // the lung digit at position 6 and adds one at position 5.
    QString s = base;
    // v must be 0..9 to give a digit. For example, at(6, 1) is "000001" followed by eighteen
    // zeros.
    s[p - 1] = QChar(u'0' + char16_t(v));
    return s;
}

// The name "P<key>" lets everyMatchIsKeptInOrder check that a match carries the program's name.
ExpertProgram program(int key, std::vector<ProgramCondition> conditions)
{
    ExpertProgram p;
    p.MKEY = key;
    p.ProName = QStringLiteral("P%1").arg(key);
    p.conditions = std::move(conditions);
    return p;
}

} // namespace

// Checks conditionHolds, programHolds, MatchPrograms, matchingAge and matchFactsOf against facts
// built by hand.
class TestMatching : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Code positions used by the rows are: 1 for energy, 2 to 5 for the whole-body classes (ul,
    // lr, yy, au), 6 for lung, 19 for fire, 22 for water, 23 for age and 24 for sex.
    void conditions_data()
    {
        QTest::addColumn<QString>("cond");
        QTest::addColumn<QString>("mand");
        QTest::addColumn<double>("eng");
        QTest::addColumn<int>("agl");
        QTest::addColumn<int>("agh");
        QTest::addColumn<QString>("facts");
        QTest::addColumn<bool>("holds");
        // An empty code sets no item.
        const QString none;
        const QString lung = at(6, 1);
        // At a meridian position, digit 1 needs both points below 0 and digit 2 needs both above.
        // Digit 3 needs only one point off, on either side. The row after this one shows that one
        // low point is not enough for digit 1.
        QTest::newRow("lung deficient, both points below")
            << lung << none << 0.0 << 0 << 0 << "LU=-1,-2" << true;
        QTest::newRow("lung deficient, one point below")
            << lung << none << 0.0 << 0 << 0 << "LU=-1,0" << false;
        QTest::newRow("lung excess, both above")
            << at(6, 2) << none << 0.0 << 0 << 0 << "LU=1,3" << true;
        QTest::newRow("lung either, one point off")
            << at(6, 3) << none << 0.0 << 0 << 0 << "LU=0,2" << true;
        // Lung and autonomic digits together. With lung also marked mandatory, the lung item must
        // hold. If it fails, the whole condition fails, even when the autonomic item holds (au=2).
        const QString lungAndAutonomic = at(5, 1, lung);
        QTest::newRow("mandatory lung, autonomic normal")
            << lungAndAutonomic << at(6, 1) << 0.0 << 0 << 0 << "LU=-1,-1;au=0" << true;
        QTest::newRow("mandatory lung fails, autonomic holds")
            << lungAndAutonomic << at(6, 1) << 0.0 << 0 << 0 << "LU=-1,0;au=2" << false;
        // A mandatory digit with no condition code demands the normal class 0. Here en=0 holds and
        // en=-1 fails.
        QTest::newRow("mandatory normal energy, class 0")
            << none << at(1, 1) << 0.0 << 0 << 0 << "en=0" << true;
        QTest::newRow("mandatory normal energy, class -1")
            << none << at(1, 1) << 0.0 << 0 << 0 << "en=-1" << false;
        QTest::newRow("mandatory normal lung") << none << at(6, 1) << 0.0 << 0 << 0 << "" << true;
        QTest::newRow("mandatory normal lung, one point off")
            << none << at(6, 1) << 0.0 << 0 << 0 << "LU=0,1" << false;
        // With neither code setting a digit, the condition never holds.
        QTest::newRow("nothing set") << none << none << 0.0 << 0 << 0 << "" << false;
        // Digit 1 at energy wants a weak class and digit 2 an excited one, so en=-2 satisfies only
        // digit 1.
        QTest::newRow("energy weak") << at(1, 1) << none << 0.0 << 0 << 0 << "en=-2" << true;
        QTest::newRow("energy excited, class -2")
            << at(1, 2) << none << 0.0 << 0 << 0 << "en=-2" << false;
        QTest::newRow("mind either") << at(2, 3) << none << 0.0 << 0 << 0 << "ul=2" << true;
        // Digit 1 at the left/right position holds for a class of either sign and fails only for
        // 0.
        QTest::newRow("musculoskeletal any sign")
            << at(3, 1) << none << 0.0 << 0 << 0 << "lr=-2" << true;
        QTest::newRow("musculoskeletal normal")
            << at(3, 1) << none << 0.0 << 0 << 0 << "lr=0" << false;
        // The sign of the yin/yang class picks the digit: a positive class matches digit 1 and a
        // negative one matches digit 2.
        QTest::newRow("metabolism weakened: yin above yang")
            << at(4, 1) << none << 0.0 << 0 << 0 << "yy=1" << true;
        QTest::newRow("metabolism weakened, yang above")
            << at(4, 1) << none << 0.0 << 0 << 0 << "yy=-1" << false;
        QTest::newRow("metabolism increased: yang above yin")
            << at(4, 2) << none << 0.0 << 0 << 0 << "yy=-2" << true;
        QTest::newRow("autonomic 3") << at(5, 1) << none << 0.0 << 0 << 0 << "au=3" << true;
        // Position 19 reads fire's class alone, so a wood excess does not satisfy it.
        QTest::newRow("fire excess") << at(19, 2) << none << 0.0 << 0 << 0 << "fire=1" << true;
        QTest::newRow("fire excess, wood excess only")
            << at(19, 2) << none << 0.0 << 0 << 0 << "wood=1" << false;
        QTest::newRow("water deficient")
            << at(22, 1) << none << 0.0 << 0 << 0 << "water=-2" << true;
        // Range digits at the energy position compare the average energy with eng. Digit 5 means
        // above, 6 below and 4 equal. As the rows show, only the whole-number part counts: 50.9
        // and 50.99 count as 50, and 49.99 counts as 49.
        QTest::newRow("range 5: 50.9 is not above 50")
            << at(1, 5) << none << 50.0 << 0 << 0 << "avg=50.9" << false;
        QTest::newRow("range 5: 51 is above 50")
            << at(1, 5) << none << 50.0 << 0 << 0 << "avg=51" << true;
        QTest::newRow("range 6: 49.99 is below 50")
            << at(1, 6) << none << 50.0 << 0 << 0 << "avg=49.99" << true;
        QTest::newRow("range 4: 50.99 equals 50")
            << at(1, 4) << none << 50.0 << 0 << 0 << "avg=50.99" << true;
        QTest::newRow("range 4: 49.99 is not 50")
            << at(1, 4) << none << 50.0 << 0 << 0 << "avg=49.99" << false;
        // Digit 7 is no item these rows define. Unmarked, it leaves the lung item to carry the
        // condition. With energy marked mandatory, the condition fails.
        QTest::newRow("energy digit 7, mandatory")
            << at(1, 7, lung) << at(1, 1) << 0.0 << 0 << 0 << "LU=-1,-1" << false;
        QTest::newRow("energy digit 7, not mandatory")
            << at(1, 7, lung) << none << 0.0 << 0 << 0 << "LU=-1,-1" << true;
        // Age digit 1 is a lower bound at agl. An age of 0 fails it.
        const QString ageOnly = at(23, 1);
        QTest::newRow("age >= 40 only, age 45")
            << ageOnly << none << 0.0 << 40 << 0 << "age=45" << true;
        QTest::newRow("age >= 40 only, age 30")
            << ageOnly << none << 0.0 << 40 << 0 << "age=30" << false;
        QTest::newRow("age >= 40 only, age 0")
            << ageOnly << none << 0.0 << 40 << 0 << "age=0" << false;
        // Age digit 2 is an upper bound at agh. An age of 0 skips the age item, so lung carries
        // the condition. Age 45 is above 30 and fails it despite lung.
        QTest::newRow("age <= 30 and lung, age 0 skips age")
            << at(23, 2, lung) << none << 0.0 << 0 << 30 << "age=0;LU=-1,-1" << true;
        QTest::newRow("age <= 30 and lung, age 45 sinks")
            << at(23, 2, lung) << none << 0.0 << 0 << 30 << "age=45;LU=-1,-1" << false;
        // Digit 3 is an inclusive range: 60 passes and 61 fails. Digit 4 fails even when lung
        // holds.
        QTest::newRow("age 40..60, age 60")
            << at(23, 3) << none << 0.0 << 40 << 60 << "age=60" << true;
        QTest::newRow("age 40..60, age 61")
            << at(23, 3) << none << 0.0 << 40 << 60 << "age=61" << false;
        QTest::newRow("age digit 4")
            << at(23, 4, lung) << none << 0.0 << 0 << 99 << "LU=-1,-1" << false;
        // Sex digit 1 wants a male and 2 a female. Digit 3 never holds, and a failing sex item
        // overrides a holding lung item.
        QTest::newRow("male only, male") << at(24, 1) << none << 0.0 << 0 << 0 << "" << true;
        QTest::newRow("female only, male") << at(24, 2) << none << 0.0 << 0 << 0 << "" << false;
        QTest::newRow("female only, female")
            << at(24, 2) << none << 0.0 << 0 << 0 << "female" << true;
        QTest::newRow("sex digit 3 never holds")
            << at(24, 3, lung) << none << 0.0 << 0 << 0 << "LU=-1,-1" << false;
        QTest::newRow("lung holds, sex fails")
            << at(24, 2, lung) << none << 0.0 << 0 << 0 << "LU=-1,-1" << false;
        // A short code reads as if padded with zeros, and both codes are trimmed of blanks.
        QTest::newRow("short code") << "000001" << none << 0.0 << 0 << 0 << "LU=-1,-1" << true;
        QTest::newRow("blanks around") << "  000001 "
                                       << " 000001" << 0.0 << 0 << 0 << "LU=-1,-1" << true;
        // Non-digits count as 0, so "x0000a" sets no item. The mandatory "1" alone carries the
        // row, with the energy class left at its default.
        QTest::newRow("non-digit counts as 0") << "x0000a"
                                               << "1" << 0.0 << 0 << 0 << "" << true;
    }
    // "::facts" names the helper, because the fetched QString called facts hides it here.
    void conditions()
    {
        QFETCH(QString, cond);
        QFETCH(QString, mand);
        QFETCH(double, eng);
        QFETCH(int, agl);
        QFETCH(int, agh);
        QFETCH(QString, facts);
        QFETCH(bool, holds);
        QCOMPARE(conditionHolds(condition(cond, mand, eng, agl, agh), ::facts(facts)), holds);
    }

    // A program with no conditions never holds, and one holding condition is enough in any
    // position. A required condition that fails sinks the program wherever it stands. A required
    // condition that holds can carry the program alone.
    void programs()
    {
        // Both lung points are below 0, so digit 1 at lung holds and digit 2 fails.
        const MatchFacts f = facts(QStringLiteral("LU=-1,-1"));
        const ProgramCondition holding = condition(at(6, 1));
        const ProgramCondition failing = condition(at(6, 2));
        ProgramCondition requiredFailing = failing;
        requiredFailing.ProFlg = true;
        ProgramCondition requiredHolding = holding;
        requiredHolding.ProFlg = true;

        QVERIFY(!programHolds(program(1, {}), f));
        QVERIFY(!programHolds(program(1, {failing}), f));
        QVERIFY(programHolds(program(1, {failing, holding}), f));
        QVERIFY(!programHolds(program(1, {requiredFailing, holding}), f));
        QVERIFY(!programHolds(program(1, {holding, requiredFailing}), f));
        QVERIFY(programHolds(program(1, {requiredHolding}), f));
        QVERIFY(!programHolds(program(1, {requiredHolding, requiredFailing, holding}), f));
    }

    // 1500 programs are keyed 3000 down to 1501. Each i with i % 3 == 2 gets a failing code, which
    // leaves 1000 matches. Matches keep the input order, and index is the zero-based position in
    // the input. MKEY 2997 is i = 3, index 3. The last match is i = 1498, because 1499 % 3 == 2.
    void everyMatchIsKeptInOrder()
    {
        const MatchFacts f = facts(QStringLiteral("LU=-1,-1"));
        std::vector<ExpertProgram> set;
        for (int i = 0; i < 1500; ++i)
            set.push_back(program(3000 - i, {condition(at(6, i % 3 == 2 ? 2 : 1))}));
        const auto list = MatchPrograms(set, f);
        QCOMPARE(int(list.size()), 1000);
        QCOMPARE(list[0].MKEY, 3000);
        QCOMPARE(list[1].MKEY, 2999);
        QCOMPARE(list[2].MKEY, 2997);
        QCOMPARE(list[2].index, 3);
        QCOMPARE(list[2].ProName, QStringLiteral("P2997"));
        QCOMPARE(list.back().index, 1498);
    }

    // The birthday is passed as a day number, and an invalid date stands for day number 0.
    void ageForMatching_data()
    {
        QTest::addColumn<QDate>("birthday"); // invalid: day number 0
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("age");
        // Only the years are subtracted. Day 0 falls in 1899, so 2026 - 1899 = 127. Born 31
        // December 2025 gives 1 on 1 January 2026, and 1980 gives 46 whatever the month and day.
        QTest::newRow("birthday 0 is 1899") << QDate() << QDate(2026, 5, 1) << 127;
        QTest::newRow("born 31 December last year")
            << QDate(2025, 12, 31) << QDate(2026, 1, 1) << 1;
        QTest::newRow("born this year") << QDate(2026, 1, 1) << QDate(2026, 12, 31) << 0;
        QTest::newRow("month and day ignored") << QDate(1980, 12, 31) << QDate(2026, 1, 1) << 46;
    }
    void ageForMatching()
    {
        QFETCH(QDate, birthday);
        QFETCH(QDate, today);
        QFETCH(int, age);
        // An invalid date is turned into 0.0 here rather than being handed to DayNumber::fromDate.
        const double day = birthday.isValid() ? DayNumber::fromDate(birthday) : 0.0;
        QCOMPARE(matchingAge(day, today), age);
    }

    // matchFactsOf takes the first value of fire's pair (2, not -1), copies the point classes and
    // takes the sex as given. A birthday this year gives age 0. An age-only item then fails, while
    // an age item with a holding fire item holds, because the age item is skipped.
    void bornThisYearSwitchesTheAgeItemOff()
    {
        AnalysisResult r;
        r.elementClass[ElementFire][0] = 2;
        r.elementClass[ElementFire][1] = -1;
        r.pointClass[0] = -1;
        r.averageEnergy = 33.3;
        const QDate today(2026, 3, 4);
        const MatchFacts f = matchFactsOf(r, false, DayNumber::fromDate(QDate(2026, 1, 2)), today);
        QCOMPARE(f.age, 0);
        QCOMPARE(f.elementClass[ElementFire], 2);
        QCOMPARE(f.pointClass[0], -1);
        QVERIFY(!f.male);
        QVERIFY(!conditionHolds(condition(at(23, 1), {}, 0, 40), f));
        QVERIFY(conditionHolds(condition(at(23, 1, at(19, 2)), {}, 0, 40), f));
    }
};

// No application object is created. Only plain functions are called here.
QTEST_APPLESS_MAIN(TestMatching)
#include "test_matching.moc"
