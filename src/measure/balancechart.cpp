/*
 * Turns elapsed time and readings into BalanceTrace points, measured in milliseconds across and
 * chart units down, and paints them with QPainter. Painting is split into a grid layer and a trace
 * layer. Both layers derive the same plot rectangle from the area through plotArea and map points
 * to pixels with the same time and unit scaling, so a change to one mapping must be made in both.
 * Each layer saves and restores the painter state it changes, so the two can be drawn in turn into
 * one painter.
 */
#include "measure/balancechart.h"

#include "core/formats.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {
constexpr int LeftMargin = 32;
constexpr int BottomMargin = 15;
const QColor FrameColour{194, 206, 255};
const QColor GridGreen{26, 204, 0};
const QColor GridOlive{128, 128, 0};
const QColor TraceColour{255, 81, 0};
} // namespace

// x is the elapsed time held within the chart width; y falls one unit per millisecond from the
// bottom edge and stops at the centre line. At 120 ms the point is (120, 480), and from 300 ms on
// y stays at 300.
void BalanceTrace::addRamp(qint64 elapsedMs)
{
    const double x = std::clamp<double>(double(elapsedMs), 0, pointTimeMs);
    const double y = std::clamp<double>(Units - double(elapsedMs), Centre, Units);
    points << QPointF(x, y);
}

void BalanceTrace::addSample(qint64 elapsedMs, double reading, double baseline,
                             double countsPerMicroamp)
{
    const qint64 t = std::max<qint64>(1, pointTimeMs);
    // Integer division floors the time to a whole per cent. With a point time of 2500 ms and 1234
    // ms elapsed this gives 49, and the next line gives 49 * 2500 / 100 + 50 = 1275 ms.
    const qint64 percent = elapsedMs * 100 / t;
    const double x = std::clamp<double>(double(percent * t / 100 + 50), 0, double(t));
    // Without a positive scale the sample sits on the centre line. Otherwise each microampere is
    // 10 units: reading 1050 against baseline 1000 at 10 counts per microampere is 5 uA above the
    // centre, so y = 250.
    double y = Centre;
    if (countsPerMicroamp > 0)
        y = Centre - 10.0 * (reading - baseline) / countsPerMicroamp;
    points << QPointF(x, std::clamp<double>(y, 0, Units));
}

// Wider charts get sparser labels: 2500 ms gives 0.5 s, 8000 ms gives 1 s and 12000 ms gives 2 s.
double balanceChartLabelStep(int pointTimeMs)
{
    if (pointTimeMs <= 5900)
        return 0.5;
    if (pointTimeMs <= 10900)
        return 1.0;
    return 2.0;
}

namespace {
QRect plotArea(const QRect& area)
{
    return QRect(area.left() + LeftMargin, area.top() + 2, area.width() - LeftMargin - 3,
                 area.height() - BottomMargin - 4);
}
} // namespace

void paintBalanceChart(QPainter& p, const QRect& area, const BalanceTrace& trace)
{
    paintBalanceChartGrid(p, area, trace);
    paintBalanceChartTrace(p, area, trace);
}

