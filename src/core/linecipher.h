#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vyra {

// The keys of the line cipher are constants of the file formats: changing one
// makes every existing settings file, branding text or advice database
// unreadable.
namespace CipherKeys {
inline constexpr char Settings[] = "Vx7kQm2Rt9LpZ4wNe";
inline constexpr char Branding[] = "Tr0v1xVyRa*Br4nd1ng6X";
inline constexpr char Advice[] = "AdV1c3Kq8sMz2";
static_assert(sizeof(Settings) - 1 == 17);
static_assert(sizeof(Branding) - 1 == 21);
static_assert(sizeof(Advice) - 1 == 13);
} // namespace CipherKeys

// The line cipher works on bytes: a random start value, then each byte added
// modulo 255 to the running value and mixed with the next key character,
// all written as hexadecimal digits.
QByteArray encipherBytes(const QByteArray& plain, const QByteArray& key, int startValue = -1);
// nullopt for text that is not an even number of hexadecimal digits.
std::optional<QByteArray> decipherBytes(const QByteArray& hex, const QByteArray& key);

// Text lines: Big5 between text and bytes. EncipherLine fails for text that
// Big5 cannot hold; DecipherLine fails for bad hexadecimal or bad Big5.
std::optional<QString> EncipherLine(const QString& text, const char* key);
std::optional<QString> DecipherLine(const QString& hex, const char* key);

} // namespace vyra
