/*
 * Reads and writes subjects (EkCust) and their measurements (EkData) on a QSqlDatabase whose
 * backend is either the SQLite file or PostgreSQL. On both sides of every lookup, subject numbers
 * are compared through subjectNumberKey and subjectNumberKeySql, so the stored form and the given
 * form need not match exactly. Changes that span rows run in a Transaction, take a number lock or
 * a row lock first, and report a StoreStatus; classified turns a database error on a lost server
 * connection into Unreachable. Each subject's PreMea holds its newest measurement date:
 * saveMeasurement raises it, refreshPreMea recomputes it for one subject, and recomputeAllPreMea
 * recomputes it for all.
 */
#include "store/measurementstore.h"

#include "store/dialect.h"
#include "store/rowio.h"
#include "store/schema.h"
#include "store/subjectnumber.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <unordered_map>

namespace vyra {

using namespace store;

namespace {

// The stored number compared by the matching rule (subjectnumber.h).
QString custKeyExpr()
{
    return subjectNumberKeySql();
}

StoreStatus dbError(const QSqlQuery& q)
{
    // Wraps the query's last error text as a DatabaseError.
    return StoreStatus::failure(StoreStatus::DatabaseError, q.lastError().text());
}

StoreStatus dbError(const QString& text)
{
    return StoreStatus::failure(StoreStatus::DatabaseError, text);
}

// A failed change on a server that has gone away says so, so that the
// window can tell the operator to try again once the network is back.
StoreStatus classified(const QSqlDatabase& db, StoreStatus st)
{
    // Only a DatabaseError on PostgreSQL whose connection connectionAlive reports as gone is
    // reclassified. Codes such as TooLong or Duplicate pass through unchanged.
    if (st.code == StoreStatus::DatabaseError &&
        dialect::backendOf(db) == dialect::Backend::PostgreSQL && !dialect::connectionAlive(db))
        st.code = StoreStatus::Unreachable;
    return st;
}

// Locks the subject rows with this number until the transaction ends, so
// that a save, a renumbering and a deletion of one subject on two
// workstations take turns.
bool lockSubjectRows(const QSqlDatabase& db, const QString& custNo, QString* error)
{
    // On the file no row lock is taken, and the call succeeds at once.
    if (dialect::backendOf(db) != dialect::Backend::PostgreSQL)
        return true;
    QSqlQuery q(db);
    // The rows are selected with forUpdate. A number with no subject row locks nothing and still
    // returns true.
    q.prepare(QStringLiteral("SELECT %1 FROM EkCust WHERE %2 = ?%3")
                  .arg(dialect::rowIdentity(), subjectNumberKeySql(),
                       dialect::forUpdate(dialect::backendOf(db))));
    q.addBindValue(subjectNumberKey(custNo));
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

void trimSubject(SubjectRecord& s)
{
    // Only these seven texts are trimmed. Memo and the optional fields are stored as given.
    s.CustNo = s.CustNo.trimmed();
    s.Name = s.Name.trimmed();
    s.Addr = s.Addr.trimmed();
    s.Tel = s.Tel.trimmed();
    s.Tel2 = s.Tel2.trimmed();
    s.Tel3 = s.Tel3.trimmed();
    s.EMail = s.EMail.trimmed();
}

std::optional<StoreStatus> checkSubjectSizes(const SubjectRecord& s)
{
    // Each text is checked against its EkCust field size, and the first one too long returns
    // TooLong with checkTextSize's message. The optional texts are checked only when set.
    const std::pair<const char*, const QString*> texts[] = {
        {"CustNo", &s.CustNo}, {"Name", &s.Name}, {"Addr", &s.Addr},   {"Tel", &s.Tel},
        {"Tel2", &s.Tel2},     {"Tel3", &s.Tel3}, {"EMail", &s.EMail},
    };
    for (const auto& [name, value] : texts)
        if (auto e = checkTextSize(ekCust(), QString::fromLatin1(name), *value))
            return StoreStatus::failure(StoreStatus::TooLong, *e);
    for (const auto& [name, value] :
         {std::pair{"BType", &s.BType}, {"CustCat", &s.CustCat}, {"CustFG", &s.CustFG}})
        if (*value)
            if (auto e = checkTextSize(ekCust(), QString::fromLatin1(name), **value))
                return StoreStatus::failure(StoreStatus::TooLong, *e);
    return std::nullopt;
}

std::optional<StoreStatus> checkMeasurementSizes(const MeasurementRecord& m)
{
    if (auto e = checkTextSize(ekData(), QStringLiteral("CustNo"), m.CustNo))
        return StoreStatus::failure(StoreStatus::TooLong, *e);
    if (auto e = checkTextSize(ekData(), QStringLiteral("STD"), m.STD))
        return StoreStatus::failure(StoreStatus::TooLong, *e);
    if (m.AutoKey)
        if (auto e = checkTextSize(ekData(), QStringLiteral("AutoKey"), *m.AutoKey))
            return StoreStatus::failure(StoreStatus::TooLong, *e);
    return std::nullopt;
}

// The trimmed name of the first subject whose number matches `custNo`
// (blanks and letter case ignored), other than the row `exceptRow`.
std::optional<QString> holderOf(const QSqlDatabase& db, const QString& custNo, qint64 exceptRow,
                                QString* error)
{
    QSqlQuery q(db);
    // Rows are ordered by row identity, so "first" means the lowest identity. An exceptRow of 0
    // excludes no row; otherwise the matching row with that identity is skipped, and the next
    // one's name is returned.
    q.prepare(QStringLiteral("SELECT Name, %1 FROM EkCust WHERE %2 = ? ORDER BY %1")
                  .arg(dialect::rowIdentity(), custKeyExpr()));
    q.addBindValue(subjectNumberKey(custNo));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        // A failed query also returns nullopt. Callers tell it apart from "no holder" by checking
        // whether error was filled, as insertSubject does.
        return std::nullopt;
    }
    while (q.next()) {
        if (exceptRow != 0 && q.value(1).toLongLong() == exceptRow)
            continue;
        return q.value(0).toString().trimmed();
    }
    return std::nullopt;
}

// The identity of the row to change: rowKey when set, else the first row
// whose number is exactly `custNo` (then trimmed, then letter case ignored).
std::optional<qint64> rowOf(const QSqlDatabase& db, const QString& custNo, qint64 rowKey)
{
    QSqlQuery q(db);
    // With a row key, that row is locked by identity. The result is nullopt when the row no longer
    // exists, whatever its number.
    if (rowKey != 0) {
        q.prepare(QStringLiteral("SELECT %1 FROM EkCust WHERE %1 = ?%2")
                      .arg(dialect::rowIdentity(), dialect::forUpdate(dialect::backendOf(db))));
        q.addBindValue(rowKey);
        if (q.exec() && q.next())
            return rowKey;
        return std::nullopt;
    }
    const QString lock = dialect::forUpdate(dialect::backendOf(db));
    // The exact stored number is tried first, so a number stored with blanks is still found as
    // given. The key form is the fallback. Both lock the row and take the lowest identity.
    q.prepare(QStringLiteral("SELECT %1 FROM EkCust WHERE CustNo = ? ORDER BY %1%2")
                  .arg(dialect::rowIdentity(), lock));
    q.addBindValue(custNo);
    if (q.exec() && q.next())
        return q.value(0).toLongLong();
    q.prepare(QStringLiteral("SELECT %1 FROM EkCust WHERE %2 = ? ORDER BY %1%3")
                  .arg(dialect::rowIdentity(), custKeyExpr(), lock));
    q.addBindValue(subjectNumberKey(custNo));
    if (q.exec() && q.next())
        return q.value(0).toLongLong();
    return std::nullopt;
}

void bindMeasurement(QSqlQuery& q, const MeasurementRecord& m)
{
    // The bind order is CustNo, EkDate, EkVota, the 24 EK values, MEMO1, MEMO2, AutoKey, STD,
    // PrtFG and Simulated. Flags are bound as 0 or 1, and unset optionals through fromOptional.
    q.addBindValue(m.CustNo);
    q.addBindValue(m.EkDate);
    q.addBindValue(m.EkVota ? 1 : 0);
    for (double v : m.EK)
        q.addBindValue(v);
    q.addBindValue(m.MEMO1);
    q.addBindValue(fromOptional(m.MEMO2));
    q.addBindValue(fromOptional(m.AutoKey));
    q.addBindValue(m.STD);
    q.addBindValue(m.PrtFG ? 1 : 0);
    q.addBindValue(m.Simulated ? 1 : 0);
}

QString measurementFieldsNoKey()
{
    // Insert and update both pair this field list with bindMeasurement, so the two must name the
    // same fields in the same order.
    return ekData().fieldNames(false).join(QStringLiteral(", "));
}

} // namespace

// --- reading -------------------------------------------------------------

std::optional<MeasurementRecord> loadMeasurement(const QSqlDatabase& db, int mkey)
{
    // Returns nullopt both when the query fails and when no row has that MKEY.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM EkData WHERE MKEY = ?").arg(measurementColumns()));
    q.addBindValue(mkey);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readMeasurement(q, MeasurementColumns(q.record()));
}

std::optional<SubjectRecord> loadSubject(const QSqlDatabase& db, const QString& custNo)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // When several subjects share the key form, the one with the lowest row identity is returned.
    q.prepare(QStringLiteral("SELECT %1 FROM EkCust WHERE %2 = ? ORDER BY %3 LIMIT 1")
                  .arg(subjectColumns(), custKeyExpr(), dialect::rowIdentity()));
    q.addBindValue(subjectNumberKey(custNo));
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readSubject(q, SubjectColumns(q.record()));
}

