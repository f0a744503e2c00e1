// Speed of `vyra-cli analyse --batch` beside the analysis alone, in one run.
// The batch reads JSON cases (as bench/analysis/batch.sh makes them), runs
// the analysis and the finding lists and writes one JSON answer per case; the
// reference is AnalyseMeasurement on the same cases in this process, on one
// core. The goal: the batch answers at least 40 % of the reference rate. The
// answers are counted and dropped, so that no disk takes part.
//   bench_analyse_batch [--cases N]

#include "analysis/analysis.h"
#include "app/cli/commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace vyra;

namespace {

constexpr double GoalRatio = 0.40;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The cases of batch.sh: 24 values with one decimal, the sex, a measuring
// time, most with a birthday and half with quality scores.
std::vector<AnalysisInput> makeCases(int n, const QString& file)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<AnalysisInput> cases(static_cast<std::size_t>(n));
    std::string text;
    text.reserve(std::size_t(n) * 330);
    char buf[64];
    for (int i = 0; i < n; ++i) {
        AnalysisInput& in = cases[std::size_t(i)];
        text += "{\"id\":" + std::to_string(i) + ",\"values\":[";
        for (int p = 0; p < 24; ++p) {
            std::snprintf(buf, sizeof buf, "%s%.1f", p ? "," : "", 5 + unit(rng) * 115);
            text += buf;
            in.values[std::size_t(p)] = std::strtod(buf + (p ? 1 : 0), nullptr);
        }
        in.male = unit(rng) < 0.5;
        text += in.male ? "],\"male\":true" : "],\"male\":false";
        text += ",\"measuredAt\":\"2024-06-01 10:00:00\"";
        in.measuredAt = 45444.416666666664;
        if (unit(rng) < 0.7) {
            const int y = 1930 + int(unit(rng) * 85);
            const int m = 1 + int(unit(rng) * 12);
            const int d = 1 + int(unit(rng) * 28);
            std::snprintf(buf, sizeof buf, ",\"birthday\":\"%04d-%02d-%02d\"", y, m, d);
            text += buf;
            in.birthday = 45444 - (2024 - y) * 365.25;
        }
        if (unit(rng) < 0.5) {
            text += ",\"quality\":[";
            for (int p = 0; p < 24; ++p) {
                std::snprintf(buf, sizeof buf, "%s%.1f", p ? "," : "", 50 + unit(rng) * 50);
                text += buf;
                in.quality[std::size_t(p)] = std::strtod(buf + (p ? 1 : 0), nullptr);
            }
            text += "]";
        }
        text += "}\n";
    }
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(text.data(), qint64(text.size())) != qint64(text.size()))
        std::exit(2);
    return cases;
}

// Takes the answers and keeps only their size.
class Sink : public QIODevice
{
public:
    qint64 bytes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override
    {
        bytes += n;
        return n;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int n = 200000;
    const QStringList args = QCoreApplication::arguments();
    if (const int i = args.indexOf(QStringLiteral("--cases")); i > 0 && i + 1 < args.size())
        n = args.at(i + 1).toInt();

    QTemporaryDir dir;
    const QString casesFile = dir.filePath(QStringLiteral("cases.jsonl"));
    const std::vector<AnalysisInput> cases = makeCases(n, casesFile);

    // The reference: the analysis alone, one core.
    QElapsedTimer t;
    t.start();
    double sink = 0;
    for (const AnalysisInput& in : cases)
        if (const auto r = AnalyseMeasurement(in))
            sink += r->eci;
    const double referenceRate = n / (double(t.nsecsElapsed()) / 1e9);

    // The batch, in this process.
    Sink answers;
    answers.open(QIODevice::WriteOnly);
    QTextStream out(&answers);
    QString errText;
    QTextStream err(&errText);
    const double cpu0 = cpuSeconds();
    t.restart();
    const int status =
        cli::run({QStringLiteral("analyse"), QStringLiteral("--batch"), casesFile}, {out, err});
    const double wall = double(t.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    out.flush();
    if (status != 0) {
        std::fprintf(stderr, "analyse --batch failed (%d): %s\n", status, qPrintable(errText));
        return 2;
    }
    const double batchRate = n / wall;
    const double ratio = batchRate / referenceRate;
    std::printf("%d cases, answers %.1f MB (checksum %.3f)\n", n, double(answers.bytes) / 1e6,
                sink);
    std::printf("%-46s %10.0f cases/s\n", "analysis alone, one core (reference)", referenceRate);
    std::printf("%-46s %10.0f cases/s  %.0f cases per CPU second\n", "analyse --batch, wall",
                batchRate, n / cpu);
    std::printf("%-46s %9.1f %%  goal >= %.0f %%  %s\n", "batch / reference", 100 * ratio,
                100 * GoalRatio, ratio >= GoalRatio ? "ok" : "MISSED");
    return ratio >= GoalRatio ? 0 : 1;
}
