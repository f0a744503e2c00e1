/*
 * Implements the device-free protocol layer: command builders format two-digit hexadecimal fields
 * through hex2, shiftText applies the per-position character shift in either direction, the report
 * encoders and decoders frame commands and answers, and the answer decoders turn texts into
 * numbers through the strict parseHex. Each encoder has a counterpart decoder for the other end of
 * the link. Decoders fall back to a fixed value instead of failing on short or malformed text.
 */
#include "device/protocol.h"

#include <algorithm>

namespace vyra {

namespace {

bool isBlankOrControl(uchar c)
{
    // Spaces, control bytes and DEL; the zero-byte padding of encodeAnswer is among them.
    return c <= 0x20 || c == 0x7F;
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

} // namespace

bool isRegisterCalibratedVersion(const QString& hardwareVersion)
{
    return hardwareVersion.trimmed() == QLatin1String(RegisterCalibratedVersion);
}

QString hex2(int value)
{
    // Only the low byte survives: 0x1A3 gives "A3" and -1 gives "FF".
    return QString::asprintf("%02X", unsigned(value) & 0xFFu);
}

QString inputCommand(int input)
{
    // An input outside 0..5 is clamped, so 9 becomes "K0005".
    return QStringLiteral("K00") + hex2(std::clamp(input, 0, 5));
}

QString potentialCommand(bool highPotential)
{
    return QLatin1String(highPotential ? Command::HighPotential : Command::StandardPotential);
}

QString lampCommand(char lamp, int level)
{
    return QChar::fromLatin1(lamp) + QStringLiteral("00") + hex2(level);
}

QString gainTrimCommand(int trim)
{
    return QStringLiteral("G00") + hex2(std::clamp(trim, 0, 255));
}

QString registerReadCommand(int reg)
{
    return QLatin1Char('R') + hex2(reg) + QStringLiteral("00");
}

QString registerWriteCommand(int reg, int value)
{
    return QLatin1Char('W') + hex2(reg) + hex2(value);
}

QStringList soundCueCommands(int cue)
{
    // One row per cue, cue 1 first; a null second entry marks a cue with a single command.
    static const char* const table[SoundCueCount][2] = {
        {"S8863", nullptr}, {"S885E", "S8862"}, {"S5662", "S8960"}, {"SB660", nullptr},
        {"S6862", nullptr}, {"S6864", "S4F62"}, {"SD05D", nullptr}, {"SA060", nullptr},
        {"SD05D", nullptr}, {"SAB5D", nullptr}, {"S905D", nullptr}, {"S685D", nullptr},
        {"SC040", nullptr},
    };
    QStringList out;
    if (cue < 1 || cue > SoundCueCount)
        return out;
    for (const char* c : table[cue - 1])
        if (c)
            out << QLatin1String(c);
    return out;
}

bool parseHex(QStringView text, qint64* value)
{
    // More than 15 digits is refused so the value, at most 60 bits, cannot overflow qint64.
    if (text.isEmpty() || text.size() > 15)
        return false;
    qint64 v = 0;
    for (QChar c : text) {
        if (!isHexDigit(c))
            return false;
        const char16_t u = c.unicode();
        // OR with 0x20 folds 'A'..'F' onto 'a'..'f': 'C' gives 12.
        const int d = u <= '9' ? u - '0' : (u | 0x20) - 'a' + 10;
        v = v * 16 + d;
    }
    *value = v;
    return true;
}

QByteArray shiftText(QByteArray text, const ShiftKey& key, bool restore)
{
    const qsizetype n = std::min<qsizetype>(CommandLength, text.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int k = key[std::size_t(i)];
        const int c = uchar(text[i]);
        // Wraps modulo 256 through the uchar cast: with a key byte of 20, 'D' (68) goes out as 73
        // and 73 comes back as 68.
        text[i] = char(uchar(restore ? c - k + 15 : c + k - 15));
    }
    return text;
}

QByteArray encodeOutputReport(QStringView command, int reportLength, const ShiftKey& key)
{
    if (reportLength < 1)
        return {};
    QByteArray text = command.toLatin1();
    // Room is kept for the report ID; with a report length of 9, "R0600" fills bytes 1..5 and
    // bytes 6..8 stay spaces.
    text.truncate(reportLength - 1);
    QByteArray report(reportLength, ' ');
    report[0] = 0;
    const QByteArray shifted = shiftText(text, key);
    std::copy(shifted.begin(), shifted.end(), report.begin() + 1);
    return report;
}

QString decodeOutputReport(QByteArrayView report, const ShiftKey& key)
{
    if (report.size() < 2)
        return {};
    // The report ID is skipped and at most five command bytes are restored.
    QByteArray text = shiftText(
        report.sliced(1, std::min<qsizetype>(CommandLength, report.size() - 1)).toByteArray(), key,
        true);
    while (!text.isEmpty() && isBlankOrControl(uchar(text.back())))
        text.chop(1);
    return QString::fromLatin1(text);
}

QString decodeAnswer(QByteArrayView data, const ShiftKey& key)
{
    qsizetype begin = 0;
    qsizetype end = data.size();
    while (begin < end && isBlankOrControl(uchar(data[begin])))
        ++begin;
    while (end > begin && isBlankOrControl(uchar(data[end - 1])))
        --end;
    QByteArray text = data.sliced(begin, end - begin).toByteArray();
    // The two special answers and anything longer than five characters arrive unshifted and are
    // returned as they stand.
    if (text.size() <= CommandLength && text != BusyAnswer && text != ProbeFaultAnswer)
        text = shiftText(text, key, true); // never past the end of a short answer
    return QString::fromLatin1(text);
}

QByteArray encodeAnswer(const QString& answer, int dataLength, const ShiftKey& key)
{
    QByteArray text = answer.toLatin1();
    if (text.size() <= CommandLength && text != BusyAnswer && text != ProbeFaultAnswer)
        text = shiftText(text, key);
    // Cut or zero-padded to exactly dataLength bytes; a negative length yields an empty array.
    text = text.left(std::max(0, dataLength));
    text.append(QByteArray(std::max<qsizetype>(0, dataLength - text.size()), '\0'));
    return text;
}

int decodeProbeValue(const QString& answer)
{
    qint64 v = 0;
    // Characters at indexes 2..4: an answer "D0ABC" reads as 0xABC = 2748, and "Z0001" as 1.
    return parseHex(QStringView(answer).mid(2, 3).trimmed(), &v) ? int(v) : 0;
}

QString decodeRegisterText(const QString& answer)
{
    // An answer "R06A5" gives "A5"; a short or empty answer gives a shorter or empty text.
    return answer.mid(3, 2).trimmed();
}

bool decodeRegisterByte(const QString& answer, int* value)
{
    qint64 v = 0;
    const QString text = decodeRegisterText(answer);
    if (text.size() != 2 || !parseHex(text, &v))
        return false;
    *value = int(v);
    return true;
}

namespace {
bool twoDigits(const QString& t)
{
    qint64 v;
    return t.size() == 2 && parseHex(t, &v);
}
} // namespace

bool usageCounterReadable(const QString& r06, const QString& r07, const QString& r08)
{
    return twoDigits(r06) && twoDigits(r07) && twoDigits(r08);
}

int decodeUsageCounter(const QString& r06, const QString& r07, const QString& r08)
{
    if (!usageCounterReadable(r06, r07, r08))
        return 0;
    qint64 v = 0;
    parseHex(QString(r06 + r07 + r08), &v);
    return int(v);
}

std::array<QString, 3> encodeUsageIncrement(int counter)
{
    // Clamping before adding one keeps the result within 1..FFFFFF: FFFFFF stays FFFFFF and a
    // negative counter gives 1.
    const int next = std::clamp(counter, 0, UsageCounterMax - 1) + 1;
    const QString digits = QString::asprintf("%06X", unsigned(std::min(next, UsageCounterMax)));
    return {digits.mid(0, 2), digits.mid(2, 2), digits.mid(4, 2)};
}

int decodeTrim(const QString& registerText, int fallback)
{
    qint64 v = 0;
    return twoDigits(registerText) && parseHex(registerText, &v) ? int(v) : fallback;
}

int decodeModelFullScale(const QString& highByte, const QString& lowByte)
{
    if (!twoDigits(highByte) || !twoDigits(lowByte))
        return ModelFullScaleDefault;
    qint64 v = 0;
    // The high text comes first: "0F" and "DC" give 0x0FDC = 4060.
    parseHex(QString(highByte + lowByte), &v);
    return int(v);
}

} // namespace vyra
