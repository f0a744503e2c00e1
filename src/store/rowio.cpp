/*
 * Maps query rows to subject and measurement records. The column lists name the selected fields,
 * and the *Columns constructors look up each field's index in a result record once. readSubject
 * and readMeasurement then read a row through those indexes, using defaults for absent columns.
 * fieldValue turns a value into the form a field type stores, and Transaction begins on
 * construction and rolls back on destruction unless commit succeeded.
 */
#include "store/rowio.h"

#include "store/dialect.h"
#include "store/schema.h"

#include <QSqlError>

namespace vyra::store {

QString subjectColumns()
{
    // The row identity is aliased RowKey, the name SubjectColumns looks up.
    return dialect::rowIdentity() + QStringLiteral(" AS RowKey, ") +
           ekCust().fieldNames().join(QStringLiteral(", "));
}

QString measurementColumns()
{
    return ekData().fieldNames().join(QStringLiteral(", "));
}

// indexOf gives -1 for a field the record lacks; at() then returns an empty QVariant, so that
// field reads as zero or empty.
SubjectColumns::SubjectColumns(const QSqlRecord& r)
    : rowKey(r.indexOf(QStringLiteral("RowKey"))), CustNo(r.indexOf(QStringLiteral("CustNo"))),
      Name(r.indexOf(QStringLiteral("Name"))), Sex(r.indexOf(QStringLiteral("Sex"))),
      DBirth(r.indexOf(QStringLiteral("DBirth"))), Addr(r.indexOf(QStringLiteral("Addr"))),
      Tel(r.indexOf(QStringLiteral("Tel"))), Tel2(r.indexOf(QStringLiteral("Tel2"))),
      Tel3(r.indexOf(QStringLiteral("Tel3"))), EMail(r.indexOf(QStringLiteral("EMail"))),
      BType(r.indexOf(QStringLiteral("BType"))), Height(r.indexOf(QStringLiteral("Height"))),
      Weight(r.indexOf(QStringLiteral("Weight"))), Memo(r.indexOf(QStringLiteral("Memo"))),
      CustCat(r.indexOf(QStringLiteral("CustCat"))), CustFG(r.indexOf(QStringLiteral("CustFG"))),
      PrtFG(r.indexOf(QStringLiteral("PrtFG"))), PreMea(r.indexOf(QStringLiteral("PreMea")))
{
}

namespace {
QVariant at(const QSqlQuery& q, int i)
{
    return i >= 0 ? q.value(i) : QVariant();
}
} // namespace

std::optional<QString> optionalText(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}

std::optional<double> optionalDouble(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

QVariant fromOptional(const std::optional<QString>& v)
{
    // A null QVariant typed as QString (or as double below), so a bound NULL still carries its
    // column's type.
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<QString>());
}

QVariant fromOptional(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

SubjectRecord readSubject(const QSqlQuery& q, const SubjectColumns& c)
{
    SubjectRecord s;
    s.rowKey = at(q, c.rowKey).toLongLong();
    s.CustNo = at(q, c.CustNo).toString();
    s.Name = at(q, c.Name).toString();
    s.Sex = at(q, c.Sex).toInt() != 0;
    s.DBirth = at(q, c.DBirth).toDouble();
    s.Addr = at(q, c.Addr).toString();
    s.Tel = at(q, c.Tel).toString();
    s.Tel2 = at(q, c.Tel2).toString();
    s.Tel3 = at(q, c.Tel3).toString();
    s.EMail = at(q, c.EMail).toString();
    // Nullable columns keep NULL as nullopt instead of an empty text or 0.
    s.BType = optionalText(at(q, c.BType));
    s.Height = optionalDouble(at(q, c.Height));
    s.Weight = optionalDouble(at(q, c.Weight));
    s.Memo = at(q, c.Memo).toString();
    s.CustCat = optionalText(at(q, c.CustCat));
    s.CustFG = optionalText(at(q, c.CustFG));
    s.PrtFG = at(q, c.PrtFG).toInt() != 0;
    s.PreMea = at(q, c.PreMea).toDouble();
    return s;
}

MeasurementColumns::MeasurementColumns(const QSqlRecord& r)
    : MKEY(r.indexOf(QStringLiteral("MKEY"))), CustNo(r.indexOf(QStringLiteral("CustNo"))),
      EkDate(r.indexOf(QStringLiteral("EkDate"))), EkVota(r.indexOf(QStringLiteral("EkVota"))),
      EK1(r.indexOf(QStringLiteral("EK1"))), MEMO1(r.indexOf(QStringLiteral("MEMO1"))),
      MEMO2(r.indexOf(QStringLiteral("MEMO2"))), AutoKey(r.indexOf(QStringLiteral("AutoKey"))),
      STD(r.indexOf(QStringLiteral("STD"))), PrtFG(r.indexOf(QStringLiteral("PrtFG"))),
      Simulated(r.indexOf(QStringLiteral("Simulated")))
{
}

MeasurementRecord readMeasurement(const QSqlQuery& q, const MeasurementColumns& c)
{
    MeasurementRecord m;
    m.MKEY = at(q, c.MKEY).toInt();
    m.CustNo = at(q, c.CustNo).toString();
    m.EkDate = at(q, c.EkDate).toDouble();
    m.EkVota = at(q, c.EkVota).toInt() != 0;
    // The 24 scores are read from EK1's index and the 23 columns after it, so a select must list
    // EK1 to EK24 together and in order.
    for (int i = 0; i < 24; ++i)
        m.EK[size_t(i)] = c.EK1 >= 0 ? q.value(c.EK1 + i).toDouble() : 0.0;
    m.MEMO1 = at(q, c.MEMO1).toString();
    m.MEMO2 = optionalText(at(q, c.MEMO2));
    m.AutoKey = optionalText(at(q, c.AutoKey));
    m.STD = at(q, c.STD).toString();
    m.PrtFG = at(q, c.PrtFG).toInt() != 0;
    m.Simulated = at(q, c.Simulated).toInt() != 0;
    return m;
}

QVariant fieldValue(const QVariant& v, FieldType type)
{
    switch (type) {
    // NULL gives 0; a non-text value gives 1 when non-zero; a text gives 1 for "true" in any case
    // or a non-zero number, so "yes", "false" and "" give 0.
    case FieldType::YesNo: {
        if (v.isNull())
            return 0;
        if (v.typeId() != QMetaType::QString)
            return v.toDouble() != 0 ? 1 : 0;
        const QString text = v.toString().trimmed();
        bool number = false;
        const double value = text.toDouble(&number);
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                       (number && value != 0)
                   ? 1
                   : 0;
    }
    case FieldType::DateTime:
    case FieldType::Double:
        // DateTime is passed as a double, like Double; each NULL keeps its type for binding.
        return v.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(v.toDouble());
    case FieldType::Long:
    case FieldType::AutoNumber:
        return v.isNull() ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(v.toLongLong());
    case FieldType::Binary:
        return v.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(v.toByteArray());
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.toString());
}

Transaction::Transaction(const QSqlDatabase& db) : db_(db)
{
    // When beginning fails on a PostgreSQL connection that is no longer alive, one reconnect is
    // tried; if it succeeds, beginning is tried once more.
    active_ = db_.transaction();
    // A server connection that broke while the program stood idle (the
    // network, a restart of the server) is opened again once.
    if (!active_ && dialect::backendOf(db_) == dialect::Backend::PostgreSQL &&
        !dialect::connectionAlive(db_) && dialect::reconnect(db_, &error_))
        active_ = db_.transaction();
    // error_ keeps reconnect's message when it set one, and otherwise takes the driver's last
    // error.
    if (!active_ && error_.isEmpty())
        error_ = db_.lastError().text();
}

Transaction::~Transaction()
{
    // A Transaction that was not committed rolls back when it leaves scope, so an early return
    // undoes its work.
    if (active_)
        db_.rollback();
}

bool Transaction::commit()
{
    if (!active_)
        return false;
    if (!db_.commit()) {
        error_ = db_.lastError().text();
        // After a failed commit the transaction is rolled back here and active_ is cleared, so the
        // destructor does not roll back a second time.
        db_.rollback();
        active_ = false;
        return false;
    }
    active_ = false;
    return true;
}

} // namespace vyra::store
