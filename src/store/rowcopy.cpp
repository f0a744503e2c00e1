/*
 * Copies table rows from one connection to another. copyRows reads the source forward only; when
 * the target is an open PostgreSQL connection whose libpq handle can be reached, it streams the
 * rows through COPY FROM STDIN, and otherwise it binds them into multi-row INSERT statements of
 * batchRows rows each. copyMainTables runs copyRows over every main table and then has the dialect
 * move each autonumber past the copied keys. copyMainDatabase wraps all of this in one target
 * transaction after checking or emptying the tables. Progress callbacks get running row counts,
 * and each failure message names its table.
 */
#include "store/rowcopy.h"

#include "store/dialect.h"
#include "store/rowio.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <string>

namespace vyra::store {

namespace {

// The libpq connection under a server connection of Qt's driver; null for
// any other.
PGconn* serverConnection(const QSqlDatabase& db)
{
    // Only an open PostgreSQL connection with a driver can give a libpq handle; every other target
    // falls back to INSERT statements.
    if (dialect::backendOf(db) != dialect::Backend::PostgreSQL || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver names libpq's connection type by its struct tag.
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The QVariant holds the PGconn pointer itself, so its data is read as a pointer to that
    // pointer.
    return *static_cast<PGconn* const*>(h.constData());
}

// One value in COPY's text form: \N for NULL; in texts the backslash, tab,
// line feed and carriage return escaped; binary as \\x and hex digits;
// numbers in the shortest form that reads back to the same double.
void appendCopyValue(std::string& line, const QVariant& v)
{
    if (v.isNull()) {
        line += "\\N";
        return;
    }
    char digits[32];
    switch (v.typeId()) {
    case QMetaType::Double: {
        // 32 characters hold any double or 64-bit integer that to_chars writes.
        const auto end = std::to_chars(digits, digits + sizeof digits, v.toDouble()).ptr;
        line.append(digits, std::size_t(end - digits));
        return;
    }
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const auto end = std::to_chars(digits, digits + sizeof digits, v.toLongLong()).ptr;
        line.append(digits, std::size_t(end - digits));
        return;
    }
    case QMetaType::QByteArray: {
        static const char hex[] = "0123456789abcdef";
        // The backslash is doubled because COPY's text form unescapes it once, which leaves \x and
        // hex digits for the server to read as bytea.
        line += "\\\\x";
        for (const char c : v.toByteArray()) {
            line += hex[(uchar(c) >> 4) & 15];
            line += hex[uchar(c) & 15];
        }
        return;
    }
    default:
        break;
    }
    // Every other type goes as its UTF-8 text; only the four characters COPY treats specially are
    // escaped, and all other bytes pass unchanged.
    const QByteArray text = v.toString().toUtf8();
    for (const char c : text) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

// The server's message of a failed COPY, and the line (from 1) it names.
QString copyError(PGresult* result, PGconn* conn, qint64* line)
{
    *line = 0;
    QString message =
        QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn)).trimmed();
    if (result) {
        // "COPY ekdata, line 2420, column autokey: ..."
        const char* context = PQresultErrorField(result, PG_DIAG_CONTEXT);
        if (context) {
            // The line number follows ", line " in the context field; without that text it stays
            // 0.
            if (const char* at = std::strstr(context, ", line "))
                *line = std::strtoll(at + 7, nullptr, 10);
        }
    }
    return message;
}

// Appends the rows through the server's COPY FROM STDIN on the connection
// that holds the caller's transaction: the rows go as one stream in the
// server's text form, instead of statements the server parses and plans.
bool copyRowsIn(PGconn* conn, QSqlQuery& read, const CopySpec& spec, const RowCopyOptions& options,
                qint64* copied, QString* error)
{
    const int width = int(spec.columns.size());
    QStringList targets;
    for (const CopyColumn& c : spec.columns)
        targets << c.target;
    const QByteArray command = QStringLiteral("COPY %1 (%2) FROM STDIN")
                                   .arg(spec.targetTable, targets.join(QStringLiteral(", ")))
                                   .toUtf8();
    PGresult* started = PQexec(conn, command.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    if (!copying) {
        qint64 line = 0;
        *error = QStringLiteral("%1: %2").arg(spec.targetTable, copyError(started, conn, &line));
        PQclear(started);
        return false;
    }
    PQclear(started);

    // Rows are gathered to about 256 KiB before each PQputCopyData, so the stream goes in large
    // pieces instead of one call per row.
    constexpr std::size_t Chunk = 256 * 1024;
    // Progress is reported every `every` rows, which is at least 1 so the modulo never divides by
    // zero. With 200 the reports come at 200, 400 and so on.
    const qint64 every = std::max(1, options.batchRows);
    std::string data;
    data.reserve(Chunk + 4096);
    qint64 sent = 0;
    QString failure;
    bool readFailed = false;
    auto send = [&]() -> bool {
        if (data.empty())
            return true;
        if (PQputCopyData(conn, data.data(), int(data.size())) != 1) {
            failure = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            return false;
        }
        data.clear();
        return true;
    };
    while (failure.isEmpty() && read.next()) {
        for (int i = 0; i < width; ++i) {
            if (i > 0)
                data += '\t';
            appendCopyValue(data, fieldValue(read.value(i), spec.columns[size_t(i)].type));
        }
        data += '\n';
        ++sent;
        if (data.size() >= Chunk && !send())
            break;
        if (sent % every == 0 && options.progress)
            options.progress(sent);
    }
    // A read error means the source stopped early. It is kept apart from a server refusal so that
    // copied can report the rows sent.
    if (failure.isEmpty() && read.lastError().isValid()) {
        failure = QStringLiteral("%1: %2").arg(spec.sourceTable, read.lastError().text());
        readFailed = true;
    }
    // The last partial chunk is sent only when nothing failed. Its own failure fills failure
    // before abort is taken from it, so the order of these steps matters.
    if (failure.isEmpty())
        send();
    // Ending the stream with a message makes the server drop what it took.
    const QByteArray abort = failure.toUtf8();
    PQputCopyEnd(conn, failure.isEmpty() ? nullptr : abort.constData());
    QString refused;
    qint64 refusedLine = 0;
    // Every result must be fetched until PQgetResult returns null before the connection can run
    // other commands; only the first error is kept.
    while (PGresult* r = PQgetResult(conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && refused.isEmpty())
            refused = copyError(r, conn, &refusedLine);
        PQclear(r);
    }
    if (readFailed) {
        *copied = sent;
        *error = failure;
        return false;
    }
    if (!failure.isEmpty() || !refused.isEmpty()) {
        // The rows before a refused one count as written, as a statement's
        // rows do.
        *copied = refusedLine > 0 ? refusedLine - 1 : 0;
        if (refusedLine > 0)
            *error = QStringLiteral("%1, row %2: %3")
                         .arg(spec.targetTable)
                         .arg(refusedLine)
                         .arg(refused.isEmpty() ? failure : refused);
        else
            *error = QStringLiteral("%1: %2").arg(spec.targetTable,
                                                  refused.isEmpty() ? failure : refused);
        return false;
    }
    *copied = sent;
    // The final count is reported unless the last report was already at it: with 200 per report
    // and 450 rows, reports come at 200, 400 and 450.
    if (options.progress && sent % every != 0)
        options.progress(sent);
    return true;
}

QString placeholders(int columns, int rows)
{
    // placeholders(3, 2) gives "(?, ?, ?), (?, ?, ?)".
    const QString one = QLatin1Char('(') +
                        QStringList(columns, QStringLiteral("?")).join(QStringLiteral(", ")) +
                        QLatin1Char(')');
    return QStringList(rows, one).join(QStringLiteral(", "));
}

QString insertHead(const CopySpec& spec)
{
    QStringList targets;
    for (const CopyColumn& c : spec.columns)
        targets << c.target;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES ")
        .arg(spec.targetTable, targets.join(QStringLiteral(", ")));
}

} // namespace

CopySpec wholeTableCopy(const TableDef& table)
{
    // The order is an autonumber column (the last one if there are several), so rows come in key
    // order; a table without one is ordered by the dialect's row identity.
    CopySpec spec{table.name, table.name, {}, {}};
    for (const FieldDef& f : table.fields) {
        spec.columns.push_back({f.name, f.name, f.type});
        if (f.type == FieldType::AutoNumber)
            spec.order = f.name;
    }
    if (spec.order.isEmpty())
        spec.order = dialect::rowIdentity();
    return spec;
}

bool copyRows(const QSqlDatabase& from, const QSqlDatabase& to, const CopySpec& spec,
              const RowCopyOptions& options, qint64* copied, QString* error)
{
    *copied = 0;
    const int width = int(spec.columns.size());
    const int batch = std::max(1, options.batchRows);
    QStringList sources;
    for (const CopyColumn& c : spec.columns)
        sources << c.source;
    QString select = QStringLiteral("SELECT %1 FROM %2")
                         .arg(sources.join(QStringLiteral(", ")), spec.sourceTable);
    if (!spec.order.isEmpty())
        select += QStringLiteral(" ORDER BY ") + spec.order;

    // Read forward only: the server then hands the rows over as they come
    // instead of all at once.
    QSqlQuery read(from);
    read.setForwardOnly(true);
    if (!read.exec(select)) {
        *error = QStringLiteral("%1: %2").arg(spec.sourceTable, read.lastError().text());
        return false;
    }
    if (PGconn* conn = serverConnection(to))
        return copyRowsIn(conn, read, spec, options, copied, error);

    const QString head = insertHead(spec);
    QSqlQuery full(to);
    // The full-batch statement is prepared once and reused; only a shorter last batch needs a
    // statement of its own.
    if (!full.prepare(head + placeholders(width, batch))) {
        *error = QStringLiteral("%1: %2").arg(spec.targetTable, full.lastError().text());
        return false;
    }
    QVariantList pending;
    pending.reserve(width * batch);
    auto flush = [&](int rows) -> bool {
        QSqlQuery partial(to);
        QSqlQuery* q = &full;
        // Only the final flush can have fewer rows than batch: with batch 200 and 450 rows, two
        // full statements run and then one of 50 rows.
        if (rows != batch) {
            if (!partial.prepare(head + placeholders(width, rows))) {
                *error = QStringLiteral("%1: %2").arg(spec.targetTable, partial.lastError().text());
                return false;
            }
            q = &partial;
        }
        // pending holds width × rows values in row order, matching the placeholders one by one.
        for (int i = 0; i < pending.size(); ++i)
            q->bindValue(i, pending.at(i));
        if (!q->exec()) {
            *error = QStringLiteral("%1, rows %2 to %3: %4")
                         .arg(spec.targetTable)
                         .arg(*copied + 1)
                         .arg(*copied + rows)
                         .arg(q->lastError().text().trimmed());
            return false;
        }
        *copied += rows;
        pending.clear();
        if (options.progress)
            options.progress(*copied);
        return true;
    };
    int rows = 0;
    while (read.next()) {
        for (int i = 0; i < width; ++i)
            pending << fieldValue(read.value(i), spec.columns[size_t(i)].type);
        if (++rows == batch) {
            if (!flush(rows))
                return false;
            rows = 0;
        }
    }
    if (read.lastError().isValid()) {
        *error = QStringLiteral("%1: %2").arg(spec.sourceTable, read.lastError().text());
        return false;
    }
    // A remainder is flushed only when rows are pending, so a table with no rows, or an exact
    // multiple of batch rows, sends no empty statement.
    return rows == 0 || flush(rows);
}

std::vector<const TableDef*> mainCopyTables()
{
    return tablesOf(DbKind::Main);
}

bool copyMainTables(const QSqlDatabase& from, const QSqlDatabase& to,
                    const MainCopyCallbacks& callbacks,
                    std::vector<std::pair<QString, qint64>>* counts, QString* error)
{
    counts->clear();
    // before sums the rows of the finished tables. The progress lambda captures it by reference
    // and reads it at each call, so reports become a running total over all tables.
    qint64 before = 0;
    for (const TableDef* t : mainCopyTables()) {
        const CopySpec spec = wholeTableCopy(*t);
        RowCopyOptions options;
        if (callbacks.progress)
            options.progress = [&](qint64 rows) { callbacks.progress(before + rows); };
        qint64 copied = 0;
        const bool ok = copyRows(from, to, spec, options, &copied, error);
        // The count is recorded for the failing table too, with whatever copyRows reported.
        counts->emplace_back(t->name, copied);
        if (!ok)
            return false;
        before += copied;
        // Each autonumber field goes to dialect::afterExplicitKeys, because the copied rows
        // carried their own key values.
        for (const FieldDef& f : t->fields)
            if (f.type == FieldType::AutoNumber &&
                !dialect::afterExplicitKeys(to, t->name, f.name, error))
                return false;
        if (callbacks.tableDone && !callbacks.tableDone(t->name)) {
            *error = QStringLiteral("stopped after ") + t->name;
            return false;
        }
    }
    return true;
}

MainCopyResult copyMainDatabase(const QSqlDatabase& from, const QSqlDatabase& to, bool replace,
                                const MainCopyCallbacks& callbacks)
{
    MainCopyResult result;
    // The lambda returns an error text, empty on success. Any early return destroys tx, which
    // rolls back everything done on `to`, including the deletes.
    result.error = [&]() -> QString {
        Transaction tx(to);
        if (!tx.active())
            return tx.error();
        QStringList holding;
        // Every main table is counted first, so a refusal names each non-empty table with its
        // rows, for example "EkData 12".
        for (const TableDef* t : mainCopyTables()) {
            QSqlQuery q(to);
            if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + t->name) || !q.next())
                return QStringLiteral("%1: %2").arg(t->name, q.lastError().text());
            if (const qint64 n = q.value(0).toLongLong(); n > 0)
                holding << QStringLiteral("%1 %2").arg(t->name).arg(n);
        }
        if (!holding.isEmpty() && !replace) {
            result.refusedNotEmpty = true;
            return QStringLiteral("the target already holds rows (%1)")
                .arg(holding.join(QStringLiteral(", ")));
        }
        if (!holding.isEmpty()) {
            // With replace, every main table is emptied inside the same transaction, so a later
            // failed copy brings the deleted rows back.
            for (const TableDef* t : mainCopyTables()) {
                QSqlQuery q(to);
                if (!q.exec(QStringLiteral("DELETE FROM ") + t->name))
                    return QStringLiteral("%1: %2").arg(t->name, q.lastError().text());
            }
        }
        QString error;
        if (!copyMainTables(from, to, callbacks, &result.counts, &error))
            return error;
        if (!tx.commit())
            return tx.error();
        return {};
    }();
    // afterBulkLoad runs only after a successful commit, outside the transaction.
    result.ok = result.error.isEmpty();
    if (result.ok) {
        QStringList tables;
        for (const TableDef* t : mainCopyTables())
            tables << t->name;
        dialect::afterBulkLoad(to, tables);
    }
    return result;
}

} // namespace vyra::store
