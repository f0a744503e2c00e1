// Benchmarks of the records store on a large generated database:
//   - the subject list opened in every sort order and positioned on a
//     subject (target 50 ms), searching by the sort column (20 ms), a
//     subject's measurement list (5 ms);
//   - PreMea recomputation for all subjects (3 s);
//   - converting an older SQLite database against a raw INSERT INTO ...
//     SELECT of the same rows (at most 3 times as long).
//
//   bench_store [--dir DIR] [--subjects N] [--measurements N] [--skip-conversion]
//
// The generated databases are kept in DIR (default /tmp/vyra-bench) and
// reused when their size matches. Prints a table and exits 1 when a target
// is missed.

#include "core/datafolder.h"
#include "core/daynumber.h"
#include "core/formats.h"
#include "store/backup.h"
#include "store/connections.h"
#include "store/conversion.h"
#include "store/dialect.h"
#include "store/generator.h"
#include "store/measurementlist.h"
#include "store/measurementstore.h"
#include "store/schema.h"
#include "store/subjectlist.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace vyra;

namespace {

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
        return v[v.size() / 2];
    }
};

double elapsedMs(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

int failures = 0;

void row(const char* what, const Stat& s, double target)
{
    const bool ok = s.max() <= target;
    if (!ok)
        ++failures;
    std::printf("%-52s n=%4zu  median %9.2f ms  max %9.2f ms  target %7.0f ms  %s\n", what,
                s.ms.size(), s.median(), s.max(), target, ok ? "ok" : "MISSED");
}

QString ensureDatabase(const QString& dir, const QString& name, int subjects, int measurements,
                       bool legacy)
{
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
    if (!store::generateDatabase(path + QStringLiteral(".part"), o, &error) ||
        !QFile::rename(path + QStringLiteral(".part"), path)) {
        std::fprintf(stderr, "cannot generate %s: %s\n", qPrintable(path), qPrintable(error));
        std::exit(2);
    }
    std::printf("  generated in %.1f s\n", elapsedMs(t) / 1000);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    auto option = [&](const char* name, const QString& fallback) {
        const int i = args.indexOf(QString::fromLatin1(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
    };
    const QString dir = option("--dir", QStringLiteral("/tmp/vyra-bench"));
    const int subjects = option("--subjects", QStringLiteral("100000")).toInt();
    const int measurements = option("--measurements", QStringLiteral("1000000")).toInt();
    const bool skipConversion = args.contains(QStringLiteral("--skip-conversion"));
    QDir().mkpath(dir);

    const QString path = ensureDatabase(dir, QStringLiteral("main"), subjects, measurements, false);
    std::printf("database %s: %d subjects, %d measurements\n\n", qPrintable(path), subjects,
                measurements);

    QString error;
    QElapsedTimer t;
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

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pickSubject(1, subjects);
    auto randomNumber = [&] {
        return QStringLiteral("A%1").arg(pickSubject(rng), 6, 10, QLatin1Char('0'));
    };

    // A view shows about 30 rows around the current one and asks for every
    // column of them.
    auto showAround = [](SubjectList& list, int r) {
        for (int i = std::max(0, r - 10); i < std::min(list.rowCount(), r + 20); ++i)
            for (int c = 0; c < SubjectList::ColumnCount; ++c)
                list.data(list.index(i, c));
    };

    // 1. Open in every sort order and position on a subject.
    Stat open, openFirst, scroll;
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
                if (r < 0 || list.subjectAt(r)->CustNo != no) {
                    std::fprintf(stderr, "positioning failed for %s in order %d\n", qPrintable(no),
                                 sign * col);
                    return 2;
                }
                // Scrolling a page further.
                t.restart();
                showAround(list, r + 30);
                scroll.add(elapsedMs(t));
            }
            t.restart();
            SubjectList list(db);
            list.open(sign * col);
            showAround(list, 0);
            openFirst.add(elapsedMs(t));
        }
    }
    row("subject list: open in a sort order, show first page", openFirst, 50);
    row("subject list: open, position on a subject, show", open, 50);
    row("subject list: scroll one page", scroll, 50);

    // Header clicks: reorder and find the current subject again.
    Stat click;
    {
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
    row("subject list: header click (reorder, find current)", click, 50);

    // Locating by a short prefix that many numbers share, in other orders.
    Stat broad;
    for (int col : {2, -4, 7, -10}) {
        SubjectList list(db);
        list.open(col);
        t.restart();
        const int r = list.locate(QStringLiteral("A0"));
        showAround(list, r);
        broad.add(elapsedMs(t));
        if (r < 0) {
            std::fprintf(stderr, "broad locate failed\n");
            return 2;
        }
    }
    row("subject list: locate a prefix shared by many", broad, 50);

    // 2. Search by the sort column.
    Stat search;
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
                showAround(list, std::max(0, result.row));
                search.add(elapsedMs(t));
            }
        }
    }
    row("subject list: search by the sort column, show", search, 20);

    // 3. A subject's measurement list.
    Stat mlist;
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
    row("measurement list of a subject: open and show", mlist, 5);

    // 4. PreMea for all subjects, from scratch.
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("UPDATE EkCust SET PreMea = NULL"));
        Stat pre;
        t.restart();
        const auto n = recomputeAllPreMea(db, &error);
        pre.add(elapsedMs(t));
        if (!n) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
        row(qPrintable(QStringLiteral("PreMea for all subjects (%1 written)").arg(*n)), pre, 3000);
    }
    db = QSqlDatabase();
    closeConnection(QStringLiteral("Bench"));

    // The backup the program takes when it closes: the online copy, its
    // quick check and the rotation, in a data folder of its own.
    {
        const QString folder = QDir(dir).filePath(QStringLiteral("backup-folder"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (!QFile::link(path, QDir(folder).filePath(QStringLiteral("vyra6.mdb"))) &&
            !QFile::copy(path, QDir(folder).filePath(QStringLiteral("vyra6.mdb")))) {
            std::fprintf(stderr, "cannot place the database in %s\n", qPrintable(folder));
            return 2;
        }
        Stat backup;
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
            if (!r.ok || r.counts.EkData != measurements) {
                std::fprintf(stderr, "conversion: %s\n", qPrintable(r.error));
                return 2;
            }
            Stat pre;
            t.restart();
            recomputeAllPreMea(conv, &error);
            pre.add(elapsedMs(t));
            row("PreMea after the conversion", pre, 3000);
            conv = QSqlDatabase();
            closeConnection(QStringLiteral("Conv"));
        }
        const double ratio = convMs / rawMs;
        const bool ok = ratio <= 3.0;
        if (!ok)
            ++failures;
        std::printf(
            "%-52s raw INSERT..SELECT %8.0f ms  conversion %8.0f ms  ratio %.2f (target <= 3)  "
            "%s\n",
            qPrintable(
                QStringLiteral("convert %1 measurements (SQLite, older layout)").arg(measurements)),
            rawMs, convMs, ratio, ok ? "ok" : "MISSED");
        QFile::remove(rawPath);
        QFile::remove(convPath);
    }
    std::printf("\n%s\n", failures == 0 ? "all targets met" : "some targets missed");
    return failures == 0 ? 0 : 1;
}
