#pragma once

// One side of the two-measurement comparison: a measurement with its
// subject, its compensated values and the band drawn from the side's own
// average of the uncompensated values.

#include "core/meridian.h"
#include "core/records.h"

#include <QColor>
#include <QString>

#include <array>

namespace vyra {

struct CurrentMeasurement;
struct CurrentSubject;

struct ComparisonSide
{
    QString number;
    QString name;
    std::array<double, 24> values{};      // EK1..EK24
    std::array<double, 24> compensated{}; // values times the meridian factor
    double average = 0;                   // mean of the uncompensated values
    bool highPotential = false;
    double takenAt = 0;     // day number
    bool simulated = false; // taken on the simulated instrument

    // The band around the average.
    double bandScale = 0;
    double highLimit1 = 0, highLimit2 = 0;
    double lowLimit1 = 0, lowLimit2 = 0;

    // The average the chart scales by: 1.0 in place of 0.
    double scaleAverage() const { return average == 0 ? 1.0 : average; }
    // Compensated value of point p (1..24) minus the average.
    double deviation(int p) const { return compensated[std::size_t(p - 1)] - average; }
    // The shared colour of a deviation: strong, mild or normal.
    QColor colourOf(double d) const;

    static ComparisonSide make(const QString& number, const QString& name,
                               const std::array<double, 24>& values, bool highPotential,
                               double takenAt, const PointTables& tables);
    static ComparisonSide of(const CurrentSubject& subject, const CurrentMeasurement& m,
                             const PointTables& tables);
    static ComparisonSide of(const SubjectRecord& subject, const MeasurementRecord& m,
                             const PointTables& tables);
};

} // namespace vyra