std::optional<SubjectRecord> loadSubjectByRowKey(const QSqlDatabase& db, qint64 rowKey)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM EkCust WHERE %2 = ?")
                  .arg(subjectColumns(), dialect::rowIdentity()));
    q.addBindValue(rowKey);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return readSubject(q, SubjectColumns(q.record()));
}

// A failed query returns an empty vector, the same as a subject without measurements.
std::vector<MeasurementRecord> loadMeasurements(const QSqlDatabase& db, const QString& custNo)
{
    std::vector<MeasurementRecord> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM EkData WHERE %2 = ? ORDER BY EkDate DESC, MKEY DESC")
                  .arg(measurementColumns(), custKeyExpr()));
    q.addBindValue(subjectNumberKey(custNo));
    if (!q.exec())
        return out;
    const MeasurementColumns c(q.record());
    while (q.next())
        out.push_back(readMeasurement(q, c));
    return out;
}

bool forEachMeasurement(
    const QSqlDatabase& db, const MeasurementRange& range,
    const std::function<bool(const MeasurementRecord&, const MeasuredSubject&)>& row,
    QString* error)
{
    // Filters are optional. A blank custNo means every subject, and a from or until of 0 or less
    // means no bound. until is exclusive: from 45000 and until 45001 include 45000.5 but not
    // 45001.
    const QString dataKey = subjectNumberKeySql(QStringLiteral("d.CustNo"));
    QStringList where;
    QVariantList values;
    if (!range.custNo.trimmed().isEmpty()) {
        where << dataKey + QStringLiteral(" = ?");
        values << subjectNumberKey(range.custNo);
    }
    if (range.from > 0) {
        where << QStringLiteral("d.EkDate >= ?");
        values << range.from;
    }
    if (range.until > 0) {
        where << QStringLiteral("d.EkDate < ?");
        values << range.until;
    }
    QStringList columns;
    // Each column is aliased back to its plain name, so MeasurementColumns finds it as in the
    // other reads.
    for (const QString& f : ekData().fieldNames())
        columns << QStringLiteral("d.") + f + QStringLiteral(" AS ") + f;
    // Subject numbers are unique without regard to case, so the join finds
    // at most one subject per measurement.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1, s.CustNo AS SubjectNo, s.Sex AS SubjectSex, "
                             "s.DBirth AS SubjectBirth FROM EkData d LEFT JOIN EkCust s ON %2 = %3"
                             "%4 ORDER BY %2, d.EkDate, d.MKEY")
                  .arg(columns.join(QStringLiteral(", ")), dataKey,
                       subjectNumberKeySql(QStringLiteral("s.CustNo")),
                       where.isEmpty()
                           ? QString()
                           : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    const QSqlRecord record = q.record();
    const MeasurementColumns c(record);
    // The subject columns are looked up by alias once, outside the row loop.
    const int no = record.indexOf(QStringLiteral("SubjectNo"));
    const int sex = record.indexOf(QStringLiteral("SubjectSex"));
    const int birth = record.indexOf(QStringLiteral("SubjectBirth"));
    while (q.next()) {
        MeasuredSubject subject;
        // With no joined subject, found is false, male defaults to true, and birthday reads 0 from
        // the null value.
        subject.found = !q.value(no).isNull();
        subject.male = !subject.found || q.value(sex).toInt() != 0;
        subject.birthday = q.value(birth).toDouble();
        // A callback returning false stops the walk early, and the walk still reports success.
        if (!row(readMeasurement(q, c), subject))
            return true;
    }
    // Checks for an error that ended the row loop partway, which q.next() alone does not report.
    if (q.lastError().isValid()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}

// Returns 0 both when the subject has no measurements and when the query fails.
double newestMeasurementDate(const QSqlDatabase& db, const QString& custNo)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT EkDate FROM EkData WHERE %1 = ? ORDER BY EkDate DESC, "
                             "MKEY DESC LIMIT 1")
                  .arg(custKeyExpr()));
    q.addBindValue(subjectNumberKey(custNo));
    if (q.exec() && q.next())
        return q.value(0).toDouble();
    return 0;
}

