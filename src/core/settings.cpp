/*
 * Holds the 78 settings lines as text and converts them between the enciphered file and typed
 * values. Each line is described once in a table of name, kind and default. load deciphers each
 * line and passes it through applyReadingRule; set does the same for numbers, flags and print
 * options. The typed getters parse the held text again and fall back to the default. The
 * constructor and every exit of load and save call rebuildTables, so tables() always follows the
 * current values.
 */
#include "core/settings.h"

#include "core/branding.h"
#include "core/datafolder.h"
#include "core/formats.h"
#include "core/linecipher.h"
#include "core/textcodec.h"

#include <QDate>
#include <QFile>
#include <QLocale>

#include <cmath>

#include <unistd.h>

namespace vyra {

const char* const Settings::FileName = "EkDefTw6c.ini";

QString Settings::defaultPrintOptions()
{
    return QStringLiteral("0111000000000000000000000000001000002011111");
}

namespace {

// One line's table entry. fallback is UTF-8 text, and defaultValue overrides it for a few lines.
struct LineDef
{
    const char* name;
    Settings::Kind kind;
    const char* fallback; // default of a new file; "" for none
};

using K = Settings::Kind;

const std::array<LineDef, Settings::LineCount>& defs()
{
    static const std::array<LineDef, Settings::LineCount> d = [] {
        std::array<LineDef, Settings::LineCount> t{};
        auto set = [&](int line, const char* name, K kind, const char* def) {
            t[std::size_t(line - 1)] = {name, kind, def};
        };
        set(1, "probe_full_scale_standard", K::Integer, "4000");
        set(2, "probe_full_scale_high", K::Integer, "4000");
        set(3, "patch_full_scale_standard", K::Integer, "4000");
        set(4, "patch_full_scale_high", K::Integer, "4000");
        set(5, "print_options", K::Text, "0111000000000000000000000000001000002011111");
        set(6, "measure_sensitivity", K::Real, "1");
        set(7, "calibration_date", K::Text, "");
        set(8, "system_title", K::Text, "VYRA經絡能量分析系統");
        set(9, "report_title", K::Text, "VYRA 經絡能量分析報表");
        set(10, "practice_text_1", K::Text, "");
        set(11, "practice_text_2", K::Text, "");
        set(12, "reserved_text", K::Text, "11000");
        set(13, "locate_sound", K::Flag, "1");
        set(14, "locate_keep_highest", K::Flag, "0");
        set(15, "locate_sensitivity", K::Integer, "2");
        set(16, "locate_highest", K::Real, "0");
        set(17, "locate_high_potential", K::Flag, "0");
        set(18, "picture_style", K::Integer, "1");
        set(19, "measure_sound", K::Integer, "1");
        set(20, "calibration_sound", K::Integer, "1");
        set(21, "reserved_number", K::Integer, "1");
        set(22, "measure_mode", K::Integer, "1");
        set(23, "measure_input", K::Integer, "0");
        set(24, "measure_procedure", K::Integer, "0");
        set(25, "lds_time", K::Integer, "2000");
        set(26, "dss_time", K::Integer, "500");
        set(27, "external_enable", K::Text, "111000");
        // The six external functions take four blocks of six lines: captions 28-33, hints 34-39,
        // programs 40-45 and parameters 46-51. This matches ExternalCaption1 + k - 1 and its
        // siblings in the header.
        static const char* captions[] = {"function_1_caption", "function_2_caption",
                                         "function_3_caption", "function_4_caption",
                                         "function_5_caption", "function_6_caption"};
        static const char* captionDefaults[] = {"功能1", "功能2", "功能3",
                                                "功能4", "功能5", "功能6"};
        static const char* hints[] = {"function_1_hint", "function_2_hint", "function_3_hint",
                                      "function_4_hint", "function_5_hint", "function_6_hint"};
        static const char* hintDefaults[] = {"", "啟動影音播放功能", "文件編輯功能", "", "", ""};
        static const char* programs[] = {"function_1_program", "function_2_program",
                                         "function_3_program", "function_4_program",
                                         "function_5_program", "function_6_program"};
        static const char* programDefaults[] = {"", "wmplayer.exe", "winword.exe", "", "", ""};
        static const char* params[] = {"function_1_parameter", "function_2_parameter",
                                       "function_3_parameter", "function_4_parameter",
                                       "function_5_parameter", "function_6_parameter"};
        static const char* paramDefaults[] = {"", "", "", "", "", ""};
        for (int k = 0; k < 6; ++k) {
            set(28 + k, captions[k], K::Text, captionDefaults[k]);
            set(34 + k, hints[k], K::Text, hintDefaults[k]);
            set(40 + k, programs[k], K::Text, programDefaults[k]);
            set(46 + k, params[k], K::Text, paramDefaults[k]);
        }
        set(52, "column_order_option", K::Integer, "0");
        static const char* orders[] = {"custom_order_1",  "custom_order_2",  "custom_order_3",
                                       "custom_order_4",  "custom_order_5",  "custom_order_6",
                                       "custom_order_7",  "custom_order_8",  "custom_order_9",
                                       "custom_order_10", "custom_order_11", "custom_order_12"};
        static const char* orderDefaults[] = {"1", "2", "3", "4",  "5",  "6",
                                              "7", "8", "9", "10", "11", "12"};
        static const char* factors[] = {"custom_factor_1",  "custom_factor_2",  "custom_factor_3",
                                        "custom_factor_4",  "custom_factor_5",  "custom_factor_6",
                                        "custom_factor_7",  "custom_factor_8",  "custom_factor_9",
                                        "custom_factor_10", "custom_factor_11", "custom_factor_12"};
        for (int k = 0; k < 12; ++k) {
            set(53 + k, orders[k], K::Integer, orderDefaults[k]);
            set(66 + k, factors[k], K::Real, "1");
        }
        set(65, "factor_option", K::Integer, "0");
        set(78, "index_display", K::Integer, "1");
        return t;
    }();
    return d;
}

// Accepts only values that fit an int, because integer() narrows to int. "3000000000" is refused,
// and the caller then uses the default.
std::optional<qint64> parseInteger(const QString& raw)
{
    bool ok = false;
    const qint64 v = raw.trimmed().toLongLong(&ok);
    if (!ok || v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return v;
}

std::optional<double> parseReal(const QString& raw)
{
    bool ok = false;
    QString t = raw.trimmed();
    // Files written on systems whose decimal separator is a comma.
    if (!t.contains(QLatin1Char('.')) && t.count(QLatin1Char(',')) == 1)
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    // Infinity and NaN are refused. "1,5" reads as 1.5, but "1,2,3" keeps its commas and fails.
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The shortest text that reads back to the same double, so 0.1 is written "0.1" and 1.0 is written
// "1".
QString realText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Out-of-range lines give an empty name. kind, defaultValue and applyReadingRule have no such
// check and need 1 to 78.
QString Settings::name(int line)
{
    if (line < 1 || line > LineCount)
        return {};
    return QString::fromLatin1(defs()[std::size_t(line - 1)].name);
}

int Settings::lineOf(const QString& n)
{
    for (int line = 1; line <= LineCount; ++line)
        if (n.compare(name(line), Qt::CaseInsensitive) == 0)
            return line;
    bool ok = false;
    const int number = n.toInt(&ok);
    return ok && number >= 1 && number <= LineCount ? number : 0;
}

Settings::Kind Settings::kind(int line)
{
    return defs()[std::size_t(line - 1)].kind;
}

QString Settings::defaultValue(int line)
{
    // The calibration date defaults to today's date, so its default differs from day to day.
    if (line == CalibrationDate)
        return QDate::currentDate().toString(QLatin1String(Format::ShortDate));
    // Four lines take their defaults from Branding instead of the table's fallback.
    const Branding& b = Branding::get();
    switch (line) {
    case PracticeText1:
        return b.PracticeText1;
    case PracticeText2:
        return b.PracticeText2;
    case ExternalHint1:
        return b.WebLinkHint;
    case ExternalParameter1:
        return b.WebAddress;
    default:
        break;
    }
    return QString::fromUtf8(defs()[std::size_t(line - 1)].fallback);
}

QString Settings::applyReadingRule(int line, const QString& raw)
{
    const LineDef& d = defs()[std::size_t(line - 1)];
    const QString def = defaultValue(line);
    // The kind picks the rule. Text lines break out of the switch and go to the per-line rules
    // below.
    switch (d.kind) {
    case K::Integer: {
        const auto v = parseInteger(raw);
        if (!v)
            return def;
        if (line >= ProbeFullScaleStandard && line <= PatchFullScaleHigh && *v < 2000)
            return QStringLiteral("4000");
        return QString::number(*v);
    }
    case K::Real: {
        const auto v = parseReal(raw);
        return v ? realText(*v) : def;
    }
    case K::Flag:
        // Only exactly "1" is on. " 1", "true" or an empty line all read as "0".
        return raw == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    case K::Text:
        break;
    }
    if (line == PrintOptions) {
        if (raw.isEmpty())
            return def;
        // Positions beyond a short line take their defaults, so that every
        // one of the 43 options can be read.
        QString t = raw.left(PrintOptionsLength);
        // For example, "0101" keeps those four positions and takes positions 5 to 43 from the
        // default. A line longer than 43 is cut.
        t += def.mid(t.size());
        return t;
    }
    if (line == ExternalEnable)
        return raw.isEmpty() ? QStringLiteral("000000") : raw;
    if (line == CalibrationDate || (line >= SystemTitle && line <= ReservedText))
        return raw.isEmpty() ? def : raw;
    return raw;
}

Settings::Settings()
{
    for (int line = 1; line <= LineCount; ++line)
        values_[std::size_t(line - 1)] = defaultValue(line);
    rebuildTables();
}

int Settings::integer(int line) const
{
    const auto v = parseInteger(value(line));
    // When the held text does not parse, the default's text is converted instead.
    return v ? int(*v) : defaultValue(line).toInt();
}

double Settings::real(int line) const
{
    const auto v = parseReal(value(line));
    return v ? *v : defaultValue(line).toDouble();
}

bool Settings::set(int line, const QString& text, QString* error)
{
    if (line < 1 || line > LineCount) {
        if (error)
            *error = QStringLiteral("unknown setting %1").arg(line);
        return false;
    }
    // The Big5 check comes first, so a value that save could not encode is never held.
    if (!Big5::canEncode(text)) {
        if (error)
            *error = QStringLiteral("「%1」含有無法以 Big5 儲存的字元").arg(text);
        return false;
    }
    // Texts are kept as given until the file is read again: an emptied title
    // stays empty for this run and takes its default at the next start.
    const bool plainText = kind(line) == K::Text && line != PrintOptions;
    // Print options are Text but still pass through the rule, so the string keeps its 43 positions
    // for printOption.
    values_[std::size_t(line - 1)] = plainText ? text : applyReadingRule(line, text);
    return true;
}

void Settings::setInteger(int line, int v)
{
    set(line, QString::number(v));
}
void Settings::setReal(int line, double v)
{
    set(line, realText(v));
}
void Settings::setFlag(int line, bool v)
{
    set(line, v ? QStringLiteral("1") : QStringLiteral("0"));
}

bool Settings::printOption(int position) const
{
    const QString p = value(PrintOptions);
    // Positions outside 1 to the string's length read as off.
    return position >= 1 && position <= p.size() && p[position - 1] == QLatin1Char('1');
}

void Settings::setPrintOption(int position, bool on)
{
    setPrintOptionChar(position, on ? QLatin1Char('1') : QLatin1Char('0'));
}

void Settings::setPrintOptionChar(int position, QChar c)
{
    QString p = value(PrintOptions);
    // Out-of-range positions change nothing.
    if (position < 1 || position > p.size())
        return;
    p[position - 1] = c;
    values_[PrintOptions - 1] = p;
}

bool Settings::externalEnabled(int k) const
{
    const QString e = value(ExternalEnable);
    return k >= 1 && k <= e.size() && e[k - 1] == QLatin1Char('1');
}

int Settings::fullScaleCount(bool patch, bool highPotential) const
{
    const int line =
        (patch ? PatchFullScaleStandard : ProbeFullScaleStandard) + (highPotential ? 1 : 0);
    return integer(line);
}

PointTableOptions Settings::pointTableOptions() const
{
    PointTableOptions o;
    o.orderOption = integer(ColumnOrderOption);
    o.factorOption = integer(FactorOption);
    for (int k = 0; k < 12; ++k) {
        o.customOrder[std::size_t(k)] = integer(CustomOrder1 + k);
        o.customFactors[std::size_t(k)] = real(CustomFactor1 + k);
    }
    return o;
}

bool Settings::load(const QString& path, QString* error)
{
    QString why;
    const int fd = openRegularFile(path, &why);
    QFile f;
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // QFile takes over the descriptor only once open succeeds, so after a failed open it must
        // be closed here.
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error =
                QStringLiteral("無法讀取設定檔 %1：%2").arg(path, fd < 0 ? why : f.errorString());
        // On failure the held values stay as they were; the tables are rebuilt all the same.
        rebuildTables();
        return false;
    }
    // A settings file is a few kilobytes; anything far larger is not one.
    const QByteArray data = f.read(1 << 20);
    // Splitting on '\n' and chopping '\r' reads both CRLF and LF files. Lines beyond the 78th are
    // ignored.
    const QList<QByteArray> lines = data.split('\n');
    for (int line = 1; line <= LineCount; ++line) {
        QString plain;
        if (line - 1 < lines.size()) {
            QByteArray raw = lines[line - 1];
            if (raw.endsWith('\r'))
                raw.chop(1);
            // A missing line, or one that does not decipher, reads as empty text. The reading rule
            // then gives the default, "0" for a flag, or empty for a free text line.
            const auto deciphered = DecipherLine(QString::fromLatin1(raw), CipherKeys::Settings);
            if (deciphered)
                plain = *deciphered;
        }
        values_[std::size_t(line - 1)] = applyReadingRule(line, plain);
    }
    rebuildTables();
    return true;
}

bool Settings::save(const QString& path, QString* error)
{
    QByteArray out;
    for (int line = 1; line <= LineCount; ++line) {
        const auto enc = EncipherLine(value(line), CipherKeys::Settings);
        // Stops before writing anything, so the old file stays as it was.
        if (!enc) {
            if (error)
                *error = QStringLiteral("設定值 %1 含有無法以 Big5 儲存的字元").arg(name(line));
            return false;
        }
        // Each enciphered line is written as Latin-1 bytes and ended with CRLF.
        out += enc->toLatin1();
        out += "\r\n";
    }
    QString why;
    if (!writeFileAtomically(path, out, &why)) {
        if (error)
            *error = QStringLiteral("設定沒有儲存，原設定檔保留不變。") + why;
        rebuildTables();
        return false;
    }
    rebuildTables();
    return true;
}

bool Settings::startup(const QString& folder, QString* error)
{
    if (folder.isEmpty()) {
        if (error)
            *error = QStringLiteral("沒有指定資料夾");
        *this = Settings();
        return false;
    }
    // The file is found regardless of the case of its name. When none exists, the defaults are
    // saved under the exact FileName.
    const QString existing = DataFolder::findCaseInsensitive(folder, QString::fromLatin1(FileName));
    if (!existing.isEmpty())
        return load(existing, error);
    *this = Settings();
    return save(folder + QLatin1Char('/') + QString::fromLatin1(FileName), error);
}

} // namespace vyra
