/*
 * Decides which expert programs hold for an analysis. matchFactsOf reduces the result and the
 * subject to MatchFacts. satisfied tests one condition position against those facts, and
 * conditionHolds combines the positions of one row. programHolds combines a program's rows, and
 * MatchPrograms collects every program that holds, together with its index.
 */
#include "programs/matching.h"

#include "core/daynumber.h"
#include "programs/condition.h"

#include <cmath>

namespace vyra {

int matchingAge(double birthday, const QDate& today)
{
    // Only calendar years count, so someone born in December 2000 is 24 on 1 January 2024.
    return today.year() - DayNumber::toDate(birthday).year();
}

MatchFacts matchFactsOf(const AnalysisResult& r, bool male, double birthday, const QDate& today)
{
    MatchFacts f;
    f.energyClass = r.energyClass;
    f.upperLowerClass = r.upperLowerClass;
    f.leftRightClass = r.leftRightClass;
    f.yinYangClass = r.yinYangClass;
    f.autonomicClass = r.autonomicClass;
    f.pointClass = r.pointClass;
    for (int e = 0; e < ElementCount; ++e)
        f.elementClass[e] = r.elementClass[e][0];
    f.averageEnergy = r.averageEnergy;
    f.male = male;
    f.age = matchingAge(birthday, today);
    return f;
}

namespace {

// v = 1 below the base line, 2 above it, 3 either; v = 0 satisfied only by a
// mandatory item whose class is normal.
bool signTest(int cls, int v, bool mandatory)
{
    switch (v) {
    case 0:
        // A non-mandatory item with digit 0 is never satisfied and so adds nothing to a row.
        return mandatory && cls == 0;
    case 1:
        return cls < 0;
    case 2:
        return cls > 0;
    case 3:
        return cls != 0;
    default:
        return false;
    }
}

bool anyTest(int cls, int v, bool mandatory)
{
    if (v == 0)
        return mandatory && cls == 0;
    // Digits 1, 2 and 3 all mean "any abnormal class", because these rows have one box.
    return v <= 3 && cls != 0;
}

bool satisfied(int p, int v, bool mandatory, double proEng, const MatchFacts& f)
{
    switch (p) {
    case 1:
        if (v >= 4) {
            // Range mode compares the whole-number part of the energy.
            const double t = std::trunc(f.averageEnergy);
            // For example, an average energy of 87.9 gives 87; with digit 5 and ProEng 80 the item
            // holds.
            return v == 4 ? t == proEng : v == 5 ? t > proEng : v == 6 ? t < proEng : false;
        }
        return signTest(f.energyClass, v, mandatory);
    case 2:
        return signTest(f.upperLowerClass, v, mandatory);
    case 3:
        return anyTest(f.leftRightClass, v, mandatory);
    case 4:
        // The sign is flipped, so digit 1 holds when yinYangClass is above 0.
        return signTest(-f.yinYangClass, v, mandatory); // "減弱" is yin above yang
    case 5:
        return anyTest(f.autonomicClass, v, mandatory);
    default:
        break;
    }
    if (p <= 17) {
        const int m = ConditionMeridians[p - 6];
        const int L = f.pointClass[leftPoint(m) - 1];
        const int R = f.pointClass[rightPoint(m) - 1];
        switch (v) {
        case 0:
            return mandatory && L == 0 && R == 0;
        case 1:
            return L < 0 && R < 0;
        case 2:
            return L > 0 && R > 0;
        case 3:
            // Digit 3 needs only one abnormal point, while digits 1 and 2 need both points on the
            // same side.
            return L != 0 || R != 0;
        default:
            return false;
        }
    }
    // Positions 18..22 reach the element table row through ConditionElements.
    return signTest(f.elementClass[ConditionElements[p - 18]], v, mandatory);
}

} // namespace

bool conditionHolds(const ProgramCondition& condition, const MatchFacts& f)
{
    const auto v = conditionDigits(condition.ProCond);
    const auto mandatory = mandatoryFlags(condition.ProAnd);
    bool holds = false;
    for (int p = 1; p <= ConditionItemCount; ++p) {
        const bool sat = satisfied(p, v[p - 1], mandatory[p - 1], condition.ProEng, f);
        if (mandatory[p - 1] && !sat)
            return false;
        if (sat)
            holds = true;
    }
    // An age of 0 skips the age digit entirely, even when the digit is set.
    if (f.age != 0) {
        const int d = v[ConditionAgePosition - 1];
        const bool sat = d == 1   ? f.age >= condition.ProAGL
                         : d == 2 ? f.age <= condition.ProAGH
                         : d == 3 ? condition.ProAGL <= f.age && f.age <= condition.ProAGH
                                  : false;
        // A set digit that fails, or an unknown digit such as 4, rejects the whole row.
        if (d != 0 && !sat)
            return false;
        if (sat)
            holds = true;
    }
    {
        const int d = v[ConditionSexPosition - 1];
        const bool sat = d == 1 ? f.male : d == 2 ? !f.male : false;
        if (d != 0 && !sat)
            return false;
        if (sat)
            holds = true;
    }
    // For example, a row whose only digit is a non-mandatory 1 at position 2 holds exactly when
    // upperLowerClass is below 0.
    return holds;
}

bool programHolds(const ExpertProgram& program, const MatchFacts& facts)
{
    bool holds = false;
    for (const ProgramCondition& c : program.conditions) {
        const bool ok = conditionHolds(c, facts);
        if (c.ProFlg && !ok)
            return false;
        if (ok)
            holds = true;
    }
    // Without conditions, the loop never sets holds, so the result is false.
    return holds;
}

std::vector<MatchedProgram> MatchPrograms(const std::vector<ExpertProgram>& programs,
                                          const MatchFacts& facts)
{
    std::vector<MatchedProgram> list;
    // The index is recorded so that the caller can find the full program in the same vector.
    for (int i = 0; i < int(programs.size()); ++i)
        if (programHolds(programs[i], facts))
            list.push_back({programs[i].MKEY, programs[i].ProName, i});
    return list;
}

} // namespace vyra
