/*
 * Builds the side shown in one panel of the comparison chart, from either the current or a stored
 * measurement. It keeps both raw and compensated values, the average and the band limits. colourOf
 * uses those limits to classify a deviation.
 */
#include "compare/comparisonside.h"

#include "analysis/analysis.h"
#include "core/workspace.h"

#include <cmath>

namespace vyra {

ComparisonSide ComparisonSide::make(const QString& number, const QString& name,
                                    const std::array<double, 24>& values, bool highPotential,
                                    double takenAt, const PointTables& tables)
{
    ComparisonSide s;
    s.number = number.trimmed();
    s.name = name.trimmed();
    s.values = values;
    // The average sums the raw values, not the compensated ones.
    double sum = 0;
    for (int p = 1; p <= 24; ++p) {
        const double v = values[std::size_t(p - 1)];
        s.compensated[std::size_t(p - 1)] = tables.compensate(p, v);
        sum += v;
    }
    s.average = sum / 24;
    s.highPotential = highPotential;
    s.takenAt = takenAt;
    // A side without values is drawn as if its average were 1.0, band included.
    s.bandScale = vyra::bandScale(s.scaleAverage());
    // Limits are multiples of bandScale. With bandScale 1 they are 11.5 and 21 above, and 10.5 and
    // 20 below.
    s.highLimit1 = 11.5 * s.bandScale;
    s.highLimit2 = 21 * s.bandScale;
    s.lowLimit1 = 10.5 * s.bandScale;
    s.lowLimit2 = 20 * s.bandScale;
    return s;
}

ComparisonSide ComparisonSide::of(const CurrentSubject& subject, const CurrentMeasurement& m,
                                  const PointTables& tables)
{
    ComparisonSide s =
        make(subject.number, subject.name, m.values, m.highPotential, m.date, tables);
    // Only the of overloads set simulated; make leaves it at its default.
    s.simulated = m.simulated;
    return s;
}

ComparisonSide ComparisonSide::of(const SubjectRecord& subject, const MeasurementRecord& m,
                                  const PointTables& tables)
{
    ComparisonSide s = make(subject.CustNo, subject.Name, m.EK, m.EkVota, m.EkDate, tables);
    s.simulated = m.Simulated;
    return s;
}

QColor ComparisonSide::colourOf(double d) const
{
    // Boundaries count toward the stronger class: with bandScale 1, d = 11.5 is Mild, d = 21 is
    // Strong and d = -15 is Mild. A NaN fails every comparison and is Normal.
    if (d >= 0) {
        if (d >= highLimit2)
            return Colours::Strong;
        return d >= highLimit1 ? Colours::Mild : Colours::Normal;
    }
    const double a = std::fabs(d);
    if (a >= lowLimit2)
        return Colours::Strong;
    return a >= lowLimit1 ? Colours::Mild : Colours::Normal;
}

} // namespace vyra
