#pragma once

// The geometry of the rose charts: sectors of an ellipse whose radius
// stands for a value. Angles are in degrees, 90 pointing up and growing
// clockwise on screen; a radius fraction of 1 reaches the ellipse.

#include "analysis/charts/chartframe.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

namespace vyra {

class Rose
{
public:
    // The ellipse between xl and xr, from 30 below the top to 30 above the
    // bottom of the frame.
    Rose(const ChartFrame& frame, int xl, int xr);

    double cx = 0, cy = 0, rx = 0, ry = 0;

    // The point at angle `degrees` and radius fraction f.
    QPointF at(double degrees, double f) const;
    // The ellipse scaled by f around the centre.
    QRectF bounds(double f) const;
    // The pie slice from a1 to a2 (clockwise) of the ellipse scaled by f.
    QPainterPath sector(double a1, double a2, double f) const;

    // True when no part of the rectangle lies on or inside the ellipse.
    bool outside(const QRectF& r) const;

    // A sector filled and outlined in `colour`, with a light grey dotted
    // outline at full size.
    void drawSector(ChartFrame& frame, double a1, double a2, double f, const QColor& colour) const;
    // The sector's name at 1.1 times the full radius, or farther out where
    // it would lie on the ellipse, and its figure at half of it, both on the
    // sector's middle direction.
    void label(ChartFrame& frame, double a1, double a2, const QString& name,
               const QColor& nameColour, const QString& figure, const QColor& figureColour) const;
};

} // namespace vyra
