#include "store/backup.h"

#include "core/privatefiles.h"
#include "store/connections.h"
#include "store/mainlocation.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra::store {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

constexpr const char* JournalSuffixes[] = {"-journal", "-wal", "-shm"};

void syncPath(const QString& path, bool folder)
{
    const int fd =
        ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Connection names of this file's own short-lived connections.
QString probeConnection()
{
    return QStringLiteral("VyraBackupCheck");
}
QString sourceConnection()
{
    return QStringLiteral("VyraBackupSource");
}

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

// The copies in the backup folder whose names match `pattern` (one
// capture: yyyyMMdd), newest first.
QStringList copies(const DataFolder& folder, const QRegularExpression& pattern)
{
    const QDir dir(backupFolder(folder));
    if (!dir.exists())
        return {};
    std::vector<std::pair<QDate, QString>> found;
    for (const QString& e : dir.entryList(QDir::Files | QDir::NoSymLinks)) {
        const auto m = pattern.match(e);
        if (!m.hasMatch())
            continue;
        const QDate d = QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd"));
        if (d.isValid())
            found.emplace_back(d, dir.filePath(e));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList out;
    for (const auto& f : found)
        out << f.second;
    return out;
}

// Removes a temporary file unless a running copy holds its lock; a
// journal goes with its database. True when it was removed.
bool removeIfIdle(const QString& path)
{
    const QByteArray f = native(path);
    QByteArray lockOn = f;
    for (const char* suffix : JournalSuffixes)
        if (f.endsWith(suffix) && ::access(f.chopped(int(qstrlen(suffix))).constData(), F_OK) == 0)
            lockOn = f.chopped(int(qstrlen(suffix)));
    const int fd = ::open(lockOn.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(f.constData()) == 0;
    ::close(fd);
    return removed;
}

QDate dateOf(const QString& path)
{
    static const QRegularExpression digits(QStringLiteral("(\\d{8})\\.mdb$"));
    const auto m = digits.match(path);
    return m.hasMatch() ? QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd")) : QDate();
}

} // namespace

bool checkDatabaseFile(const QString& path, QString* error)
{
    QString why;
    {
        QSqlDatabase db = openRawFile(path, probeConnection(), true, &why);
        if (db.isValid()) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                why = q.lastError().text();
            } else {
                QStringList problems;
                while (q.next() && problems.size() < 5)
                    problems << q.value(0).toString();
                if (problems != QStringList{QStringLiteral("ok")})
                    why = problems.join(QLatin1Char('\n'));
            }
            // A database written by a newer program would be refused at the
            // next start.
            if (why.isEmpty()) {
                const int stored = storedSchemaVersion(db);
                const int current = currentSchemaVersion(DbKind::Main);
                if (stored > current)
                    why = QStringLiteral("%1 是較新版本的程式所寫入（資料庫版本 %2，本程式 %3）")
                              .arg(path)
                              .arg(stored)
                              .arg(current);
            }
            if (why.isEmpty()) {
                const QStringList tables = db.tables();
                for (const char* t : {"EkCust", "EkData"}) {
                    const bool has =
                        std::any_of(tables.begin(), tables.end(), [&](const QString& n) {
                            return n.compare(QLatin1String(t), Qt::CaseInsensitive) == 0;
                        });
                    if (!has)
                        why = QStringLiteral("%1 has no table %2: not a V.Y.R.A. main database")
                                  .arg(path, QLatin1String(t));
                }
            }
        }
    }
    closeConnection(probeConnection());
    if (!why.isEmpty() && error)
        *error = why;
    return why.isEmpty();
}

