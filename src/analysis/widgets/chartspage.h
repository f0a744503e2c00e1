#pragma once

// Page "分析圖表": the six chart groups with their choices, the chart canvas,
// the blinking low-energy notice, and the measurement list that drops down
// over the chart.

#include "analysis/charts/charts.h"
#include "analysis/widgets/analysispage.h"

class QTableView;
class QToolButton;

namespace vyra {

class ChartCanvas;

class ChartsPage final : public AnalysisPage
{
    Q_OBJECT
public:
    explicit ChartsPage(AnalysisState& state, QWidget* parent = nullptr);
    ~ChartsPage() override;

    QString caption() const override { return QStringLiteral("分析圖表"); }
    QString hint() const override;
    void refresh() override;
    void entered() override;

    ChartId currentChart() const;
    void chooseChartGroup(int group);
    void chooseChart(int choice);
    // The drop-down measurement list is closed whenever another page shows.
    void hideMeasurementList();
    // The drop-down list is offered only when the subject has stored rows.
    void setMeasurementListEnabled(bool enabled);
    // "複製圖表": the chart on screen onto the clipboard as a picture.
    void copyChart();

private:
    void fitMeasurementList();
    void redrawChart();
    void updateChartButtons();
    void updateLowEnergy();
    void blink();

    int blinkTimer_ = 0;
    bool blinkOn_ = true;

    ChartCanvas* canvas_ = nullptr;
    QLabel* chartCaption_ = nullptr;
    QToolButton* groupButtons_[6] = {};
    QToolButton* choiceButtons_[4] = {};
    QLabel* lowEnergyLabel_ = nullptr;
    QLabel* lowEnergyLamp_ = nullptr;
    QToolButton* loadRecordsButton_ = nullptr;
    QToolButton* copyButton_ = nullptr;
    // The chart background pictures delivered with the program.
    QString installedPictures_;
    QTableView* measurementRows_ = nullptr;
};

} // namespace vyra