// The count functions return 0 on failure, the same as an empty table.
int countSubjects(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT count(*) FROM EkCust")) && q.next())
        return q.value(0).toInt();
    return 0;
}

int countMeasurements(const QSqlDatabase& db, const QString& custNo)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM EkData WHERE %1 = ?").arg(custKeyExpr()));
    q.addBindValue(subjectNumberKey(custNo));
    if (q.exec() && q.next())
        return q.value(0).toInt();
    return 0;
}

int countAllMeasurements(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT count(*) FROM EkData")) && q.next())
        return q.value(0).toInt();
    return 0;
}

// --- subjects ------------------------------------------------------------

StoreStatus insertSubject(const QSqlDatabase& db, SubjectRecord& s)
{
    // The caller's record is trimmed in place, so the caller sees the trimmed values even when the
    // insert is refused.
    trimSubject(s);
    if (s.CustNo.isEmpty())
        return StoreStatus::failure(StoreStatus::Invalid,
                                    QStringLiteral("the subject number is empty"));
    if (auto e = checkSubjectSizes(s))
        return *e;
    // Each early return below leaves the transaction without a commit.
    Transaction tx(db);
    if (!tx.active())
        return classified(db, dbError(tx.error()));
    QString error;
    // Two workstations adding one number take turns: the second finds the
    // first's subject and is refused.
    if (!dialect::lockKey(db, dialect::LockSpace::SubjectNumber, subjectNumberKey(s.CustNo),
                          &error))
        return classified(db, dbError(error));
    // A duplicate reports the holder's name and is returned unclassified.
    if (auto holder = holderOf(db, s.CustNo, 0, &error)) {
        StoreStatus st = StoreStatus::failure(
            StoreStatus::Duplicate, QStringLiteral("subject number %1 exists").arg(s.CustNo));
        st.duplicateName = *holder;
        return st;
    }
    // holderOf filled error, so the nullopt above came from a failed query, not from a free
    // number.
    if (!error.isEmpty())
        return dbError(error);
    QSqlQuery q(db);
    // Every EkCust field gets one placeholder, and the bindings below must follow fieldNames() in
    // the same order.
    q.prepare(dialect::insertSqlForKey(
        dialect::backendOf(db),
        QStringLiteral("INSERT INTO EkCust (%1) VALUES (%2)")
            .arg(ekCust().fieldNames().join(QStringLiteral(", ")),
                 QStringList(int(ekCust().fields.size()), QStringLiteral("?"))
                     .join(QStringLiteral(", "))),
        dialect::rowIdentity()));
    q.addBindValue(s.CustNo);
    q.addBindValue(s.Name);
    q.addBindValue(s.Sex ? 1 : 0);
    q.addBindValue(s.DBirth);
    q.addBindValue(s.Addr);
    q.addBindValue(s.Tel);
    q.addBindValue(s.Tel2);
    q.addBindValue(s.Tel3);
    q.addBindValue(s.EMail);
    q.addBindValue(fromOptional(s.BType));
    q.addBindValue(fromOptional(s.Height));
    q.addBindValue(fromOptional(s.Weight));
    q.addBindValue(s.Memo);
    q.addBindValue(fromOptional(s.CustCat));
    q.addBindValue(fromOptional(s.CustFG));
    q.addBindValue(s.PrtFG ? 1 : 0);
    q.addBindValue(s.PreMea);
    const auto key = dialect::execInsertReturningKey(q, dialect::rowIdentity(), &error);
    if (!key)
        return classified(db, dbError(error));
    if (!tx.commit())
        return classified(db, dbError(tx.error()));
    // The new row key reaches the caller only after the commit succeeds.
    s.rowKey = *key;
    return StoreStatus::ok();
}

