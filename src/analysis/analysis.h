#pragma once

// The analysis of one measurement: averages over fixed groups of points, a
// class for every point, meridian, pair and element, five whole-body indices
// with their sentences, the body-energy score (E.C.I.) and a balance score
// for every point. Pure computation; every chart, page, report, comparison
// and the program matching read the result and never recompute it.
//
// Indexing: every array is 0-based. Point p (1..24, the numbering of EK1..
// EK24) is at index p - 1, meridian m (1..12, LU PC HT SI TE LI SP LR KI BL
// GB ST) at index m - 1, group g (1..8) at g - 1, coupled pair k (1..12) at
// k - 1. The element table is indexed [e][k] with e = 0..6 and k = 0..2 as
// described at ElementCount below.

#include "core/meridian.h"

#include <QString>

#include <array>
#include <optional>

namespace vyra {

// What one analysis reads: a measurement, its subject's sex and birthday and
// the compensation factors chosen by the settings.
struct AnalysisInput
{
    std::array<double, 24> values{};  // EK1..EK24, microamperes
    std::array<double, 24> quality{}; // decoded STD; all 0 when empty
    double measuredAt = 0;            // EkDate, day number
    bool highPotential = false;       // EkVota
    int measurementKey = 0;           // MKEY, 0 while not stored
    bool male = true;                 // the subject's sex
    double birthday = 0;              // day number; <= 0 when not recorded
    // MeridianFactor of meridians 1..12; the default table unless the
    // settings choose another.
    std::array<double, 12> meridianFactor = PointTables::defaultFactors();
    // Taken on the simulated instrument. The analysis is the same; every
    // view and page of it says that the values are invented.
    bool simulated = false;
};

// Seven-step classes run from -3 to 3, five-step classes from -2 to 2, the
// autonomic class from 0 to 3: positive above the base line (excess),
// negative below it (deficiency), 0 normal.
struct AnalysisResult
{
    std::array<double, 24> compensated{}; // values[p] x factor of p's meridian
    double averageEnergy = 0;             // mean of the 24 uncompensated values
    double averageQuality = 0;            // mean of the 24 quality scores
    bool lowEnergy = false;               // averageEnergy <= 12

    double bandScale = 0;                  // (averageEnergy - 10) x 0.0084375 + 0.6625
    double highLimit1 = 0, highLimit2 = 0; // 11.5, 21 x bandScale
    double lowLimit1 = 0, lowLimit2 = 0;   // 10.5, 20 x bandScale
    double diffLimit1 = 0, diffLimit2 = 0; // 22, 41 x bandScale

    std::array<double, 8> groupAverage{};    // see Groups below
    std::array<double, 12> coupledAverage{}; // see CoupledPairs below
    std::array<std::array<double, 3>, 7> elementAverage{};

    double yinAverage = 0, yangAverage = 0;    // groups 1,3,5,7 / 2,4,6,8
    double upperAverage = 0, lowerAverage = 0; // groups 1-4 / 5-8
    double leftAverage = 0, rightAverage = 0;  // groups 1,2,5,6 / 3,4,7,8
    double groupLow = 0, groupHigh = 0;        // smallest / largest group average

    std::array<double, 24> deviation{};               // compensated[p] - averageEnergy
    std::array<int, 24> pointClass{};                 // -3..3
    std::array<int, 12> meridianClass{};              // -3..3, of (L + R) / 2
    std::array<int, 12> sideDiffClass{};              // -2..2, of L - R
    std::array<int, 12> coupledClass{};               // -2..2, of coupledAverage
    std::array<int, 12> coupledDiffClass{};           // -2..2, of yin - yang point
    std::array<std::array<int, 3>, 7> elementClass{}; // -2..2

    int energyClass = 0;     // -3..3, from averageEnergy and sex
    int upperLowerClass = 0; // -3..3, from upperAverage / lowerAverage
    int leftRightClass = 0;  // -3..3, from leftAverage / rightAverage
    int yinYangClass = 0;    // -3..3, from yinAverage / yangAverage
    int autonomicClass = 0;  // 0..3, from groupHigh / groupLow

    QString energyText;
    QString upperLowerText;
    QString leftRightText;
    QString yinYangText;
    QString autonomicText;

    double eci = 0;                      // 5..100, "整體平衡指標"
    std::array<double, 24> pointScore{}; // 1.0..10.0 in tenths
    double meridianBalanceIndex = 0;     // mean of the 24 point scores, "經絡平衡指標"

    // The ratios behind the whole-body classes, as the screens show them.
    double upperLowerRatio() const { return upperAverage / lowerAverage; }
    double leftRightRatio() const { return leftAverage / rightAverage; }
    double yinYangRatio() const { return yinAverage / yangAverage; }
    double autonomicRatio() const { return groupHigh / groupLow; }

