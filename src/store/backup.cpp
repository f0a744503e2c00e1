#include "store/backup.h"

#include "core/privatefiles.h"
#include "store/connections.h"
#include "store/mainlocation.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace vyra::store {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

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
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    QByteArray temp =
        native(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(systemError(errno));
    ::fchmod(fd, PrivateFileMode);
    ::close(fd);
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
    const auto prune = [&](const QStringList& list, int keep) {
        for (int i = keep; i < list.size(); ++i)
            if (QFile::remove(list[i]))
                out.removed << list[i];
    };
    prune(dailyBackups(folder), DailyBackups);
    prune(weeklyBackups(folder), WeeklyBackups);
    return out;
}

bool restoreMainDatabase(const DataFolder& folder, const QString& file, const QDateTime& now,
                         QString* kept, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("%1 不存在").arg(file));
    QString why;
    if (!checkDatabaseFile(file, &why))
        return fail(QStringLiteral("%1 不是完好的 V.Y.R.A. 資料庫：%2").arg(file, why));
    if (!folder.ensureExists())
        return fail(QStringLiteral("無法建立資料夾 %1").arg(folder.path()));
    const QDir dir(folder.path());
    // The copy is made and checked inside the folder first; the current
    // database is touched only when it is ready.
    const QString staged = dir.filePath(QStringLiteral(".vyra6-restore.mdb"));
    if (!backupDatabaseFile(file, staged, &why))
        return fail(why);
    const QString mainName = QString::fromLatin1(FileNames::Main);
    const QString main = folder.exists(mainName) ? folder.file(mainName) : dir.filePath(mainName);
    QString keptPath;
    if (QFileInfo::exists(main)) {
        keptPath =
            dir.filePath(QStringLiteral("vyra6-before-restore-") +
                         now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".mdb"));
        if (::rename(native(main).constData(), native(keptPath).constData()) != 0) {
            const int code = errno;
            QFile::remove(staged);
            return fail(QStringLiteral("無法保留目前的資料庫：%1").arg(systemError(code)));
        }
        // A journal left by a program that did not end cleanly belongs to
        // the kept database, never to the restored one.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            const QByteArray j = native(main) + suffix;
            if (::access(j.constData(), F_OK) == 0)
                ::rename(j.constData(), (native(keptPath) + suffix).constData());
        }
    }
    if (::rename(native(staged).constData(), native(main).constData()) != 0) {
        const int code = errno;
        if (!keptPath.isEmpty())
            ::rename(native(keptPath).constData(), native(main).constData());
        QFile::remove(staged);
        return fail(QStringLiteral("無法放回備份：%1").arg(systemError(code)));
    }
    syncPath(folder.path(), true);
    if (kept)
        *kept = keptPath;
    return true;
}

} // namespace vyra::store
