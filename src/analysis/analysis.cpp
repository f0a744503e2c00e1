/*
 * Turns one 24-point measurement into an AnalysisResult in a fixed order. The measurement is
 * checked, and each value is multiplied by its meridian's factor. The plain average sets a band
 * scale and six class limits, and the compensated values are averaged over groups, coupled pairs,
 * meridians and elements. Every class is then read against those limits by the branch-free
 * counting rules, and the whole-body ratios by the ladders. The resulting classes feed the E.C.I.
 * and the per-point scores as deductions counted in tenths.
 */
#include "analysis/analysis.h"

#include "core/daynumber.h"
#include "core/formats.h"

#include <cmath>
#include <cstdlib>

namespace vyra {

namespace {

// Thresholds of a "less than" ladder: the first limit the value is below
// gives class -3, the next -2 and so on; at or above the last one gives 3.
int ladder(double r, const std::array<double, 6>& limits)
{
    // Example: leftRightClassOf(0.95) is not below 0.68, 0.78 or 0.88, and is first below 1.15 at
    // i = 3, giving class 0. A ratio of 1.40 is below none of the six limits and gives 3.
    for (int i = 0; i < 6; ++i)
        if (r < limits[i])
            return i - 3;
    return 3;
}

template <std::size_t N>
const QString& pick(const std::array<QString, N>& texts, int cls, int offset)
{
    // The index is clamped to 0..N-1, so a class outside the expected range reads the first or
    // last text rather than past the array. With offset 3, class -3 reads text 0 and class 3 reads
    // text 6.
    const int i = cls + offset;
    return texts[std::size_t(i < 0 ? 0 : (i >= int(N) ? int(N) - 1 : i))];
}

// The discrete deductions of the point scores and of the E.C.I. are kept in
// tenths, so that a raw score that is a whole number stays one and its
// rounding is decided on the exact value.
struct PointAdjustment
{
    int partner;  // 0.6 x |class| of this point
    int pair;     // coupled pair k
    int meridian; // 0.3 x |meridianClass|
    int second;   // 0.3 x |class| of this point
};

// Point p (index p - 1): the point whose class counts 0.6, the coupled pair,
// the meridian whose class counts 0.3, the point whose class counts 0.3.
// The stomach points take their own class in the first column.
constexpr std::array<PointAdjustment, 24> Adjustments{{
    {7, 5, 6, 6},    // 1 left LU
    {8, 3, 5, 5},    // 2 left PC
    {9, 2, 4, 4},    // 3 left HT
    {10, 8, 3, 3},   // 4 left SI
    {11, 9, 2, 2},   // 5 left TE
    {12, 11, 1, 1},  // 6 left LI
    {1, 5, 6, 12},   // 7 right LU
    {2, 3, 5, 11},   // 8 right PC
    {3, 2, 4, 10},   // 9 right HT
    {4, 8, 3, 9},    // 10 right SI
    {5, 9, 2, 8},    // 11 right TE
    {6, 11, 1, 7},   // 12 right LI
    {19, 4, 12, 18}, // 13 left SP
    {20, 1, 11, 17}, // 14 left LR
    {21, 6, 10, 16}, // 15 left KI
    {22, 12, 9, 15}, // 16 left BL
    {23, 7, 8, 14},  // 17 left GB
    {18, 10, 7, 13}, // 18 left ST
    {13, 4, 12, 24}, // 19 right SP
    {14, 1, 11, 23}, // 20 right LR
    {15, 6, 10, 22}, // 21 right KI
    {16, 12, 9, 21}, // 22 right BL
    {17, 7, 8, 20},  // 23 right GB
    {24, 10, 7, 19}, // 24 right ST
}};

double mean2(double a, double b)
{
    return (a + b) / 2;
}

} // namespace

bool isCompleteMeasurement(const std::array<double, 24>& values)
{
    // !(v > 0) also rejects NaN, whose comparisons are all false, and std::isfinite rejects the
    // infinities, so only positive finite values pass.
    for (double v : values)
        if (!(v > 0) || !std::isfinite(v))
            return false;
    return true;
}

QString GroupLabel(int g)
{
    static const std::array<QString, 8> labels{
        QStringLiteral("左手三陰"), QStringLiteral("左手三陽"), QStringLiteral("右手三陰"),
        QStringLiteral("右手三陽"), QStringLiteral("左腳三陰"), QStringLiteral("左腳三陽"),
        QStringLiteral("右腳三陰"), QStringLiteral("右腳三陽")};
    return g >= 1 && g <= 8 ? labels[g - 1] : QString();
}

ClassLimits limitsOf(const AnalysisResult& r)
{
    // The braces fill ClassLimits by position, so this order must match its fields: high1, high2,
    // low1, low2, diff1, diff2.
    return {r.highLimit1, r.highLimit2, r.lowLimit1, r.lowLimit2, r.diffLimit1, r.diffLimit2};
}

// The class rules count the limits a value reaches, without branches: the
// classes of real measurements are unpredictable, and the analysis classes
// about a hundred values.
namespace {

// Example at average 30 (band scale 0.83125): the high limits are 9.56, 17.46 and their sum 27.02,
// so d = 20 reaches two of them and gives 2. The low limits are 8.73, 16.63 and 25.35, so d = -20
// gives -2. For any positive average the band scale stays above 0.578, so the limits ascend and
// the count rises in step. A NaN d reaches no limit and gives 0.
inline int seven(double d, const ClassLimits& l)
{
    const double a = std::fabs(d);
    const int up = int(a >= l.high1) + int(a >= l.high2) + int(a >= l.high1 + l.high2);
    const int down = int(a >= l.low1) + int(a >= l.low2) + int(a >= l.low1 + l.low2);
    return d >= 0 ? up : -down;
}

inline int five(double d, const ClassLimits& l)
{
    const double a = std::fabs(d);
    const int up = int(a >= l.high1) + int(a >= l.high2);
    const int down = int(a >= l.low1) + int(a >= l.low2);
    return d >= 0 ? up : -down;
}

inline int difference(double d, const ClassLimits& l)
{
    const double a = std::fabs(d);
    // Only |d| sets the size and the sign follows d. At average 30 the limits are 18.29 and 34.08,
    // so a difference of -20 gives -1.
    const int size = int(a >= l.diff1) + int(a >= l.diff2);
    return d < 0 ? -size : size;
}

} // namespace

int sevenStepClass(double d, const ClassLimits& l)
{
    return seven(d, l);
}
int fiveStepClass(double d, const ClassLimits& l)
{
    return five(d, l);
}
int differenceClass(double d, const ClassLimits& l)
{
    return difference(d, l);
}

int energyClassOf(double a, bool male)
{
    // For a man, averages from 30 up to but not including 65 give class 0; 29.9 gives -1 and 65
    // gives 1.
    return male ? ladder(a, {19, 28, 30, 65, 70, 75}) : ladder(a, {18, 24, 28, 62, 67, 72});
}

int upperLowerClassOf(double r, bool male)
{
    return male ? ladder(r, {0.73, 0.83, 0.88, 1.2, 1.3, 1.4})
                : ladder(r, {0.65, 0.75, 0.78, 1.1, 1.15, 1.25});
}

int leftRightClassOf(double r)
{
    return ladder(r, {0.68, 0.78, 0.88, 1.15, 1.25, 1.35});
}

int yinYangClassOf(double r)
{
    return ladder(r, {0.62, 0.72, 0.82, 1.25, 1.35, 1.45});
}

int autonomicClassOf(double r)
{
    // Unlike the ladders, these bounds are inclusive, so a ratio of exactly 1.5 is still 0. For
    // positive group averages the ratio groupHigh / groupLow is at least 1, so no negative class
    // exists.
    if (r <= 1.5)
        return 0;
    if (r <= 1.8)
        return 1;
    if (r <= 2.0)
        return 2;
    return 3;
}

QString energyTextOf(int cls)
{
    static const std::array<QString, 7> t{
        QStringLiteral("體能狀況低落,元氣不足"),       QStringLiteral("體能精氣狀態稍弱"),
        QStringLiteral("體能元氣狀態偏虛,但仍屬正常"), QStringLiteral("體能及元氣狀態正常"),
        QStringLiteral("體能狀態偏旺,但仍在正常範圍"), QStringLiteral("體能狀態略有亢奮現象"),
        QStringLiteral("體能狀態亢奮,活動力旺盛")};
    return pick(t, cls, 3);
}

QString upperLowerTextOf(int cls)
{
    static const std::array<QString, 7> t{QStringLiteral("下焦氣血旺盛,有明顯精神衰弱傾向"),
                                          QStringLiteral("上焦氣血不足,有中度精神衰弱傾向"),
                                          QStringLiteral("上焦氣血偏虛,精神活動力略降"),
                                          QStringLiteral("上下焦氣血平衡,精神活動力正常"),
                                          QStringLiteral("上焦氣血略旺,有輕微精神壓力傾向"),
                                          QStringLiteral("上盛下衰,有中度精神壓力傾向"),
                                          QStringLiteral("上焦氣血旺盛,有明顯精神壓力傾向")};
    return pick(t, cls, 3);
}

QString leftRightTextOf(int cls)
{
    static const std::array<QString, 7> t{
        QStringLiteral("左側氣血衰弱,肌肉骨骼系統有明顯運作不良"),
        QStringLiteral("右側氣血旺盛,肌骨系統運作失調"),
        QStringLiteral("右側氣血略旺,肌骨系統運作稍微失衡"),
        QStringLiteral("左右氣血平衡,肌肉骨骼系統運作正常"),
        QStringLiteral("左右稍微失衡,肌骨系統稍有障礙"),
        QStringLiteral("左盛右衰,肌骨系統功能障礙"),
        QStringLiteral("右側氣血衰弱,肌肉骨骼系統運作有明顯障礙")};
    return pick(t, cls, 3);
}

QString yinYangTextOf(int cls)
{
    static const std::array<QString, 7> t{QStringLiteral("陽腑盛於陰臟,機體代謝功能異常增加"),
                                          QStringLiteral("陽盛於陰,機體代謝功能增加"),
                                          QStringLiteral("陽盛於陰,機體代謝稍快"),
                                          QStringLiteral("陰陽平衡,機體代謝功能正常"),
                                          QStringLiteral("陰盛於陽,機體代謝稍低"),
                                          QStringLiteral("陰盛於陽,機體代謝功能降低"),
                                          QStringLiteral("陰臟盛於陽腑,機體代謝功能異常不足")};
    return pick(t, cls, 3);
}

QString autonomicTextOf(int cls)
{
    static const std::array<QString, 4> t{
        QStringLiteral("全身自律神經系統功能正常"), QStringLiteral("自律神經系統有輕微失衡現象"),
        QStringLiteral("自律神經系統有中度失衡傾象"), QStringLiteral("有明顯自律神經系統失衡傾象")};
    return pick(t, cls, 0);
}

QString energyRangeText(bool male)
{
    return male ? QStringLiteral("(30 - 64)") : QStringLiteral("(28 - 61)");
}

QString upperLowerRangeText(bool male)
{
    return male ? QStringLiteral("(0.88-1.19)") : QStringLiteral("(0.78-1.09)");
}

QString leftRightRangeText()
{
    return QStringLiteral("(0.88-1.14)");
}

QString yinYangRangeText()
{
    return QStringLiteral("(0.82-1.24)");
}

QString autonomicRangeText()
{
    return QStringLiteral("(1.0-1.5)");
}

double eciAge(double measuredAt, double birthday)
{
    // Years count 365 days, so 7300 days gives 20.0. When birthdayKnown rejects the birthday for
    // analysis use, age 40 is taken.
    return birthdayKnown(birthday, BirthdayUse::Analysis) ? (measuredAt - birthday) / 365.0 : 40.0;
}

double referenceEnergy(double age, bool male)
{
    double ref;
    if (age <= 20)
        ref = 75;
    else if (age <= 30)
        ref = 68;
    else if (age <= 35)
        ref = 63;
    else if (age <= 40)
        ref = 58;
    else if (age <= 45)
        ref = 53;
    else if (age <= 50)
        ref = 48;
    else if (age <= 55)
        ref = 43;
    else if (age <= 60)
        ref = 40;
    else if (age <= 65)
        ref = 36;
    else
        ref = 32;
    // Each band above includes its upper age, so 40.0 reads 58; a woman of that age then gets 58 -
    // 3.48 = 54.52.
    return male ? ref : ref - ref * 0.06;
}

double clampEci(double eci)
{
    if (eci > 100)
        return 99;
    if (eci < 5)
        return 5;
    return eci;
}

double scalePointScore(double raw)
{
    // 0.5 is added before rounding to whole tenths: a raw 87.3 becomes 87.8, rounds to 88 and
    // scales to 8.8. A raw 4.2 gives 0.5, which the floor lifts to 1.0.
    const double s = double(roundHalfEven(raw + 0.5)) / 10.0;
    return s < 1.0 ? 1.0 : s;
}

double bandScale(double average)
{
    return (average - 10) * 0.0084375 + 0.6625;
}

std::optional<AnalysisResult> AnalyseMeasurement(const AnalysisInput& in)
{
    if (!isCompleteMeasurement(in.values))
        return std::nullopt;

    AnalysisResult r;
    const auto& c = r.compensated;

    // Compensation and averages.
    double sumValues = 0, sumQuality = 0;
    for (int i = 0; i < 24; ++i) {
        // The compensated value carries the factor of the point's meridian, but the sums use the
        // raw values, so averageEnergy and every class base line stay uncompensated.
        r.compensated[i] = in.values[i] * in.meridianFactor[meridianOfPoint(i + 1) - 1];
        sumValues += in.values[i];
        sumQuality += in.quality[i];
    }
    const double avg = sumValues / 24;
    r.averageEnergy = avg;
    r.averageQuality = sumQuality / 24;
    r.lowEnergy = avg <= 12;

    // Band.
    r.bandScale = bandScale(avg);
    // Example at average 30: the high limits are 9.56 and 17.46, the low limits 8.73 and 16.63,
    // and the difference limits 18.29 and 34.08.
    r.highLimit1 = 11.5 * r.bandScale;
    r.highLimit2 = 21 * r.bandScale;
    r.lowLimit1 = 10.5 * r.bandScale;
    r.lowLimit2 = 20 * r.bandScale;
    r.diffLimit1 = r.highLimit1 + r.lowLimit1;
    r.diffLimit2 = r.highLimit2 + r.lowLimit2;
    const ClassLimits lim = limitsOf(r);

    // Groups, coupled pairs, element table.
    for (int g = 0; g < 8; ++g) {
        const int p = GroupFirstPoint[g] - 1;
        r.groupAverage[g] = (c[p] + c[p + 1] + c[p + 2]) / 3;
    }
    for (int k = 0; k < 12; ++k)
        r.coupledAverage[k] = mean2(c[CoupledPairs[k][0] - 1], c[CoupledPairs[k][1] - 1]);
    std::array<double, 12> meridianMean{};
    for (int m = 1; m <= 12; ++m)
        meridianMean[m - 1] = mean2(c[leftPoint(m) - 1], c[rightPoint(m) - 1]);
    for (int e = 0; e < 6; ++e) {
        auto& row = r.elementAverage[e];
        row[1] = meridianMean[ElementMeridians[e][0] - 1];
        row[2] = meridianMean[ElementMeridians[e][1] - 1];
        row[0] = mean2(row[1], row[2]);
    }
    {
        // The fire row comes after the loop because its column 0 reads rows 1 and 2, which must
        // already be filled. Its yin column pairs HT with PC and its yang column SI with TE.
        auto& fire = r.elementAverage[ElementFire];
        fire[1] = mean2(meridianMean[3 - 1], meridianMean[2 - 1]); // HT, PC
        fire[2] = mean2(meridianMean[4 - 1], meridianMean[5 - 1]); // SI, TE
        fire[0] = mean2(r.elementAverage[ElementSovereignFire][0],
                        r.elementAverage[ElementMinisterFire][0]);
    }

    // Region averages.
    const auto& ga = r.groupAverage;
    r.yinAverage = (ga[0] + ga[2] + ga[4] + ga[6]) / 4;
    r.yangAverage = (ga[1] + ga[3] + ga[5] + ga[7]) / 4;
    r.upperAverage = (ga[0] + ga[1] + ga[2] + ga[3]) / 4;
    r.lowerAverage = (ga[4] + ga[5] + ga[6] + ga[7]) / 4;
    r.leftAverage = (ga[0] + ga[1] + ga[4] + ga[5]) / 4;
    r.rightAverage = (ga[2] + ga[3] + ga[6] + ga[7]) / 4;

    // These seeds start the search. If all eight group averages are 200 or more, groupLow keeps
    // 200.
    r.groupLow = 200;
    r.groupHigh = 0;
    for (double a : ga) {
        if (a < r.groupLow)
            r.groupLow = a;
        if (a > r.groupHigh)
            r.groupHigh = a;
    }

    // Point classes.
    for (int i = 0; i < 24; ++i) {
        // The deviation subtracts the uncompensated average from a compensated value, so a
        // meridian factor above 1 raises the deviations of that meridian's points.
        r.deviation[i] = c[i] - avg;
        r.pointClass[i] = seven(r.deviation[i], lim);
    }

    // Meridian, side, pair and element classes.
    for (int m = 1; m <= 12; ++m) {
        const double L = c[leftPoint(m) - 1], R = c[rightPoint(m) - 1];
        r.meridianClass[m - 1] = seven((L + R) / 2 - avg, lim);
        // L - R is positive when the left point reads higher; the coupled difference below is
        // likewise positive when the yin point is higher.
        r.sideDiffClass[m - 1] = difference(L - R, lim);
    }
    for (int k = 0; k < 12; ++k) {
        r.coupledClass[k] = five(r.coupledAverage[k] - avg, lim);
        r.coupledDiffClass[k] =
            difference(c[CoupledPairs[k][0] - 1] - c[CoupledPairs[k][1] - 1], lim);
    }
    for (int e = 0; e < ElementCount; ++e)
        for (int k = 0; k < 3; ++k)
            r.elementClass[e][k] = five(r.elementAverage[e][k] - avg, lim);

    // Whole-body classes and their sentences.
    r.energyClass = energyClassOf(avg, in.male);
    r.upperLowerClass = upperLowerClassOf(r.upperLowerRatio(), in.male);
    r.leftRightClass = leftRightClassOf(r.leftRightRatio());
    r.yinYangClass = yinYangClassOf(r.yinYangRatio());
    r.autonomicClass = autonomicClassOf(r.autonomicRatio());
    r.energyText = energyTextOf(r.energyClass);
    r.upperLowerText = upperLowerTextOf(r.upperLowerClass);
    r.leftRightText = leftRightTextOf(r.leftRightClass);
    r.yinYangText = yinYangTextOf(r.yinYangClass);
    r.autonomicText = autonomicTextOf(r.autonomicClass);

    // E.C.I. and point scores. Deductions in tenths (see Adjustments).
    const double ref = referenceEnergy(eciAge(in.measuredAt, in.birthday), in.male);
    // q is the percentage above or below the reference; a surplus counts 0.1 per percent and a
    // shortfall 0.3. Example: a man of 40 (reference 58) with average 40 has q = -31.03 and s =
    // -9.31.
    const double q = (avg - ref) / ref * 100;
    double s = q >= 0 ? q * 0.1 : q * 0.3;
    // A low average enlarges s in whichever direction it already points. At average 20 the same
    // man has q = -65.52 and s = -19.66, which becomes -25.55.
    if (avg <= 10)
        s = s + s * 0.5;
    else if (avg <= 15)
        s = s + s * 0.4;
    else if (avg <= 20)
        s = s + s * 0.3;
    else if (avg <= 25)
        s = s + s * 0.2;

    int eciTenths = 0;
    std::array<int, 24> scoreTenths{};
    const auto& pc = r.pointClass;
    for (int i = 0; i < 24; ++i) {
        // Each point's class costs the E.C.I. 0.6 per step. The point's own score loses 1.5 per
        // step above the line and 2.0 per step below, so class 2 costs 3.0 and class -2 costs 4.0.
        eciTenths += 6 * std::abs(pc[i]);
        scoreTenths[i] += pc[i] >= 0 ? 15 * pc[i] : 20 * -pc[i];
    }
    for (int m = 1; m <= 12; ++m) {
        const int i = m - 1;
        eciTenths += 6 * std::abs(r.meridianClass[i]) + 6 * std::abs(r.sideDiffClass[i]) +
                     5 * std::abs(r.coupledClass[i]) + 5 * std::abs(r.coupledDiffClass[i]);
        // Index m - 1 serves the coupled tables too, so this one loop covers all twelve pairs. A
        // meridian's class and side class cost both of its points 1.0 per step, plus 1.0 more when
        // the meridian is below the line: class -2 with side class 1 costs each point 4.0.
        const int loss = 10 * (std::abs(r.meridianClass[i]) + std::abs(r.sideDiffClass[i]) +
                               (r.meridianClass[i] < 0 ? 1 : 0));
        scoreTenths[leftPoint(m) - 1] += loss;
        scoreTenths[rightPoint(m) - 1] += loss;
    }
    eciTenths += 10 * (std::abs(r.upperLowerClass) + std::abs(r.leftRightClass) +
                       std::abs(r.yinYangClass) + r.autonomicClass);
    for (int i = 0; i < 24; ++i) {
        const PointAdjustment& a = Adjustments[i];
        // Each point also loses by its Adjustments row: 0.6 per step of its partner point, 1.0 per
        // step of its pair's class and of the pair's difference class, and 0.3 per step of the
        // listed meridian and of the second point.
        scoreTenths[i] +=
            6 * std::abs(pc[a.partner - 1]) + 10 * std::abs(r.coupledClass[a.pair - 1]) +
            10 * std::abs(r.coupledDiffClass[a.pair - 1]) +
            3 * std::abs(r.meridianClass[a.meridian - 1]) + 3 * std::abs(pc[a.second - 1]);
    }
    // Example: s = -9.31 with 120 tenths of deductions gives 90 - 9.31 - 12 = 68.69. The whole
    // tenths are divided only here.
    r.eci = clampEci(90 + s - eciTenths / 10.0);

    // Point score scaling.
    double sumScores = 0;
    for (int i = 0; i < 24; ++i) {
        // Example: a deviation of 6 at average 30 costs 0.2 x 40 = 8. With 43 tenths of deductions
        // the raw score is 87.7, which scales to 8.8.
        const double raw = 100 - std::fabs(r.deviation[i] / avg) * 40 - scoreTenths[i] / 10.0;
        r.pointScore[i] = scalePointScore(raw);
        sumScores += r.pointScore[i];
    }
    r.meridianBalanceIndex = sumScores / 24;
    return r;
}

} // namespace vyra