void paintBalanceChartGrid(QPainter& p, const QRect& area, const BalanceTrace& trace)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(area, Qt::white);
    const QRect plot = plotArea(area);
    if (plot.width() < 10 || plot.height() < 10) {
        p.restore();
        return;
    }
    // px maps milliseconds to pixels and py maps chart units to pixels, with unit 0 on the top
    // edge and 600 on the bottom; the span is held at 1 ms or more so the division stays finite.
    const double timeSpan = std::max(1, trace.pointTimeMs);
    const auto px = [&](double ms) { return plot.left() + ms / timeSpan * plot.width(); };
    const auto py = [&](double units) {
        return plot.top() + units / BalanceTrace::Units * plot.height();
    };

    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);

    // 24 dotted verticals, the 5th and the 20th olive.
    for (int i = 1; i <= 24; ++i) {
        QPen pen(i == 5 || i == 20 ? GridOlive : GridGreen, 1, Qt::DotLine);
        p.setPen(pen);
        // Dividing by 25 makes 25 columns of 4 per cent of the point time each; the outer edges
        // are left to the frame.
        const double x = plot.left() + plot.width() * i / 25.0;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    // Dotted horizontals every 10 uA, labelled; the centre solid.
    static const char* const labels[] = {"  +30", "  +20", "  +10", " 0 uA",
                                         "  -10", "  -20", "  -30"};
    for (int i = 0; i <= 6; ++i) {
        // Rows fall on units 0, 100 … 600, which is +30 uA to -30 uA in steps of 10. Only the
        // inner five get a dotted line, but all seven get a label.
        const double y = py(i * 100);
        if (i > 0 && i < 6) {
            p.setPen(QPen(GridGreen, 1, Qt::DotLine));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        p.setPen(Qt::black);
        const QRectF label(area.left(), y - 6, LeftMargin - 2, 12);
        p.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromLatin1(labels[i]).trimmed());
    }
    p.setPen(QPen(GridGreen.darker(140), 1, Qt::SolidLine));
    p.drawLine(QPointF(plot.left(), py(BalanceTrace::Centre)),
               QPointF(plot.right(), py(BalanceTrace::Centre)));
    p.drawLine(QPointF(px(timeSpan / 2), plot.top()), QPointF(px(timeSpan / 2), plot.bottom()));
    // Small ticks along the left edge (every 5 uA) and the foot (every 4 %).
    p.setPen(Qt::black);
    // Ticks come every 50 units (5 uA); those on a 10 uA line are 6 pixels long and the others 3.
    for (int u = 0; u <= BalanceTrace::Units; u += 50)
        p.drawLine(QPointF(plot.left(), py(u)), QPointF(plot.left() + (u % 100 ? 3 : 6), py(u)));
    for (int i = 0; i <= 25; ++i) {
        const double x = plot.left() + plot.width() * i / 25.0;
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() - 3));
    }

    // Time labels under the chart.
    const double footY = plot.bottom() + 3;
    p.drawText(QRectF(plot.left(), footY, 40, 12), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("0 Sec"));
    if (trace.measuring) {
        const double total = timeSpan / 1000.0;
        const double step = balanceChartLabelStep(trace.pointTimeMs);
        // Labels run from one step up to no closer than half a step before the end, which has its
        // own label. For 2500 ms and a 0.5 s step they are 0.5, 1.0, 1.5 and 2.0, with 2.5 at the
        // right edge.
        for (double t = step; t < total - step / 2; t += step) {
            const double x = px(t * 1000);
            p.drawText(QRectF(x - 15, footY, 30, 12), Qt::AlignHCenter | Qt::AlignTop,
                       Format::fixed(t, 1, 1));
        }
        p.drawText(QRectF(plot.right() - 40, footY, 40, 12), Qt::AlignRight | Qt::AlignTop,
                   Format::fixed(total, 5, 1).trimmed());
    }

    p.restore();
}

void paintBalanceChartTrace(QPainter& p, const QRect& area, const BalanceTrace& trace)
{
    const QRect plot = plotArea(area);
    if (plot.width() < 10 || plot.height() < 10)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const double timeSpan = std::max(1, trace.pointTimeMs);
    const auto px = [&](double ms) { return plot.left() + ms / timeSpan * plot.width(); };
    const auto py = [&](double units) {
        return plot.top() + units / BalanceTrace::Units * plot.height();
    };
    if (trace.points.size() > 1) {
        p.setClipRect(plot);
        p.setPen(QPen(TraceColour, 2, Qt::DotLine));
        QPolygonF line;
        line.reserve(trace.points.size());
        for (const QPointF& pt : trace.points)
            line << QPointF(px(pt.x()), py(pt.y()));
        p.drawPolyline(line);
        p.setClipping(false);
    }

    // The frame.
    p.setPen(QPen(FrameColour, 3));
    p.setBrush(Qt::NoBrush);
    // The frame is drawn after the trace and one pixel outside the plot, so it covers trace
    // segments lying on the plot's edges.
    p.drawRect(plot.adjusted(-1, -1, 1, 1));
    p.restore();
}

} // namespace vyra
