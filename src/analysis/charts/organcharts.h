#pragma once

// The charts that set the organs against each other: yin organs against
// yang organs ("陰陽分析圖"), the left side against the right side
// ("氣血分析圖") and the meridians in the order of the meridian clock
// ("循環分析圖", 子午流注). Four are balance plots of two series joined by
// lines; six are excess/deficiency bar charts on the common frame.

#include "analysis/charts/chartpaint.h"

#include <QPainter>
#include <QRectF>

namespace vyra {

// The column of the meridian clock (1 GB ... 12 TE) whose two hours hold
// the hour of `measuredAt`: 23:00 to 00:59 is GB, 01:00 to 02:59 LR ...
int measurementSlot(double measuredAt);
// The meridian in column c (1..12) of the meridian clock.
int clockMeridian(int c);

void DrawYinYangBalanceA(QPainter& painter, const QRectF& rect, const ChartInput& input,
                         const ChartPaint& paint = ChartPaint());
void DrawYinYangBalanceB(QPainter& painter, const QRectF& rect, const ChartInput& input,
                         const ChartPaint& paint = ChartPaint());
void DrawQiBloodBalanceA(QPainter& painter, const QRectF& rect, const ChartInput& input,
                         const ChartPaint& paint = ChartPaint());
void DrawQiBloodBalanceB(QPainter& painter, const QRectF& rect, const ChartInput& input,
                         const ChartPaint& paint = ChartPaint());

void DrawYinYangBarsA(QPainter& painter, const QRectF& rect, const ChartInput& input,
                      const ChartPaint& paint = ChartPaint());
void DrawYinYangBarsB(QPainter& painter, const QRectF& rect, const ChartInput& input,
                      const ChartPaint& paint = ChartPaint());
void DrawQiBloodBarsA(QPainter& painter, const QRectF& rect, const ChartInput& input,
                      const ChartPaint& paint = ChartPaint());
void DrawQiBloodBarsB(QPainter& painter, const QRectF& rect, const ChartInput& input,
                      const ChartPaint& paint = ChartPaint());
void DrawCirculationA(QPainter& painter, const QRectF& rect, const ChartInput& input,
                      const ChartPaint& paint = ChartPaint());
void DrawCirculationB(QPainter& painter, const QRectF& rect, const ChartInput& input,
                      const ChartPaint& paint = ChartPaint());

} // namespace vyra
