#pragma once

#include <QList>
#include <QPointF>
#include <QRect>

class QPainter;

namespace vyra {

// One of the two calibration charts ("標準電位校準", "高電位校準"): 1.5 s
// across and +-30 uA around the 200 uA reference, labels 40 pixels on the
// left and 15 below. `trace` holds (phase time in ms, deviation in uA)
// points, drawn as one dotted segment per cycle. The same drawing serves the
// window, images and tests.
void paintCalibrationChart(QPainter& painter, const QRect& area, const QList<QPointF>& trace);

// Where a trace point lands inside `area`.
QPointF calibrationChartPoint(const QRect& area, double timeMs, double deviationUa);

} // namespace vyra
