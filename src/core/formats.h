#pragma once

#include <QString>

namespace vyra {

// Rounding to the nearest integer, halves to even.
qint64 roundHalfEven(double value);
// Rounds to `decimals` places, halves to even on the decimal value.
double roundHalfEvenTo(double value, int decimals);

// The printf-style formats shared by every window and report, so that a
// value reads the same everywhere.
namespace Format {

// "%W.Pf": fixed point, right-aligned in `width` characters.
QString fixed(double value, int width, int precision);
// "%W.0d": an integer right-aligned in `width` characters.
QString integer(qint64 value, int width = 0);
// "%W.Pn": fixed point with thousands separators ("1,234.5").
QString number(double value, int width, int precision);

inline QString f3_1(double v)
{
    return fixed(v, 3, 1);
}
inline QString f5_1(double v)
{
    return fixed(v, 5, 1);
}

// The short date and long time of the system, in Taiwanese conventions.
inline constexpr const char* ShortDate = "yyyy/MM/dd";
inline constexpr const char* LongTime = "HH:mm:ss";
QString shortDate(double dayNumber);
QString dateTime(double dayNumber);

} // namespace Format
} // namespace vyra
