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

#include <functional>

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

// Why `file` cannot be restored (missing, not a regular file, not a sound
// main database, written by a newer program); empty when it can.
QString checkRestoreFile(const QString& file);

// Test hook of a restore: called at "staged" (the copy is in the folder),
// "kept" (the current database has its second name) and "ready" (the
// restore is decided); false stops the restore there, as a kill would.
using RestoreStage = std::function<bool(const QString& stage)>;

// Puts the copy `file` in place of the main database of `folder`. The
// caller holds the folder lock (no program has the databases open). The
// copy is checked first; the current main database is kept beside it as
// "vyra6-before-restore-yyyyMMdd-HHmmss.mdb" (`kept`). On any failure the
// main database stays as it was, and at no moment is the folder without
// one: the current database gets its second name first, then the checked
// copy is renamed over it.
bool restoreMainDatabase(const DataFolder& folder, const QString& file, const QDateTime& now,
                         QString* kept = nullptr, QString* error = nullptr,
                         const RestoreStage& stage = {});

// Puts right a restore that was stopped half-way (killed, power lost):
// finished when it was decided, otherwise undone. The caller holds the
// folder lock. A line for the log, empty when there was nothing to do;
// a failure starts with '!'.
QString finishInterruptedRestore(const DataFolder& folder);

// Marks, in the data folder, that "EkTran.mdb" there is a working copy of
// an operation in progress; an operation that ends removes both.
inline constexpr char TransferWorkingMark[] = ".vyra-transfer-working";

// Removes what killed backups, restores, exports and imports left in
// `folder` and its backup folder: hidden temporary copies ("NAME.XXXXXX"
// of our files, with their journals) and a transfer working copy whose
// operation never ended. A temporary file that a running copy still
// writes is locked by it and stays. The data folder is swept only by a
// caller that holds the folder lock; the backup folder, where a backup may
// run beside the program, by anyone. Returns the names removed.
enum class LeftoverScope
{
    Everything,
    BackupFolder
};
QStringList removeLeftovers(const DataFolder& folder,
                            LeftoverScope scope = LeftoverScope::Everything);
bool isLeftoverName(const QString& name);

} // namespace vyra::store
