// Benchmarks of the records store on a large generated database:
//   - the subject list opened in every sort order and positioned on a
//     subject (target 50 ms), searching by the sort column (20 ms), a
//     subject's measurement list (5 ms);
//   - PreMea recomputation for all subjects (3 s);
//   - converting an older SQLite database against a raw INSERT INTO ...
//     SELECT of the same rows (at most 3 times as long);
//   - the same list, search, measurement list and PreMea cases on a
//     PostgreSQL server beside the file, after `vyra-cli db copy` of the
//     whole database to it, timed against the server's own bulk load
//     (COPY FROM of CSV files that sqlite3 dumped from the file).
//
//   bench_store [--dir DIR] [--subjects N] [--measurements N] [--skip-conversion]
//               [--skip-server]
//
// The server is a throwaway one that tools/pg-test-server.sh starts in a
// temporary folder and stops at the end.
//
// The generated databases are kept in DIR (default /tmp/vyra-bench) and
// reused when their size matches. Prints a table and exits 1 when a target
// is missed.

#include "app/cli/commands.h"
#include "core/datafolder.h"
#include "core/daynumber.h"
#include "core/formats.h"
#include "store/backup.h"
#include "store/connections.h"
#include "store/conversion.h"
#include "store/dialect.h"
#include "store/generator.h"
#include "store/mainlocation.h"
#include "store/measurementlist.h"
#include "store/measurementstore.h"
#include "store/schema.h"
#include "store/subjectlist.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace vyra;

