#pragma once

// The chart canvas of the analysis window: a white area on which the chosen
// chart is drawn by its painter, again on every repaint.

#include "analysis/charts/charts.h"

#include <QWidget>

namespace vyra {

class ChartCanvas : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CanvasWidth = 965;
    static constexpr int CanvasHeight = 554;

    explicit ChartCanvas(QWidget* parent = nullptr);

    // What to draw; a null result or ChartId::None leaves the canvas empty.
    void setChart(ChartId id, const ChartInput& input);
    ChartId chart() const { return id_; }
    // Whether the current chart drew anything.
    bool drawsChart() const;

    // The canvas as an image, as the screen shows it.
    QImage render() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintOn(QPainter& painter) const;

    ChartId id_ = ChartId::None;
    ChartInput input_;
    AnalysisResult result_;
    bool hasResult_ = false;
};

} // namespace vyra