bool backupDatabase(const QSqlDatabase& source, const QString& target, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("無法備份到 %1：%2").arg(target, why);
        return false;
    };
    sqlite3* src = sqliteHandle(source);
    if (!src)
        return fail(QStringLiteral("the database is not an open SQLite database"));
    // A device, FIFO or folder at the name is never replaced.
    if (!isRegularOrMissing(target))
        return fail(QStringLiteral("不是一般檔案（裝置、FIFO 或資料夾），沒有寫入"));
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    // Temporary copies of this target that a killed backup left beside it.
    static const QRegularExpression ending(QStringLiteral("^\\.[A-Za-z0-9]{6}(-journal)?$"));
    const QString prefix = QStringLiteral(".") + info.fileName();
    for (const QString& e : QDir(folder).entryList({prefix + QStringLiteral(".*")},
                                                   QDir::Files | QDir::Hidden | QDir::NoSymLinks))
        if (ending.match(e.mid(prefix.size())).hasMatch())
            removeIfIdle(QDir(folder).filePath(e));
    QByteArray temp =
        native(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno));
    ::fchmod(fd, PrivateFileMode);
    // Held until the copy is renamed or removed: the lock tells the clean-up
    // of leftovers that this copy is still being made. Closed only after
    // SQLite has closed the file, so that its own locks are not dropped.
    ::flock(fd, LOCK_EX);
    struct CloseLater
    {
        int fd;
        ~CloseLater() { ::close(fd); }
    } closeLater{fd};
    const QString tempPath = QFile::decodeName(temp);
    auto abandon = [&](const QString& why) {
        for (const char* suffix : {"", "-journal"})
            ::unlink((temp + suffix).constData());
        return fail(why);
    };

    sqlite3* dst = nullptr;
    if (sqlite3_open_v2(temp.constData(), &dst, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(dst));
        sqlite3_close(dst);
        return abandon(why);
    }
    // One step copies every page under one read lock of the source: the
    // copy is the database as one moment left it, never half of a save.
    // A writer in the middle of its commit is waited for by the source
    // connection's busy timeout.
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    int rc = SQLITE_ERROR;
    QString why;
    if (!b) {
        why = QString::fromUtf8(sqlite3_errmsg(dst));
    } else {
        rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            why = QString::fromUtf8(sqlite3_errstr(rc));
    }
    sqlite3_close(dst);
    if (!why.isEmpty())
        return abandon(why);
    syncPath(tempPath, false);

    // A damaged database makes a damaged copy: it never replaces anything.
    QString problem;
    if (!checkDatabaseFile(tempPath, &problem))
        return abandon(problem);
    if (::rename(temp.constData(), native(target).constData()) != 0)
        return abandon(systemError(errno));
    syncPath(folder, true);
    return true;
}

bool backupDatabaseFile(const QString& sourcePath, const QString& target, QString* error)
{
    bool ok = false;
    {
        QString why;
        QSqlDatabase db = openRawFile(sourcePath, sourceConnection(), true, &why);
        if (!db.isValid()) {
            if (error)
                *error = QStringLiteral("無法備份 %1：%2").arg(sourcePath, why);
        } else {
            ok = backupDatabase(db, target, error);
        }
    }
    closeConnection(sourceConnection());
    return ok;
}

QString backupFolder(const DataFolder& folder)
{
    if (folder.isEmpty())
        return {};
    const QString found =
        DataFolder::findCaseInsensitive(folder.path(), QString::fromLatin1(BackupFolderName));
    return found.isEmpty() ? QDir(folder.path()).filePath(QString::fromLatin1(BackupFolderName))
                           : found;
}

QString dailyBackupName(const QDate& day)
{
    return QStringLiteral("vyra6-") + day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".mdb");
}

QString weeklyBackupName(const QDate& day)
{
    return QStringLiteral("vyra6-week-") + day.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".mdb");
}

QStringList dailyBackups(const DataFolder& folder)
{
    static const QRegularExpression p(QStringLiteral("^vyra6-(\\d{8})\\.mdb$"),
                                      QRegularExpression::CaseInsensitiveOption);
    return copies(folder, p);
}

