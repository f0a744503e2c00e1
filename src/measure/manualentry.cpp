/*
 * Converts grid cell text to point values and back, steps the cursor through the two rows, and
 * carries the working Entry between the measurement in hand and a stored record. Both cell rules
 * rest on parse. The from functions fill an Entry, and the apply functions write it back, clamped
 * to 0..MaxValue, with the date from storedDate.
 */
#include "measure/manualentry.h"

#include "core/daynumber.h"
#include "core/formats.h"
#include "core/meridian.h"
#include "core/records.h"
#include "core/workspace.h"

#include <algorithm>
#include <cmath>

namespace vyra::ManualEntry {

bool acceptsChar(QChar c)
{
    return c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-');
}

namespace {
// The number of a cell text; nullopt-like false for text that is none.
bool parse(const QString& text, double* v)
{
    const QString t = text.trimmed();
    // Blank text counts as the number 0, so it clears the cell instead of being rejected.
    if (t.isEmpty()) {
        *v = 0;
        return true;
    }
    bool ok = false;
    const double d = t.toDouble(&ok); // C locale: "." is the decimal point
    // Non-finite results are refused, the same as text that does not convert.
    if (!ok || !std::isfinite(d))
        return false;
    *v = d;
    return true;
}
} // namespace

QString normaliseCell(const QString& text)
{
    double v = 0;
    // A value up to 0.09, negatives included, empties the cell: "0.05" and "-3" both give empty
    // text, while "250" gives 200.0.
    if (!parse(text, &v) || v <= EmptyLimit)
        return {};
    return Format::fixed(std::min(v, MaxValue), 5, 1);
}

double cellValue(const QString& text)
{
    double v = 0;
    if (!parse(text, &v))
        return 0;
    // Small values survive here: "0.05" stays 0.05, "-3" becomes 0, and text that does not convert
    // gives 0.
    return std::clamp(v, 0.0, MaxValue);
}

QString valueText(double value)
{
    return value == 0 ? QString() : Format::fixed(value, 3, 1);
}

Cell enterTarget(Cell from)
{
    if (from.row == 0)
        return from.column < 11 ? Cell{0, from.column + 1} : Cell{1, 0};
    return Cell{1, std::min(from.column + 1, 11)};
}

int sequenceOfCell(Cell c)
{
    const int col = c.column + 1;
    // Columns 7..12 gain 6 and the right row adds 6 more: {0,0} gives 1, {1,0} gives 7, {0,6}
    // gives 13 and {1,11} gives 24.
    const int base = col <= 6 ? col : col + 6;
    return c.row == 0 ? base : base + 6;
}

Cell cellOfSequence(int s)
{
    const int row = (s - 1) % 12 < 6 ? 0 : 1;
    const int col = s <= 12 ? (s - 1) % 6 : (s - 13) % 6 + 6;
    return {row, col};
}

namespace {
QDateTime shownDate(double day)
{
    return day >= DayNumber::UnknownLimit ? DayNumber::toDateTime(day)
                                          : QDateTime::currentDateTime();
}
} // namespace

Entry fromMeasurement(const CurrentMeasurement& m)
{
    Entry e;
    e.values = m.values;
    e.highPotential = m.highPotential;
    e.notes = m.notes;
    e.dated = true;
    e.when = shownDate(m.date);
    return e;
}

Entry fromRecord(const MeasurementRecord& r)
{
    Entry e;
    e.values = r.EK;
    e.highPotential = r.EkVota;
    e.notes = r.MEMO1;
    // A record date below the unknown limit leaves the box clear, while the pickers show the
    // current time.
    e.dated = r.EkDate >= DayNumber::UnknownLimit;
    e.when = shownDate(r.EkDate);
    return e;
}

Entry empty()
{
    Entry e;
    e.when = QDateTime::currentDateTime();
    return e;
}

double storedDate(const Entry& e)
{
    if (!e.dated || !e.when.isValid())
        return 0;
    // Milliseconds are dropped, so the stored day number holds whole seconds.
    const QDateTime whole(
        e.when.date(), QTime(e.when.time().hour(), e.when.time().minute(), e.when.time().second()));
    return DayNumber::fromDateTime(whole);
}

void applyToMeasurement(const Entry& e, CurrentMeasurement& m, const PointTables& tables)
{
    for (int p = 1; p <= PointCount; ++p) {
        const double v = std::clamp(e.values[std::size_t(p - 1)], 0.0, MaxValue);
        m.values[std::size_t(p - 1)] = v;
        m.compensated[std::size_t(p - 1)] = tables.compensate(p, v);
    }
    m.highPotential = e.highPotential;
    m.date = storedDate(e);
    m.notes = e.notes;
}

void applyToRecord(const Entry& e, MeasurementRecord& r)
{
    for (int p = 0; p < PointCount; ++p)
        r.EK[std::size_t(p)] = std::clamp(e.values[std::size_t(p)], 0.0, MaxValue);
    r.EkVota = e.highPotential;
    r.EkDate = storedDate(e);
    r.MEMO1 = e.notes;
}

} // namespace vyra::ManualEntry
