#pragma once

// ComparisonSet: up to six stored measurements, of one or several subjects,
// drawn as curves on one absolute scale. It lives for the whole run of the
// program and is changed only by the selection window.

#include "core/meridian.h"
#include "core/records.h"

#include <QColor>
#include <QString>

#include <array>
#include <vector>

namespace vyra {

// The physiological limits ("生理界線") of an average a, with
// t = (a - 10) x 0.0084375 + 0.6625.
struct EntryLimits
{
    double upperOuter = 0; // a + 21 t
    double upperInner = 0; // a + 11.5 t
    double lowerInner = 0; // a - 10.5 t
    double lowerOuter = 0; // a - 20 t
};
EntryLimits entryLimitsOf(double average);

struct ComparisonEntry
{
    QString number; // CustNo of the subject row
    QString name;
    double takenAt = 0; // EkDate
    bool highPotential = false;
    bool simulated = false; // taken on the simulated instrument
    int mkey = 0;
    std::array<double, 24> values{}; // compensated when the entry was added
    double average = 0;              // mean of the compensated values

    // The number followed by the measurement time as date-and-time text.
    QString key() const;
    EntryLimits limits() const { return entryLimitsOf(average); }
    double valueOfPoint(int p) const { return values[std::size_t(p - 1)]; }
};

// How entry n (1..6) is drawn.
struct SeriesStyle
{
    QColor line;
    Qt::PenStyle dash = Qt::DotLine;
    QColor fill;
};
SeriesStyle seriesStyle(int n);

class ComparisonSet
{
public:
    static constexpr int MaxEntries = 6;
    enum class AddResult
    {
        Added,
        Full,
        Duplicate
    };

    // The entry of a stored measurement of `subject`, compensated now.
    static ComparisonEntry entryOf(const SubjectRecord& subject, const MeasurementRecord& m,
                                   const PointTables& tables);

    AddResult add(const ComparisonEntry& entry);
    // Removes entry n (1..size); the later entries move up a place.
    bool remove(int n);
    void clear() { entries_.clear(); }

    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    const ComparisonEntry& entry(int n) const { return entries_.at(std::size_t(n - 1)); }
    const std::vector<ComparisonEntry>& entries() const { return entries_; }

    static QString fullMessage();
    static QString duplicateMessage();

private:
    std::vector<ComparisonEntry> entries_;
};

} // namespace vyra
