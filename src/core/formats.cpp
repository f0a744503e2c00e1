/*
 * Rounds halves to even and turns numbers and day numbers into the fixed-width texts shared by
 * windows and reports. The date formatters go through DayNumber, so a day number that converts to
 * an invalid date yields an empty string.
 */
#include "core/formats.h"

#include "core/daynumber.h"

#include <QRegularExpression>

#include <cfenv>
#include <cmath>

namespace vyra {

qint64 roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double r = std::nearbyint(value); // current mode: to nearest, ties to even
    return qint64(r);
}

double roundHalfEvenTo(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Decide ties on the decimal text of the value, so that 0.25 (exactly
    // representable) goes to 0.2 and 86.05 follows its printed digits.
    const double scaled = value * scale;
    const double nearest = std::round(scaled);
    // A value counts as a tie when the scaled value lies within 1e-9 of a half. This catches 86.05
    // * 10 whether it lands on 860.5 or just below it, and the tie then goes to the even neighbour
    // 860, giving 86.0.
    if (std::fabs(std::fabs(scaled - std::trunc(scaled)) - 0.5) < 1e-9) {
        const double lower = std::floor(scaled);
        const double even = std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
        return even / scale;
    }
    return nearest / scale;
}

namespace Format {

QString fixed(double value, int width, int precision)
{
    return QString::asprintf("%*.*f", width, precision, value);
}

QString integer(qint64 value, int width)
{
    return QString::asprintf("%*lld", width, static_cast<long long>(value));
}

QString number(double value, int width, int precision)
{
    QString digits = QString::asprintf("%.*f", precision, std::fabs(value));
    const int dot = digits.indexOf(QLatin1Char('.'));
    const int intEnd = dot < 0 ? int(digits.size()) : dot;
    // Commas go in from the integer end leftwards: 1234567.9 has its dot at 7, so commas are
    // inserted at 4 and then at 1, giving 1,234,567.9.
    for (int i = intEnd - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    // The sign is added only when a nonzero digit survives the rounding, so -0.04 at one place
    // prints 0.0, not -0.0.
    if (value < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        digits.prepend(QLatin1Char('-'));
    return digits.rightJustified(width, QLatin1Char(' '));
}

QString shortDate(double dayNumber)
{
    return DayNumber::toDate(dayNumber).toString(QLatin1String(ShortDate));
}

QString dateTime(double dayNumber)
{
    return DayNumber::toDateTime(dayNumber).toString(QLatin1String(ShortDate) + QLatin1Char(' ') +
                                                     QLatin1String(LongTime));
}

} // namespace Format
} // namespace vyra
