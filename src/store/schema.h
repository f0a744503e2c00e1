#pragma once

// The single definition of the database layout: every table,
// field, type and size, the indexes, the schema version and its numbered
// migrations. Nothing else in the program creates or alters a table.

#include "store/dialect.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace vyra::store {

struct FieldDef
{
    QString name;
    FieldType type;
    int size = 0; // characters, text only
};

struct TableDef
{
    QString name;
    std::vector<FieldDef> fields;

    const FieldDef* field(const QString& fieldName) const; // case-insensitive
    QStringList fieldNames(bool withKey = true) const;
};

// Which file a connection reaches. The transfer file and the template have
// the main layout.
enum class DbKind
{
    Main,
    Advice,
    ProgramLibrary
};

const TableDef& ekCust();
const TableDef& ekData();
const TableDef& ekPro();        // main layout
const TableDef& ekProLibrary(); // with ProMed1-3, ProHel1-5
const TableDef& ekPrDt();
const TableDef& ekProGP();
const TableDef& ekMtDb();

std::vector<const TableDef*> tablesOf(DbKind kind);
const TableDef* findTable(DbKind kind, const QString& name);

// The version this program writes. A database with a higher version was
// written by a newer program and is refused.
int currentSchemaVersion(DbKind kind);
// The version stored in the database, 0 when it has none (an empty file, or
// a file that this program did not create).
int storedSchemaVersion(const QSqlDatabase& db);

// Creates the layout in an empty database, or brings an older version up to
// date, one migration per transaction. Read-only connections are only
// checked. False with a message when the database cannot be used.
bool ensureSchema(QSqlDatabase& db, DbKind kind, bool readOnly, QString* error);
// The fields of a table, its name matched without regard to letter case (the
// server lists names that were not quoted in lower case). Empty when the
// table does not exist.
QSqlRecord tableRecord(const QSqlDatabase& db, const QString& table);

// Every table and field of the layout exists. Lists what is missing.
bool checkLayout(const QSqlDatabase& db, DbKind kind, QString* error);

// The sort expression of a subject list column, the same text in
// the index and in the list query, so that the index serves the order.
// Texts sort without regard to ASCII letter case; NULL sorts as empty.
QString subjectSortExpression(int column);
// The index on that expression.
QString subjectSortIndex(int column);

// The store enforces text sizes itself, with a clear message, instead of the
// silent truncation or the silent overflow of the engine.
std::optional<QString> checkTextSize(const TableDef& table, const QString& field,
                                     const QVariant& value);
int textLength(const QString& text); // characters (code points)

} // namespace vyra::store
