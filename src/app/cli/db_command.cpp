// vyra-cli db check: the start-up database check, each step printed, with
// what was converted and the row counts; exit 0 when ready, 1 otherwise.
// vyra-cli db stats: the row count of every table of the three databases.
// vyra-cli db backup [--to FILE]: a checked copy of the main database, into
// the backup folder's rotation or to FILE.
// vyra-cli db restore FILE: a copy in place of the main database, while no
// program has the folder; the current database is kept beside it.
#include "app/cli/commands.h"

#include "core/clock.h"
#include "core/datafolder.h"
#include "store/backup.h"
#include "store/connections.h"
#include "store/schema.h"
#include "store/startupcheck.h"

#include <QDateTime>
#include <QFileInfo>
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
    printCounts(programLibraryDb(), QStringLiteral("ProgramLibraryDb"), DbKind::ProgramLibrary,
                out);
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
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    if (hasTo && verb != QLatin1String("backup"))
        return usageError(err, "db");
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
    if (verb == QLatin1String("backup") && args.isEmpty()) {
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
