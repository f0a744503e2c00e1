/*
 * Turns a subject number into its comparison key: spaces trimmed at both ends, then folded through
 * the dialect, plus the matching lower(trim(...)) SQL for a stored column.
 */
#include "store/subjectnumber.h"

#include "store/dialect.h"

namespace vyra {

QString subjectNumberKey(const QString& custNo)
{
    qsizetype from = 0;
    qsizetype to = custNo.size();
    // Only U+0020 is trimmed; a tab or another blank stays part of the key.
    while (from < to && custNo.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && custNo.at(to - 1) == QLatin1Char(' '))
        --to;
    return store::dialect::fold(custNo.mid(from, to - from));
}

bool sameSubjectNumber(const QString& a, const QString& b)
{
    return subjectNumberKey(a) == subjectNumberKey(b);
}

namespace store {

QString subjectNumberKeySql(const QString& column)
{
    return QStringLiteral("lower(trim(%1))").arg(column);
}

} // namespace store

} // namespace vyra
