// vyra-cli analyse: the analysis of one measurement, its finding lists and,
// with a data folder, the expert programs that hold. The input and output
// formats are described in docs/analyse.md.

#include "app/cli/commands.h"

#include "analysis/analysis.h"
#include "core/datafolder.h"
#include "core/daynumber.h"
#include "core/meridian.h"
#include "core/settings.h"
#include "programs/findings.h"
#include "programs/matching.h"
#include "store/connections.h"
#include "store/measurementstore.h"
#include "store/programstore.h"
#include "store/qualityscore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vyra::cli {

namespace {

// ---------------------------------------------------------------------------
// A small JSON writer: one pass into a growing byte buffer, numbers in their
// shortest form that reads back to the same double. Batch runs write some
// 4 KB per case, so every write goes straight into the buffer.

class Buffer
{
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    Buffer(Buffer&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_)
    {
        o.data_ = nullptr;
        o.size_ = o.cap_ = 0;
    }
    Buffer& operator=(Buffer&& o) noexcept
    {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
        return *this;
    }
    ~Buffer() { std::free(data_); }

    // Room for n more bytes; commit what was written.
    char* room(std::size_t n)
    {
        if (size_ + n > cap_) {
            cap_ = std::max(cap_ * 2, size_ + n + 4096);
            data_ = static_cast<char*>(std::realloc(data_, cap_));
            if (!data_)
                std::abort();
        }
        return data_ + size_;
    }
    void commit(std::size_t n) { size_ += n; }
    void put(char c)
    {
        *room(1) = c;
        ++size_;
    }
    void put(const char* p, std::size_t n)
    {
        std::memcpy(room(n), p, n);
        size_ += n;
    }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};

class JsonWriter
{
public:
    explicit JsonWriter(Buffer& out) : b_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    template <std::size_t N> JsonWriter& key(const char (&k)[N])
    {
        comma();
        char* p = b_.room(N + 3);
        *p++ = '"';
        std::memcpy(p, k, N - 1);
        p += N - 1;
        *p++ = '"';
        *p++ = ':';
        b_.commit(N + 2);
        pendingKey_ = true;
        return *this;
    }

    void value(double v)
    {
        comma();
        if (!std::isfinite(v)) {
            b_.put("null", 4);
            return;
        }
        char* p = b_.room(32);
        // Whole numbers and tenths (point scores, typed values) are common
        // and cheap to write exactly; everything else takes the shortest
        // form that reads back to the same double.
        const double tenths = v * 10;
        if (std::fabs(tenths) < 1e15 && tenths == std::trunc(tenths) && tenths / 10 == v) {
            const auto t = qint64(tenths);
            const qint64 whole = t / 10;
            const int tenth = int(t < 0 ? -(t % 10) : t % 10);
            char* q = p;
            if (t < 0 && whole == 0)
                *q++ = '-';
            q = std::to_chars(q, p + 32, whole).ptr;
            if (tenth) {
                *q++ = '.';
                *q++ = char('0' + tenth);
            }
            b_.commit(std::size_t(q - p));
            return;
        }
        b_.commit(std::size_t(std::to_chars(p, p + 32, v).ptr - p));
    }
    void value(int v)
    {
        comma();
        char* p = b_.room(16);
        b_.commit(std::size_t(std::to_chars(p, p + 16, v).ptr - p));
    }
    void value(bool v)
    {
        comma();
        if (v)
            b_.put("true", 4);
        else
            b_.put("false", 5);
    }
    void null()
    {
        comma();
        b_.put("null", 4);
    }
    // UTF-16 straight into the buffer as UTF-8, with JSON escapes.
    void value(const QString& text)
    {
        comma();
        char* const start = b_.room(std::size_t(text.size()) * 6 + 2);
        char* p = start;
        *p++ = '"';
        const char16_t* q = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* const end = q + text.size();
        while (q < end) {
            char32_t c = *q++;
            if (c >= 0xD800 && c < 0xDC00 && q < end && *q >= 0xDC00 && *q < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (*q++ - 0xDC00);
            if (c < 0x80) {
                if (c == '"' || c == '\\') {
                    *p++ = '\\';
                    *p++ = char(c);
                } else if (c < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    *p++ = '\\';
                    *p++ = 'u';
                    *p++ = '0';
                    *p++ = '0';
                    *p++ = hex[c >> 4];
                    *p++ = hex[c & 15];
                } else {
                    *p++ = char(c);
                }
            } else if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            } else {
                *p++ = char(0xF0 | (c >> 18));
                *p++ = char(0x80 | ((c >> 12) & 0x3F));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            }
        }
        *p++ = '"';
        b_.commit(std::size_t(p - start));
    }
    void raw(const QByteArray& json)
    {
        comma();
        b_.put(json.constData(), std::size_t(json.size()));
    }

