/*
 * Maps calibration trace points (phase time in ms, deviation in uA) to pixels and paints one
 * chart. paintCalibrationChart fills the area, draws the grid and labels, then the trace and a
 * frame, all positioned through calibrationChartPoint, so the grid and the trace always share one
 * scale.
 */
#include "measure/calibrationchart.h"

#include <QPainter>
#include <QPainterPath>

namespace vyra {

namespace {
constexpr int LeftMargin = 40;
constexpr int BottomMargin = 15;
constexpr int TopMargin = 7; // room for the top label
constexpr double SpanMs = 1500;
} // namespace

// Values outside 0..1500 ms or -30..30 uA are clamped to the edge. For example, with a 440x222
// area, w = 400 and h = 200; 750 ms lands at x = 40 + 750*400/1500 = 240; +10 uA lands at y = 7 +
// 200*200/600 ≈ 73.7. -30 uA lands at 207, the plot's bottom edge.
QPointF calibrationChartPoint(const QRect& area, double timeMs, double deviationUa)
{
    const double w = area.width() - LeftMargin;
    const double h = area.height() - BottomMargin - TopMargin;
    const double x = LeftMargin + std::clamp(timeMs, 0.0, SpanMs) * w / SpanMs;
    const double y = TopMargin + (300 - 10 * std::clamp(deviationUa, -30.0, 30.0)) * h / 600;
    return {area.left() + x, area.top() + y};
}

void paintCalibrationChart(QPainter& painter, const QRect& area, const QList<QPointF>& trace)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(area, Qt::white);
    const QRect plot(area.left() + LeftMargin, area.top(), area.width() - LeftMargin,
                     area.height() - BottomMargin);
    QFont font = painter.font();
    // The label size follows the area height but stays within 8..11 px; for example, 222/16 = 13
    // gives 11.
    font.setPixelSize(std::max(8, std::min(11, area.height() / 16)));
    painter.setFont(font);

    // Grid: every 10 uA and every 0.25 s.
    const QColor grid(26, 204, 0);
    painter.setPen(QPen(grid, 1, Qt::DotLine));
    const char* yLabels[] = {"+30", "+20", "+10", " 200 uA", "-10", "-20", "-30"};
    // Row 3 is deviation 0, the 200 uA reference, so it is drawn solid and blue, while the other
    // rows are dotted.
    for (int i = 0; i <= 6; ++i) {
        const double y = calibrationChartPoint(area, 0, 30 - 10 * i).y();
        painter.setPen(
            QPen(i == 3 ? QColor(0, 0, 160) : grid, 1, i == 3 ? Qt::SolidLine : Qt::DotLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        const QRectF label(area.left(), y - 7, LeftMargin - 2, 14);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(yLabels[i]));
    }
    for (int k = 0; k <= 6; ++k) {
        const double t = k * 250.0;
        const double x = calibrationChartPoint(area, t, 0).x();
        painter.setPen(QPen(grid, 1, Qt::DotLine));
        // The outer two time lines are skipped because the frame drawn last covers them.
        if (k > 0 && k < 6)
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(Qt::black);
        const QString text =
            k == 0 ? QStringLiteral("0 Sec") : QString::asprintf("%2.2f", t / 1000.0);
        // The first label starts at its line and the last one ends at it, which keeps both inside
        // the area; the inner labels are centred on a 44-px box.
        const QRectF label(x - (k == 0   ? 0
                                : k == 6 ? 44
                                         : 22),
                           plot.bottom() + 1, 44, BottomMargin - 1);
        painter.drawText(label,
                         (k == 0   ? Qt::AlignLeft
                          : k == 6 ? Qt::AlignRight
                                   : Qt::AlignHCenter) |
                             Qt::AlignVCenter,
                         text);
    }

    if (!trace.isEmpty()) {
        // The clip keeps the 2-px pen of a trace lying on an edge inside the plot.
        painter.setClipRect(plot);
        painter.setPen(QPen(QColor(255, 81, 0), 2, Qt::DotLine));
        QPainterPath path(calibrationChartPoint(area, trace.first().x(), trace.first().y()));
        for (qsizetype i = 1; i < trace.size(); ++i)
            path.lineTo(calibrationChartPoint(area, trace[i].x(), trace[i].y()));
        painter.drawPath(path);
        painter.setClipping(false);
    }
    painter.setPen(QPen(QColor(194, 206, 255), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    painter.restore();
}

} // namespace vyra
