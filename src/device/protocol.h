#pragma once

// The instrument's command protocol as plain encode and decode functions: the
// character shift, the framing of output reports, the reading of input
// reports and the decoders of the answers. Nothing here touches a device.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

namespace vyra {

constexpr quint16 InstrumentVendorId = 0xC925;
constexpr quint16 InstrumentProductId = 0xA13F;

// One byte per character position of a command. A character c is sent as
// (c + key - 15) mod 256 and an answer character restored by the reverse.
using ShiftKey = std::array<quint8, 5>;
// The key that the program and the instrument's firmware share.
inline constexpr ShiftKey InstrumentShiftKey{0x12, 0x1B, 0x14, 0x19, 0x16};

constexpr int CommandLength = 5;

// The two answers that arrive unshifted.
inline constexpr char BusyAnswer[] = "Z0000";       // command not accepted
inline constexpr char ProbeFaultAnswer[] = "Z0001"; // answer to "D0000"

// The hardware version (USB string descriptor 3) of the instrument that keeps
// its own full-scale counts and is calibrated through gain trims.
inline constexpr char RegisterCalibratedVersion[] = "VYRA6-20051706-A02";
bool isRegisterCalibratedVersion(const QString& hardwareVersion);

// Registers of the instrument (one byte each).
namespace Register {
constexpr int Serial0 = 0x00;        // 00..05: serial number, register 00 first
constexpr int Usage0 = 0x06;         // 06..08: usage counter, 06 most significant
constexpr int ModelHigh0 = 0x09;     // 09, 0A: full-scale count, high potential
constexpr int ModelStandard0 = 0x0B; // 0B, 0C: full-scale count, standard potential
constexpr int TrimCrgH = 0x0D;
constexpr int TrimCrgL = 0x0E;
constexpr int TrimMrgH = 0x0F;
constexpr int TrimMrgL = 0x10;
} // namespace Register

// The four calibration trims in register order 0D, 0E, 0F, 10.
struct Trims
{
    int crgH = 30;
    int crgL = 29;
    int mrgH = 30;
    int mrgL = 29;
    bool operator==(const Trims&) const = default;
};

// A full-scale count (the reading at the 200 uA reference) per potential.
struct FullScalePair
{
    int standard = 4000;
    int high = 4000;
    bool operator==(const FullScalePair&) const = default;
};
constexpr int ModelFullScaleDefault = 4060;
constexpr int UsageCounterMax = 0xFFFFFF;

// The fixed command texts.
namespace Command {
inline constexpr char ReadProbe[] = "D0000";
inline constexpr char StandardPotential[] = "L0000";
inline constexpr char HighPotential[] = "H0000";
inline constexpr char InputOff[] = "K0000";
inline constexpr char InputProbe[] = "K0001";
inline constexpr char PatchInputOff[] = "I0000";
inline constexpr char PatchInputOn[] = "I00FF";
inline constexpr char CalibrateProbe[] = "N0000";
inline constexpr char CalibratePatch[] = "N00FF";
inline constexpr char Idle[] = "X0000";
} // namespace Command

// Measuring inputs: 0 none, 1 the probe, 2..5 patch channels 1..4.
QString inputCommand(int input);              // "K0000".."K0005"
QString potentialCommand(bool highPotential); // "H0000" / "L0000"
// Indicator lamps 'A', 'B', 'C', 'F'; levels 0 (off), 0x7F (half), 0xFF (full).
enum LampLevel : int
{
    LampOff = 0x00,
    LampHalf = 0x7F,
    LampFull = 0xFF
};
QString lampCommand(char lamp, int level);
QString gainTrimCommand(int trim);    // "G00" + two digits, trim limited to 0..255
QString registerReadCommand(int reg); // "R" + two digits + "00"
QString registerWriteCommand(int reg, int value);

// The sound commands of cue 1..13, in the order they are sent; none for
// other numbers.
QStringList soundCueCommands(int cue);
constexpr int SoundCueCount = 13;

// Two upper-case hexadecimal digits of the low byte, and the like.
QString hex2(int value);

// A strict hexadecimal reading: at least one digit, digits only (either
// case), no sign, prefix or blanks. nullopt-like: returns false on failure.
bool parseHex(QStringView text, qint64* value);

// Shifts (or, with `restore`, un-shifts) the first min(5, size) characters of
// `text` by the key; the rest is left as it is.
QByteArray shiftText(QByteArray text, const ShiftKey& key, bool restore = false);

// The output report of a command: byte 0 the report ID 0, then the shifted
// command, then spaces up to `reportLength` (report ID included). A command
// longer than reportLength - 1 is cut.
QByteArray encodeOutputReport(QStringView command, int reportLength, const ShiftKey& key);

// The command that an output report carries, un-shifted (the instrument's
// side of encodeOutputReport); trailing padding removed.
QString decodeOutputReport(QByteArrayView report, const ShiftKey& key);

// The answer text carried by the data bytes of an input report: blanks and
// control characters trimmed at both ends; an answer of at most five
// characters other than the two special answers is un-shifted. Bytes are
// taken as Latin-1, so every byte value maps to one character.
QString decodeAnswer(QByteArrayView data, const ShiftKey& key);

// The input report data the instrument sends for `answer`: shifted unless it
// is one of the special answers, padded with zero bytes to `dataLength`
// (longer answers are cut to it).
QByteArray encodeAnswer(const QString& answer, int dataLength, const ShiftKey& key);

// Decoders of answers. Each returns its documented default for an empty,
// short or malformed answer.
int decodeProbeValue(const QString& answer);                // characters 3..5 as hex, else 0
QString decodeRegisterText(const QString& answer);          // characters 4..5, trimmed
bool decodeRegisterByte(const QString& answer, int* value); // exactly two hex digits
// Six hex digits joined from registers 06, 07, 08; 0 unless all three are
// two-digit values (usageCounterReadable).
bool usageCounterReadable(const QString& r06, const QString& r07, const QString& r08);
int decodeUsageCounter(const QString& r06, const QString& r07, const QString& r08);
// The three register texts (06, 07, 08) for counter + 1. The counter
// saturates at FFFFFF: it never wraps back to 0.
std::array<QString, 3> encodeUsageIncrement(int counter);
int decodeTrim(const QString& registerText, int fallback);
// A 16-bit count from its high and low register texts; 4060 when either is
// not a two-digit value.
int decodeModelFullScale(const QString& highByte, const QString& lowByte);

} // namespace vyra
