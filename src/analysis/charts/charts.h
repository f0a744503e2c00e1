#pragma once

// Every chart of the analysis by name: its caption and the painter that
// draws it. The analysis window, the printed report and the comparisons
// choose charts through this table.

#include "analysis/charts/chartpaint.h"

#include <QPainter>
#include <QRectF>
#include <QString>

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

// Draws the whole chart into `rect` over what is there. Returns false, and
// draws nothing, for None and for charts this build cannot draw yet.
bool drawChart(ChartId id, QPainter& painter, const QRectF& rect, const ChartInput& input,
               const ChartPaint& paint = ChartPaint());
bool canDrawChart(ChartId id);

} // namespace vyra
