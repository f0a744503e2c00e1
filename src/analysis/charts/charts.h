#pragma once

// Every chart of the analysis by name: its caption and the painter that
// draws it. The analysis window, the printed report and the comparisons
// choose charts through this table.

#include "analysis/charts/chartpaint.h"

#include <QPainter>
#include <QRectF>
#include <QString>

#include <array>

namespace vyra {

enum class ChartId
{
    None,
    // "整合分析圖"
    EnergyBalance,
    EnergyComposition,
    AutonomicBalance,
    MeasurementQuality,
    // "經絡分析圖"
    MeridianBars,
    MeridianSlopes,
    Ryodoraku,
    // "陰陽分析圖"
    YinYangBalanceA,
    YinYangBalanceB,
    YinYangBarsA,
    YinYangBarsB,
    // "氣血分析圖"
    QiBloodBalanceA,
    QiBloodBalanceB,
    QiBloodBarsA,
    QiBloodBarsB,
    // "五行分析圖" (the mode comes from the choice)
    FiveElementsIntegrated,
    FiveElementsYin,
    FiveElementsYang,
    // "循環分析圖"
    CirculationA,
    CirculationB,
};

// The chart of chart group 1..6 and choice 1..4 on the charts page; None
// for a choice of 0 and for hidden choices.
ChartId chartOf(int group, int choice);
// The caption written above the chart ("經絡虛實分析圖-長條" ...); empty for None.
QString chartCaption(ChartId id);
// The five-element mode a chart draws in (1..3), 0 for other charts.
int fiveElementModeOf(ChartId id);

// The stable ASCII name of a chart for the command line and file names
// ("energy-balance", "meridian-bars" ...); empty for None.
QString chartName(ChartId id);
// The chart of a name; None when no chart has it.
ChartId chartByName(const QString& name);
// Every chart, in the order of the chart groups and choices.
const std::array<ChartId, 20>& allCharts();

// Draws the whole chart into `rect` over what is there. Returns false, and
// draws nothing, for None and without a result.
bool drawChart(ChartId id, QPainter& painter, const QRectF& rect, const ChartInput& input,
               const ChartPaint& paint = ChartPaint());
bool canDrawChart(ChartId id);

// The size the analysis window lays every chart out at.
inline constexpr double ChartReferenceWidth = 965;
inline constexpr double ChartReferenceHeight = 554;

// A chart in a box of another size (a printed page, an exported picture):
// drawn as the analysis window lays it out, scaled uniformly into the box
// and centred in it, so that every text keeps its size and place relative
// to the chart. `paint` gives the colour mode and the font, whose pixel
// size counts at the analysis window's size.
bool drawChartInBox(ChartId id, QPainter& painter, const QRectF& box, const ChartInput& input,
                    const ChartPaint& paint);

} // namespace vyra
