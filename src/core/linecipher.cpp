/*
 * Enciphers and deciphers text lines as strings of hexadecimal digits. EncipherLine encodes the
 * text to Big5 bytes and passes them to encipherBytes, and DecipherLine reverses those steps. Each
 * output pair carries the running value, so deciphering a byte needs only the previous pair and
 * the key byte at the same position.
 */
#include "core/linecipher.h"

#include "core/textcodec.h"

#include <QRandomGenerator>

namespace vyra {

namespace {
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

QByteArray encipherBytes(const QByteArray& plain, const QByteArray& key, int startValue)
{
    if (plain.isEmpty() || key.isEmpty())
        return {};
    // A startValue of 0 or more fixes the first byte, which makes the output reproducible. A
    // negative startValue draws the first byte at random, so the same line usually enciphers
    // differently each time.
    int a = startValue >= 0 ? (startValue & 0xFF) : int(QRandomGenerator::global()->bounded(256));
    QByteArray out;
    out.reserve(2 * plain.size() + 2);
    static const char digits[] = "0123456789ABCDEF";
    auto put = [&](int v) {
        out.append(digits[(v >> 4) & 0xF]);
        out.append(digits[v & 0xF]);
    };
    put(a);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const int c = static_cast<unsigned char>(plain[i]);
        const int k = static_cast<unsigned char>(key[i % key.size()]);
        // For example, with start 16, a plain 'A' (65) and key byte 3, (16+65)%255 = 81 and 81^3 =
        // 82, so the text is "1052".
        a = ((a + c) % 255) ^ k;
        put(a);
    }
    return out;
}

std::optional<QByteArray> decipherBytes(const QByteArray& hex, const QByteArray& key)
{
    // An empty text deciphers to an empty array. A single pair holds only the start value and also
    // yields an empty array.
    if (hex.isEmpty())
        return QByteArray();
    if (hex.size() % 2 != 0 || key.isEmpty())
        return std::nullopt;
    QByteArray values;
    values.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]);
        const int lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        values.append(char(hi * 16 + lo));
    }
    QByteArray plain;
    plain.reserve(values.size());
    int a = static_cast<unsigned char>(values[0]);
    for (qsizetype i = 1; i < values.size(); ++i) {
        const int b = static_cast<unsigned char>(values[i]);
        const int k = static_cast<unsigned char>(key[(i - 1) % key.size()]);
        const int x = b ^ k;
        // This undoes the sum modulo 255. Continuing the example, 82^3 = 81 and 81 - 16 = 65.
        const int c = a < x ? x - a : x - a + 255;
        plain.append(char(c & 0xFF));
        a = b;
    }
    return plain;
}

std::optional<QString> EncipherLine(const QString& text, const char* key)
{
    const auto bytes = Big5::encode(text);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(encipherBytes(*bytes, QByteArray(key)));
}

std::optional<QString> DecipherLine(const QString& hex, const char* key)
{
    const auto bytes = decipherBytes(hex.trimmed().toLatin1(), QByteArray(key));
    if (!bytes)
        return std::nullopt;
    return Big5::decode(*bytes);
}

} // namespace vyra
