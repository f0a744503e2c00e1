#pragma once

// The advice texts (EKMTDB of AdviceDb): one row per meridian
// (MKEY 1 to 12) and per whole-body state (13 to 17). Every text is stored
// enciphered with the advice key and is deciphered here, on reading.

#include "core/records.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>

namespace vyra {

std::optional<AdviceRow> loadAdvice(const QSqlDatabase& db, int mkey);
std::map<int, AdviceRow> loadAllAdvice(const QSqlDatabase& db);

// For the generator tool and tests: the stored (enciphered) form of a text,
// one hexadecimal line; empty for a text Big5 cannot hold.
QString encipherAdviceText(const QString& plain);

} // namespace vyra
