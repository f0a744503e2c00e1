/*
 * Converts between Qt dates and the fractional day numbers of the file formats, and decides for
 * each reading place whether a stored birthday counts as recorded. fromDateTime builds on
 * fromDate, and toDate builds on toDateTime, so both directions share one epoch and one sign rule
 * for days before it.
 */
#include "core/daynumber.h"

#include <cmath>

namespace vyra::DayNumber {

QDate epoch()
{
    return QDate(1899, 12, 30);
}

double fromDate(const QDate& date)
{
    if (!date.isValid())
        return 0;
    return double(epoch().daysTo(date));
}

double fromDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const double days = fromDate(dateTime.date());
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    // The fraction moves away from zero so that it still reads as time of day before the epoch.
    // For example, 1899-12-29 06:00 gives -1 and 0.25, hence -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime toDateTime(double day)
{
    if (!std::isfinite(day))
        return {};
    double whole = std::trunc(day);
    double fraction = std::fabs(day - whole);
    qint64 seconds = std::llround(fraction * 86400.0);
    // A fraction that rounds to a full day, as 2.9999999 does, is carried into the date instead of
    // wrapping back to 00:00 of the same date.
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += day < 0 ? -1 : 1;
    }
    const QDate date = epoch().addDays(qint64(whole));
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

QDate toDate(double day)
{
    return toDateTime(day).date();
}

double now()
{
    return fromDateTime(QDateTime::currentDateTime());
}

double today()
{
    return fromDate(QDate::currentDate());
}

} // namespace vyra::DayNumber

namespace vyra {

bool birthdayKnown(double birthday, BirthdayUse use)
{
    struct Rule
    {
        BirthdayUse use;
        double above; // known when the birthday is greater
    };
    // A birthday of 3000 is unknown for SubjectList, because it is not above 4000, but known for
    // SaveWindow, because it is above 0.
    static constexpr Rule rules[] = {
        {BirthdayUse::SubjectList, DayNumber::UnknownLimit},
        {BirthdayUse::MeasurementList, DayNumber::UnknownLimit},
        {BirthdayUse::EditWindow, DayNumber::UnknownLimit},
        {BirthdayUse::ConditionPage, DayNumber::UnknownLimit},
        {BirthdayUse::Report, DayNumber::UnknownLimit},
        {BirthdayUse::Progress, DayNumber::UnknownLimit},
        {BirthdayUse::SaveWindow, 0},
        {BirthdayUse::MeasurementWindow, 0},
        {BirthdayUse::Analysis, 0},
    };
    for (const Rule& r : rules)
        if (r.use == use)
            return birthday > r.above;
    return birthday > DayNumber::UnknownLimit;
}

} // namespace vyra