namespace {

StoreStatus writeSubjectFields(QSqlQuery& q, qint64 row, const QString& custNo,
                               const SubjectRecord& s)
{
    // Only these ten fields are rewritten. BType, Height, Weight, CustCat, CustFG, PrtFG and
    // PreMea keep their stored values.
    q.prepare(
        QStringLiteral("UPDATE EkCust SET CustNo = ?, Name = ?, Sex = ?, DBirth = ?, Addr = ?, "
                       "Tel = ?, Tel2 = ?, Tel3 = ?, EMail = ?, Memo = ? WHERE %1 = ?")
            .arg(dialect::rowIdentity()));
    q.addBindValue(custNo);
    q.addBindValue(s.Name);
    q.addBindValue(s.Sex ? 1 : 0);
    q.addBindValue(s.DBirth);
    q.addBindValue(s.Addr);
    q.addBindValue(s.Tel);
    q.addBindValue(s.Tel2);
    q.addBindValue(s.Tel3);
    q.addBindValue(s.EMail);
    q.addBindValue(s.Memo);
    q.addBindValue(row);
    if (!q.exec())
        return dbError(q);
    return StoreStatus::ok();
}

StoreStatus moveMeasurements(QSqlQuery& q, const QString& from, const QString& to)
{
    // Every measurement whose number has the old key form gets the new number, stored exactly as
    // `to`.
    q.prepare(QStringLiteral("UPDATE EkData SET CustNo = ? WHERE %1 = ?").arg(custKeyExpr()));
    q.addBindValue(to);
    q.addBindValue(subjectNumberKey(from));
    if (!q.exec())
        return dbError(q);
    return StoreStatus::ok();
}

} // namespace

