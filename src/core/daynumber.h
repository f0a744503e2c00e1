#pragma once

#include <QDate>
#include <QDateTime>

namespace vyra {

// Dates are day numbers counted from 1899-12-30, with the time of day as the
// fraction. 0 means "none"; lists treat a value not greater than 4000 as
// unknown. Before the epoch the integer part counts days back and the
// fraction is still the time of day (-1.25 is 1899-12-29 06:00).
namespace DayNumber {

constexpr double UnknownLimit = 4000.0;

QDate epoch();
double fromDate(const QDate& date);
double fromDateTime(const QDateTime& dateTime);
// Rounds to the nearest whole second.
QDateTime toDateTime(double day);
QDate toDate(double day);
double now();
double today();
// True for a day number that lists show as a date.
inline bool isKnown(double day)
{
    return day > UnknownLimit;
}

} // namespace DayNumber
} // namespace vyra
