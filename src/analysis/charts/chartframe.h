#pragma once

// The common frame of the meridian charts: layout of the plot, the value
// scale around the base line, axes, dividers, reference lines, ticks,
// legend, column labels and the left/right difference arrows, plus the few
// drawing primitives every chart uses. A frame draws into one rectangle of a
// painter; positions are device pixels relative to that rectangle.

#include "analysis/charts/chartpaint.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRectF>
#include <QString>

namespace vyra {

class ChartFrame
{
public:
    // Saves the painter state, moves the origin to the rectangle's corner and
    // clips to it; the destructor restores the painter.
    ChartFrame(QPainter& painter, const QRectF& rect, const ChartPaint& paint);
    ~ChartFrame();
    ChartFrame(const ChartFrame&) = delete;
    ChartFrame& operator=(const ChartFrame&) = delete;

    QPainter& painter() { return p_; }
    const ChartPaint& paint() const { return paint_; }

    // Layout: canvas width Wc and height H, left margin x0, plot width W,
    // base line y0 = H div 2.
    int Wc = 0;
    int H = 0;
    int x0 = 0;
    int W = 0;
    int y0 = 0;

    // A fixed screen distance on this device, rounded to whole pixels.
    int px(double screenPixels) const;
    static int round(double v); // to the nearest, halves to even

    // Column c (1..12) of the plot and slot s (1..24) of its two-bar form.
    int columnLeft(int c) const;
    int columnRight(int c) const { return columnLeft(c + 1); }
    int columnCentre(int c) const;
    int slotLeft(int s) const;
    int slotRight(int s) const { return slotLeft(s + 1); }
    int slotCentre(int s) const;

    // The height at which a deviation d from averageEnergy ends: half the
    // plot height stands for averageEnergy; clamped 5 pixels below the top
    // and, beyond the bottom edge, 5 pixels above it.
    int levelY(double d, double averageEnergy) const;

    // --- primitives -----------------------------------------------------
    enum class Dash
    {
        Solid,
        Dot,
    };
    void line(int x1, int y1, int x2, int y2, const QColor& colour, double width = 1,
              Dash dash = Dash::Solid);
    // The area from (x1, y1) up to but not including (x2, y2), filled and
    // outlined on its edge; an empty area draws nothing.
    void rectangle(int x1, int y1, int x2, int y2, const QColor& fill,
                   const QColor& outline = QColor());
    void polygon(const QPolygon& points, const QColor& fill, const QColor& outline = QColor());
    // Text with its top-left corner at (x, y), moved in where it would
    // cross the chart's edge. sizeDelta adds screen pixels.
    void text(int x, int y, const QString& s, const QColor& colour, bool bold = false,
              int sizeDelta = 0);
    void textCentred(int cx, int y, const QString& s, const QColor& colour, bool bold = false);
    int textWidth(const QString& s, bool bold = false, int sizeDelta = 0) const;
    // The height of a line of text.
    int textHeight(bool bold = false, int sizeDelta = 0) const;
    // A font of the family and point size as a 96 dpi screen shows it,
    // scaled to this device.
    QFont namedFont(const QString& family, double points, bool bold = false) const;
    // Text in `font` with its top-left corner at (x, y).
    void textInFont(int x, int y, const QString& s, const QColor& colour, const QFont& font);
    // Text centred on (cx, cy) both ways; the default font when none given.
    void textCentredOn(int cx, int cy, const QString& s, const QColor& colour,
                       const QFont& font = QFont(), bool useFont = false);
    // A path filled and outlined; `width` in screen pixels.
    void path(const QPainterPath& path, const QColor& fill, const QColor& outline = QColor(),
              double width = 1, Dash dash = Dash::Solid);
    void ellipse(const QRectF& bounds, const QColor& fill, const QColor& outline = QColor(),
                 double width = 1, Dash dash = Dash::Solid);
    // A background picture with its top-left corner at (x, y), at the
    // device's scale; pixels made transparent stay unpainted.
    void picture(const QImage& image, int x, int y);
    // The picture's width and height on this device.
    QSize pictureSize(const QImage& image) const;

    // --- frame steps ----------------------------------------------------
    // The vertical axis, the base line and the averageEnergy figure.
    void axes(double averageEnergy, const QString& figure);
    // The hand/foot divider from the bottom up to `top`.
    void handFootDivider(int top);
    // Column dividers from `dividerTop` down; centre lines from `centreTop`
    // to `centreBottom`.
    void columnLines(int dividerTop, int centreTop, int centreBottom);
    // The four dotted limit lines with their absolute levels.
    void referenceLines(const AnalysisResult& r);
    // Short ticks along the vertical axis.
    void ticks();
    // The three class swatches with "正常", "注意", "警告". The swatches sit
    // at `swatchInset` right of their slot, from `top` for `height` pixels.
    void legend(int top = 2, int height = 20, int swatchInset = 2, int width = 23);
    void legend(const QString (&texts)[3], int top = 2, int height = 20, int swatchInset = 2,
                int width = 23);
    // Name (green, H - 46) and phase (blue, H - 30) under every column.
    void columnLabels(const PointTables& tables, int nameY, int phaseY);
    // The left/right difference arrow at the top of column c: right-pointing
    // for a positive class, left-pointing for a negative one, none for 0.
    void sideArrow(int c, int cls, const QColor& mild = ChartColours::AttentionColour,
                   const QColor& strong = ChartColours::WarningColour);
    // "左    右" (red) under columns 1 and 7, "Hand  手" under 4, "Foot 足"
    // under 10.
    void sideAndLimbLabels(int y);

private:
    QFont fontFor(bool bold, int sizeDelta) const;

    QPainter& p_;
    ChartPaint paint_;
    double w_ = 0; // W as a real number
};

} // namespace vyra
