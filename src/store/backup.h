#pragma once

// Copies of the main database: the automatic backups kept in the "backup"
// folder of the data folder (the last 7 daily and 4 weekly copies), a copy
// to a file of the user's choice, and the restore of a copy. Every copy is
// taken with SQLite's online backup interface, so it is consistent even
// while another connection writes, and checked before it replaces anything.

#include "core/datafolder.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace vyra::store {

inline constexpr int DailyBackups = 7;
inline constexpr int WeeklyBackups = 4;
inline constexpr char BackupFolderName[] = "backup";

// Checks a database file: an SQLite file, sound by its quick check, with
// the main database's tables. False with the reason when not.
bool checkDatabaseFile(const QString& path, QString* error = nullptr);

// Copies the database of the open connection `source` to `target` through
// a temporary file beside it; the copy is checked and only then renamed over
// `target`, which is otherwise left as it was. The copy is 0600.
bool backupDatabase(const QSqlDatabase& source, const QString& target, QString* error = nullptr);
// As above, from a database file (opened read-only for the copy).
bool backupDatabaseFile(const QString& sourcePath, const QString& target, QString* error = nullptr);

// The backup folder of `folder` and the copies in it, newest first.
QString backupFolder(const DataFolder& folder);
QStringList dailyBackups(const DataFolder& folder);
QStringList weeklyBackups(const DataFolder& folder);
// "vyra6-yyyyMMdd.mdb", "vyra6-week-yyyyMMdd.mdb"
QString dailyBackupName(const QDate& day);
QString weeklyBackupName(const QDate& day);

struct BackupOutcome
{
    enum class Result
    {
        Done,
        AlreadyToday,
        NoDatabase,
        OnServer, // the main database lives on a server, which keeps its own backups
        Failed
    };
    Result result = Result::Failed;
    QString file;        // the new daily copy
    QString weeklyFile;  // the weekly copy taken with it, if any
    QStringList removed; // older copies that the rotation removed
    QString error;
};

// The backup of the main database of `folder` on `today`: at most one a
// day unless `force`. A new daily copy is taken and checked; only then is a
// weekly copy taken (when the newest is a week old or there is none) and the
// copies beyond 7 daily and 4 weekly removed. A failed copy, or a damaged
// main database, leaves every older copy as it was.
BackupOutcome backupMainDatabase(const DataFolder& folder, const QDate& today, bool force = false);

// Puts the copy `file` in place of the main database of `folder`. The
// caller holds the folder lock (no program has the databases open). The
// copy is checked first; the current main database is kept beside it as
// "vyra6-before-restore-yyyyMMdd-HHmmss.mdb" (`kept`). On any failure the
// main database stays as it was.
bool restoreMainDatabase(const DataFolder& folder, const QString& file, const QDateTime& now,
                         QString* kept = nullptr, QString* error = nullptr);

} // namespace vyra::store
