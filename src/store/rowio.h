#pragma once

// Internal helpers of the store: reading records from query rows, the
// column lists, transactions.

#include "core/records.h"
#include "store/dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

namespace vyra::store {

// "rowid AS RowKey, CustNo, Name, ..." for SELECTs of EkCust.
QString subjectColumns();
// "MKEY, CustNo, EkDate, ..." for SELECTs of EkData.
QString measurementColumns();

// Column positions of a subject or measurement query, looked up once.
struct SubjectColumns
{
    explicit SubjectColumns(const QSqlRecord& r);
    int rowKey, CustNo, Name, Sex, DBirth, Addr, Tel, Tel2, Tel3, EMail, BType, Height, Weight,
        Memo, CustCat, CustFG, PrtFG, PreMea;
};
SubjectRecord readSubject(const QSqlQuery& q, const SubjectColumns& c);

struct MeasurementColumns
{
    explicit MeasurementColumns(const QSqlRecord& r);
    int MKEY, CustNo, EkDate, EkVota, EK1, MEMO1, MEMO2, AutoKey, STD, PrtFG, Simulated;
};
MeasurementRecord readMeasurement(const QSqlQuery& q, const MeasurementColumns& c);

// A value read from another database (a Jet file, an older file, the other
// engine) as the field of our layout takes it: yes/no as 0 or 1 (from a
// bool, a number, or the text "true" or a number), numbers as numbers,
// NULL kept with the field's type.
QVariant fieldValue(const QVariant& v, FieldType type);

std::optional<QString> optionalText(const QVariant& v);
std::optional<double> optionalDouble(const QVariant& v);
QVariant fromOptional(const std::optional<QString>& v);
QVariant fromOptional(const std::optional<double>& v);

// Begins a transaction; rolls back on destruction unless committed.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool active() const { return active_; }
    bool commit();
    QString error() const { return error_; }

private:
    QSqlDatabase db_;
    bool active_ = false;
    QString error_;
};

} // namespace vyra::store
