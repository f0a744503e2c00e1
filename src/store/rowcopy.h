#pragma once

// Copying rows between two connections of any engines: the main database
// moved from its file to a server, and the transfer file written from or
// read into a main database on a server. The rows are read forward only; a
// server takes them as one stream of its COPY FROM STDIN, any other target
// many to a statement (a multi-row VALUES), so that it is not asked once per
// row. Nothing here begins or ends a transaction: the
// caller's transaction on the target holds the rows, so a failure leaves the
// target as it was once the caller rolls back.

#include "store/schema.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

namespace vyra::store {

// One column: its name in the source, in the target, and the type that
// decides the form of its values.
struct CopyColumn
{
    QString source;
    QString target;
    FieldType type;
};

struct CopySpec
{
    QString sourceTable;
    QString targetTable;
    std::vector<CopyColumn> columns;
    QString order; // ORDER BY of the source; empty: as the source gives them
};

// Every field of a table, its key column included, under the same names.
CopySpec wholeTableCopy(const TableDef& table);

struct RowCopyOptions
{
    // Rows per INSERT statement, and per progress report.
    int batchRows = 200;
    // After each statement: the rows written so far by this call.
    std::function<void(qint64 rows)> progress;
};

// A value in the form the target stores for `type`: yes/no as 0 or 1 (an
// empty one as 0), numbers as double or integer, texts as text, binary as
// bytes; NULL stays NULL of that type.
QVariant copyValue(const QVariant& value, FieldType type);

// Appends the rows of spec.sourceTable of `from` to spec.targetTable of `to`.
// `copied` counts the rows written, also when it fails; the message names the
// table and, for a refused row, the row's position.
bool copyRows(const QSqlDatabase& from, const QSqlDatabase& to, const CopySpec& spec,
              const RowCopyOptions& options, qint64* copied, QString* error);

// The tables of the main database in the order they are copied.
std::vector<const TableDef*> mainCopyTables();

struct MainCopyCallbacks
{
    // The rows written so far, over all tables.
    std::function<void(qint64 rows)> progress;
    // After each table's rows; false stops the copy there (a failure).
    std::function<bool(const QString& table)> tableDone;
};

// Copies every row of the main tables (EkCust, EkData, EkPro, EkPrDt,
// EKProGP) with their keys as they are (EkCust's hidden row identity is the
// target's own), then moves the target's autonumbers past the copied keys.
// `counts` gets (table, rows) per table.
bool copyMainTables(const QSqlDatabase& from, const QSqlDatabase& to,
                    const MainCopyCallbacks& callbacks,
                    std::vector<std::pair<QString, qint64>>* counts, QString* error);

// A whole main database moved to another one (a practice's file to a
// server): in one transaction on `to`, refused when `to` already holds rows
// in any main table unless `replace`, which deletes them first. On any
// failure `to` keeps what it had.
struct MainCopyResult
{
    bool ok = false;
    bool refusedNotEmpty = false;
    QString error;
    std::vector<std::pair<QString, qint64>> counts;
};
MainCopyResult copyMainDatabase(const QSqlDatabase& from, const QSqlDatabase& to, bool replace,
                                const MainCopyCallbacks& callbacks = {});

} // namespace vyra::store
