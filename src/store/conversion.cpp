/*
 * Copies the rows of an older database, a Jet 4 or an SQLite file, into the main database.
 * convertLegacyDatabase fingerprints the file, returns early when that fingerprint is already
 * stored in VyraConversion, and otherwise dispatches on the detected format. Each path first
 * resolves every CopyPlan against the older table's columns and refuses the file before any write
 * if a required table or field is missing. It then copies table by table inside one Transaction,
 * records the fingerprint and the PreMea upkeep mark, and commits. Jet rows arrive one at a time
 * from a JetChild process and are converted here; SQLite rows are copied by INSERT ... SELECT from
 * the file attached read-only, in slices of row identities.
 */
#include "store/conversion.h"

#include "core/daynumber.h"
#include "store/connections.h"
#include "store/dialect.h"
#include "store/rowio.h"
#include "store/schema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace vyra::store {

namespace {

// The fields copied, per table, in their stored order. Required fields must
// exist in the older table; each optional group is copied up to its first
// missing field.
struct CopyPlan
{
    // Name in the main database; the older file's table is matched to it case-insensitively.
    QString table;
    // Every missing one is reported, and the file is then refused.
    QStringList required;
    // Each group stops at its first missing field. Groups are independent of each other, so a gap
    // in one group does not stop the next.
    QList<QStringList> optionalGroups;
    // When true, an absent table is skipped instead of refusing the file.
    bool optionalTable = false;
};

QStringList ekNames()
{
    QStringList n;
    // Yields EK1 through EK24 in order.
    for (int i = 1; i <= 24; ++i)
        n << QStringLiteral("EK%1").arg(i);
    return n;
}

// The order of this list is the copy order and gives the progress lamp index: EkCust 0, EkData 1,
// EkPro 2, EkPrDt 3, and EKProGP clamped to 3.
std::vector<CopyPlan> plans()
{
    // The first optional group of EkPro. ProGrp forms a group of its own, so it is still copied
    // when one of these link fields is missing.
    const QStringList links = {
        QStringLiteral("ProFN"),    QStringLiteral("ProScrp1"), QStringLiteral("ProScrp2"),
        QStringLiteral("ProScrp3"), QStringLiteral("ProScrp4"), QStringLiteral("ProPrg1"),
        QStringLiteral("ProPrg2"),  QStringLiteral("ProPrg3"),  QStringLiteral("ProPrg4"),
        QStringLiteral("ProParm1"), QStringLiteral("ProParm2"), QStringLiteral("ProParm3"),
        QStringLiteral("ProParm4")};
    return {
        {QStringLiteral("EkCust"),
         {QStringLiteral("CustNo"), QStringLiteral("Name"), QStringLiteral("Sex"),
          QStringLiteral("DBirth"), QStringLiteral("Addr"), QStringLiteral("Tel"),
          QStringLiteral("Tel2"), QStringLiteral("Tel3"), QStringLiteral("EMail"),
          QStringLiteral("BType"), QStringLiteral("Height"), QStringLiteral("Weight"),
          QStringLiteral("Memo"), QStringLiteral("CustCat"), QStringLiteral("CustFG"),
          QStringLiteral("PrtFG")},
         {},
         false},
        {QStringLiteral("EkData"),
         QStringList{QStringLiteral("CustNo"), QStringLiteral("EkDate"), QStringLiteral("EkVota"),
                     QStringLiteral("MEMO1"), QStringLiteral("MEMO2"), QStringLiteral("AutoKey")}
             << ekNames() << QStringLiteral("PrtFG"),
         {{QStringLiteral("STD")}},
         false},
        // ProGrp was never part of the copy; it is carried here when the older
        // file has it (a current-generation Jet file), so nothing is lost.
        {QStringLiteral("EkPro"),
         {QStringLiteral("ProNo"), QStringLiteral("ProName"), QStringLiteral("ProData"),
          QStringLiteral("ProPict"), QStringLiteral("ProScal"), QStringLiteral("PrtFG")},
         {links, {QStringLiteral("ProGrp")}},
         false},
        {QStringLiteral("EkPrDt"),
         {QStringLiteral("ProNo"), QStringLiteral("ProSubN"), QStringLiteral("ProNote"),
          QStringLiteral("ProAnd"), QStringLiteral("ProCond"), QStringLiteral("ProEng")},
         {{QStringLiteral("ProAGL"), QStringLiteral("ProAGH"), QStringLiteral("ProFlg"),
           QStringLiteral("PrtFG")}},
         false},
        // Beyond the four tables: the program groups of a current-generation
        // file are carried too.
        {QStringLiteral("EKProGP"),
         {},
         {{QStringLiteral("ProGrp"), QStringLiteral("ProName"), QStringLiteral("ProAss1"),
           QStringLiteral("ProAss2"), QStringLiteral("ProDsc"), QStringLiteral("ProFG1")}},
         true},
    };
}

// A plan resolved against the older table's columns: destination field and
// source column index.
struct Resolved
{
    QString table;
    QStringList fields;       // destination names
    QList<int> sourceIndexes; // into the older table's columns
    QStringList sourceNames;  // as the older table spells them
};

std::optional<Resolved> resolve(const CopyPlan& plan, const QStringList& sourceColumns,
                                QStringList* missing, QStringList* notes)
{
    // Returns the index of the first column whose name matches ignoring case, or -1.
    auto find = [&](const QString& f) {
        for (int i = 0; i < sourceColumns.size(); ++i)
            if (sourceColumns[i].compare(f, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // The result is always present: missing required fields are only appended to *missing as
    // "Table.Field". Example: in EkPrDt, if ProFlg is missing then ProAGL and ProAGH are copied,
    // one note is added, and ProFlg and PrtFG stay empty.
    Resolved r{plan.table, {}, {}, {}};
    for (const QString& f : plan.required) {
        const int i = find(f);
        if (i < 0) {
            *missing << plan.table + QLatin1Char('.') + f;
            continue;
        }
        r.fields << f;
        r.sourceIndexes << i;
        r.sourceNames << sourceColumns[i];
    }
    for (const QStringList& group : plan.optionalGroups) {
        for (const QString& f : group) {
            const int i = find(f);
            if (i < 0) {
                *notes << QStringLiteral("%1: no %2; the fields from %2 on are left empty")
                              .arg(plan.table, f);
                break;
            }
            r.fields << f;
            r.sourceIndexes << i;
            r.sourceNames << sourceColumns[i];
        }
    }
    return r;
}

FieldType destType(const QString& table, const QString& field)
{
    // A table or field not found in the main layout is treated as Text.
    const TableDef* t = findTable(DbKind::Main, table);
    const FieldDef* f = t ? t->field(field) : nullptr;
    return f ? f->type : FieldType::Text;
}

bool isDateOnly(const QString& table, const QString& field)
{
    // EkCust.DBirth is the only field that keeps the date alone.
    return table == QLatin1String("EkCust") && field == QLatin1String("DBirth");
}

// The value written for a value read from a Jet file.
QVariant convertValue(const QVariant& v, FieldType type, bool dateOnly)
{
    // The date part only: the integer day (time of day dropped; before the
    // epoch the integer part counts back and the fraction is still the time
    // of day).
    if (dateOnly && type == FieldType::DateTime && !v.isNull())
        return std::trunc(v.toDouble());
    // Example for the date-only case: a stored 12345.75 becomes 12345. Every other value goes
    // through fieldValue for the destination type.
    return fieldValue(v, type);
}

QString insertSql(const Resolved& r)
{
    // Example: fields CustNo and Name give "INSERT INTO EkCust (CustNo, Name) VALUES (?, ?)". The
    // placeholders are bound by position in the order of r.fields.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(r.table, r.fields.join(QStringLiteral(", ")),
             QStringList(int(r.fields.size()), QStringLiteral("?")).join(QStringLiteral(", ")));
}

// The SELECT expression for one field of the fast copy.
QString sourceExpression(const Resolved& r, int i, const QString& alias)
{
    // The alias passed in already names the attached table, so a column reads like
    // legacy.EkCust.Name.
    const QString col = alias + QLatin1Char('.') + r.sourceNames[i];
    switch (destType(r.table, r.fields[i])) {
    case FieldType::YesNo:
        // A null yes/no value is stored as 0.
        return QStringLiteral("coalesce(%1, 0)").arg(col);
    case FieldType::DateTime:
        if (isDateOnly(r.table, r.fields[i]))
            return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE CAST(%1 AS INTEGER) END")
                .arg(col);
        return col;
    default:
        return col;
    }
}

JetChild::Limits& jetLimitsStore()
{
    // Function-local static shared by jetLimits and setJetReaderLimits; it keeps its default value
    // until setJetReaderLimits is called.
    static JetChild::Limits limits;
    return limits;
}

JetChild::Limits jetLimits()
{
    // A copy is returned, so a later setJetReaderLimits does not change a reader that is already
    // open.
    return jetLimitsStore();
}

int percent(qint64 n, qint64 rows)
{
    // The +1 keeps an empty table from dividing by zero. Example: rows = 0 and n = 0 give 0; n =
    // 50 and rows = 99 give 50.
    return int(std::lround(double(n) / double(rows + 1) * 100.0));
}

bool recordFingerprint(const QSqlDatabase& db, const QString& fingerprint, const QString& name,
                       QString* error)
{
    // Both inserts run in the caller's open transaction and commit with the copied rows. The error
    // pointer is written without a null check, so the caller must pass one.
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO VyraConversion (Fingerprint, SourceName, Converted) VALUES (?, ?, ?)"));
    q.addBindValue(fingerprint);
    q.addBindValue(name);
    q.addBindValue(DayNumber::now());
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    // The latest-measurement dates are due with the converted rows, in the
    // same commit; the mark goes when they have been written.
    if (!preMeaUpkeepPending(db)) {
        // The same query object is prepared again for the mark row; the mark is added only when
        // none is already pending, so at most one mark row is written here.
        q.prepare(QStringLiteral(
            "INSERT INTO VyraConversion (Fingerprint, SourceName, Converted) VALUES (?, ?, ?)"));
        q.addBindValue(QLatin1String(PreMeaUpkeepMark));
        q.addBindValue(name);
        q.addBindValue(DayNumber::now());
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

int* countOf(ConversionCounts& c, const QString& table)
{
    // Any name other than the first four falls through to EKProGP.
    if (table == QLatin1String("EkCust"))
        return &c.EkCust;
    if (table == QLatin1String("EkData"))
        return &c.EkData;
    if (table == QLatin1String("EkPro"))
        return &c.EkPro;
    if (table == QLatin1String("EkPrDt"))
        return &c.EkPrDt;
    return &c.EKProGP;
}

// --- Jet ----------------------------------------------------------------------

ConversionResult convertJet(const QSqlDatabase& db, const QString& path, const QString& fingerprint,
                            const ConversionCallbacks& cb)
{
    ConversionResult result;
    result.format = FileFormat::Jet4;
    QString error;
    // Read by a child process: a damaged file cannot hang or crash us.
    auto jet = JetChild::open(path, &error, jetLimits());
    if (!jet) {
        result.error = error;
        return result;
    }
    // Resolve every table first: a file with missing tables or fields is
    // refused before anything is written.
    std::vector<std::pair<Resolved, QString>> work; // plan, stored table name
    QStringList missing;
    for (const CopyPlan& plan : plans()) {
        // A missing table that is not optional is collected, so that all gaps are reported at
        // once.
        const JetChild::Table* found = jet->findTable(plan.table);
        if (!found) {
            if (!plan.optionalTable)
                missing << QStringLiteral("table ") + plan.table;
            continue;
        }
        // The name as the file spells it, which may differ in case; it is needed later to read the
        // rows.
        const QString stored = found->name;
        QStringList cols;
        for (const auto& c : found->columns)
            cols << c.name;
        auto r = resolve(plan, cols, &missing, &result.notes);
        // resolve always returns a value, so the dereference holds even when fields are missing.
        work.emplace_back(*r, stored);
    }
    if (!missing.isEmpty()) {
        result.error = QStringLiteral("%1 lacks %2")
                           .arg(QFileInfo(path).fileName(), missing.join(QStringLiteral(", ")));
        return result;
    }
    // The transaction starts only after every check has passed; any return before commit() leaves
    // it uncommitted.
    Transaction tx(db);
    if (!tx.active()) {
        result.error = tx.error();
        return result;
    }
    for (size_t t = 0; t < work.size(); ++t) {
        const Resolved& r = work[t].first;
        // The table's own row count; it drives the progress and the damage check below.
        const int rows = jet->findTable(work[t].second)->rowCount;
        // Example: EKProGP, the fifth plan at t = 4, shares lamp 3 with EkPrDt.
        const int lamp = std::min<int>(int(t), 3);
        if (cb.tableStarted)
            cb.tableStarted(lamp, r.table, rows);
        // The destination types are worked out once per table instead of once per row.
        std::vector<FieldType> types;
        std::vector<bool> dateOnly;
        for (const QString& f : r.fields) {
            types.push_back(destType(r.table, f));
            dateOnly.push_back(isDateOnly(r.table, f));
        }
        QSqlQuery q(db);
        // Prepared once and executed for each row.
        if (!q.prepare(insertSql(r))) {
            result.error = q.lastError().text();
            return result;
        }
        int n = 0;
        QString rowError;
        // The callback returns false to stop reading; rowError tells an insert failure apart from
        // a read failure reported through error.
        const bool read = jet->readRows(
            work[t].second,
            [&](const QVariantList& row) {
                for (int i = 0; i < r.fields.size(); ++i)
                    q.bindValue(i, convertValue(row[r.sourceIndexes[i]], types[size_t(i)],
                                                dateOnly[size_t(i)]));
                if (!q.exec()) {
                    rowError = QStringLiteral("%1 row %2: %3")
                                   .arg(r.table)
                                   .arg(n + 1)
                                   .arg(q.lastError().text());
                    return false;
                }
                ++n;
                if (cb.progress)
                    cb.progress(percent(n, rows));
                // Events are handled every 256 rows to keep the window responsive without slowing
                // the copy.
                if (cb.pumpEvents && (n % 256) == 0)
                    cb.pumpEvents();
                return true;
            },
            &error);
        if (!read || !rowError.isEmpty()) {
            result.error =
                rowError.isEmpty() ? QStringLiteral("%1: %2").arg(r.table, error) : rowError;
            result.damagedTable = r.table;
            return result;
        }
        // A damaged page ends the reading of a table early without an
        // error from the library: the table's own count tells.
        if (n < rows) {
            result.error = QStringLiteral("%1 is damaged: %2 of its %3 rows could be read")
                               .arg(r.table)
                               .arg(n)
                               .arg(rows);
            result.damagedTable = r.table;
            return result;
        }
        *countOf(result.counts, r.table) = n;
        if (cb.stage)
            cb.stage(r.table);
        // Lamp 3 is marked done only once, by EkPrDt; EKProGP reports no tableDone of its own.
        if (cb.tableDone && r.table != QLatin1String("EKProGP"))
            cb.tableDone(lamp);
    }
    // Recorded before the commit so that the copied rows and the fingerprint land together or not
    // at all.
    if (!recordFingerprint(db, fingerprint, QFileInfo(path).fileName(), &error)) {
        result.error = error;
        return result;
    }
    if (cb.stage)
        cb.stage(QStringLiteral("commit"));
    if (!tx.commit()) {
        result.error = tx.error();
        return result;
    }
    if (cb.stage)
        cb.stage(QStringLiteral("committed"));
    result.ok = true;
    return result;
}

// --- SQLite ---------------------------------------------------------------------

ConversionResult convertSqlite(const QSqlDatabase& mainDb, const QString& path,
                               const QString& fingerprint, const ConversionCallbacks& cb)
{
    ConversionResult result;
    result.format = FileFormat::SQLite;
    QString error;
    // Look at the older file through a read-only connection of its own.
    std::vector<Resolved> work;
    QStringList missing;
    {
        // The LegacyDb connection is used only to inspect tables and columns; it is closed again
        // before the file is attached.
        const QString name = QString::fromLatin1(ConnectionNames::LegacyDb);
        QSqlDatabase legacy = openRawFile(path, name, true, &error);
        if (!legacy.isValid()) {
            result.error = error;
            return result;
        }
        const QStringList tables = legacy.tables();
        for (const CopyPlan& plan : plans()) {
            QString stored;
            // When several tables match ignoring case, the last one wins.
            for (const QString& t : tables)
                if (t.compare(plan.table, Qt::CaseInsensitive) == 0)
                    stored = t;
            if (stored.isEmpty()) {
                if (!plan.optionalTable)
                    missing << QStringLiteral("table ") + plan.table;
                continue;
            }
            QStringList cols;
            const QSqlRecord rec = legacy.record(stored);
            for (int i = 0; i < rec.count(); ++i)
                cols << rec.fieldName(i);
            auto r = resolve(plan, cols, &missing, &result.notes);
            r->table = plan.table;
            // The stored table name travels at the front of sourceNames; takeFirst below removes
            // it, so sourceNames lines up with fields again.
            r->sourceNames.prepend(stored); // remembered in front, taken off below
            work.push_back(*r);
        }
        // The handle is released before closeConnection so that the connection can be removed.
        legacy = QSqlDatabase();
        closeConnection(name);
    }
    if (!missing.isEmpty()) {
        result.error = QStringLiteral("%1 lacks %2")
                           .arg(QFileInfo(path).fileName(), missing.join(QStringLiteral(", ")));
        return result;
    }
    QSqlDatabase db = mainDb;
    const QString alias = QStringLiteral("legacy");
    // The older file is attached under the alias on the main connection, so each table copies with
    // one statement inside the main transaction.
    if (!dialect::attachReadOnly(db, path, alias, &error)) {
        result.error = error;
        return result;
    }
    // Every return after the attach goes through this, so the alias is always detached.
    auto finish = [&](ConversionResult r) {
        dialect::detach(db, alias);
        return r;
    };
    {
        Transaction tx(db);
        if (!tx.active()) {
            result.error = tx.error();
            return finish(result);
        }
        for (size_t t = 0; t < work.size(); ++t) {
            Resolved r = work[t];
            const QString stored = r.sourceNames.takeFirst();
            const QString source = alias + QLatin1Char('.') + stored;
            const int lamp = std::min<int>(int(t), 3);
            QSqlQuery q(db);
            // If the statistics query fails, these defaults leave rows at 0 and hi below lo, and
            // the slice loop does not run.
            qint64 lo = 0, hi = -1, rows = 0;
            if (q.exec(QStringLiteral("SELECT min(%1), max(%1), count(*) FROM %2")
                           .arg(dialect::rowIdentity(), source)) &&
                q.next()) {
                lo = q.value(0).toLongLong();
                hi = q.value(1).toLongLong();
                rows = q.value(2).toLongLong();
            }
            if (cb.tableStarted)
                cb.tableStarted(lamp, r.table, int(rows));
            QStringList exprs;
            for (int i = 0; i < r.fields.size(); ++i)
                exprs << sourceExpression(r, i, source);
            const QString sql =
                QStringLiteral(
                    "INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE %5 >= ? AND %5 <= ? ORDER BY %5")
                    .arg(r.table, r.fields.join(QStringLiteral(", ")),
                         exprs.join(QStringLiteral(", ")), source, dialect::rowIdentity());
            if (!q.prepare(sql)) {
                result.error = q.lastError().text();
                return finish(result);
            }
            // In slices of row identities, for the progress bar.
            const qint64 slice = 50000;
            qint64 done = 0;
            // The rows > 0 test skips empty tables, whose min and max read as 0.
            for (qint64 from = lo; rows > 0 && from <= hi; from += slice) {
                q.bindValue(0, from);
                q.bindValue(1, std::min(hi, from + slice - 1));
                if (!q.exec()) {
                    result.error = QStringLiteral("%1: %2").arg(r.table, q.lastError().text());
                    return finish(result);
                }
                // The inserted counts are summed and compared with count(*) after the loop.
                done += q.numRowsAffected();
                if (cb.progress)
                    cb.progress(percent(done, rows));
                if (cb.pumpEvents)
                    cb.pumpEvents();
            }
            // Fewer rows copied than counted marks the table as damaged, in the same way as the
            // Jet path.
            if (done < rows) {
                result.error = QStringLiteral("%1 is damaged: %2 of its %3 rows could be read")
                                   .arg(r.table)
                                   .arg(done)
                                   .arg(rows);
                result.damagedTable = r.table;
                return finish(result);
            }
            *countOf(result.counts, r.table) = int(done);
            if (cb.stage)
                cb.stage(r.table);
            if (cb.tableDone && r.table != QLatin1String("EKProGP"))
                cb.tableDone(lamp);
        }
        if (!recordFingerprint(db, fingerprint, QFileInfo(path).fileName(), &error)) {
            result.error = error;
            return finish(result);
        }
        if (cb.stage)
            cb.stage(QStringLiteral("commit"));
        if (!tx.commit()) {
            result.error = tx.error();
            return finish(result);
        }
    }
    if (cb.stage)
        cb.stage(QStringLiteral("committed"));
    result.ok = true;
    return finish(result);
}

} // namespace

QString fileFingerprint(const QString& path)
{
    // A file that cannot be opened gives an empty fingerprint, which convertLegacyDatabase reports
    // as unreadable.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = f.size();
    QCryptographicHash h(QCryptographicHash::Sha256);
    const qint64 part = 1 << 20;
    h.addData(f.read(part));
    if (size > part) {
        // Seeking to at least one MiB keeps the tail from overlapping the head. Example: a 1.5 MiB
        // file hashes bytes 0 to 1 MiB, then the remaining 0.5 MiB.
        f.seek(std::max(part, size - part));
        h.addData(f.read(part));
    }
    const QFileInfo info(path);
    // The format is size:modification time in ms:hex SHA-256, so a change in any of the three
    // gives a new fingerprint.
    return QStringLiteral("%1:%2:%3")
        .arg(size)
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(QString::fromLatin1(h.result().toHex()));
}

bool fingerprintRecorded(const QSqlDatabase& mainDb, const QString& fingerprint)
{
    QSqlQuery q(mainDb);
    q.prepare(QStringLiteral("SELECT count(*) FROM VyraConversion WHERE Fingerprint = ?"));
    q.addBindValue(fingerprint);
    // A failed query also answers false.
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

ConversionResult convertLegacyDatabase(const QSqlDatabase& mainDb, const QString& legacyPath,
                                       const ConversionCallbacks& callbacks)
{
    ConversionResult result;
    result.format = detectFormat(legacyPath);
    const QString fingerprint = fileFingerprint(legacyPath);
    // Missing is tested before the empty fingerprint, so a missing file gets its own message.
    if (result.format == FileFormat::Missing) {
        result.error = QStringLiteral("%1 does not exist").arg(legacyPath);
        return result;
    }
    if (fingerprint.isEmpty()) {
        result.error = QStringLiteral("%1 cannot be read").arg(legacyPath);
        return result;
    }
    // Nothing is copied and counts stay zero; the result still reports success.
    if (fingerprintRecorded(mainDb, fingerprint)) {
        result.ok = true;
        result.alreadyConverted = true;
        return result;
    }
    switch (result.format) {
    case FileFormat::Jet4:
        return convertJet(mainDb, legacyPath, fingerprint, callbacks);
    case FileFormat::SQLite:
        return convertSqlite(mainDb, legacyPath, fingerprint, callbacks);
    default:
        result.error = QStringLiteral("%1 is not a database that can be converted (%2)")
                           .arg(QFileInfo(legacyPath).fileName(), formatName(result.format));
        return result;
    }
}

void setJetReaderLimits(const JetChild::Limits& limits)
{
    // This affects conversions started afterwards.
    jetLimitsStore() = limits;
}

bool preMeaUpkeepPending(const QSqlDatabase& mainDb)
{
    // The mark is stored as a fingerprint row of VyraConversion, so the same lookup finds it.
    return fingerprintRecorded(mainDb, QLatin1String(PreMeaUpkeepMark));
}

bool clearPreMeaUpkeep(const QSqlDatabase& mainDb, QString* error)
{
    QSqlQuery q(mainDb);
    // Every row holding the mark is deleted; error may be null.
    q.prepare(QStringLiteral("DELETE FROM VyraConversion WHERE Fingerprint = ?"));
    q.addBindValue(QLatin1String(PreMeaUpkeepMark));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace vyra::store
