// vyra-cli db check: the start-up database check, each step printed, with
// what was converted and the row counts; exit 0 when ready, 1 otherwise.
// vyra-cli db stats: the row count of every table of the three databases.
// vyra-cli db backup [--to FILE]: a checked copy of the main database, into
// the backup folder's rotation or to FILE.
// vyra-cli db restore FILE: a copy in place of the main database, while no
// program has the folder; the current database is kept beside it.
// vyra-cli db copy --to URL [--replace]: the main database file of the folder
// copied to a server, every row with its keys, in one transaction there.
// With the main database on a server (--database URL), check and stats read
// the server; backup and restore are the server's own tools' work.
#include "app/cli/commands.h"

#include "core/clock.h"
#include "core/datafolder.h"
#include "store/backup.h"
#include "store/connections.h"
#include "store/dialect.h"
#include "store/mainlocation.h"
#include "store/rowcopy.h"
#include "store/schema.h"
#include "store/serverwatch.h"
#include "store/startupcheck.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>

namespace vyra::cli {

using namespace vyra::store;

namespace {

void printCounts(const QSqlDatabase& db, const QString& label, DbKind kind, QTextStream& out,
                 const QString& where = {})
{
    out << label << " (" << (where.isEmpty() ? db.databaseName() : where) << ")\n";
    for (const TableDef* t : tablesOf(kind)) {
        QSqlQuery q(db);
        qint64 n = -1;
        if (q.exec(QStringLiteral("SELECT count(*) FROM ") + t->name) && q.next())
            n = q.value(0).toLongLong();
        out << QStringLiteral("  %1 %2\n").arg(t->name, -8).arg(n, 10);
    }
}

void printAll(const DataFolder& folder, QTextStream& out)
{
    // A server is shown by its address, which never holds a password.
    QString where;
    if (dialect::backendOf(mainDb()) == dialect::Backend::PostgreSQL)
        if (const auto location = mainDatabaseLocation(folder))
            where = location->display();
    printCounts(mainDb(), QStringLiteral("MainDb"), DbKind::Main, out, where);
    printCounts(adviceDb(), QStringLiteral("AdviceDb"), DbKind::Advice, out);
    printCounts(programLibraryDb(), QStringLiteral("ProgramLibraryDb"), DbKind::ProgramLibrary,
                out);
}

// The main database of `folder` lives on a server: say so for the commands
// that only know files.
bool refusedOnServer(const DataFolder& folder, const char* verb, QTextStream& err)
{
    const auto location = mainDatabaseLocation(folder);
    if (!location || !location->onServer)
        return false;
    err << "vyra-cli db " << verb << ": the main database is on the server "
        << location->server.display() << "; back it up with pg_dump and restore it with "
        << "pg_restore\n";
    return true;
}

int copyToServer(const DataFolder& folder, const QString& url, bool replace, QTextStream& out,
                 QTextStream& err)
{
    QString error;
    const auto server = parseServerUrl(url, &error);
    if (!server) {
        err << "vyra-cli db copy: " << error << "\n";
        return 2;
    }
    const QString file = folder.file(QString::fromLatin1(FileNames::Main));
    if (!QFileInfo(file).isFile()) {
        err << "vyra-cli db copy: " << folder.path() << " has no main database\n";
        return 1;
    }
    // The program must not write the file while it is read.
    FolderLock lock(folder);
    if (lock.tryLock(&error) != FolderLock::Result::Locked) {
        err << "vyra-cli db copy: " << error << "\n";
        return 1;
    }
    const QString sourceName = QStringLiteral("DbCopySource");
    const QString targetName = QStringLiteral("DbCopyTarget");
    const int rc = [&]() -> int {
        QSqlDatabase source = openDatabaseFile(file, sourceName, DbKind::Main, true, &error);
        if (!source.isValid()) {
            err << "vyra-cli db copy: " << error << "\n";
            return 1;
        }
        QSqlDatabase target = openServerDatabase(*server, targetName, false, &error);
        if (!target.isValid()) {
            err << "vyra-cli db copy: " << error << "\n";
            return 1;
        }
        const MainCopyResult copied = copyMainDatabase(source, target, replace);
        if (!copied.ok && ServerWatch::wasCut(targetName)) {
            err << "vyra-cli db copy: nothing was copied: " << serverSilentText() << " ("
                << server->display() << ")\n";
            return 1;
        }
        if (!copied.ok && !dialect::connectionAlive(target)) {
            err << "vyra-cli db copy: nothing was copied: the connection to " << server->display()
                << " was lost (" << copied.error.trimmed() << ")\n";
            return 1;
        }
        if (!copied.ok) {
            err << "vyra-cli db copy: nothing was copied: " << copied.error;
            if (copied.refusedNotEmpty)
                err << "; give --replace to replace them";
            err << "\n";
            return 1;
        }
        out << "copied " << file << " to " << server->display() << "\n";
        for (const auto& [table, n] : copied.counts)
            out << QStringLiteral("  %1 %2\n").arg(table, -8).arg(n, 10);
        return 0;
    }();
    closeConnection(sourceName);
    closeConnection(targetName);
    return rc;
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
    bool hasTo = false;
    const QString to = takeOption(args, QStringLiteral("to"), &hasTo);
    if (hasTo && to.isEmpty()) {
        err << "vyra-cli db: --to needs a file name\n";
        return 2;
    }
    const bool replace = takeFlag(args, QStringLiteral("replace"));
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (hasTo && verb != QLatin1String("backup") && verb != QLatin1String("copy"))
        return usageError(err, "db");
    if (replace && verb != QLatin1String("copy"))
        return usageError(err, "db");
    if (verb == QLatin1String("copy") && args.isEmpty() && hasTo)
        return copyToServer(folder, to, replace, out, err);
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
            printAll(folder, out);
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
        printAll(folder, out);
        CloseDatabases();
        return 0;
    }
    if (verb == QLatin1String("backup") && args.isEmpty()) {
        if (refusedOnServer(folder, "backup", err))
            return 1;
        // Taken with the online backup: the program may be running.
        if (!folder.exists(QString::fromLatin1(FileNames::Main))) {
            err << "vyra-cli db backup: " << folder.path() << " has no main database\n";
            return 1;
        }
        if (hasTo) {
            QString error;
            const QString target = QFileInfo(to).absoluteFilePath();
            const QString main = folder.file(QString::fromLatin1(FileNames::Main));
            if (!backupDatabaseFile(main, target, &error)) {
                err << "vyra-cli db backup: " << error << "\n";
                return 1;
            }
            out << target << "\n";
            return 0;
        }
        const BackupOutcome b = backupMainDatabase(folder, QDate::currentDate(), true);
        if (b.result != BackupOutcome::Result::Done) {
            err << "vyra-cli db backup: " << b.error << "\n";
            return 1;
        }
        out << b.file << "\n";
        if (!b.weeklyFile.isEmpty())
            out << b.weeklyFile << "\n";
        for (const QString& r : b.removed)
            out << "removed " << r << "\n";
        return 0;
    }
    if (verb == QLatin1String("restore") && args.size() == 1 && !hasTo) {
        if (refusedOnServer(folder, "restore", err))
            return 1;
        FolderLock lock(folder);
        QString error;
        if (lock.tryLock(&error) != FolderLock::Result::Locked) {
            err << "vyra-cli db restore: " << error << "\n";
            return 1;
        }
        QString kept;
        if (!restoreMainDatabase(folder, QFileInfo(args.first()).absoluteFilePath(),
                                 QDateTime::currentDateTime(), &kept, &error)) {
            err << "vyra-cli db restore: " << error << "\n";
            return 1;
        }
        out << "restored " << folder.file(QString::fromLatin1(FileNames::Main)) << "\n";
        if (!kept.isEmpty())
            out << "kept the previous database as " << kept << "\n";
        return 0;
    }
    return usageError(err, "db");
}

} // namespace vyra::cli
