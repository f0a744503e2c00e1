// The full printed report (every option ticked, detailed form, a measurement
// with many findings and long advice texts) written as a PDF file at 600 dpi.
// Goal: under 2 s. The size of the file is reported beside the time.
#include "analysis/report/printreport.h"
#include "report/reportfixture.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vyra;

namespace {

void FullReportPdf(benchmark::State& state)
{
    const ReportContent content = testing::reportContent();
    const ReportOptions options = testing::allOptions();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        if (!WriteReportPdf(path, content, options)) {
            state.SkipWithError("the PDF was not written");
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    state.counters["pages"] = 0;
    // Pages: count the page objects the writer produced.
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        state.counters["pages"] = double(f.readAll().count("/Type /Page\n"));
}
BENCHMARK(FullReportPdf)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
