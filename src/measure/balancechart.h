#pragma once

#include <QList>
#include <QPointF>
#include <QRect>

class QPainter;

namespace vyra {

// The trace of the balance chart "測量平衡圖" of one point. x is the time
// since the point started in milliseconds, y a chart unit of a tenth of a
// microampere counted down from the top: 0 is +30 uA, 300 the centre line
// (the reading at the start of the point), 600 is -30 uA.
struct BalanceTrace
{
    static constexpr int Units = 600;
    static constexpr int Centre = 300;
    static constexpr int RampMs = 300;

    int pointTimeMs = 2500; // the width of the chart
    bool measuring = false; // a measurement runs: time labels are shown
    QList<QPointF> points;  // the trace, in order

    void clear() { points.clear(); }
    // During the first 300 ms: from the bottom left towards the centre line.
    void addRamp(qint64 elapsedMs);
    // From then on: the deviation of reading r from the baseline, both in raw
    // counts. x is the elapsed time rounded down to a whole per cent of the
    // point time, plus 50 ms; both coordinates are clipped to the chart.
    void addSample(qint64 elapsedMs, double reading, double baseline, double countsPerMicroamp);
};

// Draws the chart into `area` (labels 32 pixels on the left and 15 below).
// The same drawing serves the window, images and tests.
void paintBalanceChart(QPainter& painter, const QRect& area, const BalanceTrace& trace);

// The two layers of the chart: what stays while a point is measured (the
// background, grid, scales, time labels) and what grows (the trace and the
// frame over it). paintBalanceChart draws both; the window keeps the first in
// a picture and draws only the second for each new reading.
void paintBalanceChartGrid(QPainter& painter, const QRect& area, const BalanceTrace& trace);
void paintBalanceChartTrace(QPainter& painter, const QRect& area, const BalanceTrace& trace);

// The seconds between two time labels for a point time.
double balanceChartLabelStep(int pointTimeMs);

} // namespace vyra
