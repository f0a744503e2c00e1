/*
 * Turns text into analysis input: dates and day numbers, number lists and factor settings from
 * command-line options, and one JSON case per batch line. caseFromJson hands a line to CaseReader,
 * which starts from the default input, reads the known members over it in any order and skips the
 * others. It then requires values and a sex before checkAnalysisInput checks the ranges. A failure
 * comes back inside the Case as an error message, not as an exception. jsonString writes a decoded
 * string back as a JSON string.
 */
#include "app/cli/analysecase.h"

#include "core/daynumber.h"
#include "core/meridian.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstring>

namespace vyra::cli {

// Read by hand: the day number needs no time zone.
std::optional<double> parseDayText(QStringView t, bool withTime)
{
    // Accepts YYYY-MM-DD, and with withTime also the date followed by a space or T and HH:MM or
    // HH:MM:SS; surrounding blanks are trimmed first.
    t = t.trimmed();
    // Reads exactly n ASCII digits starting at position at; it gives false when the text is too
    // short or holds any other character.
    auto digits = [&](qsizetype at, int n, int& out) {
        if (at + n > t.size())
            return false;
        out = 0;
        for (int i = 0; i < n; ++i) {
            const char16_t c = t[at + i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + int(c - u'0');
        }
        return true;
    };
    int y, mo, d;
    if (t.size() < 10 || !digits(0, 4, y) || t[4] != u'-' || !digits(5, 2, mo) || t[7] != u'-' ||
        !digits(8, 2, d))
        return std::nullopt;
    // QDate rejects days that do not exist, such as 2023-02-30.
    const QDate date(y, mo, d);
    if (!date.isValid())
        return std::nullopt;
    const double day = DayNumber::fromDate(date);
    // A bare date is accepted even when withTime is set.
    if (t.size() == 10)
        return day;
    int h, mi, sec = 0;
    // Time text is refused when withTime is false, so a birthday cannot carry a time.
    if (!withTime || (t[10] != u' ' && t[10] != u'T') || !digits(11, 2, h) || t.size() < 16 ||
        t[13] != u':' || !digits(14, 2, mi))
        return std::nullopt;
    // After HH:MM only the end of the text or :SS may follow; anything else fails.
    if (t.size() != 16 && (t.size() != 19 || t[16] != u':' || !digits(17, 2, sec)))
        return std::nullopt;
    if (h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    // The time becomes a fraction of a day: 12:00:00 gives 43200 / 86400 = 0.5.
    const double fraction = (h * 3600 + mi * 60 + sec) / 86400.0;
    // Before day 0 the fraction is subtracted, so day -10 at 12:00 gives -10.5 and the whole part
    // is still -10.
    return day < 0 ? day - fraction : day + fraction;
}

// A date as text or a day number.
std::optional<double> parseDate(const QString& text)
{
    // Text that reads as a number is taken as a day number as it stands, such as 45000; only other
    // text is read as a date.
    bool isNumber = false;
    const double n = text.toDouble(&isNumber);
    if (isNumber)
        return n;
    return parseDayText(text, false);
}

std::optional<double> parseDateTime(const QString& text)
{
    bool isNumber = false;
    const double n = text.toDouble(&isNumber);
    if (isNumber)
        return n;
    return parseDayText(text, true);
}

// Numbers separated by commas or blanks, over one or more arguments.
std::optional<std::vector<double>> parseNumbers(const QStringList& parts, QString* bad)
{
    // Any run of commas and whitespace is one separator and empty parts are skipped, so "1, 2,,3"
    // gives three numbers. An empty text gives an empty list, not a failure.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    std::vector<double> out;
    for (const QString& part : parts)
        for (const QString& item : part.split(separators, Qt::SkipEmptyParts)) {
            bool ok = false;
            const double v = item.toDouble(&ok);
            if (!ok) {
                // bad gets the first word that fails, such as abc, and reading stops there.
                if (bad)
                    *bad = item;
                return std::nullopt;
            }
            out.push_back(v);
        }
    return out;
}

// "default", "one" or twelve numbers.
bool parseFactors(const QString& text, std::array<double, 12>& factors, QString* error)
{
    // default takes the table from PointTables, and one sets every factor to 1. Anything else must
    // be exactly 12 numbers, and on failure factors keep their values.
    if (text == QLatin1String("default")) {
        factors = PointTables::defaultFactors();
        return true;
    }
    if (text == QLatin1String("one")) {
        factors.fill(1.0);
        return true;
    }
    const auto numbers = parseNumbers({text});
    if (!numbers || numbers->size() != 12) {
        *error = QStringLiteral("--factors takes default, one or 12 numbers");
        return false;
    }
    std::copy(numbers->begin(), numbers->end(), factors.begin());
    return true;
}

namespace {

// A reader for one case line: a JSON object whose known members are read
// into the case and whose other members are skipped. Written by hand
// because a batch reads a hundred thousand of them.
class CaseReader
{
public:
    CaseReader(const char* begin, const char* end) : p_(begin), end_(end) {}

    // Starts from the defaults, so members the line does not give keep the command-line values; a
    // member given twice keeps its last value.
    Case read(const AnalysisInput& defaults)
    {
        Case c;
        c.input = defaults;
        AnalysisInput& in = c.input;
        bool sexGiven = false;
        ws();
        if (!eat('{'))
            return fail(c, QStringLiteral("not a JSON object"));
        ws();
        bool first = true;
        // The first member needs no comma, and each later one must follow a comma.
        while (!eat('}')) {
            if (!first && !eat(','))
                return fail(c, QStringLiteral("expected , or } at column %1").arg(column()));
            first = false;
            ws();
            QString key;
            if (!string(key))
                return fail(c, QStringLiteral("expected a member name at column %1").arg(column()));
            ws();
            if (!eat(':'))
                return fail(c, QStringLiteral("expected : at column %1").arg(column()));
            ws();
            QString message;
            // member sets message before it reads, so a failure inside it reports what that member
            // expects; with an empty message the column is reported instead.
            if (!member(key, in, c.id, sexGiven, message))
                return fail(c, message.isEmpty()
                                   ? QStringLiteral("bad value at column %1").arg(column())
                                   : message);
            ws();
        }
        ws();
        // Only whitespace may follow the closing brace.
        if (p_ != end_)
            return fail(c, QStringLiteral("text after the object"));
        // Every case line must give values and a sex; quality, factors and times may come from the
        // defaults.
        if (!valuesGiven_)
            return fail(c, QStringLiteral("\"values\" must be an array of 24 numbers"));
        if (!sexGiven)
            return fail(c, QStringLiteral(
                               "\"male\": true|false or \"sex\": \"male\"|\"female\" is required"));
        const QString wrong = checkAnalysisInput(in);
        if (!wrong.isEmpty())
            return fail(c, wrong);
        return c;
    }

private:
    // Reads the value of one member into in, or into id, and sets message before reading a known
    // key.
    bool member(const QString& key, AnalysisInput& in, QByteArray& id, bool& sexGiven,
                QString& message)
    {
        if (key == QLatin1String("values")) {
            message = QStringLiteral("\"values\" must be an array of 24 numbers");
            // valuesGiven_ records whether the last values member was read in full.
            return valuesGiven_ = numbers(in.values.data(), 24);
        }
        if (key == QLatin1String("quality")) {
            message = QStringLiteral("\"quality\" must be an array of 24 numbers");
            return numbers(in.quality.data(), 24);
        }
        if (key == QLatin1String("male")) {
            message = QStringLiteral("\"male\" must be true or false");
            sexGiven = true;
            return boolean(in.male);
        }
        if (key == QLatin1String("sex")) {
            message = QStringLiteral("\"sex\" must be \"male\" or \"female\"");
            QString sex;
            if (!string(sex) || (sex != QLatin1String("male") && sex != QLatin1String("female")))
                return false;
            in.male = sex == QLatin1String("male");
            sexGiven = true;
            return true;
        }
        if (key == QLatin1String("birthday") || key == QLatin1String("measuredAt")) {
            const bool birthday = key == QLatin1String("birthday");
            message = birthday
                          ? QStringLiteral("\"birthday\" must be YYYY-MM-DD or a day number")
                          : QStringLiteral(
                                "\"measuredAt\" must be \"YYYY-MM-DD HH:MM:SS\" or a day number");
            double& target = birthday ? in.birthday : in.measuredAt;
            // Only a birthday may be null, which sets it to 0; a null measuredAt goes on to be
            // read as a number and fails.
            if (birthday && literal("null")) {
                target = 0;
                return true;
            }
            if (peek() == '"') {
                QString text;
                if (!string(text))
                    return false;
                // A quoted birthday is a date only, while a quoted measuredAt may carry a time.
                const auto d = parseDayText(text, !birthday);
                if (!d)
                    return false;
                target = *d;
                return true;
            }
            return number(target);
        }
        if (key == QLatin1String("factors")) {
            message = QStringLiteral("\"factors\" must be \"default\", \"one\" or 12 numbers");
            // A quoted factors value must be default or one; otherwise it must be an array of
            // exactly 12 numbers.
            if (peek() == '"') {
                QString text, error;
                return string(text) &&
                       (text == QLatin1String("default") || text == QLatin1String("one")) &&
                       parseFactors(text, in.meridianFactor, &error);
            }
            return numbers(in.meridianFactor.data(), 12);
        }
        if (key == QLatin1String("highPotential")) {
            message = QStringLiteral("\"highPotential\" must be true or false");
            return boolean(in.highPotential);
        }
        if (key == QLatin1String("measurementKey")) {
            message = QStringLiteral("\"measurementKey\" must be a whole number");
            double v = 0;
            // Only whole numbers up to 2e9 in size are taken, so the conversion to int stays in
            // range; 12.0 gives 12, while 12.5 fails.
            if (!number(v) || v != std::trunc(v) || std::fabs(v) > 2e9)
                return false;
            in.measurementKey = int(v);
            return true;
        }
        if (key == QLatin1String("id")) {
            message = QStringLiteral("\"id\" must be a JSON value");
            return idValue(id);
        }
        // Unknown members are skipped whatever their value, so cases may carry extra fields.
        return skipValue(0);
    }

    // The id is written back as valid JSON whatever its bytes: a string
    // is decoded (invalid UTF-8 becomes U+FFFD, control characters are
    // escaped when written), a number is written in its shortest form, and
    // an object or array must be valid JSON as a whole.
    bool idValue(QByteArray& id)
    {
        const char c = peek();
        if (c == '"') {
            QString text;
            if (!string(text))
                return false;
            id = jsonString(text);
            return true;
        }
        // true, false and null are kept as written.
        for (const char* word : {"true", "false", "null"})
            if (literal(word)) {
                id = QByteArray(word);
                return true;
            }
        if (c == '{' || c == '[') {
            const char* start = p_;
            if (!skipValue(0))
                return false;
            QJsonParseError e;
            // The raw bytes of the skipped value are parsed again as JSON and written back in
            // compact form.
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(start, p_ - start), &e);
            if (doc.isNull())
                return false;
            id = doc.toJson(QJsonDocument::Compact);
            return true;
        }
        double v = 0;
        if (!number(v))
            return false;
        char text[32];
        // A numeric id is written in its shortest form, so 1.0e2 becomes 100.
        id = QByteArray(text, std::to_chars(text, text + sizeof text, v).ptr - text);
        return true;
    }

    Case& fail(Case& c, const QString& message)
    {
        c.error = message;
        return c;
    }
    // Columns count bytes from 1, not characters.
    int column() const { return int(p_ - begin_) + 1; }
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    void ws()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n'))
            ++p_;
    }
    bool eat(char c)
    {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool literal(const char* word)
    {
        const std::size_t n = std::strlen(word);
        if (std::size_t(end_ - p_) >= n && std::memcmp(p_, word, n) == 0) {
            p_ += n;
            return true;
        }
        return false;
    }
    bool boolean(bool& out)
    {
        if (literal("true"))
            out = true;
        else if (literal("false"))
            out = false;
        else
            return false;
        return true;
    }
    bool number(double& out)
    {
        // A leading plus is refused. from_chars would read inf and nan, which the isfinite test
        // rejects, and an overflowing number fails with an error code.
        if (p_ < end_ && *p_ == '+')
            return false;
        const auto r = std::from_chars(p_, end_, out);
        if (r.ec != std::errc() || !std::isfinite(out))
            return false;
        p_ = r.ptr;
        return true;
    }
    bool numbers(double* out, int n)
    {
        // Exactly n numbers must stand in the array: fewer fails at the comma and more fails at
        // the closing bracket. Numbers already stored in out stay there when reading fails.
        if (!eat('['))
            return false;
        for (int i = 0; i < n; ++i) {
            ws();
            if (i > 0) {
                if (!eat(','))
                    return false;
                ws();
            }
            if (!number(out[i]))
                return false;
        }
        ws();
        return eat(']');
    }
    bool string(QString& out)
    {
        if (!eat('"'))
            return false;
        const char* start = p_;
        bool plain = true;
        // Scans to the closing quote and steps over the character after each backslash, so an
        // escaped quote does not end the string.
        while (p_ < end_ && *p_ != '"') {
            if (*p_ == '\\') {
                plain = false;
                ++p_;
            }
            ++p_;
        }
        if (p_ >= end_)
            return false;
        const char* stop = p_++;
        // Without backslashes the bytes are decoded directly as UTF-8.
        if (plain) {
            out = QString::fromUtf8(start, stop - start);
            return true;
        }
        // Escapes are rare in a case: let the library read them.
        const QByteArray quoted = '[' + QByteArray(start - 1, stop - start + 2) + ']';
        const QJsonDocument doc = QJsonDocument::fromJson(quoted);
        if (!doc.isArray())
            return false;
        out = doc.array().at(0).toString();
        return true;
    }
    bool skipValue(int depth)
    {
        // The depth bound stops recursion in deeply nested unknown members; more than 64 levels
        // below a member fails the line.
        if (depth > 64)
            return false;
        ws();
        const char c = peek();
        if (c == '"') {
            QString ignored;
            return string(ignored);
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++p_;
            ws();
            if (eat(close))
                return true;
            for (;;) {
                // Inside an object each element is a name, a colon and a value; inside an array it
                // is only a value.
                if (c == '{') {
                    QString ignored;
                    ws();
                    if (!string(ignored))
                        return false;
                    ws();
                    if (!eat(':'))
                        return false;
                }
                if (!skipValue(depth + 1))
                    return false;
                ws();
                if (eat(close))
                    return true;
                if (!eat(','))
                    return false;
            }
        }
        if (literal("true") || literal("false") || literal("null"))
            return true;
        double ignored;
        return number(ignored);
    }

    const char* p_;
    const char* const end_;
    // It is initialised from p_, which is declared before it, so it holds the start of the line
    // for column().
    const char* const begin_ = p_;
    bool valuesGiven_ = false;
};

} // namespace

// Each call builds a fresh reader, so calls for different lines share no reader state.
Case caseFromJson(const char* line, qsizetype length, const AnalysisInput& defaults)
{
    return CaseReader(line, line + length).read(defaults);
}

QString checkAnalysisInput(const AnalysisInput& in)
{
    // The highest reading: 4095 counts at the lowest full-scale count of
    // 2000 (10 counts per microampere).
    constexpr double HighestValue = 409.5;
    // Day numbers of 0100-01-01 and of 9999-12-31 23:59:59.
    constexpr double FirstDay = -657434;
    constexpr double LastDay = 2958466;
    // The tests are written as a negated range check so that NaN, for which every comparison is
    // false, is rejected as well. The first failing entry is reported, numbered from 1.
    for (int p = 0; p < 24; ++p)
        if (!(in.values[size_t(p)] >= 0 && in.values[size_t(p)] <= HighestValue))
            return QStringLiteral("value %1 is outside 0 to 409.5 uA").arg(p + 1);
    for (int p = 0; p < 24; ++p)
        if (!(in.quality[size_t(p)] >= -999.9 && in.quality[size_t(p)] <= 100))
            return QStringLiteral("quality score %1 is outside -999.9 to 100").arg(p + 1);
    for (int m = 0; m < 12; ++m)
        if (!(in.meridianFactor[size_t(m)] > 0 && in.meridianFactor[size_t(m)] <= 10))
            return QStringLiteral("factor %1 is outside 0 to 10 (0 itself not allowed)").arg(m + 1);
    // The measuring time must be day 0 or later, while the birthday may lie before day 0.
    if (!(in.measuredAt >= 0 && in.measuredAt < LastDay))
        return QStringLiteral("the measuring time is outside 1899-12-30 to 9999-12-31");
    if (!(in.birthday >= FirstDay && in.birthday < LastDay))
        return QStringLiteral("the birthday is outside the years 100 to 9999");
    return {};
}

QByteArray jsonString(const QString& text)
{
    QByteArray out;
    // The reservation is only a start; escapes and multibyte characters grow the array further.
    out.reserve(text.size() + 2);
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    static const char hex[] = "0123456789abcdef";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    out += '"';
    return out;
}

} // namespace vyra::cli