StoreStatus updateSubject(const QSqlDatabase& db, const QString& oldCustNo,
                          const SubjectRecord& subject)
{
    // Works on a copy, so unlike insertSubject the caller's record is not trimmed.
    SubjectRecord s = subject;
    trimSubject(s);
    if (s.CustNo.isEmpty())
        return StoreStatus::failure(StoreStatus::Invalid,
                                    QStringLiteral("the subject number is empty"));
    if (auto e = checkSubjectSizes(s))
        return *e;
    QSqlQuery write(db); // outlives the transaction, so that a failure frees it
    Transaction tx(db);
    if (!tx.active())
        return classified(db, dbError(tx.error()));
    // rowOf locks the subject's row for the rest of the transaction.
    const auto row = rowOf(db, oldCustNo, subject.rowKey);
    if (!row)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("subject %1 not found").arg(oldCustNo));
    const QString oldTrimmed = oldCustNo.trimmed();
    // The numbers are compared exactly after trimming, so a change in letter case alone takes the
    // renumbering path.
    if (s.CustNo == oldTrimmed) {
        // Same number: the stored number (even with its blanks) stays.
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("SELECT CustNo FROM EkCust WHERE %1 = ?").arg(dialect::rowIdentity()));
        q.addBindValue(*row);
        QString stored = s.CustNo;
        if (q.exec() && q.next())
            stored = q.value(0).toString();
        if (StoreStatus st = writeSubjectFields(write, *row, stored, s); !st)
            return st;
    } else {
        QString error;
        // Same number lock as insertSubject, so an insert and a renumbering to one number on two
        // workstations take turns.
        if (!dialect::lockKey(db, dialect::LockSpace::SubjectNumber, subjectNumberKey(s.CustNo),
                              &error))
            return classified(db, dbError(error));
        if (auto holder = holderOf(db, s.CustNo, 0, &error)) {
            StoreStatus st = StoreStatus::failure(
                StoreStatus::Duplicate, QStringLiteral("subject number %1 exists").arg(s.CustNo));
            st.duplicateName = *holder;
            return st;
        }
        if (!error.isEmpty())
            return dbError(error);
        if (StoreStatus st = writeSubjectFields(write, *row, s.CustNo, s); !st)
            return st;
        // The measurements move in the same transaction as the subject's number, so both land at
        // the commit.
        if (StoreStatus st = moveMeasurements(write, oldTrimmed, s.CustNo); !st)
            return classified(db, st);
    }
    if (!tx.commit())
        return classified(db, dbError(tx.error()));
    return StoreStatus::ok();
}

StoreStatus renumberSubject(const QSqlDatabase& db, const QString& oldCustNo,
                            const QString& newCustNo)
{
    // The subject is loaded by the old number, and every field except the number goes back
    // unchanged through updateSubject.
    auto s = loadSubject(db, oldCustNo);
    if (!s)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("subject %1 not found").arg(oldCustNo));
    s->CustNo = newCustNo;
    return updateSubject(db, oldCustNo, *s);
}

StoreStatus deleteSubject(const QSqlDatabase& db, const QString& custNo, qint64 rowKey)
{
    Transaction tx(db);
    if (!tx.active())
        return classified(db, dbError(tx.error()));
    // A save in progress for this subject lands first, then goes with it.
    if (QString why; !lockSubjectRows(db, custNo, &why))
        return classified(db, dbError(why));
    QSqlQuery q(db);
    // The measurements are deleted first, inside the same transaction as the subject row.
    q.prepare(QStringLiteral("DELETE FROM EkData WHERE %1 = ?").arg(custKeyExpr()));
    q.addBindValue(subjectNumberKey(custNo));
    if (!q.exec())
        return dbError(q);
    // With a row key, only that subject row goes. Otherwise every subject row whose key form
    // matches is deleted.
    if (rowKey != 0) {
        q.prepare(QStringLiteral("DELETE FROM EkCust WHERE %1 = ?").arg(dialect::rowIdentity()));
        q.addBindValue(rowKey);
    } else {
        q.prepare(QStringLiteral("DELETE FROM EkCust WHERE %1 = ?").arg(custKeyExpr()));
        q.addBindValue(subjectNumberKey(custNo));
    }
    if (!q.exec())
        return dbError(q);
    // When no subject row was deleted, the call returns NotFound without committing, so the
    // measurement deletion is not committed either.
    if (q.numRowsAffected() == 0)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("subject %1 not found").arg(custNo));
    if (!tx.commit())
        return dbError(tx.error());
    return StoreStatus::ok();
}

// --- measurements --------------------------------------------------------

