#pragma once

// The 24-position condition code of an expert program condition (ProCond,
// ProAnd of an EkPrDt row) and the editor's boxes it is written from and read
// into. The editor window only maps its widgets to ConditionBoxes.
//
// Positions (1-based, as the code is read left to right):
//   1  "體能狀態"  energyClass: 1 "虛弱", 2 "亢奮", 3 both; range mode 4 "等於 =",
//                  5 "大於 >", 6 "小於 <" against ProEng
//   2  "精神狀態"  upperLowerClass: 1 "衰弱", 2 "亢奮", 3 both
//   3  "肌骨系統"  leftRightClass: 1 "異常" (one box)
//   4  "新陳代謝"  yinYangClass: 1 "減弱", 2 "增強", 3 both
//   5  "自律神經"  autonomicClass: 1 "異常" (one box)
//   6-17           meridians LU LI PC TE HT SI SP ST LR GB KI BL: 1 "虛證", 2 "實證", 3 both
//   18-22          elements wood, fire, earth, metal, water: 1 "虛證", 2 "實證", 3 both
//   23             age: 1 ">= ProAGL", 2 "<= ProAGH", 3 both
//   24             sex: 1 male, 2 female
// ProAnd: positions 1-22 "1" when the item is mandatory; 23 and 24 are "00".

#include "core/records.h"

#include <QString>

#include <array>

namespace vyra {

inline constexpr int ConditionLength = 24;
inline constexpr int ConditionItemCount = 22; // positions with two boxes and a name box
inline constexpr int ConditionAgePosition = 23;
inline constexpr int ConditionSexPosition = 24;

// The meridian (1..12) of positions 6..17, index position - 6.
inline constexpr std::array<int, 12> ConditionMeridians{1, 6, 2, 5, 3, 4, 7, 12, 8, 11, 9, 10};
// The element table row (0 wood, 6 fire as a whole, 3 earth, 4 metal,
// 5 water) of positions 18..22, index position - 18.
inline constexpr std::array<int, 5> ConditionElements{0, 6, 3, 4, 5};

// The editor's label of position p (1..24): "體能狀態", "肺    經", "木",
// "年齡條件", "性別條件" ...
QString conditionItemLabel(int p);

// The digits of a condition code: the text is trimmed; a missing position or
// a character that is not a digit reads as 0. Index p - 1 for position p.
std::array<int, ConditionLength> conditionDigits(const QString& proCond);
// The mandatory flags of ProAnd (trimmed): true where the character is "1".
std::array<bool, ConditionLength> mandatoryFlags(const QString& proAnd);

// Every box of the condition editor, with the up-down controls' values.
struct ConditionBoxes
{
    // Rows 1..22 (index p - 1): the first and second box of the row ("虛弱"/
    // "亢奮", "虛證"/"實證" ...). Rows 3 and 5 have only the first box.
    std::array<bool, ConditionItemCount> first{};
    std::array<bool, ConditionItemCount> second{};
    // The item-name boxes of rows 1..22 (ProAnd).
    std::array<bool, ConditionItemCount> mandatory{};

    // Row 1 in range mode ("範圍"): comparison 0 "等於 =", 1 "大於 >",
    // 2 "小於 <", -1 none chosen; energy is the ProEng control (0..200).
    bool rangeMode = false;
    int comparison = -1;
    int energy = 0;

    // Age ("年齡條件"): "大於等於" ageLow, "小於等於" ageHigh (controls 0..100).
    bool ageAtLeast = false;
    bool ageAtMost = false;
    int ageLow = 0;
    int ageHigh = 0;

    // Sex ("性別條件"): "男性" unless female is chosen.
    bool sexCondition = false;
    bool female = false;

    // Which controls are enabled follows from the boxes.
    bool energyBoxesEnabled() const { return !rangeMode; }
    bool rangeControlsEnabled() const { return rangeMode; }
    bool ageLowEnabled() const { return ageAtLeast; }
    bool ageHighEnabled() const { return ageAtMost; }
    bool sexButtonsEnabled() const { return sexCondition; }

    // The age controls keep low <= high: raising the low control above the
    // high one raises the high one; lowering the high control below the low
    // one lowers the low one.
    void setAgeLow(int v);
    void setAgeHigh(int v);
};

// Sets every box from a condition row. Empty codes show every box cleared.
// ProEng, ProAGL and ProAGH are rounded to whole numbers and kept in the
// controls' ranges.
ConditionBoxes ShowCondition(const ProgramCondition& row);

// Writes ProCond and ProAnd (always 24 characters) and ProEng, ProAGL,
// ProAGH from the boxes into the row; the other fields stay as they are.
void EncodeCondition(const ConditionBoxes& boxes, ProgramCondition& row);

} // namespace vyra
