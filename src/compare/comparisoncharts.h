#pragma once

// The comparison charts as painters over a QPainter and a rectangle: the
// same code draws on screen, into images, into PDF files and on paper.
// Positions follow the screen layout; fixed pixel distances, pen widths and
// texts grow with ChartPaint::scale.

#include "analysis/charts/chartpaint.h"
#include "compare/comparisonset.h"
#include "compare/comparisonside.h"
#include "core/meridian.h"

#include <QPainter>
#include <QRectF>

namespace vyra {

enum class ComparisonStyle
{
    Bars = 1,
    Curve = 2
};

struct ComparisonChartInput
{
    const ComparisonSide* current = nullptr;
    const ComparisonSide* comparison = nullptr; // null until one is chosen
    ComparisonStyle style = ComparisonStyle::Bars;
    PointTables tables;
};

// The vertical extent of panel 1 (current side) or 2 (comparison side) in a
// chart of height H, relative to the chart's top.
struct ComparisonPanel
{
    int top = 0;
    int bottom = 0;
    int middle = 0; // the base line
};
ComparisonPanel comparisonPanel(int panel, int H, const ChartPaint& paint);
// Left edge of position j (1..24) in a chart of width W.
int comparisonSlotLeft(int j, int W, const ChartPaint& paint);

// "經絡能量比對圖": two deviation panels over the 24 points.
void DrawComparisonChart(QPainter& painter, const QRectF& rect, const ComparisonChartInput& in,
                         const ChartPaint& paint);

struct MultipleChartInput
{
    const ComparisonSet* set = nullptr;
    int chosen = 0; // the entry whose limits are drawn; 0 none
    PointTables tables;
};

// The plot of the multiple comparison in a chart of W x H: the value scale
// 0 to 180 runs from `bottom` up to `top`; legends sit above `top`.
struct MultipleGeometry
{
    int left = 0;
    int top = 0;
    int bottom = 0;
    int width = 0; // W - left
    int yOf(double v) const;
    int slotX(int j) const; // centre of slot j = 0..23
};
MultipleGeometry multipleGeometry(int W, int H, const ChartPaint& paint);

// "多重能量比對圖": every entry of the set as a curve on one absolute scale.
void DrawMultipleComparisonChart(QPainter& painter, const QRectF& rect,
                                 const MultipleChartInput& in, const ChartPaint& paint);

} // namespace vyra