    template <typename T, std::size_t N> void array(const std::array<T, N>& a)
    {
        beginArray();
        for (const T& v : a)
            value(v);
        endArray();
    }

private:
    void comma()
    {
        if (pendingKey_) {
            pendingKey_ = false;
            return;
        }
        if (needComma_)
            b_.put(',');
        needComma_ = true;
    }
    void open(char c)
    {
        comma();
        b_.put(c);
        needComma_ = false;
    }
    void close(char c)
    {
        b_.put(c);
        needComma_ = true;
    }

    Buffer& b_;
    bool needComma_ = false;
    bool pendingKey_ = false;
};

// ---------------------------------------------------------------------------
// Reading the case.

struct Case
{
    AnalysisInput input;
    QByteArray id; // the case's "id" as JSON text, passed through
    QString error;
};

// "YYYY-MM-DD" with an optional " HH:MM[:SS]" (or "T" between), read by
// hand: the day number needs no time zone.
std::optional<double> parseDayText(QStringView t, bool withTime)
{
    t = t.trimmed();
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
    const QDate date(y, mo, d);
    if (!date.isValid())
        return std::nullopt;
    const double day = DayNumber::fromDate(date);
    if (t.size() == 10)
        return day;
    int h, mi, sec = 0;
    if (!withTime || (t[10] != u' ' && t[10] != u'T') || !digits(11, 2, h) || t.size() < 16 ||
        t[13] != u':' || !digits(14, 2, mi))
        return std::nullopt;
    if (t.size() != 16 && (t.size() != 19 || t[16] != u':' || !digits(17, 2, sec)))
        return std::nullopt;
    if (h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    const double fraction = (h * 3600 + mi * 60 + sec) / 86400.0;
    return day < 0 ? day - fraction : day + fraction;
}

// A date as text or a day number.
std::optional<double> parseDate(const QString& text)
{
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
std::optional<std::vector<double>> parseNumbers(const QStringList& parts)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    std::vector<double> out;
    for (const QString& part : parts)
        for (const QString& item : part.split(separators, Qt::SkipEmptyParts)) {
            bool ok = false;
            const double v = item.toDouble(&ok);
            if (!ok)
                return std::nullopt;
            out.push_back(v);
        }
    return out;
}

// "default", "one" or twelve numbers.
bool parseFactors(const QString& text, std::array<double, 12>& factors, QString* error)
{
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

// A reader for one case line: a JSON object whose known members are read
// into the case and whose other members are skipped. Written by hand
// because a batch reads a hundred thousand of them.
class CaseReader
{
public:
    CaseReader(const char* begin, const char* end) : p_(begin), end_(end) {}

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
            if (!member(key, in, c.id, sexGiven, message))
                return fail(c, message.isEmpty()
                                   ? QStringLiteral("bad value at column %1").arg(column())
                                   : message);
            ws();
        }
        ws();
        if (p_ != end_)
            return fail(c, QStringLiteral("text after the object"));
        if (!valuesGiven_)
            return fail(c, QStringLiteral("\"values\" must be an array of 24 numbers"));
        if (!sexGiven)
            return fail(c, QStringLiteral(
                               "\"male\": true|false or \"sex\": \"male\"|\"female\" is required"));
        return c;
    }

private:
    bool member(const QString& key, AnalysisInput& in, QByteArray& id, bool& sexGiven,
                QString& message)
    {
        if (key == QLatin1String("values")) {
            message = QStringLiteral("\"values\" must be an array of 24 numbers");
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
            if (birthday && literal("null")) {
                target = 0;
                return true;
            }
            if (peek() == '"') {
                QString text;
                if (!string(text))
                    return false;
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
            if (!number(v) || v != std::trunc(v) || std::fabs(v) > 2e9)
                return false;
            in.measurementKey = int(v);
            return true;
        }
        const char* start = p_;
        if (!skipValue(0))
            return false;
        if (key == QLatin1String("id"))
            id = QByteArray(start, p_ - start);
        return true;
    }

    Case& fail(Case& c, const QString& message)
    {
        c.error = message;
        return c;
    }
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
    const char* const begin_ = p_;
    bool valuesGiven_ = false;
};

// One line of a batch file.
Case caseFromJson(const char* line, qsizetype length, const AnalysisInput& defaults)
{
    return CaseReader(line, line + length).read(defaults);
}

// ---------------------------------------------------------------------------
// Writing the answer.

QString dayText(double day, bool withTime)
{
    const QDateTime dt = DayNumber::toDateTime(day);
    return withTime ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    : dt.date().toString(Qt::ISODate);
}

void writeInput(JsonWriter& w, const AnalysisInput& in)
{
    w.key("input").beginObject();
    w.key("values").array(in.values);
    w.key("quality").array(in.quality);
    w.key("measuredAt").value(in.measuredAt);
    w.key("measuredAtText").value(dayText(in.measuredAt, true));
    w.key("highPotential").value(in.highPotential);
    w.key("measurementKey").value(in.measurementKey);
    w.key("male").value(in.male);
    w.key("birthday").value(in.birthday);
    if (in.birthday > 0)
        w.key("birthdayText").value(dayText(in.birthday, false));
    else
        w.key("birthdayText").null();
    w.key("meridianFactor").array(in.meridianFactor);
    w.endObject();
}

template <typename T> void writeTable(JsonWriter& w, const std::array<std::array<T, 3>, 7>& table)
{
    w.beginArray();
    for (const auto& row : table)
        w.array(row);
    w.endArray();
}

void writeResult(JsonWriter& w, const AnalysisResult& r)
{
    w.key("result").beginObject();
    w.key("compensated").array(r.compensated);
    w.key("averageEnergy").value(r.averageEnergy);
    w.key("averageQuality").value(r.averageQuality);
    w.key("lowEnergy").value(r.lowEnergy);
    w.key("bandScale").value(r.bandScale);
    w.key("highLimit1").value(r.highLimit1);
    w.key("highLimit2").value(r.highLimit2);
    w.key("lowLimit1").value(r.lowLimit1);
    w.key("lowLimit2").value(r.lowLimit2);
    w.key("diffLimit1").value(r.diffLimit1);
    w.key("diffLimit2").value(r.diffLimit2);
    w.key("groupAverage").array(r.groupAverage);
    w.key("coupledAverage").array(r.coupledAverage);
    w.key("elementAverage");
    writeTable(w, r.elementAverage);
    w.key("yinAverage").value(r.yinAverage);
    w.key("yangAverage").value(r.yangAverage);
    w.key("upperAverage").value(r.upperAverage);
    w.key("lowerAverage").value(r.lowerAverage);
    w.key("leftAverage").value(r.leftAverage);
    w.key("rightAverage").value(r.rightAverage);
    w.key("groupLow").value(r.groupLow);
    w.key("groupHigh").value(r.groupHigh);
    w.key("deviation").array(r.deviation);
    w.key("pointClass").array(r.pointClass);
    w.key("meridianClass").array(r.meridianClass);
    w.key("sideDiffClass").array(r.sideDiffClass);
    w.key("coupledClass").array(r.coupledClass);
    w.key("coupledDiffClass").array(r.coupledDiffClass);
    w.key("elementClass");
    writeTable(w, r.elementClass);
    w.key("energyClass").value(r.energyClass);
    w.key("upperLowerClass").value(r.upperLowerClass);
    w.key("leftRightClass").value(r.leftRightClass);
    w.key("yinYangClass").value(r.yinYangClass);
    w.key("autonomicClass").value(r.autonomicClass);
    w.key("energyText").value(r.energyText);
    w.key("upperLowerText").value(r.upperLowerText);
    w.key("leftRightText").value(r.leftRightText);
    w.key("yinYangText").value(r.yinYangText);
    w.key("autonomicText").value(r.autonomicText);
    w.key("eci").value(r.eci);
    w.key("pointScore").array(r.pointScore);
    w.key("meridianBalanceIndex").value(r.meridianBalanceIndex);
    w.endObject();
}

void writeFindings(JsonWriter& w, const std::vector<FindingEntry>& list)
{
    w.beginArray();
    for (const FindingEntry& e : list) {
        w.beginObject();
        w.key("text").value(e.text);
        w.key("code").value(e.code);
        w.key("state").value(e.state);
        w.endObject();
    }
    w.endArray();
}

void writePrograms(JsonWriter& w, const std::vector<MatchedProgram>& list)
{
    w.beginArray();
    for (const MatchedProgram& p : list) {
        w.beginObject();
        w.key("MKEY").value(p.MKEY);
        w.key("ProName").value(p.ProName);
        w.endObject();
    }
    w.endArray();
}

// The program sets of a data folder; empty when no folder is given.
struct ProgramSets
{
    bool present = false;
    bool libraryPresent = false;
    std::vector<ExpertProgram> practice;
    std::vector<ExpertProgram> library;
    QDate today;
};

// One answer object. `id` is the batch case's "id", passed through.
void writeAnswer(Buffer& out, const AnalysisInput& in, const ProgramSets& programs,
                 const QByteArray& id, bool withInput)
{
    JsonWriter w(out);
    w.beginObject();
    if (!id.isEmpty())
        w.key("id").raw(id);
    const std::optional<AnalysisResult> r = AnalyseMeasurement(in);
    w.key("complete").value(r.has_value());
    if (withInput)
        writeInput(w, in);
    if (!r) {
        w.key("error").value(QStringLiteral("incomplete measurement: every value must be above 0"));
        w.endObject();
        return;
    }
    writeResult(w, *r);
    FindingLists lists = FillFindingLists(*r);
    writeFindings(w.key("FindingList"), lists.findings);
    writeFindings(w.key("DietList"), lists.diet);
    writeFindings(w.key("PrescriptionList"), lists.prescriptions);
    if (programs.present) {
        const MatchFacts facts = matchFactsOf(*r, in.male, in.birthday, programs.today);
        writePrograms(w.key("practicePrograms"), MatchPrograms(programs.practice, facts));
        if (programs.libraryPresent)
            writePrograms(w.key("MultiMeridianList"), MatchPrograms(programs.library, facts));
        else
            w.key("MultiMeridianList").null();
    }
    w.endObject();
}

void writeBytes(Io& io, const Buffer& bytes)
{
    if (QIODevice* device = io.out.device()) {
        io.out.flush();
        device->write(bytes.data(), qint64(bytes.size()));
    } else {
        io.out << QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
}

// ---------------------------------------------------------------------------

// Connections of their own, read-only, beside any the program holds.
const QString MainConnection = QStringLiteral("analyse-main");
const QString LibraryConnection = QStringLiteral("analyse-library");

bool loadProgramSets(const QString& dir, ProgramSets& sets, QString* error)
{
    const DataFolder folder(dir);
    const QString mainPath = folder.file(QString::fromLatin1(FileNames::Main));
    if (!QFileInfo::exists(mainPath)) {
        *error = QStringLiteral("no main database in ") + dir;
        return false;
    }
    QSqlDatabase main =
        openDatabaseFile(mainPath, MainConnection, store::DbKind::Main, true, error);
    if (!main.isValid())
        return false;
    sets.practice = loadPrograms(main);
    const QString libraryPath = folder.file(QString::fromLatin1(FileNames::ProgramLibrary));
    if (QFileInfo::exists(libraryPath)) {
        QString why;
        QSqlDatabase library = openDatabaseFile(libraryPath, LibraryConnection,
                                                store::DbKind::ProgramLibrary, true, &why);
        if (library.isValid()) {
            sets.library = loadPrograms(library);
            sets.libraryPresent = true;
        }
    }
    sets.present = true;
    return true;
}

void closeProgramSets()
{
    closeConnection(MainConnection);
    closeConnection(LibraryConnection);
}

// The factors of the data folder's settings file, when there is one.
void factorsOfFolder(const QString& dir, std::array<double, 12>& factors)
{
    const QString path = DataFolder(dir).file(QString::fromLatin1(Settings::FileName));
    if (!QFileInfo::exists(path))
        return;
    Settings settings;
    if (!settings.load(path))
        return;
    for (int m = 1; m <= 12; ++m)
        factors[m - 1] = settings.tables().MeridianFactor(m);
}

// The stored measurement `mkey` with its subject's sex and birthday.
bool loadStoredCase(int mkey, AnalysisInput& in, QString* error, QString* warning)
{
    const QSqlDatabase db = QSqlDatabase::database(MainConnection, false);
    const auto m = loadMeasurement(db, mkey);
    if (!m) {
        *error = QStringLiteral("no measurement with MKEY %1").arg(mkey);
        return false;
    }
    in.values = m->EK;
    in.quality = QualityScoreText::decode(m->STD);
    in.measuredAt = m->EkDate;
    in.highPotential = m->EkVota;
    in.measurementKey = m->MKEY;
    if (const auto s = loadSubject(db, m->CustNo)) {
        in.male = s->Sex;
        in.birthday = s->DBirth;
    } else {
        *warning = QStringLiteral("no subject ") + m->CustNo +
                   QStringLiteral(": taken as male without birthday");
    }
    return true;
}

int runBatch(const QString& path, const AnalysisInput& defaults, const ProgramSets& programs,
             Io& io)
{
    QFile file(path);
    const bool isStdin = path == QLatin1String("-");
    if (!(isStdin ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly))) {
        io.err << "vyra-cli analyse: cannot read " << path << "\n";
        return 1;
    }
    const QByteArray all = file.readAll();
    struct Line
    {
        qsizetype start, length;
        int number; // in the file, from 1
    };
    std::vector<Line> lines; // blank lines are skipped
    int number = 0;
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        ++number;
        if (QByteArrayView(all.constData() + start, end - start).trimmed().size() > 0)
            lines.push_back({start, end - start, number});
        start = end + 1;
    }

    // Cases are independent: worker threads answer blocks of lines, taking
    // the next block as they finish one, while this thread writes the
    // finished blocks in input order and frees them. Workers stay at most
    // Window blocks ahead of the writer, which bounds the memory.
    constexpr std::size_t Block = 1024;
    constexpr std::size_t Window = 8;
    const std::size_t blocks = (lines.size() + Block - 1) / Block;
    std::vector<Buffer> out(blocks);
    std::vector<char> done(blocks, 0);
    std::vector<int> failures(blocks, 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0, written = 0;

    auto answerBlock = [&](std::size_t b) {
        Buffer& s = out[b];
        s.room(Block * 4608);
        const std::size_t end = std::min(lines.size(), (b + 1) * Block);
        for (std::size_t i = b * Block; i < end; ++i) {
            const Line& line = lines[i];
            const Case c = caseFromJson(all.constData() + line.start, line.length, defaults);
            if (!c.error.isEmpty()) {
                JsonWriter w(s);
                w.beginObject();
                if (!c.id.isEmpty())
                    w.key("id").raw(c.id);
                w.key("line").value(line.number);
                w.key("error").value(c.error);
                w.endObject();
                ++failures[b];
            } else {
                writeAnswer(s, c.input, programs, c.id, false);
                if (!isCompleteMeasurement(c.input.values))
                    ++failures[b];
            }
            s.put('\n');
        }
    };
    auto worker = [&] {
        for (;;) {
            std::size_t b;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return next >= blocks || next < written + Window; });
                if (next >= blocks)
                    return;
                b = next++;
            }
            answerBlock(b);
            {
                std::lock_guard lock(mutex);
                done[b] = 1;
            }
            changed.notify_all();
        }
    };
    const std::size_t threads = std::max<std::size_t>(
        1, std::min<std::size_t>(std::thread::hardware_concurrency(), blocks));
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back(worker);

    int failed = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done[b] != 0; });
        }
        writeBytes(io, out[b]);
        failed += failures[b];
        out[b] = Buffer();
        {
            std::lock_guard lock(mutex);
            written = b + 1;
        }
        changed.notify_all();
    }
    for (auto& t : pool)
        t.join();
    return failed ? 1 : 0;
}