namespace {

StoreStatus insertMeasurementRow(const QSqlDatabase& db, MeasurementRecord& m)
{
    // Opens no transaction and takes no lock; the callers provide those. Errors come back
    // unclassified.
    if (auto e = checkMeasurementSizes(m))
        return *e;
    QSqlQuery q(db);
    // n excludes MKEY, the key the database assigns, which comes back through
    // execInsertReturningKey.
    const int n = int(ekData().fields.size()) - 1;
    q.prepare(dialect::insertSqlForKey(
        dialect::backendOf(db),
        QStringLiteral("INSERT INTO EkData (%1) VALUES (%2)")
            .arg(measurementFieldsNoKey(),
                 QStringList(n, QStringLiteral("?")).join(QStringLiteral(", "))),
        QStringLiteral("MKEY")));
    bindMeasurement(q, m);
    QString error;
    const auto key = dialect::execInsertReturningKey(q, QStringLiteral("MKEY"), &error);
    if (!key)
        return dbError(error);
    m.MKEY = int(*key);
    return StoreStatus::ok();
}

StoreStatus raisePreMeaIn(const QSqlDatabase& db, const QString& custNo, double date)
{
    QSqlQuery q(db);
    // PreMea only ever rises. With a stored 45000, a date of 44900 leaves it unchanged and 45010
    // replaces it.
    q.prepare(QStringLiteral("UPDATE EkCust SET PreMea = ? WHERE %1 = ? AND "
                             "(PreMea IS NULL OR PreMea < ?)")
                  .arg(custKeyExpr()));
    q.addBindValue(date);
    q.addBindValue(subjectNumberKey(custNo));
    q.addBindValue(date);
    if (!q.exec())
        return dbError(q);
    return StoreStatus::ok();
}

} // namespace

StoreStatus insertMeasurement(const QSqlDatabase& db, MeasurementRecord& m)
{
    // A bare insert: no transaction, no subject lock and no PreMea update.
    return insertMeasurementRow(db, m);
}

StoreStatus saveMeasurement(const QSqlDatabase& db, MeasurementRecord& m, qint64 subjectRowKey)
{
    if (auto e = checkMeasurementSizes(m))
        return *e;
    Transaction tx(db);
    if (!tx.active())
        return classified(db, dbError(tx.error()));
    // The work is done on a copy, so the caller's record changes only after the commit.
    MeasurementRecord copy = m;
    // The subject's row is locked first: a renumbering on another
    // workstation either lands before (the measurement takes the new
    // number) or waits for this save (and then moves it along).
    if (subjectRowKey != 0) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT CustNo FROM EkCust WHERE %1 = ?%2")
                      .arg(dialect::rowIdentity(), dialect::forUpdate(dialect::backendOf(db))));
        q.addBindValue(subjectRowKey);
        if (!q.exec())
            return classified(db, dbError(q));
        if (!q.next())
            return StoreStatus::failure(StoreStatus::NotFound,
                                        QStringLiteral("subject %1 not found").arg(m.CustNo));
        // The measurement takes the subject's current stored number, trimmed, in place of the
        // number it came with.
        copy.CustNo = q.value(0).toString().trimmed();
    } else if (QString why; !lockSubjectRows(db, copy.CustNo, &why)) {
        return classified(db, dbError(why));
    }
    if (StoreStatus st = insertMeasurementRow(db, copy); !st)
        return classified(db, st);
    // PreMea is raised in the same transaction, so it always matches the inserted row.
    if (StoreStatus st = raisePreMeaIn(db, copy.CustNo, copy.EkDate); !st)
        return classified(db, st);
    if (!tx.commit())
        return classified(db, dbError(tx.error()));
    m.MKEY = copy.MKEY;
    m.CustNo = copy.CustNo;
    return StoreStatus::ok();
}

StoreStatus updateMeasurement(const QSqlDatabase& db, const MeasurementRecord& m)
{
    if (auto e = checkMeasurementSizes(m))
        return *e;
    QStringList sets;
    // Rewrites every field except MKEY, bound in bindMeasurement's order, and then the key. PreMea
    // is not touched.
    for (const QString& f : ekData().fieldNames(false))
        sets << f + QStringLiteral(" = ?");
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("UPDATE EkData SET %1 WHERE MKEY = ?").arg(sets.join(QStringLiteral(", "))));
    bindMeasurement(q, m);
    q.addBindValue(m.MKEY);
    if (!q.exec())
        return dbError(q);
    if (q.numRowsAffected() == 0)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("measurement %1 not found").arg(m.MKEY));
    return StoreStatus::ok();
}

