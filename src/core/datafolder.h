#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace vyra {

// The folder that holds the settings file, the databases and the pictures.
// $XDG_DATA_HOME/torvix/vyra by default; VYRA_DATA_DIR or --data-dir DIR
// choose another.
class DataFolder
{
public:
    DataFolder() = default;
    explicit DataFolder(QString path) : path_(std::move(path)) {}

    // The folder chosen by the command line (--data-dir DIR or
    // --data-dir=DIR), else the environment, else the default. An empty
    // DIR gives an empty folder, which every use refuses: file() is then
    // empty and ensureExists() false.
    static DataFolder fromArguments(const QStringList& arguments);
    static QString defaultPath();
    // Whether the command line names the folder (--data-dir): only then is
    // a run on the simulated instrument allowed into it.
    static bool namedIn(const QStringList& arguments);
    // The demonstration folder beside this one ("vyra" → "vyra-demo"): where
    // the simulated instrument keeps its subjects and measurements, apart
    // from the practice's.
    DataFolder demonstration() const;

    const QString& path() const { return path_; }
    bool isEmpty() const { return path_.isEmpty(); }

    // Creates the folder when it does not exist. False when it cannot.
    bool ensureExists() const;

    // The path of `name` in the folder. An existing file whose name differs
    // only in letter case is found; otherwise the name as given.
    QString file(const QString& name) const;
    // As file(), inside a subfolder of the data folder ("Data").
    QString file(const QString& subfolder, const QString& name) const;
    bool exists(const QString& name) const;

    // Finds `name` in `folder` without regard to case; empty when absent.
    static QString findCaseInsensitive(const QString& folder, const QString& name);

private:
    QString path_;
};

class Clock;

// Opens `path` for reading only when it is a regular file: a FIFO, a device
// or a folder under a data file's name would block or mislead every reader.
// Returns the descriptor (blocking, close-on-exec), or -1 with the reason.
int openRegularFile(const QString& path, QString* error = nullptr);
// True when `path` does not exist or is a regular file (or a link to one).
bool isRegularOrMissing(const QString& path);

// Replaces `path` by `data` so that the file is either the old one or the
// whole new one: a temporary file beside it, every write checked, flushed
// to the disk and checked, then renamed over the old file. On any failure
// the old file stays as it was and `error` says why (a full disk, a
// read-only folder).
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// Writes a file that the user named (a report, a chart) in the same way,
// with two differences: `path` must be a regular file or a new name (a
// link is followed to its file), so a device, FIFO or folder there is
// refused before anything is written; and the file is 0600 whatever the
// umask or the old file's mode, because it holds health records. The
// temporary file is hidden beside the target (".NAME.XXXXXX").
bool writeUserFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// An exclusive lock on a data folder, held by the program that checks,
// converts or changes its files, and released when the process ends however
// it ends. A second lock on the same folder, in this process or another,
// is refused while the first is held.
class FolderLock
{
public:
    enum class Result
    {
        Locked,
        Busy,
        Failed
    };

    explicit FolderLock(const DataFolder& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock at once or says why not.
    Result tryLock(QString* error = nullptr);
    // Tries again every 100 ms of `clock` until `timeoutMs` has passed.
    Result lock(Clock& clock, qint64 timeoutMs, QString* error = nullptr);
    void unlock();
    bool isLocked() const { return fd_ >= 0; }

    // The lock file inside the folder.
    static constexpr char FileName[] = ".vyra.lock";
    // "The data folder is in use by another running program."
    static QString busyText(const QString& folder);

private:
    QString path_;
    int fd_ = -1;
};

} // namespace vyra
