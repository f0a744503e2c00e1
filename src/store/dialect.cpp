#include "store/dialect.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace vyra::store::dialect {

Backend backendOf(const QSqlDatabase& db)
{
    // Any driver whose name begins with QPSQL counts as PostgreSQL; every other driver is treated
    // as SQLite.
    return db.driverName().startsWith(QLatin1String("QPSQL")) ? Backend::PostgreSQL
                                                              : Backend::SQLite;
}

QString driverName()
{
    return QStringLiteral("QSQLITE");
}

void configure(QSqlDatabase& db, bool readOnly)
{
    // A locked file makes a statement wait up to 5000 ms before failing; URI processing also lets
    // ATTACH take the file: URI that attachReadOnly builds.
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI");
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(options);
}

bool afterOpen(QSqlDatabase& db, bool readOnly, QString* error)
{
    QSqlQuery q(db);
    // A file that is not an SQLite database opens without complaint; the
    // first statement finds out.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // Foreign key enforcement is switched off only on writable connections.
    if (!readOnly) {
        q.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    }
    return true;
}

QString columnType(FieldType type, int size)
{
    switch (type) {
    case FieldType::Text:
        // A size of zero or less falls back to 255: Text with size 0 becomes VARCHAR(255).
        return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::YesNo:
        return QStringLiteral("SMALLINT");
    case FieldType::DateTime:
    // DateTime shares the double type; dates are stored as day numbers with the time of day as the
    // fraction.
    case FieldType::Double:
        return QStringLiteral("DOUBLE PRECISION");
    case FieldType::Long:
        return QStringLiteral("INTEGER");
    case FieldType::AutoNumber:
        return QStringLiteral("INTEGER");
    case FieldType::Binary:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

QString autonumberColumn(const QString& name)
{
    return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString lengthCheck(const QString& column, int size)
{
    return QStringLiteral("CHECK (length(%1) <= %2)").arg(column).arg(size);
}

QString insertSqlForKey(const QString& insertSql, const QString& keyColumn)
{
    Q_UNUSED(keyColumn);
    return insertSql; // PostgreSQL: insertSql + " RETURNING " + keyColumn
}

std::optional<qint64> execInsertReturningKey(QSqlQuery& query, const QString& keyColumn,
                                             QString* error)
{
    Q_UNUSED(keyColumn);
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return std::nullopt;
    }
    // The key is the driver's last insert id, so query must be the statement that just inserted.
    const QVariant id = query.lastInsertId();
    if (!id.isValid()) {
        if (error)
            *error = QStringLiteral("the database did not report the new key");
        return std::nullopt;
    }
    return id.toLongLong();
}

QString rowIdentity()
{
    return QStringLiteral("rowid");
}

QString indexHint(const QString& indexName)
{
    return QStringLiteral(" INDEXED BY ") + indexName;
}

// Lowercases only ASCII A to Z; other letters stay as they are, so "AbÇ" becomes "abÇ".
QString fold(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

QString prefixRangeHigh(const QString& foldedPrefix)
{
    // Appending U+10FFFF gives the high end of a range that takes in strings starting with the
    // prefix and going on with ordinary characters.
    return foldedPrefix + QString::fromUcs4(U"\U0010FFFF");
}

bool attachReadOnly(QSqlDatabase& db, const QString& path, const QString& alias, QString* error)
{
    QSqlQuery q(db);
    QUrl url = QUrl::fromLocalFile(path);
    url.setScheme(QStringLiteral("file"));
    const QString uri = url.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
    // The alias is spliced into the SQL because ATTACH can bind only the file name; it must be a
    // plain identifier.
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + alias);
    q.addBindValue(uri);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

bool detach(QSqlDatabase& db, const QString& alias)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("DETACH DATABASE ") + alias);
}

void setBulkLoad(QSqlDatabase& db, bool on)
{
    QSqlQuery q(db);
    if (on) {
        // Writes are not synced and the journal is kept in memory, so a crash while loading can
        // ruin the file; turning bulk load off restores a disk journal and full syncing.
        q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        q.exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    } else {
        q.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        q.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    }
}

bool isSqliteHeader(const QByteArray& first16)
{
    return first16.startsWith(QByteArrayLiteral("SQLite format 3"));
}

} // namespace vyra::store::dialect
