#include "core/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vyra::Big5 {

namespace {
constexpr const char* CodecName = "windows-950";

bool isPrivateUse(char16_t c)
{
    return c >= 0xE000 && c <= 0xF8FF;
}

// The user-defined areas of Big5 (0xFA40 to 0xFEFE and the like, where a
// practice keeps the rare characters of names) read as private use
// characters and write back to the same bytes. A private use character that
// does not write back to its bytes stands for bytes the converter could not
// read.
bool roundTrips(const QString& text, const QByteArray& bytes)
{
    const auto again = encode(text);
    return again && *again == bytes;
}
} // namespace

std::optional<QByteArray> encode(const QString& text)
{
    QStringEncoder encoder(CodecName);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

std::optional<QString> decode(const QByteArray& bytes)
{
    QStringDecoder decoder(CodecName);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    bool privateUse = false;
    for (QChar c : std::as_const(text)) {
        if (c.unicode() == 0xFFFD || (c.unicode() < 0x20 && c != QLatin1Char('\t') &&
                                      c != QLatin1Char('\r') && c != QLatin1Char('\n')))
            return std::nullopt;
        privateUse = privateUse || isPrivateUse(c.unicode());
    }
    if (privateUse && !roundTrips(text, bytes))
        return std::nullopt;
    return text;
}

QString decodeLossy(const QByteArray& bytes)
{
    QStringDecoder decoder(CodecName);
    QString text = decoder.decode(bytes);
    if (roundTrips(text, bytes))
        return text;
    for (QChar& c : text)
        if (isPrivateUse(c.unicode()))
            c = QChar(0xFFFD);
    return text;
}

bool canEncode(const QString& text)
{
    return encode(text).has_value();
}

} // namespace vyra::Big5