StoreStatus updateMeasurementNotes(const QSqlDatabase& db, int mkey, const QString& memo1)
{
    QSqlQuery q(db);
    // Only MEMO1 changes; every other field keeps its stored value.
    q.prepare(QStringLiteral("UPDATE EkData SET MEMO1 = ? WHERE MKEY = ?"));
    q.addBindValue(memo1);
    q.addBindValue(mkey);
    if (!q.exec())
        return dbError(q);
    if (q.numRowsAffected() == 0)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("measurement %1 not found").arg(mkey));
    return StoreStatus::ok();
}

StoreStatus deleteMeasurement(const QSqlDatabase& db, int mkey)
{
    QSqlQuery q(db);
    // PreMea is left as it was; refreshPreMea recomputes it from the remaining rows.
    q.prepare(QStringLiteral("DELETE FROM EkData WHERE MKEY = ?"));
    q.addBindValue(mkey);
    if (!q.exec())
        return dbError(q);
    if (q.numRowsAffected() == 0)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("measurement %1 not found").arg(mkey));
    return StoreStatus::ok();
}

// --- PreMea ----------------------------------------------------------------

StoreStatus refreshPreMea(const QSqlDatabase& db, const QString& custNo)
{
    QSqlQuery q(db);
    // Both placeholders take the same key form. A subject without measurements gets 0 through
    // coalesce. Here the newest date is not raised to 0, unlike in recomputeAllPreMea.
    q.prepare(QStringLiteral(
                  "UPDATE EkCust SET PreMea = coalesce((SELECT EkDate FROM EkData WHERE %1 = ? "
                  "ORDER BY EkDate DESC, MKEY DESC LIMIT 1), 0) WHERE %1 = ?")
                  .arg(custKeyExpr()));
    q.addBindValue(subjectNumberKey(custNo));
    q.addBindValue(subjectNumberKey(custNo));
    if (!q.exec())
        return dbError(q);
    return StoreStatus::ok();
}

StoreStatus raisePreMea(const QSqlDatabase& db, const QString& custNo, double date)
{
    // Public entry to the same raise-only update that saveMeasurement runs inside its transaction.
    return raisePreMeaIn(db, custNo, date);
}

namespace {

// The same rule as below in two statements that the server runs by itself:
// reading every number into the program would cost a round trip per row.
std::optional<int> recomputeAllPreMeaOnServer(const QSqlDatabase& db, QString* error,
                                              PreMeaProgress* progress)
{
    QSqlQuery q(db); // outlives the transaction, so that a failure frees it
    Transaction tx(db);
    auto fail = [&](const QString& why) -> std::optional<int> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!tx.active())
        return fail(tx.error());
    const QString key = subjectNumberKeySql(QStringLiteral("EkCust.CustNo"));
    const QString measured = subjectNumberKeySql(QStringLiteral("d.CustNo"));
    // Subjects with measurements of their own: the newest date, not below 0.
    q.prepare(QStringLiteral("UPDATE EkCust SET PreMea = n.Newest FROM (SELECT %1 AS NumberKey, "
                             "CASE WHEN max(d.EkDate) > 0 THEN max(d.EkDate) ELSE 0 END AS Newest "
                             "FROM EkData d GROUP BY %1) AS n WHERE %2 = n.NumberKey AND "
                             "(EkCust.PreMea IS NULL OR EkCust.PreMea <> n.Newest)")
                  .arg(measured, key));
    if (!q.exec())
        return fail(q.lastError().text());
    int changed = q.numRowsAffected();
    if (progress)
        progress->progress(1, 2);
    // Subjects without, whose number begins some measurement's number: 0.
    q.prepare(QStringLiteral("UPDATE EkCust SET PreMea = 0 WHERE (PreMea IS NULL OR PreMea <> 0) "
                             "AND NOT EXISTS (SELECT 1 FROM EkData d WHERE %1 = %2) AND EXISTS "
                             "(SELECT 1 FROM EkData d WHERE %1 >= %2 AND %1 < %2 || ?)")
                  .arg(measured, key));
    q.addBindValue(dialect::prefixRangeHigh(QString()));
    if (!q.exec())
        return fail(q.lastError().text());
    changed += q.numRowsAffected();
    if (!tx.commit())
        return fail(tx.error());
    if (progress)
        progress->progress(2, 2);
    // The total of both statements: the subjects whose PreMea was set to a new value.
    return changed;
}

} // namespace

