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

// Where a birthday is read. Two rules are in force, each where it belongs:
// what shows a subject among others (the lists, the edit window, the
// analysis window's subject panel, the printed report, the progress view)
// counts a birthday up to 4000 (1910-12-13) as unknown, the placeholder of
// older files; what works on the one subject in hand (the save window, the
// measurement window, the analysis itself) takes any birthday above 0. The
// matching of programs counts calendar years and asks neither.
enum class BirthdayUse
{
    SubjectList,
    MeasurementList,
    EditWindow,
    ConditionPage,
    Report,
    Progress,
    SaveWindow,
    MeasurementWindow,
    Analysis,
};
// Whether `birthday` counts as recorded there; the rule of each use is one
// row of a table.
bool birthdayKnown(double birthday, BirthdayUse use);

} // namespace vyra