    // 1-based conveniences.
    int classOfPoint(int p) const { return pointClass[p - 1]; }
    double compensatedOfPoint(int p) const { return compensated[p - 1]; }
};

// True when all 24 values are above 0, the only measurements that can be
// analysed (the analysis divides by averages of them).
bool isCompleteMeasurement(const std::array<double, 24>& values);

// The width of the normal band around an average: (average - 10) x 0.0084375
// + 0.6625. The band's limits are multiples of it (11.5 and 21 above, 10.5
// and 20 below); the analysis, the comparison chart and the multiple
// comparison all scale by this one rule.
double bandScale(double average);

// Runs every step of the analysis. An incomplete measurement (any value 0 or
// less, or not a number) gives no result; callers keep their previous one.
std::optional<AnalysisResult> AnalyseMeasurement(const AnalysisInput& input);

// ---------------------------------------------------------------------------
// The fixed groupings, with 1-based point numbers as the rest of the system
// counts them.

// Group g (index g - 1): points first..first + 2.
inline constexpr std::array<int, 8> GroupFirstPoint{1, 4, 7, 10, 13, 16, 19, 22};
// "左手三陰" ... "右腳三陽".
QString GroupLabel(int g);

// Coupled pair k (index k - 1): (yin point, yang point), in the element order
// wood, sovereign fire, minister fire, earth, metal, water, left side then
// right side.
inline constexpr std::array<std::array<int, 2>, 12> CoupledPairs{{{14, 17},
                                                                  {3, 4},
                                                                  {2, 5},
                                                                  {13, 18},
                                                                  {1, 6},
                                                                  {15, 16},
                                                                  {20, 23},
                                                                  {9, 10},
                                                                  {8, 11},
                                                                  {19, 24},
                                                                  {7, 12},
                                                                  {21, 22}}};

// Element table rows e = 0..6: wood (LR, GB), sovereign fire (HT, SI),
// minister fire (PC, TE), earth (SP, ST), metal (LU, LI), water (KI, BL), and
// 6 fire as a whole. Columns k = 0 both meridians, 1 the yin meridian, 2 the
// yang meridian. ElementMeridians[e] = (yin meridian, yang meridian) for
// e = 0..5.
inline constexpr int ElementCount = 7;
inline constexpr int ElementWood = 0, ElementSovereignFire = 1, ElementMinisterFire = 2,
                     ElementEarth = 3, ElementMetal = 4, ElementWater = 5, ElementFire = 6;
inline constexpr std::array<std::array<int, 2>, 6> ElementMeridians{
    {{8, 11}, {3, 4}, {2, 5}, {7, 12}, {1, 6}, {9, 10}}};

// ---------------------------------------------------------------------------
// The single rules, for callers that class a value of their own and for tests.

struct ClassLimits
{
    double high1, high2, low1, low2, diff1, diff2;
};
ClassLimits limitsOf(const AnalysisResult& r);

// d >= 0: < high1 -> 0, < high2 -> 1, < high1 + high2 -> 2, else 3;
// d < 0 mirrored with the low limits.
int sevenStepClass(double d, const ClassLimits& l);
// d >= 0: < high1 -> 0, < high2 -> 1, else 2; d < 0 mirrored.
int fiveStepClass(double d, const ClassLimits& l);
// |d| < diff1 -> 0, < diff2 -> +-1, else +-2 with the sign of d.
int differenceClass(double d, const ClassLimits& l);

int energyClassOf(double averageEnergy, bool male);
int upperLowerClassOf(double ratio, bool male);
int leftRightClassOf(double ratio);
int yinYangClassOf(double ratio);
int autonomicClassOf(double ratio);

QString energyTextOf(int cls);
QString upperLowerTextOf(int cls);
QString leftRightTextOf(int cls);
QString yinYangTextOf(int cls);
QString autonomicTextOf(int cls);

// The normal ranges as the screen and report show them.
QString energyRangeText(bool male);     // "(30 - 64)" / "(28 - 61)"
QString upperLowerRangeText(bool male); // "(0.88-1.19)" / "(0.78-1.09)"
QString leftRightRangeText();           // "(0.88-1.14)"
QString yinYangRangeText();             // "(0.82-1.24)"
QString autonomicRangeText();           // "(1.0-1.5)"

// Age in years at the measurement for the E.C.I.: (measuredAt - birthday) /
// 365, or 40 when the birthday is not recorded.
double eciAge(double measuredAt, double birthday);
// Reference energy for an age, reduced by 6 % for a woman.
double referenceEnergy(double age, bool male);
// Above 100 -> 99 (exactly 100 stays); below 5 -> 5.
double clampEci(double eci);
// Round-half-even(raw + 0.5) / 10, at least 1.0.
double scalePointScore(double raw);

} // namespace vyra
