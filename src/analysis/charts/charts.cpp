/*
 * Maps the charts page's group and choice numbers, the captions and the fixed ASCII names onto
 * ChartId, and sends each id to its drawing function. drawChart is the entry point that rejects
 * None and a missing result; drawChartInBox fits the reference layout into another box by one
 * uniform scale and then calls drawChart. The three five-element charts share one drawing function
 * and differ only in the mode copied into their input. allCharts is built from the name table, so
 * that table's order is the order of groups and choices.
 */
#include "analysis/charts/charts.h"

#include "analysis/charts/integratedcharts.h"
#include "analysis/charts/meridiancharts.h"
#include "analysis/charts/organcharts.h"

#include <algorithm>
#include <array>

namespace vyra {

ChartId chartOf(int group, int choice)
{
    // Rows are groups 1..6 and columns choices 1..4; None marks choices a group does not offer,
    // e.g. group 2 choice 4 and the last choices of groups 5 and 6.
    static const std::array<std::array<ChartId, 4>, 6> table{{
        {ChartId::EnergyBalance, ChartId::EnergyComposition, ChartId::AutonomicBalance,
         ChartId::MeasurementQuality},
        {ChartId::MeridianBars, ChartId::MeridianSlopes, ChartId::Ryodoraku, ChartId::None},
        {ChartId::YinYangBalanceA, ChartId::YinYangBalanceB, ChartId::YinYangBarsA,
         ChartId::YinYangBarsB},
        {ChartId::QiBloodBalanceA, ChartId::QiBloodBalanceB, ChartId::QiBloodBarsA,
         ChartId::QiBloodBarsB},
        {ChartId::FiveElementsIntegrated, ChartId::FiveElementsYin, ChartId::FiveElementsYang,
         ChartId::None},
        {ChartId::CirculationA, ChartId::CirculationB, ChartId::None, ChartId::None},
    }};
    // Checked before indexing, so a choice of 0 or any out-of-range number returns None instead of
    // reading outside the table.
    if (group < 1 || group > 6 || choice < 1 || choice > 4)
        return ChartId::None;
    return table[std::size_t(group - 1)][std::size_t(choice - 1)];
}

QString chartCaption(ChartId id)
{
    switch (id) {
    case ChartId::None:
        return {};
    case ChartId::EnergyBalance:
        return QStringLiteral("能量平衡分析圖");
    case ChartId::EnergyComposition:
        return QStringLiteral("能量組成分析圖 - E.C.I.");
    case ChartId::AutonomicBalance:
        return QStringLiteral("自律神經平衡圖");
    case ChartId::MeasurementQuality:
        return QStringLiteral("測量品質分析圖");
    case ChartId::MeridianBars:
        return QStringLiteral("經絡虛實分析圖-長條");
    case ChartId::MeridianSlopes:
        return QStringLiteral("經絡虛實分析圖-斜率曲線");
    case ChartId::Ryodoraku:
        return QStringLiteral("良導絡分析圖");
    case ChartId::YinYangBalanceA:
        return QStringLiteral("經絡陰陽平衡圖(A)");
    case ChartId::YinYangBalanceB:
        return QStringLiteral("經絡陰陽平衡圖(B)");
    case ChartId::YinYangBarsA:
        return QStringLiteral("陰陽虛實分析圖(A)");
    case ChartId::YinYangBarsB:
        return QStringLiteral("陰陽虛實分析圖(B)");
    case ChartId::QiBloodBalanceA:
        return QStringLiteral("經絡氣血平衡圖(A)");
    case ChartId::QiBloodBalanceB:
        return QStringLiteral("經絡氣血平衡圖(B)");
    case ChartId::QiBloodBarsA:
        return QStringLiteral("氣血虛實分析圖(A)");
    case ChartId::QiBloodBarsB:
        return QStringLiteral("氣血虛實分析圖(B)");
    case ChartId::FiveElementsIntegrated:
        return QStringLiteral("五行分析圖 - 整合");
    case ChartId::FiveElementsYin:
        return QStringLiteral("五行分析圖 - 陰臟");
    case ChartId::FiveElementsYang:
        return QStringLiteral("五行分析圖 - 陽腑");
    case ChartId::CirculationA:
        return QStringLiteral("能量循環圖(A) - 子午流注");
    case ChartId::CirculationB:
        return QStringLiteral("能量循環圖(B) - 子午流注");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return {};
}

int fiveElementModeOf(ChartId id)
{
    switch (id) {
    case ChartId::FiveElementsIntegrated:
        return 1;
    case ChartId::FiveElementsYin:
        return 2;
    case ChartId::FiveElementsYang:
        return 3;
    default:
        // None and every chart outside the five-element group give 0.
        return 0;
    }
}

namespace {
// One entry of the name table: a chart and its command-line name.
struct Named
{
    ChartId id;
    const char* name;
};
// Part of the command line: names never change once given.
constexpr Named Names[] = {
    {ChartId::EnergyBalance, "energy-balance"},
    {ChartId::EnergyComposition, "energy-composition"},
    {ChartId::AutonomicBalance, "autonomic-balance"},
    {ChartId::MeasurementQuality, "measurement-quality"},
    {ChartId::MeridianBars, "meridian-bars"},
    {ChartId::MeridianSlopes, "meridian-slopes"},
    {ChartId::Ryodoraku, "ryodoraku"},
    {ChartId::YinYangBalanceA, "yin-yang-balance-a"},
    {ChartId::YinYangBalanceB, "yin-yang-balance-b"},
    {ChartId::YinYangBarsA, "yin-yang-bars-a"},
    {ChartId::YinYangBarsB, "yin-yang-bars-b"},
    {ChartId::QiBloodBalanceA, "qi-blood-balance-a"},
    {ChartId::QiBloodBalanceB, "qi-blood-balance-b"},
    {ChartId::QiBloodBarsA, "qi-blood-bars-a"},
    {ChartId::QiBloodBarsB, "qi-blood-bars-b"},
    {ChartId::FiveElementsIntegrated, "five-elements"},
    {ChartId::FiveElementsYin, "five-elements-yin"},
    {ChartId::FiveElementsYang, "five-elements-yang"},
    {ChartId::CirculationA, "circulation-a"},
    {ChartId::CirculationB, "circulation-b"},
};
} // namespace

QString chartName(ChartId id)
{
    for (const Named& n : Names)
        if (n.id == id)
            return QString::fromLatin1(n.name);
    return {};
}

ChartId chartByName(const QString& name)
{
    // Exact, case-sensitive comparison; the first match wins, and an unknown or empty name gives
    // None.
    for (const Named& n : Names)
        if (name == QLatin1String(n.name))
            return n.id;
    return ChartId::None;
}

const std::array<ChartId, 20>& allCharts()
{
    // Built once from the first 20 entries of Names, so the order of allCharts follows that table;
    // Names must hold at least 20 entries.
    static const std::array<ChartId, 20> all = [] {
        std::array<ChartId, 20> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = Names[i].id;
        return a;
    }();
    return all;
}

bool canDrawChart(ChartId id)
{
    // Every id except None has a drawing function in drawChart.
    return id != ChartId::None;
}

bool drawChart(ChartId id, QPainter& painter, const QRectF& rect, const ChartInput& input,
               const ChartPaint& paint)
{
    // Every chart reads the analysis result, so without one nothing is drawn and false is
    // returned.
    if (!input.result)
        return false;
    switch (id) {
    case ChartId::None:
        return false;
    case ChartId::EnergyBalance:
        DrawEnergyBalance(painter, rect, input, paint);
        break;
    case ChartId::EnergyComposition:
        DrawEnergyComposition(painter, rect, input, paint);
        break;
    case ChartId::AutonomicBalance:
        DrawAutonomicBalance(painter, rect, input, paint);
        break;
    case ChartId::MeasurementQuality:
        DrawMeasurementQuality(painter, rect, input, paint);
        break;
    case ChartId::MeridianBars:
        DrawMeridianBars(painter, rect, input, paint);
        break;
    case ChartId::MeridianSlopes:
        DrawMeridianSlopes(painter, rect, input, paint);
        break;
    case ChartId::Ryodoraku:
        DrawRyodoraku(painter, rect, input, paint);
        break;
    case ChartId::YinYangBalanceA:
        DrawYinYangBalanceA(painter, rect, input, paint);
        break;
    case ChartId::YinYangBalanceB:
        DrawYinYangBalanceB(painter, rect, input, paint);
        break;
    case ChartId::YinYangBarsA:
        DrawYinYangBarsA(painter, rect, input, paint);
        break;
    case ChartId::YinYangBarsB:
        DrawYinYangBarsB(painter, rect, input, paint);
        break;
    case ChartId::QiBloodBalanceA:
        DrawQiBloodBalanceA(painter, rect, input, paint);
        break;
    case ChartId::QiBloodBalanceB:
        DrawQiBloodBalanceB(painter, rect, input, paint);
        break;
    case ChartId::QiBloodBarsA:
        DrawQiBloodBarsA(painter, rect, input, paint);
        break;
    case ChartId::QiBloodBarsB:
        DrawQiBloodBarsB(painter, rect, input, paint);
        break;
    case ChartId::FiveElementsIntegrated:
    case ChartId::FiveElementsYin:
    case ChartId::FiveElementsYang: {
        // A copy carries this chart's mode, leaving the caller's input unchanged.
        ChartInput in = input;
        in.fiveElementMode = fiveElementModeOf(id);
        DrawFiveElements(painter, rect, in, paint);
        break;
    }
    case ChartId::CirculationA:
        DrawCirculationA(painter, rect, input, paint);
        break;
    case ChartId::CirculationB:
        DrawCirculationB(painter, rect, input, paint);
        break;
    }
    // True means a drawing function was called; it does not report whether that function drew
    // anything.
    return true;
}

bool drawChartInBox(ChartId id, QPainter& painter, const QRectF& box, const ChartInput& input,
                    const ChartPaint& paint)
{
    // Written as !(x > 0) so that NaN sizes are rejected as well as zero and negative ones.
    if (!(box.width() > 0) || !(box.height() > 0))
        return false;
    // The smaller ratio keeps the whole chart inside the box: a 1930 by 554 box gives min(2, 1) =
    // 1, so a 965 by 554 chart is centred with 482.5 pixels free on each side.
    const double scale =
        std::min(box.width() / ChartReferenceWidth, box.height() / ChartReferenceHeight);
    QRectF fitted(0, 0, ChartReferenceWidth * scale, ChartReferenceHeight * scale);
    fitted.moveCenter(box.center());
    ChartPaint p = paint;
    // The caller's scale is replaced so pen widths, offsets and the font grow with the fitted
    // chart; its colour mode and font are kept.
    p.scale = scale;
    return drawChart(id, painter, fitted, input, p);
}

} // namespace vyra
