#pragma once

#include <QDateTime>
#include <QString>

#include <array>

namespace vyra {

struct CurrentMeasurement;
struct MeasurementRecord;
class PointTables;

// Manual entry of the 24 point values, without the window: the working
// copy, the rules for a typed cell and the hand-over to the measurement or
// to a stored row.
namespace ManualEntry {

constexpr double MaxValue = 200.0;
constexpr double EmptyLimit = 0.09;

// The characters a cell accepts.
bool acceptsChar(QChar c);
// The text a cell shows after it was left: empty for a value up to 0.09 or
// for text that is no number at all, else min(v, 200) as "%5.1f".
QString normaliseCell(const QString& text);
// The value a cell stands for on saving (0 for an empty cell).
double cellValue(const QString& text);
// The text of a value in the grid: empty for 0, else "%3.1f".
QString valueText(double value);

// The cell that Enter moves to from row 0 (left) or 1 (right), column
// 0..11: along the left row, then from its end to the start of the right
// row; the right row ends at column 11.
struct Cell
{
    int row = 0;
    int column = 0;
    bool operator==(const Cell&) const = default;
};
Cell enterTarget(Cell from);
// The display position (1..24) of a cell, and its point by the tables.
int sequenceOfCell(Cell cell);
Cell cellOfSequence(int s);

// The working copy of the window.
struct Entry
{
    std::array<double, 24> values{}; // by point index
    bool dated = true;               // the date box is ticked
    QDateTime when;                  // date and time of the pickers
    bool highPotential = false;
    QString notes;
};

Entry fromMeasurement(const CurrentMeasurement& m);
Entry fromRecord(const MeasurementRecord& r);
Entry empty();

// The day number to store: date and time to whole seconds, or 0 when the
// box is clear.
double storedDate(const Entry& e);

// Into the measurement in hand (nothing is stored). The compensated
// values follow the new values.
void applyToMeasurement(const Entry& e, CurrentMeasurement& m, const PointTables& tables);
// Into a row (EkDate, EkVota, MEMO1, EK1..EK24; the rest as it was).
void applyToRecord(const Entry& e, MeasurementRecord& r);

} // namespace ManualEntry
} // namespace vyra
