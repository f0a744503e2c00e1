#pragma once

// The advice texts (EKMTDB of AdviceDb): one row per meridian
// (MKEY 1 to 12) and per whole-body state (13 to 17). Every text is stored
// enciphered with the advice key and is deciphered here, on reading.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>

namespace vyra {

struct AdviceRow
{
    int MKEY = 0;
    std::array<QString, 5> DtEA; // DtEA1 .. DtEA5
    std::array<QString, 3> DtPot;
    std::array<QString, 3> DtMA;
    std::array<QString, 5> DtMH;
    std::array<QString, 5> DtML;
    QByteArray DtGpM; // picture of the meridian; may be empty
    // Fields whose stored text did not decipher (they read as empty).
    QStringList undecipherable;
};

std::optional<AdviceRow> loadAdvice(const QSqlDatabase& db, int mkey);
std::map<int, AdviceRow> loadAllAdvice(const QSqlDatabase& db);

// For the generator tool and tests: the stored (enciphered) form of a text,
// one hexadecimal line; empty for a text Big5 cannot hold.
QString encipherAdviceText(const QString& plain);

} // namespace vyra
