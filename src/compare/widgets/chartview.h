#pragma once

// A window area that a chart painter draws into: white, and the painter
// over the whole area.

#include "analysis/charts/chartpaint.h"

#include <QPainter>
#include <QWidget>

#include <functional>

namespace vyra {

class ChartView : public QWidget
{
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const ChartPaint&)>;
    explicit ChartView(Painter painter, QWidget* parent = nullptr);

    // The chart as this view shows it, at any size (for tests and pictures).
    QImage render(const QSize& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter painter_;
};

} // namespace vyra
