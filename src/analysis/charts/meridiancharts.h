#pragma once

// The charts of the meridian excess and deficiency: bars, slopes and the
// absolute (Ryodoraku) scale. Each draws the whole chart into the rectangle
// over its current content; the base line is averageEnergy.

#include "analysis/charts/chartpaint.h"

#include <QPainter>
#include <QRectF>

namespace vyra {

// "經絡虛實分析圖-長條": a bar per point from the base line to its deviation.
void DrawMeridianBars(QPainter& painter, const QRectF& rect, const ChartInput& input,
                      const ChartPaint& paint = ChartPaint());
// "經絡虛實分析圖-斜率曲線": a box per point at its deviation, the two points of
// a meridian joined by a line (blue when the right one is higher, else red).
void DrawMeridianSlopes(QPainter& painter, const QRectF& rect, const ChartInput& input,
                        const ChartPaint& paint = ChartPaint());
// "良導絡分析圖": compensated values on a 0 to 150 uA scale.
void DrawRyodoraku(QPainter& painter, const QRectF& rect, const ChartInput& input,
                   const ChartPaint& paint = ChartPaint());

} // namespace vyra
