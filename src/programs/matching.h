#pragma once

// Which expert programs hold for an analysis. The same rule serves the
// practice's own programs and the delivered program library.

#include "analysis/analysis.h"
#include "core/records.h"

#include <QDate>
#include <QString>

#include <array>
#include <vector>

namespace vyra {

// What a condition is tested against: the classes of one analysis, its
// average energy, the subject's sex and age.
struct MatchFacts
{
    int energyClass = 0;
    int upperLowerClass = 0;
    int leftRightClass = 0;
    int yinYangClass = 0;
    int autonomicClass = 0;
    std::array<int, 24> pointClass{};
    std::array<int, 7> elementClass{}; // elementClass[e][0]
    double averageEnergy = 0;
    bool male = true;
    int age = 0; // 0 switches the age item off
};

// The calendar year of `today` minus the calendar year of the birthday (a
// day number; 0, not recorded, is 30 December 1899).
int matchingAge(double birthday, const QDate& today);

MatchFacts matchFactsOf(const AnalysisResult& result, bool male, double birthday,
                        const QDate& today);

// One condition row: every mandatory item, every set age and sex item holds
// and at least one item is satisfied.
bool conditionHolds(const ProgramCondition& condition, const MatchFacts& facts);

// A program holds when no required (ProFlg) condition fails and at least one
// condition holds; a program without conditions never holds.
bool programHolds(const ExpertProgram& program, const MatchFacts& facts);

struct MatchedProgram
{
    int MKEY = 0;
    QString ProName;
    int index = 0; // position in the program set that was matched
};

// The programs that hold, in the order of `programs` (the store delivers
// them in the order of the EkProB index). Every match is kept.
std::vector<MatchedProgram> MatchPrograms(const std::vector<ExpertProgram>& programs,
                                          const MatchFacts& facts);

} // namespace vyra
