#pragma once

#include <QJsonObject>

namespace vyra {

struct CurrentMeasurement;

// The measurement in hand as JSON: values, compensated values and quality
// by point (EK1 first), the date as day number and as text, potential,
// notes, key and points measured.
QJsonObject measurementToJson(const CurrentMeasurement& m);

} // namespace vyra
