#pragma once

// What the printed analysis report holds and how it looks: the 43-character
// options line of the settings file, read into flags, plus the header space
// in millimetres (kept as a real number while the analysis window is open so
// that inch steps stay exact; the settings line stores whole millimetres).

#include <QString>

#include <algorithm>

namespace vyra {

namespace ReportOption {
// Positions 1..43 of the options line.
enum : int
{
    Detailed = 1,        // "詳細資料"; off: "精簡資料"
    ValuesTable = 2,     // "經絡測量數據資料"
    MeridianBars = 3,    // "經絡虛實分析圖-長條"
    BodyEnergy = 4,      // "身體能量狀態分析"
    Differentiation = 5, // "單經絡能量辨證"
    Diet = 6,            // "養生食療建議"
    Programs = 7,        // "專家療程建議"
    MeridianSlopes = 8,
    YinYangBalanceA = 9,
    QiBloodBalanceA = 10,
    TreatmentNotes = 11, // "處置記錄"
    YinYangBalanceB = 12,
    QiBloodBalanceB = 13,
    Prescriptions = 14,      // "醫方建議-經絡配穴"
    Ryodoraku = 15,          // "良導絡辨證": Ryodoraku texts in the differentiation
    SecondPrescription = 16, // "單方/複方建議"
    RyodorakuChart = 17,
    AutonomicBalance = 18,
    EnergyBalance = 19,
    CirculationB = 20,
    QiBloodBarsB = 21,
    YinYangBarsB = 22,
    CirculationA = 23,
    QiBloodBarsA = 24,
    YinYangBarsA = 25,
    EnergyComposition = 26,
    MeasurementQuality = 27,
    FiveElementsIntegrated = 28,
    FiveElementsYin = 29,
    FiveElementsYang = 30,
    Colour = 31,         // "彩色"; off: "單色"
    SmallFont = 32,      // "小型" 8 points; off: "正常" 10 points
    HeaderSpace = 33,    // "頁首空間"
    FirstPageOnly = 34,  // "第一頁"; off: "每一頁"
    HeaderInInches = 35, // "英吋"; off: "公分"
    // 36..38: the header space in whole millimetres, "%3.0f"
    ReportHeading = 39,     // "報表抬頭"
    SubjectBlock = 40,      // "受測者資料"
    CompensatedValues = 41, // "補償後數據值"
    FullSubject = 42,       // "完整"; off: "簡易"
    PageNumbers = 43,       // "頁碼"
};
} // namespace ReportOption

struct ReportOptions
{
    static constexpr int Length = 43;
    // The most header space the page's control offers (position 102 in
    // centimetres; 40 inch steps are 101.6 mm). A larger value read from the
    // settings file is held to it, so that a page always has room for text.
    static constexpr double MaxHeaderSpaceMm = 102;

    // "0" or "1" at every flag position; positions 36..38 are ignored here.
    QString flags = defaultText();
    double headerSpaceMm = 20;

    static QString defaultText(); // "0111000000000000000000000000001000002011111"
    // Reads an options line: missing or odd characters count as "0"; the
    // header space is read as a whole number with leading blanks ignored,
    // and a text that is not a number reads as 20.
    static ReportOptions fromText(const QString& line);
    // The options line with the header space written "%3.0f".
    QString toText() const;

    bool on(int position) const;
    void set(int position, bool value);

    // The header space for the first page and for every later page, held
    // to 0 .. MaxHeaderSpaceMm.
    double firstHeaderSpaceMm() const { return on(ReportOption::HeaderSpace) ? heldSpace() : 0; }
    double laterHeaderSpaceMm() const
    {
        return on(ReportOption::HeaderSpace) && !on(ReportOption::FirstPageOnly) ? heldSpace() : 0;
    }
    static double heldHeaderSpace(double mm);
    int fontPointSize() const { return on(ReportOption::SmallFont) ? 8 : 10; }

private:
    double heldSpace() const { return heldHeaderSpace(headerSpaceMm); }
};

} // namespace vyra
