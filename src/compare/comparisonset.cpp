/*
 * Builds comparison entries from stored measurements, compensating each point through PointTables.
 * A set keeps at most six of them, keyed by subject number and measurement time. It also gives
 * each entry's physiological limits and the line and fill style it is drawn with.
 */
#include "compare/comparisonset.h"

#include "analysis/analysis.h"

#include "core/formats.h"

namespace vyra {

EntryLimits entryLimitsOf(double a)
{
    // If bandScale gives t = 1, an average of 50 has limits 71, 61.5, 39.5 and 30.
    const double t = bandScale(a);
    return {a + 21 * t, a + 11.5 * t, a - 10.5 * t, a - 20 * t};
}

QString ComparisonEntry::key() const
{
    return number + Format::dateTime(takenAt);
}

SeriesStyle seriesStyle(int n)
{
    static const SeriesStyle styles[ComparisonSet::MaxEntries] = {
        {QColor(0, 0, 0), Qt::DotLine, QColor(255, 0, 0)},
        {QColor(0, 0, 255), Qt::DashLine, QColor(255, 255, 0)},
        {QColor(128, 0, 0), Qt::DashDotDotLine, QColor(255, 255, 255)},
        {QColor(0, 128, 128), Qt::DotLine, QColor(0, 255, 255)},
        {QColor(128, 0, 128), Qt::DashLine, QColor(128, 128, 128)},
        {QColor(0, 0, 128), Qt::DashDotDotLine, QColor(0, 255, 0)},
    };
    // The index wraps modulo six: n = 7 reuses the first style and n = 0 takes the sixth.
    return styles[(n - 1 + ComparisonSet::MaxEntries) % ComparisonSet::MaxEntries];
}

namespace {
double meanOf(const std::array<double, 24>& v)
{
    double sum = 0;
    for (double x : v)
        sum += x;
    return sum / 24;
}
} // namespace

ComparisonEntry ComparisonSet::entryOf(const SubjectRecord& subject, const MeasurementRecord& m,
                                       const PointTables& tables)
{
    ComparisonEntry e;
    e.number = subject.CustNo.trimmed();
    e.name = subject.Name.trimmed();
    e.takenAt = m.EkDate;
    e.highPotential = m.EkVota;
    e.simulated = m.Simulated;
    e.mkey = m.MKEY;
    // Values are compensated when the entry is built, so a later change to the tables leaves the
    // entry as it was.
    for (int p = 1; p <= 24; ++p)
        e.values[std::size_t(p - 1)] = tables.compensate(p, m.EK[std::size_t(p - 1)]);
    e.average = meanOf(e.values);
    return e;
}

ComparisonSet::AddResult ComparisonSet::add(const ComparisonEntry& entry)
{
    // A full set is reported before a duplicate. The key joins number and time text, so the same
    // time under two numbers makes two entries.
    if (size() >= MaxEntries)
        return AddResult::Full;
    const QString key = entry.key();
    for (const ComparisonEntry& e : entries_)
        if (e.key() == key)
            return AddResult::Duplicate;
    entries_.push_back(entry);
    entries_.back().average = meanOf(entry.values);
    return AddResult::Added;
}

bool ComparisonSet::remove(int n)
{
    // Indexes are 1-based. An out-of-range n changes nothing and returns false.
    if (n < 1 || n > size())
        return false;
    entries_.erase(entries_.begin() + (n - 1));
    for (ComparisonEntry& e : entries_)
        e.average = meanOf(e.values);
    return true;
}

QString ComparisonSet::fullMessage()
{
    return QStringLiteral("您已選取了超過 6 個比對資料,請先刪除不需比對的資料後,再行選取!");
}

QString ComparisonSet::duplicateMessage()
{
    return QStringLiteral("這筆資料已經選取! 請勿重覆載入要比對的資料!!");
}

} // namespace vyra
