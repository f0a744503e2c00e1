// The progress view reads a subject's measurements in one query and
// analyses each; it stays instant for hundreds of measurements. With
// --shots DIR it saves pictures of the comparison windows instead.
#include "compare/progress.h"
#include "compare/widgets/comparewindows.h"
#include "compare/widgets/comparisonentrywindow.h"
#include "compare/widgets/comparisonwindow.h"
#include "compare/widgets/multiplecomparisonwindow.h"
#include "compare/widgets/progresswindow.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "store/connections.h"
#include "store/measurementstore.h"
#include "store/widgets/subjectgrid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace vyra;

namespace {

// The one connection shared by `fill`, both benchmarks and `shots`; `openDatabase` in `main` sets
// it before any of them runs.
QSqlDatabase g_db;

// A subject with `count` measurements, one a week, drifting slowly.
void fill(const QString& number, const QString& name, bool male, int count, double start)
{
    // Every subject gets the same DBirth. Measurement k falls 7·k days after `start`, plus 0.4 and
    // 0.01·(k % 5); every third one (k = 0, 3, 6, …) has EkVota set.
    SubjectRecord s;
    s.CustNo = number;
    s.Name = name;
    s.Sex = male;
    s.DBirth = 25000;
    insertSubject(g_db, s);
    // The copy refers to the same connection as `g_db`, so every insert below runs inside this one
    // transaction. `refreshPreMea` is called after the commit, when all the rows are in place.
    QSqlDatabase db = g_db;
    db.transaction();
    for (int k = 0; k < count; ++k) {
        MeasurementRecord m;
        m.CustNo = number;
        m.EkDate = start + 7 * k + 0.4 + 0.01 * (k % 5);
        m.EkVota = k % 3 == 0;
        // Worked value for k = 0, p = 2: 32 + 0 + 9·sin(3.4) ≈ −2.30, plus 8 because p % 6 == 2,
        // minus 0 because p < 12, giving about 37.70. The drift term is 0.6·k / (1 + count/20);
        // for count 500 the divisor is 26, so k = 499 adds about 11.5.
        for (int p = 0; p < 24; ++p)
            m.EK[std::size_t(p)] = 32 + 0.6 * k / (1 + count / 20.0) +
                                   9 * std::sin(p * 1.7 + k * 0.5) + (p % 6 == 2 ? 8 : 0) -
                                   (p >= 12 ? 3 : 0);
        insertMeasurement(g_db, m);
    }
    db.commit();
    refreshPreMea(g_db, number);
}

bool openDatabase(const QString& path)
{
    QString error;
    g_db = openDatabaseFile(path, QStringLiteral("Bench"), store::DbKind::Main, false, &error);
    // The error text is printed only when the open fails; the caller stops on false.
    if (!g_db.isValid())
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return g_db.isValid();
}

void BM_ProgressOfSubject(benchmark::State& state)
{
    // P500 must exist: `main` fills it before the benchmarks run, and the optional is dereferenced
    // unchecked.
    const SubjectRecord s = *loadSubject(g_db, QStringLiteral("P500"));
    for (auto _ : state) {
        // Each iteration includes the database query as well as `progressOf`, so the figure is the
        // whole cost of reading and analysing the subject.
        const auto points = progressOf(s, loadMeasurements(g_db, s.CustNo), PointTables{});
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_ProgressOfSubject)->Unit(benchmark::kMillisecond);

void BM_ProgressChart(benchmark::State& state)
{
    const SubjectRecord s = *loadSubject(g_db, QStringLiteral("P500"));
    // The points are computed once here, so the loop times only the painting.
    const auto points = progressOf(s, loadMeasurements(g_db, s.CustNo), PointTables{});
    QImage img(1000, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        ProgressChartInput in{&points, true};
        DrawProgressChart(p, QRectF(img.rect()), in, ChartPaint{});
    }
}
BENCHMARK(BM_ProgressChart)->Unit(benchmark::kMillisecond);

void settle()
{
    // Five passes of the event loop let posted events run before the window is grabbed.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

int shots(const QString& out)
{
    // `main` returns into this function before P500 is filled, so the screenshots see only the
    // three subjects inserted below.
    Settings settings;
    settings.set(Settings::PracticeText1, QStringLiteral("VYRA 示範診所"));
    VirtualClock clock;
    Workspace ws(settings, QString(), clock, DataFolder());
    fill(QStringLiteral("A0012"), QStringLiteral("陳志明"), true, 10, 46000);
    fill(QStringLiteral("B0345"), QStringLiteral("林淑芬"), false, 4, 46030);
    fill(QStringLiteral("C0678"), QStringLiteral("黃建宏"), true, 2, 46050);
    CompareState state;
    state.db = g_db;
    ws.subject.number = QStringLiteral("A0012");
    ws.subject.name = QStringLiteral("陳志明");
    // `front()` needs at least one row; A0012 has 10. The current measurement copies that row's
    // values, with its date moved 0.1 later.
    const auto latest = loadMeasurements(g_db, QStringLiteral("A0012")).front();
    ws.measurement.values = latest.EK;
    ws.measurement.date = latest.EkDate + 0.1;
    QDir().mkpath(out);
    {
        ComparisonWindow w(ws, state);
        w.resize(1024, 740);
        w.show();
        settle();
        // Row 8 of A0012's ten measurements is selected before `chooseComparison`.
        SubjectGrid::goToRow(w.measurementGrid(), 8);
        w.chooseComparison();
        w.measurementGrid()->setFocus();
        settle();
        w.grab().save(out + QStringLiteral("/compare-two.png"));
        w.setChartStyle(ComparisonStyle::Curve);
        settle();
        w.grab().save(out + QStringLiteral("/compare-two-curve.png"));
    }
    {
        ComparisonEntryWindow w(ws, state);
        w.resize(1024, 640);
        w.show();
        settle();
        // For both A0012 and B0345, measurement rows 0, 2 and 3 are added to the set; B0345 has
        // four measurements, so row 3 exists for both.
        for (const char* number : {"A0012", "B0345"}) {
            SubjectGrid::goToRow(w.subjectGrid(),
                                 w.subjects()->findNumber(QString::fromLatin1(number)));
            w.focusGrid(ComparisonEntryWindow::Focus::Measurements);
            for (int r : {0, 2, 3}) {
                SubjectGrid::goToRow(w.measurementGrid(), r);
                w.addCurrentMeasurement();
            }
        }
        w.setGrid()->setFocus();
        w.clickSetRow(1);
        settle();
        w.grab().save(out + QStringLiteral("/compare-entries.png"));
    }
    {
        MultipleComparisonWindow w(ws, state);
        w.resize(1024, 700);
        w.show();
        settle();
        w.chooseRow(0);
        settle();
        w.grab().save(out + QStringLiteral("/compare-multiple.png"));
    }
    {
        // A0012 was inserted above, so the unchecked dereference finds it.
        ProgressWindow w(ws, state, *loadSubject(g_db, QStringLiteral("A0012")));
        w.resize(1024, 700);
        w.show();
        settle();
        w.grab().save(out + QStringLiteral("/compare-progress.png"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is forced to offscreen only when the caller left it unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);
    QTemporaryDir dir;
    if (!openDatabase(dir.filePath(QStringLiteral("vyra6.mdb"))))
        return 1;
    const QStringList args = QApplication::arguments();
    // `--shots` counts only after the program name (index above 0) and with a folder after it; in
    // that case no benchmark runs.
    const int shotsAt = int(args.indexOf(QStringLiteral("--shots")));
    if (shotsAt > 0 && shotsAt + 1 < args.size())
        return shots(args.at(shotsAt + 1));
    // P500 gets 500 weekly measurements, the size the two benchmarks read.
    fill(QStringLiteral("P500"), QStringLiteral("Bench"), true, 500, 40000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