QStringList weeklyBackups(const DataFolder& folder)
{
    static const QRegularExpression p(QStringLiteral("^vyra6-week-(\\d{8})\\.mdb$"),
                                      QRegularExpression::CaseInsensitiveOption);
    return copies(folder, p);
}

BackupOutcome backupMainDatabase(const DataFolder& folder, const QDate& today, bool force)
{
    BackupOutcome out;
    const QString main = QString::fromLatin1(FileNames::Main);
    if (const auto where = mainDatabaseLocation(folder);
        !folder.isEmpty() && where && where->onServer) {
        out.result = BackupOutcome::Result::OnServer;
        return out;
    }
    if (folder.isEmpty() || !folder.exists(main)) {
        out.result = BackupOutcome::Result::NoDatabase;
        return out;
    }
    const QString dir = backupFolder(folder);
    if (!QDir().mkpath(dir)) {
        out.error = QStringLiteral("無法建立備份資料夾 %1").arg(dir);
        return out;
    }
    makePrivate(dir);
    const QString daily = QDir(dir).filePath(dailyBackupName(today));
    if (!force && QFileInfo::exists(daily)) {
        out.result = BackupOutcome::Result::AlreadyToday;
        out.file = daily;
        return out;
    }
    if (!backupDatabaseFile(folder.file(main), daily, &out.error))
        return out;
    out.result = BackupOutcome::Result::Done;
    out.file = daily;

    // The weekly copy is the checked daily one under a second name; copies
    // are never changed in place, so one file serves both.
    const QStringList weeks = weeklyBackups(folder);
    if (weeks.isEmpty() || dateOf(weeks.first()).daysTo(today) >= 7) {
        const QString weekly = QDir(dir).filePath(weeklyBackupName(today));
        QFile::remove(weekly);
        if (::link(native(daily).constData(), native(weekly).constData()) == 0 ||
            QFile::copy(daily, weekly)) {
            makePrivate(weekly);
            out.weeklyFile = weekly;
        }
    }
    // Copies that a killed backup left half-made go with the rotation.
    removeLeftovers(folder, LeftoverScope::BackupFolder);
    const auto prune = [&](const QStringList& list, int keep) {
        for (int i = keep; i < list.size(); ++i)
            if (QFile::remove(list[i]))
                out.removed << list[i];
    };
    prune(dailyBackups(folder), DailyBackups);
    prune(weeklyBackups(folder), WeeklyBackups);
    return out;
}

