/*
 * Narrows the permission bits in the data folder so that only the owner can reach its entries, and
 * creates new files already private. makePrivate sets a fixed mode. tightenDataFolder only strips
 * group and other bits from the folder itself, from the files directly inside it, and from the
 * backup folder and its files. It returns the relative names it changed, which tightenedText
 * counts.
 */
#include "core/privatefiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Takes group and other bits off `path`; true when there were any.
bool tighten(const QString& path, bool* failed)
{
    struct stat st
    {
    };
    // lstat keeps symbolic links out: a link reports neither a regular file nor a folder, so it is
    // left alone.
    if (::lstat(native(path).constData(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & 077) == 0)
        return false;
    // Masking with 07700 keeps the owner and special bits and drops the rest, so mode 0644 becomes
    // 0600.
    if (::chmod(native(path).constData(), st.st_mode & 07700) != 0) {
        *failed = true;
        return false;
    }
    return true;
}

} // namespace

bool makePrivate(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(native(path).constData(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return ::chmod(native(path).constData(), PrivateFolderMode) == 0;
    if (S_ISREG(st.st_mode))
        return ::chmod(native(path).constData(), PrivateFileMode) == 0;
    return false;
}

bool createPrivateFile(const QString& path)
{
    const int fd = ::open(native(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, PrivateFileMode);
    // An existing file counts as success and keeps whatever mode it already has; any other open
    // error is a failure.
    if (fd < 0)
        return errno == EEXIST;
    // The umask may have taken owner bits away too.
    const bool ok = ::fchmod(fd, PrivateFileMode) == 0;
    ::close(fd);
    return ok;
}

QStringList tightenDataFolder(const DataFolder& folder)
{
    QStringList done;
    if (folder.isEmpty())
        return done;
    bool failed = false;
    const QDir root(folder.path());
    if (tighten(folder.path(), &failed))
        done << QStringLiteral(".");
    const auto walk = [&](const QString& sub) {
        const QDir dir(sub.isEmpty() ? root : QDir(root.filePath(sub)));
        if (!dir.exists())
            return;
        // Only files are listed, so subfolders other than the backup folder are not walked.
        const QStringList entries =
            dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
        for (const QString& e : entries)
            if (tighten(dir.filePath(e), &failed))
                done << (sub.isEmpty() ? e : sub + QLatin1Char('/') + e);
    };
    walk({});
    const QString backup = DataFolder::findCaseInsensitive(folder.path(), QStringLiteral("backup"));
    if (!backup.isEmpty()) {
        const QString sub = QDir(folder.path()).relativeFilePath(backup);
        if (tighten(backup, &failed))
            done << sub;
        walk(sub);
    }
    return done;
}

QString tightenedText(const QStringList& names)
{
    return QStringLiteral("V.Y.R.A. 資料夾中有 %1 個其他使用者可讀取的項目，已改為僅限本人存取。")
        .arg(names.size());
}

} // namespace vyra