namespace {

// Durations in milliseconds of one case: `row` checks the maximum against the target and prints
// the median beside it.
struct Stat
{
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double median() const
    {
        if (ms.empty())
            return 0;
        auto v = ms;
        std::sort(v.begin(), v.end());
        // For an even count this takes the upper of the two middle values, e.g. {1, 2, 3, 4} gives
        // 3.
        return v[v.size() / 2];
    }
};

double elapsedMs(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Counts missed targets from every row and from the conversion ratio; `main` exits 1 when it is
// nonzero.
int failures = 0;

void row(const char* what, const Stat& s, double target)
{
    // A case passes only when its slowest sample is within the target.
    const bool ok = s.max() <= target;
    if (!ok)
        ++failures;
    std::printf("%-62s n=%4zu  median %9.2f ms  max %9.2f ms  target %7.0f ms  %s\n", what,
                s.ms.size(), s.median(), s.max(), target, ok ? "ok" : "MISSED");
}

void row(const QString& engine, const char* what, const Stat& s, double target)
{
    // The same row with the engine name in brackets before the label.
    row(qPrintable(QStringLiteral("[%1] %2").arg(engine, QString::fromUtf8(what))), s, target);
}

QString ensureDatabase(const QString& dir, const QString& name, int subjects, int measurements,
                       bool legacy)
{
    // The file name carries both sizes, so other sizes generate a new file; an existing file of
    // that name is reused without checking its contents.
    const QString path = QDir(dir).filePath(
        QStringLiteral("%1-%2-%3.mdb").arg(name).arg(subjects).arg(measurements));
    if (QFile::exists(path))
        return path;
    std::printf("generating %s ...\n", qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    store::GeneratorOptions o;
    o.subjects = subjects;
    o.measurements = measurements;
    o.legacyLayout = legacy;
    QString error;
    // The database is generated under a .part name and renamed only on success, so an interrupted
    // run leaves nothing under the final name for the next run to reuse.
    if (!store::generateDatabase(path + QStringLiteral(".part"), o, &error) ||
        !QFile::rename(path + QStringLiteral(".part"), path)) {
        std::fprintf(stderr, "cannot generate %s: %s\n", qPrintable(path), qPrintable(error));
        std::exit(2);
    }
    std::printf("  generated in %.1f s\n", elapsedMs(t) / 1000);
    return path;
}

// The list, search, measurement list and PreMea cases on one database.
bool measureStore(QSqlDatabase db, const QString& engine, int subjects)
{
    std::printf("\n%s\n", qPrintable(engine));
    QString error;
    QElapsedTimer t;
    std::mt19937 rng(7);
    // Numbers are 'A' followed by a six-digit, zero-padded number from 1 to `subjects`, e.g. 42
    // gives A000042.
    std::uniform_int_distribution<int> pickSubject(1, subjects);
    auto randomNumber = [&] {
        return QStringLiteral("A%1").arg(pickSubject(rng), 6, 10, QLatin1Char('0'));
    };

    // A view shows about 30 rows around the current one and asks for every
    // column of them.
    auto showAround = [](SubjectList& list, int r) {
        // Reads every column of rows r−10 to r+19, clipped to the list; for r = −1 the window
        // starts at row 0.
        for (int i = std::max(0, r - 10); i < std::min(list.rowCount(), r + 20); ++i)
            for (int c = 0; c < SubjectList::ColumnCount; ++c)
                list.data(list.index(i, c));
    };

    // 1. Open in every sort order and position on a subject.
    Stat open, openFirst, scroll;
    // Columns 1..11 in both directions (a negative column opens in descending order), five random
    // subjects each: 110 samples for opening and scrolling and 22 for the first page.
    for (int col = 1; col <= 11; ++col) {
        for (int sign : {1, -1}) {
            for (int k = 0; k < 5; ++k) {
                const QString no = randomNumber();
                t.restart();
                SubjectList list(db);
                list.open(sign * col);
                const int r = list.locate(no);
                showAround(list, r);
                open.add(elapsedMs(t));
                // A missing or wrong row stops this engine's cases with false, and `main` then
                // exits 2.
                if (r < 0 || list.subjectAt(r)->CustNo != no) {
                    std::fprintf(stderr, "positioning failed for %s in order %d\n", qPrintable(no),
                                 sign * col);
                    return false;
                }
                // Scrolling a page further.
                t.restart();
                // r + 30 shows rows r+20..r+49, the page just past the rows already read.
                showAround(list, r + 30);
                scroll.add(elapsedMs(t));
            }
            t.restart();
            SubjectList list(db);
            list.open(sign * col);
            showAround(list, 0);
            // One sample per order and direction, with no positioning.
            openFirst.add(elapsedMs(t));
        }
    }
    row(engine, "subject list: open in a sort order, show first page", openFirst, 50);
    row(engine, "subject list: open, position on a subject, show", open, 50);
    row(engine, "subject list: scroll one page", scroll, 50);

    // Header clicks: reorder and find the current subject again.
    Stat click;
    {
        // A single list is reused for all eleven clicks; `headerClicked` returns the row of the
        // given subject in the new order, which is then shown.
        SubjectList list(db);
        list.open(1);
        for (int col = 1; col <= 11; ++col) {
            const QString no = randomNumber();
            t.restart();
            const int r = list.headerClicked(col, no);
            showAround(list, r);
            click.add(elapsedMs(t));
        }
    }
    row(engine, "subject list: header click (reorder, find current)", click, 50);

    // Locating by a short prefix that many numbers share, in other orders.
    Stat broad;
    for (int col : {2, -4, 7, -10}) {
        SubjectList list(db);
        list.open(col);
        t.restart();
        // The short prefix is located in two ascending and two descending orders of other columns;
        // a negative row stops the cases.
        const int r = list.locate(QStringLiteral("A0"));
        showAround(list, r);
        broad.add(elapsedMs(t));
        if (r < 0) {
            std::fprintf(stderr, "broad locate failed\n");
            return false;
        }
    }
    row(engine, "subject list: locate a prefix shared by many", broad, 50);

    // 2. Search by the sort column.
    Stat search;
    // Columns 3, 5 and 6 are not searched. For each order the text comes from a random subject's
    // field for that column, e.g. for column 1 the first five characters of the number, so A000042
    // gives A0000.
    for (int col : {1, 2, 4, 7, 8, 9, 10, 11}) {
        for (int sign : {1, -1}) {
            SubjectList list(db);
            list.open(sign * col);
            for (int k = 0; k < 5; ++k) {
                const auto s = loadSubject(db, randomNumber());
                QString text;
                switch (col) {
                case 1:
                    text = s->CustNo.left(5);
                    break;
                case 2:
                    text = s->Name.left(2);
                    break;
                case 4:
                    text = Format::shortDate(s->DBirth);
                    break;
                case 7:
                    text = s->Tel.left(6);
                    break;
                case 8:
                    text = s->Addr.left(8);
                    break;
                case 9:
                    // Empty e-mail and Tel2 fields fall back to fixed texts, so the search still
                    // has a prefix to look for.
                    text = s->EMail.isEmpty() ? QStringLiteral("user1") : s->EMail.left(7);
                    break;
                case 10:
                    text = s->Tel2.isEmpty() ? QStringLiteral("09") : s->Tel2.left(6);
                    break;
                default:
                    text = QStringLiteral("02");
                    break; // Tel3 is empty: not found
                }
                t.restart();
                const auto result = list.search(text);
                // The row is clamped to 0, so a search that finds nothing still shows a page.
                showAround(list, std::max(0, result.row));
                search.add(elapsedMs(t));
            }
        }
    }
    row(engine, "subject list: search by the sort column, show", search, 20);

    // 3. A subject's measurement list.
    Stat mlist;
    // 200 random subjects; each sample covers opening the list and reading every column of its
    // first 30 rows, or fewer when the subject has fewer.
    for (int k = 0; k < 200; ++k) {
        const QString no = randomNumber();
        t.restart();
        MeasurementList list(db);
        list.open(no, 20000);
        for (int i = 0; i < std::min(list.rowCount(), 30); ++i)
            for (int c = 0; c < MeasurementList::ColumnCount; ++c)
                list.data(list.index(i, c));
        mlist.add(elapsedMs(t));
    }
    row(engine, "measurement list of a subject: open and show", mlist, 5);

    // 4. PreMea for all subjects, from scratch.
    {
        QSqlQuery q(db);
        // Clearing PreMea makes the recompute start with nothing stored. The result is empty on
        // failure and otherwise holds the number of rows written.
        q.exec(QStringLiteral("UPDATE EkCust SET PreMea = NULL"));
        Stat pre;
        t.restart();
        const auto n = recomputeAllPreMea(db, &error);
        pre.add(elapsedMs(t));
        if (!n) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        row(engine, qPrintable(QStringLiteral("PreMea for all subjects (%1 written)").arg(*n)), pre,
            3000);
    }
    return true;
}

// --- The server beside the file --------------------------------------------

// Runs a program to its end; its output on failure.
bool runProgram(const QString& program, const QStringList& args, QString* output = nullptr,
                const QString& stdinFile = {})
{
    QProcess p;
    // The two output channels are merged, so a failure prints stdout and stderr together;
    // `waitForFinished(-1)` waits with no time limit.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!stdinFile.isEmpty())
        p.setStandardInputFile(stdinFile);
    p.start(program, args);
    // A crash, a failure to start and a nonzero exit all count as failure; `output` is filled only
    // on success.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed:\n%s\n", qPrintable(program),
                     qPrintable(args.join(QLatin1Char(' '))), p.readAll().constData());
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return true;
}

// A throwaway server in a temporary folder, stopped when the object goes.
struct BenchServer
{
    // The folder is removed by `QTemporaryDir` when the struct goes, after the destructor body has
    // stopped the server, because members are destroyed after that body runs.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vyra-bench-pg-XXXXXX")};
    QString script = QStringLiteral(VYRA_SOURCE_DIR "/tools/pg-test-server.sh");
    QString url; // of the "postgres" database
    bool started = false;
    bool start()
    {
        // Succeeds only when the script exits cleanly and leaves a non-empty url file in the
        // folder.
        started = runProgram(QStringLiteral("bash"), {script, QStringLiteral("start"), dir.path()});
        QFile f(dir.filePath(QStringLiteral("url")));
        if (started && f.open(QIODevice::ReadOnly))
            url = QString::fromUtf8(f.readAll()).trimmed();
        return !url.isEmpty();
    }
    ~BenchServer()
    {
        // The server is stopped only after the start script succeeded.
        if (started)
            runProgram(QStringLiteral("bash"), {script, QStringLiteral("stop"), dir.path()});
    }
    QString urlOf(const QString& database) const
    {
        QString u = url;
        const int slash = int(u.indexOf(QLatin1Char('/'), u.indexOf(QLatin1String("://")) + 3));
        const int query = int(u.indexOf(QLatin1Char('?'), slash));
        return u.left(slash + 1) + database + (query >= 0 ? u.mid(query) : QString());
    }
    bool createDatabase(const QString& name) const
    {
        // With ON_ERROR_STOP a failed CREATE makes psql exit nonzero, which `runProgram` reports.
        // The name goes into the statement unquoted.
        return runProgram(
            QStringLiteral("psql"),
            {url, QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
             QStringLiteral("-c"),
             QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(name)});
    }
};

// The SELECT that sqlite3 dumps for a table: every field in the layout's
// order, binary as the server's hex form.
QString dumpSelect(const store::TableDef& t)
{
    // Binary fields are dumped as '\x' followed by hex digits, with NULL kept as NULL, so the CSV
    // holds the server's hex form. Fields come in layout order, the same order as the column list
    // of the \copy below.
    QStringList cols;
    for (const store::FieldDef& f : t.fields)
        cols << (f.type == store::FieldType::Binary
                     ? QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE '\\x' || hex(%1) END")
                           .arg(f.name)
                     : f.name);
    return QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QStringLiteral(", ")), t.name);
}

