/*
 * Finds the data folder from the command line, the environment or the XDG default, and resolves
 * file names in it without regard to letter case. It also holds POSIX helpers for files. One opens
 * a path only when it is a regular file. Two write through a temporary file that is synced and
 * renamed over the target. FolderLock holds a flock on a lock file inside the folder, which the
 * kernel drops when the process ends.
 */
#include "core/datafolder.h"

#include "core/clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra {

QString DataFolder::defaultPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/torvix/vyra");
}

DataFolder DataFolder::fromArguments(const QStringList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // The first matching argument wins. A "--data-dir" with nothing after it is skipped, and
        // the search goes on. "--data-dir=" with no value gives an empty folder.
        if (a == QLatin1String("--data-dir") && i + 1 < arguments.size())
            return DataFolder(QDir::cleanPath(arguments[i + 1]));
        if (a.startsWith(QLatin1String("--data-dir=")))
            return DataFolder(QDir::cleanPath(a.mid(11)));
    }
    const QString env = qEnvironmentVariable("VYRA_DATA_DIR");
    if (!env.isEmpty())
        return DataFolder(QDir::cleanPath(env));
    return DataFolder(defaultPath());
}

bool DataFolder::namedIn(const QStringList& arguments)
{
    for (const QString& a : arguments)
        if (a == QLatin1String("--data-dir") || a.startsWith(QLatin1String("--data-dir=")))
            return true;
    return false;
}

DataFolder DataFolder::demonstration() const
{
    // An empty folder has no demonstration folder. cleanPath drops a trailing slash first, so
    // "…/vyra/" becomes "…/vyra-demo".
    if (path_.isEmpty())
        return {};
    return DataFolder(QDir::cleanPath(path_) + QStringLiteral("-demo"));
}

bool DataFolder::ensureExists() const
{
    if (path_.isEmpty())
        return false;
    // An existing folder keeps its mode. Only a newly made one is set to 0700, and only its last
    // component, though mkpath also creates the parents.
    if (QFileInfo(path_).isDir())
        return true;
    // A new data folder is its owner's alone.
    if (!QDir().mkpath(path_))
        return false;
    ::chmod(QFile::encodeName(path_).constData(), 0700);
    return true;
}

QString DataFolder::findCaseInsensitive(const QString& folder, const QString& name)
{
    // An empty folder name is no folder (not the root or the current folder).
    if (folder.isEmpty())
        return {};
    const QString exact = folder + QLatin1Char('/') + name;
    // The exact name is tried first, to save listing the folder.
    if (QFileInfo::exists(exact))
        return exact;
    QDir dir(folder);
    if (!dir.exists())
        return {};
    // Hidden entries and folders are listed too, so a lock file or a subfolder can be matched.
    // When several entries differ only in case, the first one listed is returned.
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + e;
    return {};
}

QString DataFolder::file(const QString& name) const
{
    if (path_.isEmpty())
        return {};
    const QString found = findCaseInsensitive(path_, name);
    // When nothing matches, the name is returned as given, so a new file gets that spelling.
    return found.isEmpty() ? path_ + QLatin1Char('/') + name : found;
}

QString DataFolder::file(const QString& subfolder, const QString& name) const
{
    if (path_.isEmpty())
        return {};
    // The subfolder is matched without regard to case as well; for example ("Data", "x.db") finds
    // "data/X.DB".
    QString sub = findCaseInsensitive(path_, subfolder);
    if (sub.isEmpty())
        sub = path_ + QLatin1Char('/') + subfolder;
    const QString found = findCaseInsensitive(sub, name);
    return found.isEmpty() ? sub + QLatin1Char('/') + name : found;
}

bool DataFolder::exists(const QString& name) const
{
    return !findCaseInsensitive(path_, name).isEmpty();
}

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

int openRegularFile(const QString& path, QString* error)
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("沒有檔案名稱");
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO returns at once.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("無法開啟 %1：%2").arg(path, systemError(errno));
        return -1;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("%1 不是一般檔案").arg(path);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool isRegularOrMissing(const QString& path)
{
    struct stat st
    {
    };
    // stat follows links. ENOTDIR, where a part of the path is a file, counts as missing.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return S_ISREG(st.st_mode);
}

