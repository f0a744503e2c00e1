/*
 * Keeps its own copy of the chart input and of the result, so the chart can be repainted or
 * rendered after the caller's data is gone. The widget and render both paint through paintOn, so
 * the image matches the screen.
 */
#include "analysis/widgets/chartcanvas.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace vyra {

ChartCanvas::ChartCanvas(QWidget* parent) : QWidget(parent)
{
    setFixedSize(CanvasWidth, CanvasHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartCanvas::setChart(ChartId id, const ChartInput& input)
{
    id_ = id;
    input_ = input;
    hasResult_ = input.result != nullptr;
    if (hasResult_)
        result_ = *input.result;
    // The copied input's result pointer is turned to the member copy, so it never refers to the
    // caller's result.
    input_.result = hasResult_ ? &result_ : nullptr;
    update();
}

bool ChartCanvas::drawsChart() const
{
    return hasResult_ && canDrawChart(id_);
}

void ChartCanvas::paintOn(QPainter& painter) const
{
    // Filling the whole canvas before anything else is what lets the widget declare opaque
    // painting.
    painter.fillRect(QRect(0, 0, CanvasWidth, CanvasHeight), Qt::white);
    if (hasResult_)
        drawChart(id_, painter, QRectF(0, 0, CanvasWidth, CanvasHeight), input_);
}

QImage ChartCanvas::render() const
{
    QImage img(CanvasWidth, CanvasHeight, QImage::Format_RGB32);
    QPainter p(&img);
    paintOn(p);
    return img;
}

void ChartCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintOn(p);
}

void ChartCanvas::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT clicked();
    QWidget::mousePressEvent(event);
}

} // namespace vyra
