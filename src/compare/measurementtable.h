#pragma once

// Measurements and their indices as a table for a spreadsheet: one row per
// measurement with the subject number, the date, the potential, the 24
// values, the 24 compensated values and the whole-body indices. Written as
// CSV in UTF-8 with a byte-order mark, which spreadsheet programs need to
// read the Chinese headings.

#include "analysis/analysis.h"
#include "core/meridian.h"
#include "core/records.h"
#include "store/measurementstore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vyra {

class MeasurementTable
{
public:
    explicit MeasurementTable(const PointTables& tables);

    // The byte-order mark and the heading row.
    QByteArray heading() const;
    // One measurement of a subject of this sex. An incomplete measurement
    // has its values and empty index cells.
    QByteArray row(const MeasurementRecord& m, bool male) const;

    // The headings, in column order.
    QStringList columns() const;

    // A cell as CSV writes it: quoted when it holds a separator, a quote
    // or a line break; a text that a spreadsheet would take for a formula
    // (=, +, -, @ first) starts with an apostrophe, so that it stays text.
    static QString textCell(const QString& text);

private:
    PointTables tables_;
};

// The whole table of the measurements in `range`, heading first; `rows`
// receives their number. False with the reason when the database cannot be
// read.
bool measurementTableCsv(const QSqlDatabase& db, const MeasurementRange& range,
                         const PointTables& tables, QByteArray* csv, int* rows,
                         QString* error = nullptr);

} // namespace vyra
