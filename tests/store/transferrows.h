/*
 * Write rows into the main tables with plain SQL and read them back as value lists, so that two
 * databases can be compared row by row. exec is the single write path: it binds values by position
 * and ends the process on any SQL error. addSubject, addMeasurement and addProgram build on exec.
 * rowsOf takes its column list from the main schema definition, so a comparison covers whatever
 * fields that definition lists, apart from the two it drops. count returns -1 when its query
 * fails, which keeps a failure apart from an empty table.
 */
#pragma once

// Rows of the main tables for the transfer and copy suites: subjects,
// measurements and programs with every kind of field, and reading them back
// in a stable order for comparison.

#include "store/schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace transferrows {

using namespace vyra;
using namespace vyra::store;

inline int count(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    // The table name is concatenated into the SQL unchecked, so callers pass only known table
    // names.
    if (q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next())
        return q.value(0).toInt();
    return -1;
}

// The carried fields of a table, every row, in the given order.
inline QList<QVariantList> rowsOf(const QSqlDatabase& db, const QString& table,
                                  const QString& order)
{
    // findTable's result is used without a check, so table must be defined in the main schema.
    const TableDef* def = findTable(DbKind::Main, table);
    QStringList fields = def->fieldNames(false);
    // ProGrp and MKEY are removed from the selected fields, so equal rows from two databases
    // compare equal whatever their key values are.
    fields.removeAll(QStringLiteral("ProGrp"));
    fields.removeAll(QStringLiteral("MKEY"));
    QSqlQuery q(db);
    // order is pasted in as an SQL fragment, so it may name several columns, for example "ProNo,
    // ProSubN".
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                    .arg(fields.join(QStringLiteral(", ")), table, order)))
        qFatal("%s", qPrintable(q.lastError().text()));
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < fields.size(); ++i)
            row << q.value(i);
        out << row;
    }
    return out;
}

// Values are bound by position in list order, so their count must match the ? marks in sql. Any
// prepare or exec failure ends the process and prints both the statement and the driver's error.
inline void exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

inline void addSubject(const QSqlDatabase& db, const QString& no, const QString& name,
                       double preMea = 0)
{
    // The fixed literals cover a NULL, an empty string, reals and text. The bound Memo carries
    // CRLF and an emoji, and Addr embeds the subject number.
    exec(db,
         QStringLiteral(
             "INSERT INTO EkCust (CustNo, Name, Sex, DBirth, Addr, Tel, Tel2, Tel3, EMail, BType, "
             "Height, Weight, Memo, CustCat, CustFG, PrtFG, PreMea) "
             "VALUES (?, ?, 1, 25000.0, ?, '02-1234', NULL, '', 'a@b', 'O', 170.5, NULL, ?, NULL, "
             "'x', 1, ?)"),
         {no, name, QStringLiteral("臺北市 ") + no, QStringLiteral("備註\r\n😊"), preMea});
}

inline void addMeasurement(const QSqlDatabase& db, const QString& no, double date, double first)
{
    QStringList cols, marks;
    // The bound order is CustNo, EkDate, EkVota, MEMO1, MEMO2 and AutoKey, then EK1 to EK24, then
    // STD and PrtFG. MEMO2 is a null QString variant, so it binds as NULL.
    QVariantList values{no,
                        date,
                        1,
                        QStringLiteral("notes"),
                        QVariant(QMetaType::fromType<QString>()),
                        QStringLiteral("K")};
    // EKi = first + i × 0.1. With first = 3, for example, EK1 is 3.1 and EK24 is 5.4.
    for (int i = 1; i <= 24; ++i) {
        cols << QStringLiteral("EK%1").arg(i);
        values << first + i * 0.1;
    }
    // STD is "  7.5" repeated 24 times, a 120-character string, followed by PrtFG = 0.
    values << QStringLiteral("  7.5").repeated(24) << 0;
    exec(db,
         QStringLiteral(
             "INSERT INTO EkData (CustNo, EkDate, EkVota, MEMO1, MEMO2, AutoKey, %1, STD, PrtFG) "
             "VALUES (?, ?, ?, ?, ?, ?, %2, ?, ?)")
             .arg(cols.join(QStringLiteral(", ")),
                  QStringList(24, QStringLiteral("?")).join(QStringLiteral(", "))),
         values);
}

inline void addProgram(const QSqlDatabase& db, const QString& no, const QString& name,
                       int conditions)
{
    // ProPict is a 5-byte blob with an embedded zero byte, so the compared values include binary
    // data that a string conversion would cut short.
    exec(
        db,
        QStringLiteral(
            "INSERT INTO EkPro (ProNo, ProName, ProData, ProPict, ProScal, PrtFG, ProFN, ProScrp1, "
            "ProPrg4, ProParm4, ProGrp) VALUES (?, ?, ?, ?, 1, 0, '1000', 'a', 'b', 'c', 'G1')"),
        {no, name, QStringLiteral("說明 ") + name, QByteArray("BM\x00\x01\xff", 5)});
    // Condition rows are numbered s0, s1 and so on per program. ProAnd is 24 zeros, and ProCond is
    // the same 24-character string on every row.
    for (int i = 0; i < conditions; ++i)
        exec(db,
             QStringLiteral(
                 "INSERT INTO EkPrDt (ProNo, ProSubN, ProNote, ProAnd, ProCond, ProAGL, ProAGH, "
                 "ProEng, ProFlg, PrtFG) VALUES (?, ?, 'n', ?, ?, 40, NULL, 1.5, 1, 0)"),
             {no, QStringLiteral("s%1").arg(i), QStringLiteral("0").repeated(24),
              QStringLiteral("100002000000000000000012")});
}

} // namespace transferrows
