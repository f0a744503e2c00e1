/*
 * Keeps the program's named Qt SQL connections: it opens a database file under a connection name,
 * optionally creating or checking its layout, and closes and removes connections again.
 * OpenDatabases opens the main, advice and program-library connections in a fixed order and, on
 * the first failure, closes all three through CloseDatabases. markDatabasesOpen writes a mark file
 * in the data folder and keeps its path in a process-wide string, which CloseDatabases deletes and
 * clears. The accessors fetch an existing connection by name without opening it.
 */
#include "store/connections.h"

#include "core/privatefiles.h"
#include "store/mainlocation.h"
#include "store/serverwatch.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

namespace vyra {

QString FileNames::backupName(const QDate& date)
{
    // The date is written as four-digit year, two-digit month and two-digit day with no
    // separators, so names sort by date.
    return QStringLiteral("vyra_") + date.toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral("_BAK.mdb");
}

void closeConnection(const QString& connectionName)
{
    // An unknown name returns at once, so any connection name can be closed whether or not it was
    // ever opened.
    if (!QSqlDatabase::contains(connectionName))
        return;
    // The name is dropped from ServerWatch before the connection itself goes away.
    store::ServerWatch::remove(connectionName);
    {
        // The handle lives in its own scope so that it is destroyed before removeDatabase; Qt
        // warns about a connection removed while a QSqlDatabase copy is still alive.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

QSqlDatabase openRawFile(const QString& path, const QString& connectionName, bool readOnly,
                         QString* error)
{
    // Any connection already under this name is closed first, so the name is free for the new one.
    closeConnection(connectionName);
    // A read-only open never creates a file: a missing path is refused before any connection is
    // added.
    if (readOnly && !QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("%1 does not exist").arg(path);
        return {};
    }
    // A new database file is made private before the engine fills it (the
    // engine's own journal takes the database file's permissions).
    if (!readOnly && store::dialect::driverName() == QLatin1String("QSQLITE"))
        createPrivateFile(path);
    // The dialect's options are set before open() so that they take effect on the open itself.
    QSqlDatabase db = QSqlDatabase::addDatabase(store::dialect::driverName(), connectionName);
    db.setDatabaseName(path);
    store::dialect::configure(db, readOnly);
    // Holds the failure reason from either open() or afterOpen(); an empty reason is taken as
    // success.
    QString why;
    if (!db.open()) {
        why = db.lastError().text();
    } else if (!store::dialect::afterOpen(db, readOnly, &why)) {
        db.close();
    }
    if (!why.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 cannot be opened: %2").arg(path, why);
        // The handle is released before removeDatabase for the same reason as in closeConnection.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return {};
    }
    return db;
}

QSqlDatabase openDatabaseFile(const QString& path, const QString& connectionName,
                              store::DbKind kind, bool readOnly, QString* error)
{
    // On failure the error is already filled in by openRawFile and no connection remains.
    QSqlDatabase db = openRawFile(path, connectionName, readOnly, error);
    if (!db.isValid())
        return db;
    // ensureSchema fills in the error; the half-ready connection is then closed and removed so
    // that no unchecked database stays reachable under the name.
    if (!store::ensureSchema(db, kind, readOnly, error)) {
        db = QSqlDatabase();
        closeConnection(connectionName);
        return {};
    }
    return db;
}

bool OpenDatabases(const DataFolder& folder, QString* error)
{
    // Starting from a clean slate lets a second call reopen everything.
    CloseDatabases();
    struct Item
    {
        const char* connection;
        const char* file;
        store::DbKind kind;
        bool readOnly;
    };
    const Item items[] = {
        {ConnectionNames::MainDb, FileNames::Main, store::DbKind::Main, false},
        {ConnectionNames::AdviceDb, FileNames::Advice, store::DbKind::Advice, true},
        {ConnectionNames::ProgramLibraryDb, FileNames::ProgramLibrary,
         store::DbKind::ProgramLibrary, true},
    };
    for (const Item& item : items) {
        QString why;
        QSqlDatabase db;
        if (item.kind == store::DbKind::Main) {
            // The main database gets the folder itself rather than a path built from FileNames.
            db =
                openMainDatabase(folder, QString::fromLatin1(item.connection), item.readOnly, &why);
        } else {
            const QString path = folder.file(QString::fromLatin1(item.file));
            db = openDatabaseFile(path, QString::fromLatin1(item.connection), item.kind,
                                  item.readOnly, &why);
        }
        // The first failure stops the loop, reports its reason and closes the connections opened
        // so far.
        if (!db.isValid()) {
            if (error)
                *error = why;
            CloseDatabases();
            return false;
        }
    }
    return true;
}

namespace {
// The mark of this process's open data folder (see markDatabasesOpen).
QString& openMark()
{
    // Function-local static; empty means this process has written no mark.
    static QString path;
    return path;
}
} // namespace

bool markDatabasesOpen(const DataFolder& folder)
{
    const QString path = QDir(folder.path()).filePath(QString::fromLatin1(FileNames::OpenMark));
    // Checked before the open below, which creates the file, so a mark left from a previous run is
    // still seen.
    const bool wasThere = QFileInfo(path).isFile();
    QFile f(path);
    // When the mark cannot be written, openMark() is left as it was and CloseDatabases will remove
    // nothing.
    if (f.open(QIODevice::WriteOnly)) {
        openMark() = path;
        makePrivate(path);
    }
    return wasThere;
}

void CloseDatabases()
{
    // Only a mark written by this process is removed.
    if (!openMark().isEmpty()) {
        QFile::remove(openMark());
        openMark().clear();
    }
    closeConnection(QString::fromLatin1(ConnectionNames::MainDb));
    closeConnection(QString::fromLatin1(ConnectionNames::AdviceDb));
    closeConnection(QString::fromLatin1(ConnectionNames::ProgramLibraryDb));
}

bool databasesOpen()
{
    // contains() is checked first so that database() is never asked for a name that was never
    // added.
    return QSqlDatabase::contains(QString::fromLatin1(ConnectionNames::MainDb)) &&
           QSqlDatabase::database(QString::fromLatin1(ConnectionNames::MainDb), false).isOpen();
}

QSqlDatabase mainDb()
{
    // Passing false returns the existing connection without opening it; an invalid handle comes
    // back when the name was never added.
    return QSqlDatabase::database(QString::fromLatin1(ConnectionNames::MainDb), false);
}

QSqlDatabase adviceDb()
{
    return QSqlDatabase::database(QString::fromLatin1(ConnectionNames::AdviceDb), false);
}

QSqlDatabase programLibraryDb()
{
    return QSqlDatabase::database(QString::fromLatin1(ConnectionNames::ProgramLibraryDb), false);
}

} // namespace vyra
