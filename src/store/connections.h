#pragma once

// The database connections: MainDb (read and write), AdviceDb and
// ProgramLibraryDb (read-only), each a named Qt SQL connection on its file in
// the data folder. The database files keep their established names; their format is
// SQLite.

#include "core/datafolder.h"
#include "store/schema.h"

#include <QSqlDatabase>
#include <QString>

namespace vyra {

namespace ConnectionNames {
inline constexpr char MainDb[] = "MainDb";
inline constexpr char AdviceDb[] = "AdviceDb";
inline constexpr char ProgramLibraryDb[] = "ProgramLibraryDb";
inline constexpr char LegacyDb[] = "LegacyDb";
inline constexpr char TransferDb[] = "TransferDb";
} // namespace ConnectionNames

namespace FileNames {
inline constexpr char Main[] = "vyra6.mdb";
inline constexpr char Advice[] = "vyraTw.mdb";
inline constexpr char ProgramLibrary[] = "vyraMTW.mdb";
inline constexpr char Template[] = "EkSpa_60.mdb";
inline constexpr char NewMain[] = "vyra_60.mdb";
inline constexpr char Previous[] = "vyra4.mdb";
inline constexpr char Legacy[] = "vyra.mdb";
inline constexpr char Transfer[] = "EkTran.mdb";
// Present while a program has the databases open; left behind by a
// program that did not end cleanly.
inline constexpr char OpenMark[] = ".vyra-open";
// "vyra_" + yyyymmdd + "_BAK.mdb"
QString backupName(const QDate& date);
} // namespace FileNames

// Opens MainDb, AdviceDb and ProgramLibraryDb in this order: the main
// database where mainDatabaseLocation() says (its file in `folder`, or a
// server), the other two on their files in `folder`. The main database is
// created (empty layout) or migrated; the other two are opened read-only and
// only checked. False, with the reason,
// when any of them fails; then none stays open.
bool OpenDatabases(const DataFolder& folder, QString* error = nullptr);
// Marks the folder's databases as open until CloseDatabases. Returns whether
// the mark was already there: the last program did not end cleanly.
bool markDatabasesOpen(const DataFolder& folder);
// Closes and removes the three connections (and the open mark). Safe to
// call when not open.
void CloseDatabases();
bool databasesOpen();

QSqlDatabase mainDb();
QSqlDatabase adviceDb();
QSqlDatabase programLibraryDb();

// Opens one database file under a connection name (replacing a connection of
// that name). `kind` decides the layout that is created or checked.
QSqlDatabase openDatabaseFile(const QString& path, const QString& connectionName,
                              store::DbKind kind, bool readOnly, QString* error);
// Opens a file with no layout check (a file that conversion reads, a file
// made by the generator tool). Read-only or not.
QSqlDatabase openRawFile(const QString& path, const QString& connectionName, bool readOnly,
                         QString* error);
void closeConnection(const QString& connectionName);

} // namespace vyra