std::optional<int> recomputeAllPreMea(const QSqlDatabase& db, QString* error,
                                      PreMeaProgress* progress)
{
    if (dialect::backendOf(db) == dialect::Backend::PostgreSQL)
        return recomputeAllPreMeaOnServer(db, error, progress);
    auto fail = [&](const QString& why) -> std::optional<int> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // The newest date of every number that has measurements, read once in
    // number order; then each subject is looked up in it. This replaces
    // positioning one list per subject, with the same outcome:
    //  - the subject has measurements of its own: PreMea := the newest
    //    EkDate (not below 0, as the running maximum starts at 0);
    //  - it has none, but some measurement's number begins with its number
    //    (letter case ignored): PreMea := 0 (positioning on that row
    //    finds no equal number);
    //  - neither: PreMea stays as it is.
    std::unordered_map<QString, double> newest;
    std::vector<QString> foldedNumbers; // sorted, for the prefix test
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Grouped by the stored form (a plain scan, faster than walking the
        // expression index), then merged by the matching rule here.
        if (!q.exec(QStringLiteral("SELECT CustNo, max(EkDate) FROM EkData GROUP BY CustNo")))
            return fail(q.lastError().text());
        while (q.next()) {
            const QString key = subjectNumberKey(q.value(0).toString());
            // Negative dates are raised to 0, matching the running maximum that starts at 0.
            const double date = std::max(0.0, q.value(1).toDouble());
            const auto [it, added] = newest.try_emplace(key, date);
            if (added)
                foldedNumbers.push_back(key);
            else
                it->second = std::max(it->second, date);
        }
    }
    std::sort(foldedNumbers.begin(), foldedNumbers.end());
    // Keys that begin with a prefix sort right after it, so only the first key not below `folded`
    // needs testing. With the keys {"12", "2"}, a subject "1" finds "12" and counts as a prefix.
    auto hasPrefix = [&](const QString& folded) {
        auto it = std::lower_bound(foldedNumbers.begin(), foldedNumbers.end(), folded);
        return it != foldedNumbers.end() && it->startsWith(folded);
    };

    struct Change
    {
        qint64 row;
        double value;
    };
    std::vector<Change> changes;
    int total = 0;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT %1, CustNo, PreMea FROM EkCust")
                        .arg(dialect::rowIdentity())))
            return fail(q.lastError().text());
        while (q.next()) {
            ++total;
            const QString key = subjectNumberKey(q.value(1).toString());
            const QVariant old = q.value(2);
            std::optional<double> value;
            // An exact key is looked up first. The prefix test only decides between 0 and leaving
            // PreMea as it is.
            if (auto it = newest.find(key); it != newest.end())
                value = it->second;
            else if (hasPrefix(key))
                value = 0.0;
            // Only rows whose value would change are queued, so the result counts real changes.
            if (value && (old.isNull() || old.toDouble() != *value))
                changes.push_back({q.value(0).toLongLong(), *value});
        }
    }
    // The reading is done before the transaction begins; only the writes run inside it.
    Transaction tx(db);
    if (!tx.active())
        return fail(tx.error());
    // One statement per row on the file; on a server, where every statement
    // is a round trip, many rows per statement.
    const size_t perStatement = dialect::backendOf(db) == dialect::Backend::PostgreSQL ? 512 : 1;
    auto updateSql = [](size_t rows) {
        if (rows == 1)
            return QStringLiteral("UPDATE EkCust SET PreMea = ? WHERE %1 = ?")
                .arg(dialect::rowIdentity());
        // The first row casts its placeholders so the union's columns have types. Each further row
        // adds two placeholders, value before row key, which matches positions 2i and 2i+1 below.
        // Three rows give six placeholders.
        const QString values =
            QStringLiteral("SELECT CAST(? AS DOUBLE PRECISION) AS PreMea, CAST(? AS BIGINT) AS "
                           "RowKey") +
            QStringLiteral(" UNION ALL SELECT ?, ?").repeated(qsizetype(rows - 1));
        return QStringLiteral("UPDATE EkCust SET PreMea = v.PreMea FROM (%1) AS v WHERE "
                              "EkCust.%2 = v.RowKey")
            .arg(values, dialect::rowIdentity());
    };
    QSqlQuery u(db);
    size_t preparedFor = 0;
    size_t done = 0;
    while (done < changes.size()) {
        const size_t rows = std::min(perStatement, changes.size() - done);
        // The query is prepared again only when the chunk size changes. On the server, 1100
        // changes run as 512, 512 and 76, with two prepares.
        if (rows != preparedFor) {
            u.prepare(updateSql(rows));
            preparedFor = rows;
        }
        for (size_t i = 0; i < rows; ++i) {
            const Change& c = changes[done + i];
            u.bindValue(int(2 * i), c.value);
            u.bindValue(int(2 * i + 1), c.row);
        }
        if (!u.exec())
            return fail(u.lastError().text());
        const size_t before = done;
        done += rows;
        // Progress is reported each time done crosses a multiple of 1024, and once more after the
        // commit.
        if (progress && done / 1024 != before / 1024)
            progress->progress(int(done), int(changes.size()));
    }
    if (!tx.commit())
        return fail(tx.error());
    if (progress)
        progress->progress(int(changes.size()), int(changes.size()));
    Q_UNUSED(total);
    // Returns the number of subject rows whose PreMea was changed.
    return int(changes.size());
}

} // namespace vyra