namespace {

enum class ModeRule
{
    KeepOwnerBits, // the old file's owner bits; 0600 for a new file
    Private,       // always 0600
};

// Writes `data` into the temporary file `temp` (created here), flushes it
// and renames it over `target`. The message names `shown`.
bool writeThroughTemp(const QString& shown, const QByteArray& target, QByteArray temp,
                      ModeRule rule, const QByteArray& data, QString* error)
{
    auto fail = [&](const QString& what, int code) {
        if (error)
            *error = QStringLiteral("無法寫入 %1：%2（%3）").arg(shown, what, systemError(code));
        return false;
    };
    // mkostemp rewrites the XXXXXX in the buffer in place, which is why temp is taken by value.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("無法建立暫存檔"), errno);
    auto abandon = [&](const QString& what) {
        // errno is saved before close and unlink can change it.
        const int code = errno;
        ::close(fd);
        ::unlink(temp.constData());
        return fail(what, code);
    };
    // Other users never get to read it.
    struct stat st
    {
    };
    // The mask 07700 keeps the owner and special bits and drops group and other: an old 0644 file
    // gives 0600, and 0755 gives 0700.
    const mode_t mode = rule == ModeRule::KeepOwnerBits && ::stat(target.constData(), &st) == 0
                            ? (st.st_mode & 07700)
                            : 0600;
    if (::fchmod(fd, mode) != 0)
        return abandon(QStringLiteral("無法設定權限"));
    const char* p = data.constData();
    qint64 left = data.size();
    // Loops over partial writes and retries after EINTR. A write of zero bytes is reported as a
    // full disk.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return abandon(QStringLiteral("寫入失敗，磁碟可能已滿"));
        }
        p += n;
        left -= n;
    }
    // The data reaches the disk before the rename, so the target name never shows a file that is
    // only partly written.
    if (::fsync(fd) != 0)
        return abandon(QStringLiteral("寫入磁碟失敗，磁碟可能已滿"));
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(QStringLiteral("關閉檔案失敗"), code);
    }
    // The temporary file sits beside the target, so the rename stays within one filesystem.
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(QStringLiteral("無法取代原檔案"), code);
    }
    // The rename itself reaches the disk with the folder.
    const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed open or fsync of the folder is ignored; the write already counts as done.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    if (!isRegularOrMissing(path)) {
        if (error)
            *error =
                QStringLiteral("無法寫入 %1：不是一般檔案（%2）").arg(path, systemError(EINVAL));
        return false;
    }
    const QByteArray target = QFile::encodeName(path);
    // The temporary file is named "path.XXXXXX" in the target's folder.
    return writeThroughTemp(path, target, target + ".XXXXXX", ModeRule::KeepOwnerBits, data, error);
}

bool writeUserFile(const QString& path, const QByteArray& data, QString* error)
{
    auto refuse = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("無法寫入 %1：%2").arg(path, why);
        return false;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("沒有檔案名稱"));
    // A link is followed to its file: the link stays and its file changes.
    QString final = QFileInfo(path).absoluteFilePath();
    struct stat st
    {
    };
    // lstat spots a link. canonicalFilePath is empty when the link's file does not exist, and then
    // the write is refused.
    if (::lstat(QFile::encodeName(final).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        const QString resolved = QFileInfo(final).canonicalFilePath();
        if (resolved.isEmpty())
            return refuse(QStringLiteral("連結指向不存在的檔案，沒有寫入"));
        final = resolved;
    }
    // ENOENT means a new file, which is allowed; any other stat error refuses.
    if (::stat(QFile::encodeName(final).constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return refuse(QStringLiteral("不是一般檔案（裝置、FIFO 或資料夾），沒有寫入"));
    } else if (errno != ENOENT) {
        return refuse(systemError(errno));
    }
    const QFileInfo info(final);
    const QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") +
                                              info.fileName() + QStringLiteral(".XXXXXX"));
    // Messages still name the path as the user gave it, not the file the link resolved to.
    return writeThroughTemp(path, QFile::encodeName(final), temp, ModeRule::Private, data, error);
}

FolderLock::FolderLock(const DataFolder& folder) : path_(folder.path()) {}

FolderLock::~FolderLock()
{
    unlock();
}

QString FolderLock::busyText(const QString& folder)
{
    return QStringLiteral("V.Y.R.A. 資料夾 %1 正由另一個執行中的程式使用，請先結束該程式再啟動。")
        .arg(folder);
}

FolderLock::Result FolderLock::tryLock(QString* error)
{
    // A lock already held is reported as Locked without opening again.
    if (fd_ >= 0)
        return Result::Locked;
    if (path_.isEmpty()) {
        if (error)
            *error = QStringLiteral("沒有指定資料夾");
        return Result::Failed;
    }
    // flock: the kernel drops the lock with the last descriptor, so a
    // program that was killed leaves no stale lock behind. Opened read-only
    // when the file exists, so that a read-only folder can still be locked
    // (and then reported as read-only by whoever wants to write).
    const QByteArray name = QFile::encodeName(path_ + QLatin1Char('/') + QLatin1String(FileName));
    // With O_NOFOLLOW, a link at the lock file's name fails to open instead of locking its target.
    // fchmod sets 0600 on a file that already existed too.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::fchmod(fd, 0600);
    if (fd < 0)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("無法鎖定資料夾 %1：%2").arg(path_, systemError(errno));
        return Result::Failed;
    }
    // EINTR retries; EWOULDBLOCK means another holder and gives Busy.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) {
            if (error)
                *error = busyText(path_);
            return Result::Busy;
        }
        if (error)
            *error = QStringLiteral("無法鎖定資料夾 %1：%2").arg(path_, systemError(why));
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Locked;
}

FolderLock::Result FolderLock::lock(Clock& clock, qint64 timeoutMs, QString* error)
{
    // For example, a timeout of 250 tries at 0, 100, 200 and 250, then returns Busy. A timeout of
    // 0 tries once. The message from the last try is kept.
    const qint64 deadline = clock.now() + timeoutMs;
    for (;;) {
        const Result r = tryLock(error);
        if (r != Result::Busy || clock.now() >= deadline)
            return r;
        clock.sleep(std::min<qint64>(100, deadline - clock.now()));
    }
}

void FolderLock::unlock()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace vyra
