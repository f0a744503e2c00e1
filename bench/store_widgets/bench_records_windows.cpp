// How the browse and save windows respond on a large database: opening,
// sorting, searching and moving between subjects. The database is generated
// once (100,000 subjects and 1,000,000 measurements by default) and kept
// for later runs.
//
// With --shots DIR it saves pictures of the browse, save and edit windows
// on a small database instead.

#include "core/clock.h"
#include "core/daynumber.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "store/connections.h"
#include "store/generator.h"
#include "store/measurementlist.h"
#include "store/measurementstore.h"
#include "store/subjectlist.h"
#include "store/widgets/recordswindow.h"
#include "store/widgets/savewindow.h"
#include "store/widgets/subjecteditwindow.h"
#include "store/widgets/subjectgrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace vyra;

namespace {

// Times the browse and save windows against one shared connection in g_db, which main opens before
// Google Benchmark runs and releases afterwards. Each benchmark builds its own Workspace from the
// global settings and clock, with subject A050000 preselected, and hands the connection over
// through RecordsServices. The sorting and search benchmarks change subjectSortColumn and set it
// back to 1 at the end. With --shots, main runs no benchmarks. It points g_db at a generated
// 60-subject database instead and saves pictures of three windows.
QSqlDatabase g_db;
Settings* g_settings = nullptr;
VirtualClock* g_clock = nullptr;
// Set from countSubjects in main. It is the upper bound for the random rows in
// BM_MoveBetweenSubjects.
int g_subjects = 0;

std::unique_ptr<Workspace> workspace()
{
    auto ws = std::make_unique<Workspace>(*g_settings, QString(), *g_clock, DataFolder());
    ws->subject.number = QStringLiteral("A050000");
    return ws;
}

RecordsServices services()
{
    RecordsServices s;
    s.db = g_db;
    return s;
}

// Lets pending layout and paint work run inside the timed loop, so that each iteration also counts
// the drawing its change causes.
void processEvents()
{
    QApplication::processEvents();
}

// A window is built and destroyed in every iteration. The 1000x500 grid size gives each run the
// same visible area, and DoNotOptimize keeps the measurement count from being discarded.
void BM_OpenBrowseWindow(benchmark::State& state)
{
    auto ws = workspace();
    for (auto _ : state) {
        RecordsWindow w(*ws, true, services());
        w.subjectGrid()->resize(1000, 500);
        processEvents();
        benchmark::DoNotOptimize(w.measurements()->count());
    }
}
BENCHMARK(BM_OpenBrowseWindow)->Unit(benchmark::kMillisecond);

void BM_OpenSaveWindow(benchmark::State& state)
{
    auto ws = workspace();
    for (auto _ : state) {
        SaveWindow w(*ws, services());
        processEvents();
        benchmark::DoNotOptimize(w.selected().CustNo);
    }
}
BENCHMARK(BM_OpenSaveWindow)->Unit(benchmark::kMillisecond);

// One heading click, alternating between the columns.
void BM_SortBrowse(benchmark::State& state)
{
    auto ws = workspace();
    RecordsWindow w(*ws, true, services());
    w.show();
    // Iteration n sorts by columns[n % 6]. For example, the seventh click (i = 6) uses index 0,
    // column 2. Column 1 appears twice, so most clicks change the column.
    const int columns[] = {2, 6, 4, 1, 8, 1};
    int i = 0;
    for (auto _ : state) {
        w.sortByColumn(columns[i++ % 6]);
        processEvents(); // the grid paints its visible rows
    }
    // Puts the sort column back to 1 after the loop, the same way BM_SearchByName does.
    ws->subjectSortColumn = 1;
}
BENCHMARK(BM_SortBrowse)->Unit(benchmark::kMillisecond);

void BM_SearchByName(benchmark::State& state)
{
    auto ws = workspace();
    // The window opens with sort column 2. Iteration n searches prefixes[n % 4], each of them one
    // character.
    ws->subjectSortColumn = 2;
    RecordsWindow w(*ws, true, services());
    w.show();
    const QStringList prefixes{QStringLiteral("王"), QStringLiteral("陳"), QStringLiteral("林"),
                               QStringLiteral("張")};
    int i = 0;
    for (auto _ : state) {
        w.search(prefixes.at(i++ % prefixes.size()));
        processEvents();
    }
    ws->subjectSortColumn = 1;
}
BENCHMARK(BM_SearchByName)->Unit(benchmark::kMillisecond);

// Moving to another subject rebuilds its measurement list and the counts.
void BM_MoveBetweenSubjects(benchmark::State& state)
{
    auto ws = workspace();
    RecordsWindow w(*ws, true, services());
    w.show();
    // The fixed seed 7 repeats the same row sequence on every run. With no subjects, std::max
    // keeps the range at 0..0.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> row(0, std::max(0, g_subjects - 1));
    for (auto _ : state) {
        SubjectGrid::goToRow(w.subjectGrid(), row(random));
        processEvents();
    }
}
BENCHMARK(BM_MoveBetweenSubjects)->Unit(benchmark::kMillisecond);

// The small database lives in a QTemporaryDir that is removed when this function returns.
int shots(const QString& out)
{
    QTemporaryDir dir;
    store::GeneratorOptions o;
    o.subjects = 60;
    o.measurements = 400;
    const QString path = dir.filePath(QStringLiteral("vyra6.mdb"));
    QString error;
    if (!store::generateDatabase(path, o, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Replaces g_db, so services() hands this small database to every window below.
    g_db = openDatabaseFile(path, QStringLiteral("Shots"), store::DbKind::Main, false, &error);
    QDir().mkpath(out);
    Workspace ws(*g_settings, QString(), *g_clock, DataFolder());
    // The subject at row 3 of the list is preselected in the browse window and loaded in the edit
    // window. When there is no such row, an empty number is used.
    SubjectList probe(g_db);
    probe.open(1);
    const auto s = probe.subjectAt(3);
    probe.close();
    ws.subject.number = s ? s->CustNo : QString();
    {
        RecordsWindow w(ws, true, services());
        w.resize(1180, 720);
        w.show();
        w.toggleDetail();
        processEvents();
        w.measurementGrid()->setFocus();
        w.activate(RecordsWindow::ActiveList::Measurements);
        processEvents();
        w.grab().save(out + QStringLiteral("/records-browse.png"));
    }
    {
        // The save window opens with no preselected subject. It is then moved to row 5, both as
        // the chosen row and in its grid.
        ws.subject.number.clear();
        SaveWindow w(ws, services());
        w.resize(1000, 640);
        w.show();
        w.chooseRow(5);
        SubjectGrid::goToRow(w.grid(), 5);
        processEvents();
        w.grab().save(out + QStringLiteral("/records-save.png"));
    }
    {
        auto subject = loadSubject(g_db, s ? s->CustNo : QString());
        // If loadSubject finds nothing, the window shows a default SubjectRecord.
        SubjectEditWindow w(SubjectEditWindow::Mode::Change, g_db,
                            subject.value_or(SubjectRecord{}), {});
        w.show();
        processEvents();
        w.grab().save(out + QStringLiteral("/records-edit.png"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller chose one, so the program needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);
    Settings settings;
    VirtualClock clock;
    g_settings = &settings;
    g_clock = &clock;

    QStringList args = QApplication::arguments();
    // i > 0 skips the program name. The option only counts when a value follows it.
    if (const int i = args.indexOf(QStringLiteral("--shots")); i > 0 && i + 1 < args.size())
        return shots(args.at(i + 1));

    QString path = QDir::temp().filePath(QStringLiteral("vyra-bench-records.mdb"));
    store::GeneratorOptions o;
    o.subjects = 100000;
    o.measurements = 1000000;
    // The loop stops one argument before the end, so every option it matches has a value. A later
    // occurrence overrides an earlier one.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--database"))
            path = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--subjects"))
            o.subjects = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--measurements"))
            o.measurements = args.at(i + 1).toInt();
    }
    QString error;
    // An existing file is reused as it is, so --subjects and --measurements only take effect when
    // the path does not exist yet.
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "generating %d subjects and %d measurements in %s\n", o.subjects,
                     o.measurements, qPrintable(path));
        QElapsedTimer t;
        t.start();
        // Generated under a temporary name and renamed when complete, so that an
        // interrupted generation is made again on the next run, never reused.
        const QString part = path + QStringLiteral(".part");
        if (!store::generateDatabase(part, o, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        if (!QFile::rename(part, path)) {
            std::fprintf(stderr, "cannot rename %s to %s\n", qPrintable(part), qPrintable(path));
            return 1;
        }
        std::fprintf(stderr, "generated in %.1f s\n", double(t.elapsed()) / 1000);
    }
    g_db = openDatabaseFile(path, QStringLiteral("Bench"), store::DbKind::Main, false, &error);
    if (!g_db.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    g_subjects = countSubjects(g_db);
    std::fprintf(stderr, "%d subjects, %d measurements\n", g_subjects, countAllMeasurements(g_db));

    // The benchmark library sees only the program name, so command-line options are not passed to
    // it as benchmark flags.
    int bargc = 1;
    benchmark::Initialize(&bargc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The last handle is released before the named connection is closed, so no copy of it is still
    // held at that point.
    g_db = QSqlDatabase();
    closeConnection(QStringLiteral("Bench"));
    return 0;
}
