#include "analysis/charts/rose.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vyra {

namespace {
const QColor LightGrey{238, 238, 238};

double rad(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}
} // namespace

Rose::Rose(const ChartFrame& frame, int xl, int xr)
{
    const int top = frame.px(30);
    rx = (xr - xl) / 2.0;
    ry = (frame.H - 2 * top) / 2.0;
    cx = xl + rx;
    cy = top + ry;
}

QPointF Rose::at(double degrees, double f) const
{
    return {cx - std::cos(rad(degrees)) * f * rx, cy - std::sin(rad(degrees)) * f * ry};
}

QRectF Rose::bounds(double f) const
{
    return {cx - f * rx, cy - f * ry, 2 * f * rx, 2 * f * ry};
}

QPainterPath Rose::sector(double a1, double a2, double f) const
{
    QPainterPath p;
    if (!(f > 0))
        return p;
    p.moveTo(cx, cy);
    // Qt counts angles from three o'clock counter-clockwise: ours are
    // mirrored about the vertical.
    p.arcTo(bounds(f), 180.0 - a1, -(a2 - a1));
    p.closeSubpath();
    return p;
}

bool Rose::outside(const QRectF& r) const
{
    // Scaled to the unit circle the ellipse's centre is nearest the point of
    // the rectangle whose coordinates are nearest 0.
    const double left = (r.left() - cx) / rx, right = (r.right() - cx) / rx;
    const double top = (r.top() - cy) / ry, bottom = (r.bottom() - cy) / ry;
    const double x = std::clamp(0.0, left, right), y = std::clamp(0.0, top, bottom);
    return x * x + y * y > 1.0;
}

void Rose::drawSector(ChartFrame& frame, double a1, double a2, double f, const QColor& colour) const
{
    frame.path(sector(a1, a2, f), colour, colour);
    frame.path(sector(a1, a2, 1.0), QColor(), LightGrey, 1, ChartFrame::Dash::Dot);
}

void Rose::label(ChartFrame& frame, double a1, double a2, const QString& name,
                 const QColor& nameColour, const QString& figure, const QColor& figureColour) const
{
    const double mid = (a1 + a2) / 2;
    // A name wider or taller than the gap at 1.1 times the radius moves out
    // along the same direction until no part of it lies on the ellipse.
    const double w = frame.textWidth(name), h = frame.textHeight();
    QPointF n = at(mid, 1.1);
    for (double f = 1.1; f < 3 && !outside(QRectF(n.x() - w / 2, n.y() - h / 2, w, h)); f += 0.01)
        n = at(mid, f);
    frame.textCentredOn(ChartFrame::round(n.x()), ChartFrame::round(n.y()), name, nameColour);
    const QPointF v = at(mid, 0.5);
    frame.textCentredOn(ChartFrame::round(v.x()), ChartFrame::round(v.y()), figure, figureColour);
}

} // namespace vyra
