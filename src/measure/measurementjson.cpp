/*
 * Builds the JSON object for the measurement in hand. Each of the three per-point arrays is
 * rounded to three decimals, and the date is given both as a day number and, unless it is 0, as
 * formatted text.
 */
#include "measure/measurementjson.h"

#include "core/daynumber.h"
#include "core/formats.h"
#include "core/workspace.h"

#include <QJsonArray>

#include <cmath>

namespace vyra {

namespace {
QJsonArray rounded(const std::array<double, 24>& values, int decimals)
{
    QJsonArray a;
    // Rounding works by scaling: with 3 decimals, 12.34567 becomes 12346 / 1000 = 12.346.
    const double scale = std::pow(10.0, decimals);
    for (double v : values)
        a.append(std::round(v * scale) / scale);
    return a;
}
} // namespace

QJsonObject measurementToJson(const CurrentMeasurement& m)
{
    QJsonObject o;
    o.insert(QStringLiteral("values"), rounded(m.values, 3));
    o.insert(QStringLiteral("compensated"), rounded(m.compensated, 3));
    o.insert(QStringLiteral("quality"), rounded(m.quality, 3));
    o.insert(QStringLiteral("measuredAt"), m.date);
    o.insert(QStringLiteral("measuredAtText"), m.date != 0 ? Format::dateTime(m.date) : QString());
    o.insert(QStringLiteral("highPotential"), m.highPotential);
    o.insert(QStringLiteral("notes"), m.notes);
    o.insert(QStringLiteral("key"), m.key);
    o.insert(QStringLiteral("pointsMeasured"), m.pointsMeasured);
    o.insert(QStringLiteral("complete"), m.isComplete());
    return o;
}

} // namespace vyra
