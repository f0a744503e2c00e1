/*
 * Deletes one measurement and recomputes its subject's PreMea inside a single transaction, so the
 * row and the subject's field change together or not at all.
 */
#include "store/recordops.h"

#include "store/rowio.h"
#include "store/subjectnumber.h"

#include <QSqlError>
#include <QSqlQuery>

namespace vyra {

StoreStatus deleteMeasurementOfSubject(const QSqlDatabase& db, int mkey, const QString& custNo)
{
    auto failed = [](const QString& why) {
        return StoreStatus::failure(StoreStatus::DatabaseError, why);
    };
    // The query outlives the transaction: after a refused statement the
    // server frees its prepared statement only once the transaction ended.
    QSqlQuery q(db);
    store::Transaction tx(db);
    if (!tx.active())
        return failed(tx.error());
    q.prepare(QStringLiteral("DELETE FROM EkData WHERE MKEY = ?"));
    q.addBindValue(mkey);
    if (!q.exec())
        return failed(q.lastError().text());
    // Returning here destroys tx, which rolls back, so PreMea is left untouched.
    if (q.numRowsAffected() == 0)
        return StoreStatus::failure(StoreStatus::NotFound,
                                    QStringLiteral("measurement %1 not found").arg(mkey));
    // Both lookups compare subjectNumberKeySql's expression with subjectNumberKey(custNo), bound
    // once per placeholder. MAX over no rows is NULL, which coalesce turns into 0.
    q.prepare(QStringLiteral("UPDATE EkCust SET PreMea = coalesce((SELECT MAX(EkDate) FROM EkData "
                             "WHERE %1 = ?), 0) WHERE %1 = ?")
                  .arg(store::subjectNumberKeySql()));
    q.addBindValue(subjectNumberKey(custNo));
    q.addBindValue(subjectNumberKey(custNo));
    if (!q.exec())
        return failed(q.lastError().text());
    if (!tx.commit())
        return failed(tx.error());
    return StoreStatus::ok();
}

} // namespace vyra
