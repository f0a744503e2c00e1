#pragma once

// Where the main database lives: the SQLite file "vyra6.mdb" in the data
// folder (a single workstation, nothing to set up), or a PostgreSQL database
// that every workstation of a practice shares. The choice, first that is
// given:
//   1. --database URL on the command line (setMainDatabaseUrl),
//   2. the environment variable VYRA_DATABASE,
//   3. the line "url=..." of "vyra-database.conf" in the data folder,
//   4. otherwise the file.
// A URL reads postgresql://[user@]host[:port]/database[?key=value&...] with
// libpq's connection keywords (sslmode, connect_timeout, service, ...).
// Passwords are never taken from it: libpq finds them in the password file,
// the service file or the environment.

#include "core/datafolder.h"
#include "store/schema.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace vyra {

namespace FileNames {
inline constexpr char DatabaseConfig[] = "vyra-database.conf";
}

struct ServerAddress
{
    QString host; // name, address or socket folder; empty: libpq's default
    int port = -1;
    QString database;
    QString user;
    QStringList options;  // "key=value" libpq keywords
    int givenOptions = 0; // the first ones came with the URL, the rest are defaults
    // The address as the operator may see it (it never holds a password).
    QString display() const;
    // The address as libpq's keyword=value string.
    QString conninfo() const;
};

// Reads a URL. Refuses other schemes, a password, unknown keywords, and
// values that libpq would read as more than one word.
std::optional<ServerAddress> parseServerUrl(const QString& url, QString* error = nullptr);

struct MainDatabaseLocation
{
    bool onServer = false;
    QString filePath;     // the file, when not on a server
    ServerAddress server; // when on a server
    QString chosenBy;     // "--database", "VYRA_DATABASE", the file name
    QString display() const;
};

// The URL given on the command line; empty to fall back to the rest.
void setMainDatabaseUrl(const QString& url);
// A run on the simulated instrument in its demonstration folder keeps to
// that folder: VYRA_DATABASE, the practice's server, does not apply to it.
void setDatabaseEnvironmentIgnored(bool ignored);
// Takes "--database URL" or "--database=URL" out of `arguments` and sets
// it. False with a message when the option has no value.
bool takeMainDatabaseOption(QStringList& arguments, QString* error);

// Where the main database of `folder` lives. Nullopt with the reason when a
// URL was given but cannot be used.
std::optional<MainDatabaseLocation> mainDatabaseLocation(const DataFolder& folder,
                                                         QString* error = nullptr);

// Opens a server database under a connection name (replacing one of that
// name). The layout is created or migrated unless `readOnly`.
QSqlDatabase openServerDatabase(const ServerAddress& server, const QString& connectionName,
                                bool readOnly, QString* error);
// Opens the main database of `folder`, wherever it lives, with the layout
// created or migrated (files: the file must exist when `readOnly`).
QSqlDatabase openMainDatabase(const DataFolder& folder, const QString& connectionName,
                              bool readOnly, QString* error);

// The text shown when the server of the main database cannot be reached.
QString serverUnreachableText();
// A server connection that broke (the network, a restart of the server) is
// opened again. True when the database can be used; a file always can.
bool ensureConnected(QSqlDatabase& db, QString* error = nullptr);

} // namespace vyra