bool benchServer(const QString& path, const QString& dir, int subjects, int measurements)
{
    std::printf("\nstarting a PostgreSQL server ...\n");
    std::fflush(stdout);
    BenchServer server;
    if (!server.start())
        return false;
    QString error;
    QElapsedTimer t;

    // db copy of the whole database, as the command does it.
    if (!server.createDatabase(QStringLiteral("vyra_copy")))
        return false;
    // The copy folder is emptied and recreated, and the database is placed in it as vyra6.mdb by a
    // link; if the link fails the server cases stop.
    const QString folder = QDir(dir).filePath(QStringLiteral("copy-folder"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    if (!QFile::link(path, QDir(folder).filePath(QStringLiteral("vyra6.mdb")))) {
        std::fprintf(stderr, "cannot place the database in %s\n", qPrintable(folder));
        return false;
    }
    const QString copyUrl = server.urlOf(QStringLiteral("vyra_copy"));
    double copyMs = 0;
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        // The time covers the whole `db copy` command as `cli::run` carries it out.
        t.start();
        const int rc =
            cli::run({QStringLiteral("db"), QStringLiteral("copy"), QStringLiteral("--data-dir"),
                      folder, QStringLiteral("--to"), copyUrl},
                     {o, e});
        copyMs = elapsedMs(t);
        o.flush();
        e.flush();
        if (rc != 0) {
            std::fprintf(stderr, "db copy: %s\n", qPrintable(err));
            return false;
        }
    }
    QDir(folder).removeRecursively();

    // The server's own bulk load of the same rows: CSV files from sqlite3,
    // COPY FROM in one transaction into the same layout.
    if (!server.createDatabase(QStringLiteral("vyra_bulk")))
        return false;
    const QString bulkUrl = server.urlOf(QStringLiteral("vyra_bulk"));
    {
        // The bulk database is opened once through the store under a connection of its own and
        // closed again before the load, which copies into the tables named by the Main layout.
        const auto address = parseServerUrl(bulkUrl, &error);
        if (!address ||
            !openServerDatabase(*address, QStringLiteral("Layout"), false, &error).isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        closeConnection(QStringLiteral("Layout"));
    }
    QTemporaryDir csv;
    // ON_ERROR_STOP together with BEGIN and COMMIT makes psql load every table in one transaction,
    // or stop at the first error; \copy reads the CSV files on the client side.
    QString script = QStringLiteral("\\set ON_ERROR_STOP 1\nBEGIN;\n");
    t.restart();
    // `dumpMs` covers the sqlite3 dumps of every Main table. `loadMs` covers only psql running the
    // script, and the printed ratio divides the copy time by that load time alone.
    for (const store::TableDef* table : store::tablesOf(store::DbKind::Main)) {
        const QString file = csv.filePath(table->name + QStringLiteral(".csv"));
        QProcess dump;
        dump.setStandardOutputFile(file);
        dump.start(QStringLiteral("sqlite3"),
                   {QStringLiteral("-csv"), QStringLiteral("-readonly"), path, dumpSelect(*table)});
        if (!dump.waitForFinished(-1) || dump.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed for %s\n", qPrintable(table->name));
            return false;
        }
        script += QStringLiteral("\\copy %1 (%2) FROM '%3' WITH (FORMAT csv)\n")
                      .arg(table->name, table->fieldNames().join(QStringLiteral(", ")), file);
    }
    const double dumpMs = elapsedMs(t);
    script += QStringLiteral("COMMIT;\n");
    {
        QFile f(csv.filePath(QStringLiteral("load.sql")));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(script.toUtf8());
    }
    t.restart();
    if (!runProgram(QStringLiteral("psql"), {bulkUrl, QStringLiteral("-q"), QStringLiteral("-f"),
                                             csv.filePath(QStringLiteral("load.sql"))}))
        return false;
    const double loadMs = elapsedMs(t);
    std::printf("%-62s db copy %8.0f ms  sqlite3 -csv %6.0f ms + COPY FROM %6.0f ms  "
                "ratio %.2f (to COPY FROM)\n",
                qPrintable(QStringLiteral("[server] copy %1 subjects, %2 measurements")
                               .arg(subjects)
                               .arg(measurements)),
                copyMs, dumpMs, loadMs, copyMs / loadMs);

    // The store's cases on the copied database.
    const auto address = parseServerUrl(copyUrl, &error);
    QSqlDatabase db =
        address ? openServerDatabase(*address, QStringLiteral("BenchServer"), false, &error)
                : QSqlDatabase();
    if (!db.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // ANALYZE gathers the server's statistics on the copied tables before the timed cases.
    QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
    const bool ok = measureStore(db, QStringLiteral("server"), subjects);
    // The handle is released before `closeConnection`, so the named connection is no longer held
    // when it is removed.
    db = QSqlDatabase();
    closeConnection(QStringLiteral("BenchServer"));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Returns the word after the option, or the fallback when the option is absent or is the last
    // word; a non-numeric size becomes 0 through `toInt`.
    auto option = [&](const char* name, const QString& fallback) {
        const int i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const QString dir = option("--dir", QStringLiteral("/tmp/vyra-bench"));
    const int subjects = option("--subjects", QStringLiteral("100000")).toInt();
    const int measurements = option("--measurements", QStringLiteral("1000000")).toInt();
    const bool skipConversion = args.contains(QStringLiteral("--skip-conversion"));
    const bool skipServer = args.contains(QStringLiteral("--skip-server"));
    QDir().mkpath(dir);

    const QString path = ensureDatabase(dir, QStringLiteral("main"), subjects, measurements, false);
    std::printf("database %s: %d subjects, %d measurements\n\n", qPrintable(path), subjects,
                measurements);

    QString error;
    QElapsedTimer t;
    // One sample: opening the file, including its schema check, measured against 200 ms.
    t.start();
    QSqlDatabase db =
        openDatabaseFile(path, QStringLiteral("Bench"), store::DbKind::Main, false, &error);
    if (!db.isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    Stat openDb;
    openDb.add(elapsedMs(t));
    row("open the main database (schema check)", openDb, 200);

    if (!measureStore(db, QStringLiteral("SQLite"), subjects))
        return 2;
    // The handle is dropped before its named connection is closed.
    db = QSqlDatabase();
    closeConnection(QStringLiteral("Bench"));

    // The backup the program takes when it closes: the online copy, its
    // quick check and the rotation, in a data folder of its own.
    {
        const QString folder = QDir(dir).filePath(QStringLiteral("backup-folder"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // The database is linked in when possible and copied otherwise.
        if (!QFile::link(path, QDir(folder).filePath(QStringLiteral("vyra6.mdb"))) &&
            !QFile::copy(path, QDir(folder).filePath(QStringLiteral("vyra6.mdb")))) {
            std::fprintf(stderr, "cannot place the database in %s\n", qPrintable(folder));
            return 2;
        }
        Stat backup;
        // Three backups on successive days from a fixed date, so the rotation runs across days
        // without depending on the current date.
        for (int day = 0; day < 3; ++day) {
            t.restart();
            const auto b =
                store::backupMainDatabase(DataFolder(folder), QDate(2026, 12, 1).addDays(day));
            backup.add(elapsedMs(t));
            if (b.result != store::BackupOutcome::Result::Done) {
                std::fprintf(stderr, "%s\n", qPrintable(b.error));
                return 2;
            }
        }
        row("backup when the program closes (copy, check, rotate)", backup, 10000);
        QDir(folder).removeRecursively();
    }

    // 5. Conversion against a raw INSERT INTO ... SELECT of the same rows.
    if (!skipConversion) {
        const QString legacy =
            ensureDatabase(dir, QStringLiteral("legacy"), subjects, measurements, true);
        const QString rawPath = QDir(dir).filePath(QStringLiteral("raw-target.mdb"));
        const QString convPath = QDir(dir).filePath(QStringLiteral("conv-target.mdb"));
        // Both targets are deleted and rebuilt from the template, so the raw copy and the
        // conversion start from the same empty layout.
        for (const QString& p : {rawPath, convPath}) {
            QFile::remove(p);
            if (!store::buildTemplate(p, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 2;
            }
        }
        double rawMs = 0, convMs = 0;
        {
            QSqlDatabase raw = openDatabaseFile(rawPath, QStringLiteral("Raw"), store::DbKind::Main,
                                                false, &error);
            // Attaching the old database as `legacy` lets the statements below name
            // `legacy.EkCust` and the other old tables.
            store::dialect::attachReadOnly(raw, legacy, QStringLiteral("legacy"), &error);
            QStringList ek;
            for (int i = 1; i <= 24; ++i)
                ek << QStringLiteral("EK%1").arg(i);
            const QString dataCols =
                QStringLiteral("CustNo, EkDate, EkVota, MEMO1, MEMO2, AutoKey, ") +
                ek.join(QStringLiteral(", ")) + QStringLiteral(", PrtFG");
            const QString custCols =
                QStringLiteral("CustNo, Name, Sex, DBirth, Addr, Tel, Tel2, Tel3, EMail, BType, "
                               "Height, Weight, Memo, CustCat, CustFG, PrtFG");
            const QString proCols =
                QStringLiteral("ProNo, ProName, ProData, ProPict, ProScal, PrtFG");
            const QString condCols =
                QStringLiteral("ProNo, ProSubN, ProNote, ProAnd, ProCond, ProEng");
            t.restart();
            raw.transaction();
            QSqlQuery q(raw);
            // The && chain stops at the first failing statement, whose error `q.lastError()` then
            // holds. All four statements and the commit fall inside `rawMs`.
            bool ok = q.exec(QStringLiteral("INSERT INTO EkCust (%1) SELECT %1 FROM legacy.EkCust")
                                 .arg(custCols)) &&
                      q.exec(QStringLiteral("INSERT INTO EkData (%1) SELECT %1 FROM legacy.EkData")
                                 .arg(dataCols)) &&
                      q.exec(QStringLiteral("INSERT INTO EkPro (%1) SELECT %1 FROM legacy.EkPro")
                                 .arg(proCols)) &&
                      q.exec(QStringLiteral("INSERT INTO EkPrDt (%1) SELECT %1 FROM legacy.EkPrDt")
                                 .arg(condCols));
            if (!ok) {
                std::fprintf(stderr, "raw copy: %s\n", qPrintable(q.lastError().text()));
                return 2;
            }
            raw.commit();
            rawMs = elapsedMs(t);
            // The query is finished and the old database detached before the connection is closed.
            q.finish();
            store::dialect::detach(raw, QStringLiteral("legacy"));
            raw = QSqlDatabase();
            closeConnection(QStringLiteral("Raw"));
        }
        {
            QSqlDatabase conv = openDatabaseFile(convPath, QStringLiteral("Conv"),
                                                 store::DbKind::Main, false, &error);
            t.restart();
            const auto r = store::convertLegacyDatabase(conv, legacy);
            convMs = elapsedMs(t);
            // The conversion also fails unless it reports exactly the generated number of EkData
            // rows.
            if (!r.ok || r.counts.EkData != measurements) {
                std::fprintf(stderr, "conversion: %s\n", qPrintable(r.error));
                return 2;
            }
            Stat pre;
            t.restart();
            // Only the time is kept for this recompute.
            recomputeAllPreMea(conv, &error);
            pre.add(elapsedMs(t));
            row("PreMea after the conversion", pre, 3000);
            conv = QSqlDatabase();
            closeConnection(QStringLiteral("Conv"));
        }
        // E.g. 4000 ms raw and 10,000 ms of conversion give 2.5, within the limit of 3.
        const double ratio = convMs / rawMs;
        const bool ok = ratio <= 3.0;
        if (!ok)
            ++failures;
        std::printf(
            "%-62s raw INSERT..SELECT %8.0f ms  conversion %8.0f ms  ratio %.2f (target <= 3)  "
            "%s\n",
            qPrintable(
                QStringLiteral("convert %1 measurements (SQLite, older layout)").arg(measurements)),
            rawMs, convMs, ratio, ok ? "ok" : "MISSED");
        QFile::remove(rawPath);
        QFile::remove(convPath);
    }
    // The server part runs last. A setup failure there exits 2, while targets it misses are added
    // to `failures`.
    if (!skipServer && !benchServer(path, dir, subjects, measurements))
        return 2;
    std::printf("\n%s\n", failures == 0 ? "all targets met" : "some targets missed");
    // Exit 0 when every target was met and 1 when any was missed; setup errors returned 2 earlier.
    return failures == 0 ? 0 : 1;
}
