#pragma once

// The one rule that matches a measurement to its subject and a number to the
// numbers already taken: blanks around a number do not count, nor does the
// letter case of A to Z. "AB7", "ab7", " AB7" and "AB7 " are one subject.
// Stored numbers keep the form they were written in; every comparison goes
// through this rule, in SQL and in code alike.

#include <QString>

namespace vyra {

// The form two numbers are compared in: blanks (U+0020) trimmed at both ends,
// A to Z folded to a to z and nothing else, exactly as the engine's
// lower(trim(...)) does it, so that a key bound as a parameter compares
// equal to subjectNumberKeySql() of the stored number.
QString subjectNumberKey(const QString& custNo);
bool sameSubjectNumber(const QString& a, const QString& b);

namespace store {
// "lower(trim(CustNo))" for a column, portable SQL that the expression
// indexes EkData_CustKey and EkCust_CustKey serve.
QString subjectNumberKeySql(const QString& column = QStringLiteral("CustNo"));
} // namespace store

} // namespace vyra