namespace {

// The names a restore works with, in the data folder. The copy is staged
// under the first name; once the current database is kept, it is renamed
// to the second: from that moment the restore is decided and a restore
// stopped half-way is finished, before it, undone.
constexpr char RestoreStaged[] = ".vyra6-restore.mdb";
constexpr char RestoreReady[] = ".vyra6-restore-ready.mdb";

QString keptName(const QDateTime& now)
{
    return QStringLiteral("vyra6-before-restore-") +
           now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".mdb");
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa
    {
    }, sb{};
    return ::lstat(native(a).constData(), &sa) == 0 && ::lstat(native(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A second name for `from`: a hard link, or where the file system has none,
// a copy through a temporary file. 0 or errno.
int linkOrCopy(const QString& from, const QString& to)
{
    if (::link(native(from).constData(), native(to).constData()) == 0)
        return 0;
    if (errno == EEXIST)
        return EEXIST;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return EIO;
    QString why;
    return writeFileAtomically(to, in.readAll(), &why) ? 0 : EIO;
}

// The "vyra6-before-restore-..." files of the folder that are the main
// database itself under a second name (a restore stopped before its swap).
QStringList keptLinksOf(const QString& folder, const QString& main)
{
    static const QRegularExpression kept(
        QStringLiteral("^vyra6-before-restore-\\d{8}-\\d{6}\\.mdb$"));
    QStringList out;
    const QDir dir(folder);
    for (const QString& e : dir.entryList(QDir::Files | QDir::NoSymLinks))
        if (kept.match(e).hasMatch() && sameFile(dir.filePath(e), main))
            out << dir.filePath(e);
    return out;
}

void removeWithJournals(const QString& path)
{
    ::unlink(native(path).constData());
    for (const char* suffix : JournalSuffixes)
        ::unlink((native(path) + suffix).constData());
}

} // namespace

QString checkRestoreFile(const QString& file)
{
    struct stat st
    {
    };
    if (::stat(native(file).constData(), &st) != 0)
        return QStringLiteral("%1 不存在").arg(file);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 不是一般檔案（裝置、FIFO 或資料夾），沒有使用它").arg(file);
    if (st.st_size == 0)
        return QStringLiteral("%1 是空的檔案，不是 V.Y.R.A. 資料庫").arg(file);
    QString why;
    if (!checkDatabaseFile(file, &why))
        return QStringLiteral("%1 不是完好的 V.Y.R.A. 資料庫：%2").arg(file, why);
    return {};
}

bool restoreMainDatabase(const DataFolder& folder, const QString& file, const QDateTime& now,
                         QString* kept, QString* error, const RestoreStage& stage)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Nothing is touched before the copy is known to be a sound database
    // that this program can open.
    if (const QString problem = checkRestoreFile(file); !problem.isEmpty())
        return fail(problem);
    if (!folder.ensureExists())
        return fail(QStringLiteral("無法建立資料夾 %1").arg(folder.path()));
    // A restore stopped before is put right first.
    finishInterruptedRestore(folder);
    const auto stopped = [&](const char* at) { return stage && !stage(QLatin1String(at)); };
    const QDir dir(folder.path());
    const QString staged = dir.filePath(QLatin1String(RestoreStaged));
    const QString ready = dir.filePath(QLatin1String(RestoreReady));
    // The copy is made and checked inside the folder; the current database
    // is touched only when it is ready.
    QString why;
    if (!backupDatabaseFile(file, staged, &why))
        return fail(why);
    if (stopped("staged"))
        return false;
    const QString mainName = QString::fromLatin1(FileNames::Main);
    const QString main = folder.exists(mainName) ? folder.file(mainName) : dir.filePath(mainName);
    QString keptPath;
    const bool hasMain = QFileInfo::exists(main);
    if (hasMain) {
        // The current database is kept under a second name while it still
        // has its own: the folder never lacks a main database.
        keptPath = dir.filePath(keptName(now));
        if (const int e = linkOrCopy(main, keptPath)) {
            removeWithJournals(staged);
            return fail(
                QStringLiteral("無法保留目前的資料庫 %1：%2").arg(keptPath, systemError(e)));
        }
        // A journal left by a program that did not end cleanly belongs to
        // the kept database, never to the restored one.
        for (const char* suffix : JournalSuffixes) {
            const QByteArray j = native(main) + suffix;
            if (::access(j.constData(), F_OK) == 0)
                linkOrCopy(QFile::decodeName(j), keptPath + QLatin1String(suffix));
        }
        syncPath(folder.path(), true);
    }
    if (stopped("kept"))
        return false;
    // The decision: from here on the restore is finished, even after a stop.
    if (::rename(native(staged).constData(), native(ready).constData()) != 0) {
        const int code = errno;
        removeWithJournals(staged);
        if (!keptPath.isEmpty())
            removeWithJournals(keptPath);
        return fail(QStringLiteral("無法放回備份：%1").arg(systemError(code)));
    }
    syncPath(folder.path(), true);
    if (stopped("ready"))
        return false;
    if (const QString e = finishInterruptedRestore(folder); e.startsWith(QLatin1Char('!')))
        return fail(e.mid(1));
    if (kept)
        *kept = keptPath;
    return true;
}

QString finishInterruptedRestore(const DataFolder& folder)
{
    if (folder.isEmpty())
        return {};
    const QDir dir(folder.path());
    const QString staged = dir.filePath(QLatin1String(RestoreStaged));
    const QString ready = dir.filePath(QLatin1String(RestoreReady));
    const QString mainName = QString::fromLatin1(FileNames::Main);
    const QString main = folder.exists(mainName) ? folder.file(mainName) : dir.filePath(mainName);
    const bool hasMain = QFileInfo::exists(main);
    QString done;
    if (QFileInfo(staged).isFile()) {
        if (!hasMain) {
            // A main database already moved aside (by a restore of an
            // earlier version of the program): the checked copy goes in.
            if (::rename(native(staged).constData(), native(ready).constData()) != 0)
                return QStringLiteral("!無法放回備份：%1").arg(systemError(errno));
        } else {
            // Stopped before the decision: the main database stays, and the
            // copy and the second name made for it go.
            removeWithJournals(staged);
            for (const QString& k : keptLinksOf(folder.path(), main)) {
                for (const char* suffix : JournalSuffixes)
                    if (sameFile(k + QLatin1String(suffix), main + QLatin1String(suffix)))
                        ::unlink((native(k) + suffix).constData());
                ::unlink(native(k).constData());
            }
            syncPath(folder.path(), true);
            done =
                QStringLiteral("a restore stopped before it replaced %1 was undone").arg(mainName);
        }
    }
    if (QFileInfo(ready).isFile()) {
        // The current database is kept with its journals: the restored one
        // must not find them.
        for (const char* suffix : JournalSuffixes)
            ::unlink((native(main) + suffix).constData());
        if (::rename(native(ready).constData(), native(main).constData()) != 0)
            return QStringLiteral("!無法放回備份：%1").arg(systemError(errno));
        makePrivate(main);
        syncPath(folder.path(), true);
        done = QStringLiteral("a restore stopped before it was done was finished");
    }
    return done;
}

bool isLeftoverName(const QString& name)
{
    // "NAME.XXXXXX" or ".NAME.XXXXXX" of a file of ours, with its journals:
    // the temporary files of backups, restores, exports and atomic saves.
    static const QRegularExpression temp(
        QStringLiteral("^\\.{0,2}(vyra[^/]*\\.mdb|ekspa_60\\.mdb|ektran\\.mdb|"
                       "vyra6-restore(-ready)?\\.mdb|ekdeftw6c\\.ini|vyra-view\\.conf|"
                       "vyra-write-probe)\\.[A-Za-z0-9]{6}(-journal|-wal|-shm)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return temp.match(name).hasMatch();
}

QStringList removeLeftovers(const DataFolder& folder, LeftoverScope scope)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    const auto sweep = [&](const QString& path) {
        const QDir dir(path);
        if (path.isEmpty() || !dir.exists())
            return;
        for (const QString& e :
             dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
            if (!isLeftoverName(e))
                continue;
            // A file that a running copy still writes is locked by it.
            if (removeIfIdle(dir.filePath(e)))
                removed << e;
        }
    };
    sweep(DataFolder::findCaseInsensitive(folder.path(), QString::fromLatin1(BackupFolderName)));
    if (scope == LeftoverScope::BackupFolder)
        return removed;
    sweep(folder.path());
    // A transfer working copy whose operation never ended: only the file the
    // mark names, never a transfer file the user put there.
    const QString marker = QDir(folder.path()).filePath(QLatin1String(TransferWorkingMark));
    if (QFileInfo::exists(marker)) {
        const QString working = folder.file(QString::fromLatin1(FileNames::Transfer));
        QFile m(marker);
        const QByteArray noted = m.open(QIODevice::ReadOnly) ? m.read(64) : QByteArray();
        struct stat st
        {
        };
        const bool same = ::lstat(native(working).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                          noted == QByteArray::number(quint64(st.st_dev)) + ':' +
                                       QByteArray::number(quint64(st.st_ino));
        if (same) {
            removeWithJournals(working);
            removed << QFileInfo(working).fileName();
        }
        QFile::remove(marker);
    }
    return removed;
}

} // namespace vyra::store
