#pragma once

// The charts that sum the measurement up: the energy balance diagram, the
// energy composition (E.C.I.) rose, the autonomic balance rose, the
// measurement quality chart and the five-element rose.

#include "analysis/charts/chartpaint.h"

#include <QPainter>
#include <QRectF>

namespace vyra {

// "能量平衡分析圖": the subject between the upper/lower and left/right
// ratios, the yin/yang strip, the body energy and the autonomic columns.
void DrawEnergyBalance(QPainter& painter, const QRectF& rect, const ChartInput& input,
                       const ChartPaint& paint = ChartPaint());
// "能量組成分析圖 - E.C.I.": a sector per meridian as long as its score.
void DrawEnergyComposition(QPainter& painter, const QRectF& rect, const ChartInput& input,
                           const ChartPaint& paint = ChartPaint());
// "自律神經平衡圖": a sector per three-yin/three-yang group.
void DrawAutonomicBalance(QPainter& painter, const QRectF& rect, const ChartInput& input,
                          const ChartPaint& paint = ChartPaint());
// "測量品質分析圖": the quality score of every point.
void DrawMeasurementQuality(QPainter& painter, const QRectF& rect, const ChartInput& input,
                            const ChartPaint& paint = ChartPaint());
// "五行分析圖": a sector per element in the input's fiveElementMode
// (1 both meridians, 2 yin organs, 3 yang organs).
void DrawFiveElements(QPainter& painter, const QRectF& rect, const ChartInput& input,
                      const ChartPaint& paint = ChartPaint());

// The geometry of the energy balance diagram, for its callers and tests.
struct EnergyBalanceLayout
{
    int Wd = 0, Hd = 0, m = 30, Sx = 0, Sy = 0;
    EnergyBalanceLayout(int Wc, int H, double scale = 1.0);
    double xOf(double ratio) const; // high ratios to the left
    double yOf(double ratio) const; // high ratios at the top
};

// The group named first when several share the highest (or lowest)
// average: the later in group order.
int highestGroup(const AnalysisResult& r);
int lowestGroup(const AnalysisResult& r);

} // namespace vyra
