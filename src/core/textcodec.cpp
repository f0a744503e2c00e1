#include "core/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace vyra::Big5 {

namespace {
constexpr const char* CodecName = "windows-950";

bool isPrivateUse(char16_t c) { return c >= 0xE000 && c <= 0xF8FF; }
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
    // The converter maps bytes it cannot read into the private use area
    // rather than reporting them.
    for (QChar c : std::as_const(text)) {
        if (isPrivateUse(c.unicode()) || c.unicode() == 0xFFFD || (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n')))
            return std::nullopt;
    }
    return text;
}

QString decodeLossy(const QByteArray& bytes)
{
    QStringDecoder decoder(CodecName);
    QString text = decoder.decode(bytes);
    for (QChar& c : text)
        if (isPrivateUse(c.unicode()))
            c = QChar(0xFFFD);
    return text;
}

bool canEncode(const QString& text) { return encode(text).has_value(); }

} // namespace vyra::Big5
