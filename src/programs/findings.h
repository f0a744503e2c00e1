#pragma once

// The finding lists built after each analysis and, as data, which advice
// texts each entry shows in which pane. The analysis window and the printed
// report both read the panes from here.

#include "analysis/analysis.h"
#include "programs/matching.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vyra {

// Finding codes: the MKEY of the entry's advice row (EKMTDB).
// 1..12 the meridians (1 LU, 2 PC, 3 HT, 4 SI, 5 TE, 6 LI, 7 SP, 8 LR, 9 KI,
// 10 BL, 11 GB, 12 ST), then the five whole-body findings.
inline constexpr int FindingBodyEnergy = 13;      // energyClass
inline constexpr int FindingMentalStress = 14;    // upperLowerClass
inline constexpr int FindingMusculoskeletal = 15; // leftRightClass
inline constexpr int FindingMetabolism = 16;      // yinYangClass
inline constexpr int FindingAutonomic = 17;       // autonomicClass

struct FindingEntry
{
    QString text; // as listed, "   身體能量狀況", "【肺經異常辨證】" ...
    int code = 0;
    // Whole-body entries: the finding's class. Meridian entries: 1 when both
    // points are above 0, -1 when both are below 0, 0 for opposite signs.
    int state = 0;

    bool isWholeBody() const { return code >= FindingBodyEnergy; }
};

struct FindingLists
{
    std::vector<FindingEntry> findings;      // FindingList, page "經絡分析"
    std::vector<FindingEntry> diet;          // DietList, page "養生建議"
    std::vector<FindingEntry> prescriptions; // PrescriptionList, page "醫方資料"
    // MultiMeridianList: the library programs that hold; the caller sets it
    // from MatchPrograms over the library.
    std::vector<MatchedProgram> multiMeridian;
};

// FindingList: the five whole-body entries, then each meridian (1..12) whose
// two points both have a class other than 0; DietList: the same meridians;
// PrescriptionList: the meridians whose two points are both above or both
// below 0. DietList entry i belongs to FindingList entry i + 5.
FindingLists FillFindingLists(const AnalysisResult& result);

// The "【肺經異常辨證】" style name of meridian m (1..12) without brackets:
// "肺經", "心包經" ...
QString findingMeridianName(int m);

// ---------------------------------------------------------------------------
// Advice panes.

enum class AdvicePane
{
    FindingUpper, // "經絡分析", "詳細說明"
    FindingLower, // "經絡分析", "良導絡辨症"
    Diet,         // "養生建議", "食物療法表列"
    Prescription, // "醫方資料", "詳細說明"
};

// The text fields of an advice row.
enum class AdviceField
{
    DtMA1,
    DtMA2,
    DtMA3,
    DtMH1,
    DtMH2,
    DtMH3,
    DtMH4,
    DtMH5,
    DtML1,
    DtML2,
    DtML3,
    DtML4,
    DtML5,
};
QString adviceFieldName(AdviceField f); // "DtMA1" ...

// One line of a pane: a stored field of the entry's advice row, a fixed text,
// or an empty line.
struct AdviceLine
{
    enum Kind
    {
        Field,
        Text,
        Blank,
    };
    Kind kind = Blank;
    AdviceField field = AdviceField::DtMA1; // for Field
    QString text;                           // for Text

    friend bool operator==(const AdviceLine&, const AdviceLine&) = default;
};

struct AdvicePaneContent
{
    AdvicePane pane;
    std::vector<AdviceLine> lines;
};

enum class FindingListKind
{
    Findings,
    Diet,
    Prescriptions,
};

// What choosing `entry` of the given list shows: the panes it fills (each
// cleared first), with their lines in order. A pane that is filled with no
// lines stays empty.
std::vector<AdvicePaneContent> adviceFor(FindingListKind list, const FindingEntry& entry);

// The text of a pane: the lines joined with line breaks, each field read
// through `fieldText` (already deciphered; an empty field gives an empty
// line).
QString renderAdvice(const std::vector<AdviceLine>& lines,
                     const std::function<QString(AdviceField)>& fieldText);

// The warning added to the body-energy entry when energyClass is -3.
QString lowEnergyWarning();

} // namespace vyra
