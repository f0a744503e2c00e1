// The analysis of one measurement: classes, limits, E.C.I. and point scores.
#include "analysis/analysis.h"

#include <QTest>

#include <cmath>

using namespace vyra;

namespace {

constexpr double MeasuredAt = 45444.5; // 2024-06-01 12:00

// All 24 values are equal and every factor is 1, so compensation leaves them as they are. A
// birthday of 0 means no birthday was recorded.
AnalysisInput flatInput(double v, bool male, double birthday)
{
    AnalysisInput in;
    in.values.fill(v);
    in.meridianFactor.fill(1.0);
    in.male = male;
    in.birthday = birthday;
    in.measuredAt = MeasuredAt;
    return in;
}

// Unwraps the optional result. qFatal ends the run, because every input built here is complete and
// a refusal would make all later checks meaningless.
AnalysisResult analyse(const AnalysisInput& in)
{
    const auto r = AnalyseMeasurement(in);
    if (!r)
        qFatal("analysis refused a complete measurement");
    return *r;
}

} // namespace

class TestAnalysis : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void equalValuesAreNormalEverywhere_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<bool>("male");
        QTest::addColumn<double>("age"); // years; 0 = birthday not recorded
        QTest::addColumn<double>("eci");
        // The rows give the E.C.I. rule. A man with no birthday is taken as 40, with reference 58.
        // Below the reference each percent costs 0.3: 50 gives 90 − 8/58 × 30 ≈ 85.86. Above it
        // each percent adds 0.1: a man of 20 (reference 75) at 100 gives 90 + 25/75 × 10 ≈ 93.33.
        QTest::newRow("man at his reference, no birthday") << 58.0 << true << 0.0 << 90.0;
        QTest::newRow("man below reference") << 50.0 << true << 0.0 << 85.86206896551724;
        QTest::newRow("woman aged 50 at 45.12") << 45.12 << false << 50.0 << 90.0;
        QTest::newRow("man aged 20 above reference") << 100.0 << true << 20.0 << 93.33333333333333;
        // 8 gives 90 − 50/58 × 30 × 1.5 ≈ 51.21, so at an energy of 10 or less the drop is half
        // again as large.
        QTest::newRow("energy <= 10 amplified by half") << 8.0 << true << 0.0 << 51.20689655172414;
        QTest::newRow("woman aged 70, energy <= 15") << 14.0 << false << 70.0 << 67.54787234042554;
        // 118.32 gives 90 + 60.32/58 × 10 = 100.4, which is then set to 99; exactly 100, from 116,
        // is kept as it is.
        QTest::newRow("eci 100.4 becomes 99") << 118.32 << true << 0.0 << 99.0;
        QTest::newRow("eci exactly 100 stays") << 116.0 << true << 0.0 << 100.0;
    }
    void equalValuesAreNormalEverywhere()
    {
        QFETCH(double, v);
        QFETCH(bool, male);
        QFETCH(double, age);
        QFETCH(double, eci);
        // The birthday is placed age × 365 days before the measuring time, and 0 is passed when
        // the row's age is 0.
        const AnalysisResult r = analyse(flatInput(v, male, age > 0 ? MeasuredAt - age * 365 : 0));
        QCOMPARE(r.averageEnergy, v);
        for (int i = 0; i < 24; ++i) {
            QCOMPARE(r.deviation[i], 0.0);
            QCOMPARE(r.pointClass[i], 0);
            QCOMPARE(r.pointScore[i], 10.0);
        }
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(r.meridianClass[i], 0);
            QCOMPARE(r.sideDiffClass[i], 0);
            QCOMPARE(r.coupledClass[i], 0);
            QCOMPARE(r.coupledDiffClass[i], 0);
        }
        for (const auto& row : r.elementClass)
            QCOMPARE(row, (std::array<int, 3>{0, 0, 0}));
        QCOMPARE(r.upperLowerRatio(), 1.0);
        QCOMPARE(r.leftRightRatio(), 1.0);
        QCOMPARE(r.yinYangRatio(), 1.0);
        QCOMPARE(r.autonomicRatio(), 1.0);
        QCOMPARE(r.upperLowerClass + r.leftRightClass + r.yinYangClass + r.autonomicClass, 0);
        QCOMPARE(r.upperLowerText, QStringLiteral("上下焦氣血平衡,精神活動力正常"));
        QCOMPARE(r.autonomicText, QStringLiteral("全身自律神經系統功能正常"));
        QCOMPARE(r.meridianBalanceIndex, 10.0);
        // Compared with a tolerance of 1e-9 rather than QCOMPARE, and the actual value is printed
        // with 17 digits when the check fails.
        QVERIFY2(std::fabs(r.eci - eci) < 1e-9, qPrintable(QString::number(r.eci, 'g', 17)));
    }

    // Every figure below was worked out by hand from the rules.
    void oneRaisedPoint()
    {
        // The average is (23 × 50 + 74) / 24 = 1224 / 24 = 51.
        AnalysisInput in = flatInput(50, true, 0);
        in.values[0] = 74; // left LU
        const AnalysisResult r = analyse(in);
        QCOMPARE(r.averageEnergy, 51.0);
        QCOMPARE(r.pointClass[0], 2);
        QCOMPARE(r.meridianClass[0], 0);
        QCOMPARE(r.sideDiffClass[0], 1);
        QCOMPARE(r.coupledClass[4], 0);
        QCOMPARE(r.coupledDiffClass[4], 1);
        QCOMPARE(r.groupAverage[0], 58.0);
        QCOMPARE(r.groupLow, 50.0);
        QCOMPARE(r.groupHigh, 58.0);
        QCOMPARE(r.elementAverage[ElementMetal][1], 62.0);
        QCOMPARE(r.elementAverage[ElementMetal][0], 56.0);
        QVERIFY(std::fabs(r.eci - 84.07931034482759) < 1e-9);
        std::array<double, 24> scores;
        scores.fill(10.0);
        scores[0] = 7.7; // the raised point
        scores[6] = 9.7; // right LU: its partner and the pair
        scores[5] = 9.9; // left LI: 0.3 of left LU's class
        QCOMPARE(r.pointScore, scores);
        // The balance index is the mean of the point scores: 21 × 10 + 7.7 + 9.7 + 9.9 = 237.3,
        // divided by 24.
        QVERIFY(std::fabs(r.meridianBalanceIndex - 237.3 / 24) < 1e-12);
    }

    // The stomach points take their own class where every other point takes
    // the opposite side's.
    void lowLeftStomachOfAWoman()
    {
        // The average is (23 × 50 + 26) / 24 = 1176 / 24 = 49.
        AnalysisInput in = flatInput(50, false, 0);
        in.values[17] = 26; // left ST
        const AnalysisResult r = analyse(in);
        QCOMPARE(r.averageEnergy, 49.0);
        QCOMPARE(r.pointClass[17], -2);
        QCOMPARE(r.meridianClass[11], -1);
        QCOMPARE(r.sideDiffClass[11], -1);
        QCOMPARE(r.coupledClass[3], -1);
        QCOMPARE(r.coupledDiffClass[3], 1);
        QCOMPARE(r.elementClass[ElementEarth], (std::array<int, 3>{0, 0, -1}));
        QVERIFY(std::fabs(r.eci - 83.56258253851797) < 1e-9);
        std::array<double, 24> scores;
        scores.fill(10.0);
        scores[17] = 7.4;
        scores[23] = 9.7;
        scores[12] = 9.7;
        scores[18] = 9.7;
        QCOMPARE(r.pointScore, scores);
    }

    void defaultFactorsCompensate()
    {
        // The factors are left at their defaults and sex and birthday are not set, which shows the
        // default factors that compensation applies: 0.8541 at point 0 and 1.2424 at point 13.
        AnalysisInput in;
        in.values.fill(50);
        const AnalysisResult r = analyse(in);
        QCOMPARE(r.compensated[0], 50 * 0.8541);
        QCOMPARE(r.compensated[13], 50 * 1.2424);
        QCOMPARE(r.averageEnergy, 50.0); // of the uncompensated values
    }

    void incompleteMeasurementIsRefused_data()
    {
        QTest::addColumn<double>("bad");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
        QTest::newRow("not a number") << std::nan("");
        QTest::newRow("infinite") << HUGE_VAL;
    }
    // A single bad value at the last point is enough: both the analysis and the completeness check
    // refuse it.
    void incompleteMeasurementIsRefused()
    {
        QFETCH(double, bad);
        AnalysisInput in = flatInput(40, true, 0);
        in.values[23] = bad;
        QVERIFY(!AnalyseMeasurement(in).has_value());
        QVERIFY(!isCompleteMeasurement(in.values));
    }

    void classLimitsAreLessThanOnTheUpperSide_data()
    {
        // Reaching a limit is enough to move up a class, while a value just below it stays in the
        // lower class. On the lower side the same holds, so −10.5 is class −1 and −10.4999 is 0.
        QTest::addColumn<int>("rule"); // 7 seven-step, 5 five-step, 2 difference
        QTest::addColumn<double>("d");
        QTest::addColumn<int>("expected");
        QTest::newRow("7: 0") << 7 << 0.0 << 0;
        QTest::newRow("7: just below highLimit1") << 7 << 11.4999 << 0;
        QTest::newRow("7: highLimit1") << 7 << 11.5 << 1;
        QTest::newRow("7: highLimit2") << 7 << 21.0 << 2;
        QTest::newRow("7: just below the sum") << 7 << 32.4999 << 2;
        QTest::newRow("7: highLimit1 + highLimit2") << 7 << 32.5 << 3;
        QTest::newRow("7: -lowLimit1") << 7 << -10.5 << -1;
        QTest::newRow("7: just above -lowLimit1") << 7 << -10.4999 << 0;
        QTest::newRow("7: -lowLimit2") << 7 << -20.0 << -2;
        QTest::newRow("7: -(lowLimit1 + lowLimit2)") << 7 << -30.5 << -3;
        QTest::newRow("5: highLimit1") << 5 << 11.5 << 1;
        QTest::newRow("5: far above") << 5 << 100.0 << 2;
        QTest::newRow("5: -lowLimit1") << 5 << -10.5 << -1;
        QTest::newRow("5: -lowLimit2") << 5 << -20.0 << -2;
        QTest::newRow("2: diffLimit1") << 2 << 22.0 << 1;
        QTest::newRow("2: just below -diffLimit1") << 2 << -21.999 << 0;
        QTest::newRow("2: -diffLimit2") << 2 << -41.0 << -2;
    }
    void classLimitsAreLessThanOnTheUpperSide()
    {
        QFETCH(int, rule);
        QFETCH(double, d);
        QFETCH(int, expected);
        // The order is highLimit1, highLimit2, lowLimit1, lowLimit2, diffLimit1, diffLimit2. The
        // seven-step rule reaches ±3 at sums such as 11.5 + 21 = 32.5, and the five-step rule
        // stops at ±2.
        const ClassLimits l{11.5, 21, 10.5, 20, 22, 41};
        const int got = rule == 7   ? sevenStepClass(d, l)
                        : rule == 5 ? fiveStepClass(d, l)
                                    : differenceClass(d, l);
        QCOMPARE(got, expected);
    }

    // One rule for the band's width, wherever a band is drawn.
    void bandScaleOfAnAverage_data()
    {
        QTest::addColumn<double>("average");
        QTest::addColumn<double>("scale");
        // The rows lie on one straight line, 0.578125 + 0.0084375 × average; for example 10 gives
        // 0.578125 + 0.084375 = 0.6625.
        QTest::newRow("0") << 0.0 << 0.578125;
        QTest::newRow("10") << 10.0 << 0.6625;
        QTest::newRow("50") << 50.0 << 1.0;
        QTest::newRow("90") << 90.0 << 1.3375;
        QTest::newRow("200") << 200.0 << 2.265625;
    }
    void bandScaleOfAnAverage()
    {
        QFETCH(double, average);
        QFETCH(double, scale);
        QCOMPARE(bandScale(average), scale);
        // An average of 0 is only checked through bandScale, because a measurement of all zeros is
        // refused as incomplete.
        if (average > 0)
            QCOMPARE(analyse(flatInput(average, true, 0)).bandScale, scale);
    }

    void limitsFollowTheBand()
    {
        const AnalysisResult r = analyse(flatInput(10, true, 0));
        QCOMPARE(r.bandScale, 0.6625);
        // The limits are the base limits times the band scale, and diffLimit2 is the sum of the
        // scaled highLimit2 and lowLimit2 bases, (21 + 20) × 0.6625.
        QCOMPARE(r.highLimit1, 11.5 * 0.6625);
        QCOMPARE(r.diffLimit2, 21 * 0.6625 + 20 * 0.6625);
        QVERIFY(r.lowEnergy);
        // Low energy means an average of 12 or less: 12 counts and 12.01 does not.
        QVERIFY(!analyse(flatInput(12.01, true, 0)).lowEnergy);
        QVERIFY(analyse(flatInput(12, true, 0)).lowEnergy);
    }

    void wholeBodyClasses_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<bool>("male");
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("expected");
        QTest::newRow("energy man 30") << "energy" << true << 30.0 << 0;
        QTest::newRow("energy man 29.99") << "energy" << true << 29.99 << -1;
        QTest::newRow("energy man 65") << "energy" << true << 65.0 << 1;
        QTest::newRow("energy man 18.99") << "energy" << true << 18.99 << -3;
        QTest::newRow("energy man 75") << "energy" << true << 75.0 << 3;
        QTest::newRow("energy woman 28") << "energy" << false << 28.0 << 0;
        QTest::newRow("energy woman 62") << "energy" << false << 62.0 << 1;
        QTest::newRow("energy woman 71.9") << "energy" << false << 71.9 << 2;
        QTest::newRow("upper/lower man 1.2") << "upperLower" << true << 1.2 << 1;
        QTest::newRow("upper/lower man 0.88") << "upperLower" << true << 0.88 << 0;
        QTest::newRow("upper/lower woman 1.1") << "upperLower" << false << 1.1 << 1;
        QTest::newRow("upper/lower woman 0.64") << "upperLower" << false << 0.64 << -3;
        QTest::newRow("left/right 1.15") << "leftRight" << true << 1.15 << 1;
        QTest::newRow("left/right 0.68") << "leftRight" << true << 0.68 << -2;
        QTest::newRow("yin/yang 1.45") << "yinYang" << true << 1.45 << 3;
        QTest::newRow("yin/yang 0.7") << "yinYang" << true << 0.7 << -2;
        QTest::newRow("autonomic 1.5") << "autonomic" << true << 1.5 << 0;
        QTest::newRow("autonomic 1.8") << "autonomic" << true << 1.8 << 1;
        QTest::newRow("autonomic 2.0") << "autonomic" << true << 2.0 << 2;
        QTest::newRow("autonomic 2.01") << "autonomic" << true << 2.01 << 3;
    }
    void wholeBodyClasses()
    {
        QFETCH(QString, index);
        QFETCH(bool, male);
        QFETCH(double, x);
        QFETCH(int, expected);
        // 99 is not a class value, so a branch that set nothing would fail the comparison.
        int got = 99;
        if (index == QLatin1String("energy"))
            got = energyClassOf(x, male);
        else if (index == QLatin1String("upperLower"))
            got = upperLowerClassOf(x, male);
        else if (index == QLatin1String("leftRight"))
            got = leftRightClassOf(x);
        else if (index == QLatin1String("yinYang"))
            got = yinYangClassOf(x);
        else
            got = autonomicClassOf(x);
        QCOMPARE(got, expected);
    }

    void sentencesFollowTheClass()
    {
        QCOMPARE(energyTextOf(-3), QStringLiteral("體能狀況低落,元氣不足"));
        QCOMPARE(energyTextOf(3), QStringLiteral("體能狀態亢奮,活動力旺盛"));
        QCOMPARE(leftRightTextOf(-2), QStringLiteral("右側氣血旺盛,肌骨系統運作失調"));
        QCOMPARE(yinYangTextOf(1), QStringLiteral("陰盛於陽,機體代謝稍低"));
        QCOMPARE(upperLowerTextOf(2), QStringLiteral("上盛下衰,有中度精神壓力傾向"));
        QCOMPARE(autonomicTextOf(2), QStringLiteral("自律神經系統有中度失衡傾象"));
        const AnalysisResult r = analyse(flatInput(80, false, 0));
        QCOMPARE(r.energyClass, 3);
        QCOMPARE(r.energyText, energyTextOf(3));
    }

    void eciClamps_data()
    {
        QTest::addColumn<double>("raw");
        QTest::addColumn<double>("expected");
        QTest::newRow("100.4") << 100.4 << 99.0;
        QTest::newRow("100") << 100.0 << 100.0;
        // Anything above 100, however slightly, becomes 99; anything below 5 is raised to 5.
        QTest::newRow("just above 100") << 100.000001 << 99.0;
        QTest::newRow("3.2") << 3.2 << 5.0;
        QTest::newRow("5") << 5.0 << 5.0;
        QTest::newRow("-40") << -40.0 << 5.0;
        QTest::newRow("57.3") << 57.3 << 57.3;
    }
    void eciClamps()
    {
        QFETCH(double, raw);
        QFETCH(double, expected);
        QCOMPARE(clampEci(raw), expected);
    }

    void pointScoreRounding_data()
    {
        QTest::addColumn<double>("raw");
        QTest::addColumn<double>("expected");
        // 0.5 is added and the result rounded to a whole number, with exact halves going to the
        // even neighbour (86.5 to 86, 87.5 to 88), then divided by 10. The score is kept between
        // 1.0 and 10.0, so 4.0 gives 1.0.
        QTest::newRow("86.0 -> Round(86.5) = 86") << 86.0 << 8.6;
        QTest::newRow("87.0 -> Round(87.5) = 88") << 87.0 << 8.8;
        QTest::newRow("4.0 -> 1.0") << 4.0 << 1.0;
        QTest::newRow("100 -> 10.0") << 100.0 << 10.0;
        QTest::newRow("99.4 -> 10.0") << 99.4 << 10.0;
        QTest::newRow("86.2 -> 8.7") << 86.2 << 8.7;
        QTest::newRow("9.5 -> Round(10) = 10 -> 1.0") << 9.5 << 1.0;
        QTest::newRow("10.0 -> Round(10.5) = 10 -> 1.0") << 10.0 << 1.0;
        QTest::newRow("11.0 -> Round(11.5) = 12 -> 1.2") << 11.0 << 1.2;
    }
    void pointScoreRounding()
    {
        QFETCH(double, raw);
        QFETCH(double, expected);
        QCOMPARE(scalePointScore(raw), expected);
    }

    void referenceByAge_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<bool>("male");
        QTest::addColumn<double>("expected");
        QTest::newRow("man 20") << 20.0 << true << 75.0;
        // The reference falls in steps by age, and each step includes its upper age: 20 still
        // gives 75, while 20.01 gives 68.
        QTest::newRow("man 20.01") << 20.01 << true << 68.0;
        QTest::newRow("man 35") << 35.0 << true << 63.0;
        QTest::newRow("man 65") << 65.0 << true << 36.0;
        QTest::newRow("man 65.5") << 65.5 << true << 32.0;
        QTest::newRow("woman 50") << 50.0 << false << 45.12;
        QTest::newRow("woman 40") << 40.0 << false << 54.52;
    }
    void referenceByAge()
    {
        QFETCH(double, age);
        QFETCH(bool, male);
        QFETCH(double, expected);
        QCOMPARE(referenceEnergy(age, male), expected);
    }

    void ageForTheEci()
    {
        // A birthday of 0 or less counts as age 40. Otherwise the age is the day difference
        // divided by 365, so 50 × 365 days gives 50.
        QCOMPARE(eciAge(MeasuredAt, 0), 40.0);
        QCOMPARE(eciAge(MeasuredAt, -3), 40.0);
        QCOMPARE(eciAge(MeasuredAt, MeasuredAt - 50 * 365), 50.0);
    }
};

QTEST_APPLESS_MAIN(TestAnalysis)
#include "test_analysis.moc"
