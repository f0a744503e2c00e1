// Painting each chart into a 1000 x 600 image, as on every resize of the
// chart canvas and twenty at a time for the printed report. Goal: each chart
// well under 5 ms. The background pictures are the delivered ones of the
// build tree.
#include "analysis/analysis.h"
#include "analysis/charts/charts.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace vyra;

namespace {

const AnalysisResult& result()
{
    static const AnalysisResult r = [] {
        AnalysisInput in;
        const double values[24] = {46, 41, 52, 44, 38, 55, 40, 37, 47, 45, 36, 50,
                                   42, 71, 24, 33, 62, 48, 40, 66, 21, 30, 58, 51};
        for (int i = 0; i < 24; ++i) {
            in.values[std::size_t(i)] = values[i];
            in.quality[std::size_t(i)] = 50 + 2 * i;
        }
        in.measuredAt = 46000.43;
        return *AnalyseMeasurement(in);
    }();
    return r;
}

void BM_DrawChart(benchmark::State& state, ChartId id)
{
    ChartInput in;
    in.result = &result();
    in.measuredAt = 46000.43;
    in.pictureFolder = QStringLiteral(VYRA_BUILD_DIR "/data/Data");
    QImage img(1000, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        drawChart(id, p, QRectF(0, 0, 1000, 600), in);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (ChartId id : allCharts())
        benchmark::RegisterBenchmark(chartName(id).toStdString().c_str(), BM_DrawChart, id)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
