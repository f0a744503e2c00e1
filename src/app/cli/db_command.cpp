// vyra-cli db check: the start-up database check, each step printed, with
// what was converted and the row counts; exit 0 when ready, 1 otherwise.
// vyra-cli db stats: the row count of every table of the three databases.
#include "app/cli/commands.h"

#include "core/clock.h"
#include "core/datafolder.h"
#include "store/connections.h"
#include "store/schema.h"
#include "store/startupcheck.h"

#include <QSqlQuery>

namespace vyra::cli {

using namespace vyra::store;

namespace {

void printCounts(const QSqlDatabase& db, const QString& label, DbKind kind, QTextStream& out)
{
    out << label << " (" << db.databaseName() << ")\n";
    for (const TableDef* t : tablesOf(kind)) {
        QSqlQuery q(db);
        qint64 n = -1;
        if (q.exec(QStringLiteral("SELECT count(*) FROM ") + t->name) && q.next())
            n = q.value(0).toLongLong();
        out << QStringLiteral("  %1 %2\n").arg(t->name, -8).arg(n, 10);
    }
}

void printAll(QTextStream& out)
{
    printCounts(mainDb(), QStringLiteral("MainDb"), DbKind::Main, out);
    printCounts(adviceDb(), QStringLiteral("AdviceDb"), DbKind::Advice, out);
    printCounts(programLibraryDb(), QStringLiteral("ProgramLibraryDb"), DbKind::ProgramLibrary, out);
}

} // namespace

int dbCommand(QStringList args, Io io)
{
    QTextStream& out = io.out;
    QTextStream& err = io.err;
    bool hasDir = false, hasShare = false;
    const QString dir = takeOption(args, QStringLiteral("data-dir"), &hasDir);
    const QString share = takeOption(args, QStringLiteral("share-dir"), &hasShare);
    bool waitGiven = false;
    const QString waitText = takeOption(args, QStringLiteral("wait"), &waitGiven);
    bool waitOk = true;
    const double waitSeconds = waitGiven ? waitText.toDouble(&waitOk) : 10.0;
    const DataFolder folder = hasDir ? DataFolder(dir) : DataFolder::fromArguments({});
    if (folder.isEmpty()) {
        err << "vyra-cli db: the data folder name is empty\n";
        return 2;
    }
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (verb == QLatin1String("check") && args.isEmpty() && waitOk && waitSeconds >= 0) {
        // The check may convert and move files: one program at a time.
        FolderLock lock(folder);
        if (folder.ensureExists()) {
            RealClock clock;
            QString why;
            if (lock.lock(clock, qint64(waitSeconds * 1000), &why) != FolderLock::Result::Locked) {
                err << why << "\n";
                out << "not ready\n";
                return 1;
            }
        }
        DatabaseCheck check(folder);
        check.setDeliveredFolder(hasShare ? share : findDeliveredFolder());
        QObject::connect(&check, &DatabaseCheck::stepLogged, [&](const QString& line) {
            if (line == QLatin1String("ready") || line == QLatin1String("not ready"))
                return; // printed last, after the counts
            out << line << "\n";
            out.flush();
        });
        const bool ready = check.run();
        const auto& r = check.report();
        if (r.converted)
            out << QStringLiteral("converted %1 (%2): %3 subjects, %4 measurements, %5 programs, "
                                  "%6 conditions, %7 program groups; backup %8\n")
                       .arg(r.legacyFile, formatName(r.legacyFormat))
                       .arg(r.counts.EkCust)
                       .arg(r.counts.EkData)
                       .arg(r.counts.EkPro)
                       .arg(r.counts.EkPrDt)
                       .arg(r.counts.EKProGP)
                       .arg(r.backupFile);
        if (databasesOpen())
            printAll(out);
        for (const QString& m : r.messages)
            err << m << "\n";
        CloseDatabases();
        out << (ready ? "ready\n" : "not ready\n");
        return ready ? 0 : 1;
    }
    if (verb == QLatin1String("stats") && args.isEmpty()) {
        QString error;
        if (!OpenDatabases(folder, &error)) {
            err << "vyra-cli db stats: " << error << "\n";
            return 1;
        }
        printAll(out);
        CloseDatabases();
        return 0;
    }
    return usageError(err, "db");
}

} // namespace vyra::cli
