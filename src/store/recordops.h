#pragma once

// Changes of the record windows that touch several rows and are not single
// store functions: each runs in one transaction.

#include "store/measurementstore.h"

namespace vyra {

// Deletes the measurement `mkey` and sets PreMea of subject `custNo` to the
// newest remaining measurement's EkDate, or 0 when none is left.
StoreStatus deleteMeasurementOfSubject(const QSqlDatabase& db, int mkey, const QString& custNo);

} // namespace vyra
