// Benchmark of export and import through the transfer file on a large
// generated database: each against a raw INSERT INTO ... SELECT of the same
// rows and fields between two files, measured in the same run (target: at
// most 3 times as long).
//
//   bench_transfer [--dir DIR] [--subjects N] [--measurements N]
//
// The generated database is kept in DIR (default /tmp/vyra-bench) and reused
// when its size matches. Prints a table and exits 1 when a target is missed.

#include "store/connections.h"
#include "store/dialect.h"
#include "store/generator.h"
#include "store/schema.h"
#include "store/transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

using namespace vyra;

namespace {

double elapsedMs(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void die(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(2);
}

QString ensureDatabase(const QString& dir, int subjects, int measurements)
{
    const QString path =
        QDir(dir).filePath(QStringLiteral("main-%1-%2.mdb").arg(subjects).arg(measurements));
    if (QFile::exists(path))
        return path;
    std::printf("generating %s ...\n", qPrintable(path));
    std::fflush(stdout);
    store::GeneratorOptions o;
    o.subjects = subjects;
    o.measurements = measurements;
    QString error;
    if (!store::generateDatabase(path + QStringLiteral(".part"), o, &error) ||
        !QFile::rename(path + QStringLiteral(".part"), path))
        die(QStringLiteral("cannot generate %1: %2").arg(path, error));
    return path;
}

// The fields a transfer carries, per table.
QString carried(const QString& table)
{
    QStringList f = store::findTable(store::DbKind::Main, table)->fieldNames(false);
    f.removeAll(QStringLiteral("MKEY"));
    f.removeAll(QStringLiteral("ProGrp"));
    return f.join(QStringLiteral(", "));
}

// The same rows and fields copied from `source` into a fresh file of the
// main layout by plain INSERT INTO ... SELECT, in one transaction.
double rawCopy(const QString& source, const QString& target)
{
    QFile::remove(target);
    QString error;
    if (!store::buildTemplate(target, &error))
        die(error);
    QSqlDatabase db =
        openDatabaseFile(target, QStringLiteral("Raw"), store::DbKind::Main, false, &error);
    if (!db.isValid() || !store::dialect::attachReadOnly(db, source, QStringLiteral("src"), &error))
        die(error);
    QElapsedTimer t;
    t.start();
    db.transaction();
    QSqlQuery q(db);
    for (const QString& table : {QStringLiteral("EkPro"), QStringLiteral("EkPrDt"),
                                 QStringLiteral("EkCust"), QStringLiteral("EkData")})
        if (!q.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM src.%1")
                        .arg(table, carried(table))))
            die(QStringLiteral("raw copy: ") + q.lastError().text());
    db.commit();
    const double ms = elapsedMs(t);
    q.finish();
    store::dialect::detach(db, QStringLiteral("src"));
    db = QSqlDatabase();
    closeConnection(QStringLiteral("Raw"));
    QFile::remove(target);
    return ms;
}

int failures = 0;

void row(const QString& what, double rawMs, double ms)
{
    const double ratio = ms / rawMs;
    const bool ok = ratio <= 3.0;
    if (!ok)
        ++failures;
    std::printf(
        "%-44s raw INSERT..SELECT %8.0f ms  transfer %8.0f ms  ratio %.2f (target <= 3)  %s\n",
        qPrintable(what), rawMs, ms, ratio, ok ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const char* name, const QString& fallback) {
        const int i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const QString dir = option("--dir", QStringLiteral("/tmp/vyra-bench"));
    const int subjects = option("--subjects", QStringLiteral("100000")).toInt();
    const int measurements = option("--measurements", QStringLiteral("1000000")).toInt();
    QDir().mkpath(dir);
    const QString mainPath = ensureDatabase(dir, subjects, measurements);
    std::printf("database %s: %d subjects, %d measurements\n\n", qPrintable(mainPath), subjects,
                measurements);

    QTemporaryDir from(dir + QStringLiteral("/transfer-from-XXXXXX"));
    QTemporaryDir medium(dir + QStringLiteral("/transfer-medium-XXXXXX"));
    QTemporaryDir to(dir + QStringLiteral("/transfer-to-XXXXXX"));
    QString error;
    for (const QTemporaryDir* d : {&from, &to})
        if (!store::buildTemplate(d->filePath(QString::fromLatin1(FileNames::Template)), &error))
            die(error);

    // Export: the generated database is the main database of `from`.
    const double rawExport =
        rawCopy(mainPath, QDir(dir).filePath(QStringLiteral("raw-export.mdb")));
    double exportMs = 0;
    {
        QSqlDatabase db =
            openDatabaseFile(mainPath, QStringLiteral("From"), store::DbKind::Main, true, &error);
        if (!db.isValid())
            die(error);
        QElapsedTimer t;
        t.start();
        const auto r =
            store::exportTransfer(db, DataFolder(from.path()), medium.path(), {true, true});
        exportMs = elapsedMs(t);
        if (!r.ok || r.counts.EkData != measurements)
            die(QStringLiteral("export: ") + r.detail);
        db = QSqlDatabase();
        closeConnection(QStringLiteral("From"));
    }
    row(QStringLiteral("export %1 subjects, %2 measurements").arg(subjects).arg(measurements),
        rawExport, exportMs);

    // Import into an empty main database, PreMea included.
    const QString transferFile = medium.filePath(QString::fromLatin1(FileNames::Transfer));
    const double rawImport =
        rawCopy(transferFile, QDir(dir).filePath(QStringLiteral("raw-import.mdb")));
    double importMs = 0;
    {
        QSqlDatabase db =
            openDatabaseFile(to.filePath(QString::fromLatin1(FileNames::Main)),
                             QStringLiteral("To"), store::DbKind::Main, false, &error);
        if (!db.isValid())
            die(error);
        QElapsedTimer t;
        t.start();
        const auto r = store::importTransfer(db, DataFolder(to.path()), medium.path(), {true, true},
                                             store::ImportMode::Append);
        importMs = elapsedMs(t);
        if (!r.ok || r.counts.EkData != measurements)
            die(QStringLiteral("import: ") + r.detail);
        db = QSqlDatabase();
        closeConnection(QStringLiteral("To"));
    }
    row(QStringLiteral("import %1 subjects, %2 measurements").arg(subjects).arg(measurements),
        rawImport, importMs);

    std::printf("\n%s\n", failures == 0 ? "all targets met" : "some targets missed");
    return failures == 0 ? 0 : 1;
}