void usage(QTextStream& s)
{
    s << "usage: vyra-cli analyse V1 ... V24 --male|--female [--birthday YYYY-MM-DD]\n"
         "           [--measured-at \"YYYY-MM-DD HH:MM:SS\"] [--quality Q1,...,Q24]\n"
         "           [--factors default|one|F1,...,F12] [--data-dir DIR] [--today YYYY-MM-DD]\n"
         "       vyra-cli analyse --data-dir DIR --mkey N [--factors ...] [--today YYYY-MM-DD]\n"
         "       vyra-cli analyse --batch FILE|- [--factors ...] [--data-dir DIR] [--today ...]\n";
}

} // namespace

int analyseCommand(QStringList args, Io io)
{
    if (takeFlag(args, QStringLiteral("help"))) {
        usage(io.out);
        return 0;
    }
    bool hasDir = false, hasMkey = false, hasBatch = false, hasFactors = false;
    const QString dir = takeOption(args, QStringLiteral("data-dir"), &hasDir);
    const QString mkeyText = takeOption(args, QStringLiteral("mkey"), &hasMkey);
    const QString batch = takeOption(args, QStringLiteral("batch"), &hasBatch);
    const QString factorsText = takeOption(args, QStringLiteral("factors"), &hasFactors);
    bool hasBirthday = false, hasMeasuredAt = false, hasQuality = false, hasToday = false;
    const QString birthdayText = takeOption(args, QStringLiteral("birthday"), &hasBirthday);
    const QString measuredAtText = takeOption(args, QStringLiteral("measured-at"), &hasMeasuredAt);
    const QString qualityText = takeOption(args, QStringLiteral("quality"), &hasQuality);
    const QString todayText = takeOption(args, QStringLiteral("today"), &hasToday);
    const bool male = takeFlag(args, QStringLiteral("male"));
    const bool female = takeFlag(args, QStringLiteral("female"));

    auto fail = [&](const QString& message) {
        io.err << "vyra-cli analyse: " << message << "\n";
        usage(io.err);
        return 2;
    };

    AnalysisInput in;
    in.measuredAt = DayNumber::now();
    if (hasDir)
        factorsOfFolder(dir, in.meridianFactor);
    QString error;
    if (hasFactors && !parseFactors(factorsText, in.meridianFactor, &error))
        return fail(error);

    ProgramSets programs;
    programs.today = QDate::currentDate();
    if (hasToday) {
        programs.today = QDate::fromString(todayText, Qt::ISODate);
        if (!programs.today.isValid())
            return fail(QStringLiteral("--today takes YYYY-MM-DD"));
    }
    if (hasMkey && !hasDir)
        return fail(QStringLiteral("--mkey needs --data-dir"));
    if (hasDir) {
        if (!loadProgramSets(dir, programs, &error)) {
            io.err << "vyra-cli analyse: " << error << "\n";
            return 1;
        }
    }
    struct Closer
    {
        bool active;
        ~Closer()
        {
            if (active)
                closeProgramSets();
        }
    } closer{hasDir};

    if (hasBatch) {
        if (!args.isEmpty() || hasMkey || male || female || hasBirthday || hasMeasuredAt ||
            hasQuality)
            return fail(QStringLiteral("--batch takes the cases from its file"));
        return runBatch(batch, in, programs, io);
    }

    QString warning;
    if (hasMkey) {
        bool ok = false;
        const int mkey = mkeyText.toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("--mkey takes a number"));
        if (!args.isEmpty() || male || female || hasBirthday || hasMeasuredAt || hasQuality)
            return fail(
                QStringLiteral("--mkey takes the measurement and subject from the database"));
        if (!loadStoredCase(mkey, in, &error, &warning)) {
            io.err << "vyra-cli analyse: " << error << "\n";
            return 1;
        }
    } else {
        const auto values = parseNumbers(args);
        if (!values || values->size() != 24)
            return fail(QStringLiteral("24 values are needed"));
        std::copy(values->begin(), values->end(), in.values.begin());
        if (male == female)
            return fail(QStringLiteral("give --male or --female"));
        in.male = male;
        if (hasBirthday) {
            const auto d = parseDate(birthdayText);
            if (!d)
                return fail(QStringLiteral("--birthday takes YYYY-MM-DD"));
            in.birthday = *d;
        }
        if (hasMeasuredAt) {
            const auto d = parseDateTime(measuredAtText);
            if (!d)
                return fail(QStringLiteral("--measured-at takes \"YYYY-MM-DD HH:MM:SS\""));
            in.measuredAt = *d;
        }
        if (hasQuality) {
            const auto q = parseNumbers({qualityText});
            if (!q || q->size() != 24)
                return fail(QStringLiteral("--quality takes 24 numbers"));
            std::copy(q->begin(), q->end(), in.quality.begin());
        }
    }
    if (!warning.isEmpty())
        io.err << "vyra-cli analyse: " << warning << "\n";

    Buffer out;
    writeAnswer(out, in, programs, {}, true);
    out.put('\n');
    writeBytes(io, out);
    return isCompleteMeasurement(in.values) ? 0 : 1;
}

} // namespace vyra::cli
