#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vyra::Big5 {

// Text files and enciphered lines hold Big5 in the code page 950 flavour.
// Encoding fails (nullopt) for a text with a character Big5 cannot hold, so
// that nothing is silently written as "?".
std::optional<QByteArray> encode(const QString& text);
// Decoding fails for bytes that are not valid Big5.
std::optional<QString> decode(const QByteArray& bytes);
// Decodes as well as it can; bad bytes become U+FFFD.
QString decodeLossy(const QByteArray& bytes);
bool canEncode(const QString& text);

} // namespace vyra::Big5
