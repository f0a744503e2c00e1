#include "store/rowcopy.h"

#include "store/dialect.h"
#include "store/rowio.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vyra::store {

namespace {

QString placeholders(int columns, int rows)
{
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

    const QString head = insertHead(spec);
    QSqlQuery full(to);
    if (!full.prepare(head + placeholders(width, batch))) {
        *error = QStringLiteral("%1: %2").arg(spec.targetTable, full.lastError().text());
        return false;
    }
    QVariantList pending;
    pending.reserve(width * batch);
    auto flush = [&](int rows) -> bool {
        QSqlQuery partial(to);
        QSqlQuery* q = &full;
        if (rows != batch) {
            if (!partial.prepare(head + placeholders(width, rows))) {
                *error = QStringLiteral("%1: %2").arg(spec.targetTable, partial.lastError().text());
                return false;
            }
            q = &partial;
        }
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
    qint64 before = 0;
    for (const TableDef* t : mainCopyTables()) {
        const CopySpec spec = wholeTableCopy(*t);
        RowCopyOptions options;
        if (callbacks.progress)
            options.progress = [&](qint64 rows) { callbacks.progress(before + rows); };
        qint64 copied = 0;
        const bool ok = copyRows(from, to, spec, options, &copied, error);
        counts->emplace_back(t->name, copied);
        if (!ok)
            return false;
        before += copied;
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
    result.error = [&]() -> QString {
        Transaction tx(to);
        if (!tx.active())
            return tx.error();
        QStringList holding;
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
