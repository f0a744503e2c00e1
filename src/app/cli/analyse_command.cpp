// vyra-cli analyse: the analysis of one measurement, its finding lists and,
// with a data folder, the expert programs that hold. The input and output
// formats are described in docs/analyse.md.

#include "app/cli/analysecase.h"
#include "app/cli/commands.h"

#include "analysis/analysis.h"
#include "core/datafolder.h"
#include "core/daynumber.h"
#include "core/meridian.h"
#include "core/settings.h"
#include "programs/findings.h"
#include "programs/matching.h"
#include "store/connections.h"
#include "store/mainlocation.h"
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
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Copying is disabled because the buffer owns one malloc'd block that the destructor frees;
    // two owners would free it twice.
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    // Moving takes the block and leaves the source empty, so the source's destructor frees a null
    // pointer, which std::free ignores.
    Buffer(Buffer&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_)
    {
        o.data_ = nullptr;
        o.size_ = o.cap_ = 0;
    }
    // Move assignment swaps, so this buffer's old block goes to the source and is freed when the
    // source is destroyed.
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
        // Growth at least doubles the capacity and adds 4096 spare bytes, so a run of small writes
        // reallocates rarely; for example cap 0, size 0 and n 10 give 4106 bytes. The returned
        // pointer holds only until the next room call, and nothing counts as written until commit.
        if (size_ + n > cap_) {
            cap_ = std::max(cap_ * 2, size_ + n + 4096);
            data_ = static_cast<char*>(std::realloc(data_, cap_));
            // A failed realloc ends the program, because every writer writes through the returned
            // pointer without checking it.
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

    // Takes a string literal, so N counts its terminating zero: N - 1 name bytes, two quotes and a
    // colon make N + 2 bytes. The name is copied without escaping, so it must hold no quote or
    // backslash.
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
        // Marks that the next value belongs to this key, so comma() writes no separator before it.
        pendingKey_ = true;
        return *this;
    }

    void value(double v)
    {
        comma();
        // JSON has no NaN or infinity, so such values are written as null.
        if (!std::isfinite(v)) {
            b_.put("null", 4);
            return;
        }
        char* p = b_.room(32);
        // Whole numbers and tenths (point scores, typed values) are common
        // and cheap to write exactly; everything else takes the shortest
        // form that reads back to the same double.
        const double tenths = v * 10;
        // Takes this path only when v * 10 is whole and below 1e15 in size and dividing back gives
        // exactly v, that is for values with at most one decimal.
        if (std::fabs(tenths) < 1e15 && tenths == std::trunc(tenths) && tenths / 10 == v) {
            const auto t = qint64(tenths);
            const qint64 whole = t / 10;
            // t % 10 keeps the sign of t, so only the size of the last digit is kept; for example
            // -2.5 gives t = -25, whole = -2 and tenth = 5, written as -2.5.
            const int tenth = int(t < 0 ? -(t % 10) : t % 10);
            char* q = p;
            // For -0.5 the whole part is 0, which prints with no sign, so the minus is written
            // here: t = -5 and whole = 0 give -0.5.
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
        // std::to_chars without a format gives the shortest text that reads back to v, and 32
        // bytes hold any double in that form.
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
            // A high surrogate followed by a low one is joined into one code point and written as
            // four UTF-8 bytes.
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
    // Writes bytes that are already JSON, such as a case id, as they stand and without checking
    // them.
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
    // Writes the separator before a value or container: none right after a key, none for the first
    // element after an opening bracket, and a comma otherwise.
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
    // An opening bracket clears needComma_, so the first element inside it gets no comma.
    void open(char c)
    {
        comma();
        b_.put(c);
        needComma_ = false;
    }
    // A closing bracket counts as a finished value, so whatever follows it in the parent gets a
    // comma.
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
// Writing the answer.

QString dayText(double day, bool withTime)
{
    // The date-only form is ISO yyyy-MM-dd; with the time, seconds are included.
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
    // Only a birthday above 0 gets a text; 0 or below gives null.
    if (in.birthday > 0)
        w.key("birthdayText").value(dayText(in.birthday, false));
    else
        w.key("birthdayText").null();
    w.key("meridianFactor").array(in.meridianFactor);
    w.endObject();
}

// A 7 by 3 table becomes an array of seven arrays of three values.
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
    // The keys come in this order: id, complete, the input when asked for, and then either error
    // or the result, the three finding lists and, with a data folder, the program lists.
    JsonWriter w(out);
    w.beginObject();
    if (!id.isEmpty())
        w.key("id").raw(id);
    // When the analysis gives no result, the answer still goes out with complete set to false,
    // instead of the call failing.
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
        // Matching uses the subject's sex and birthday and the day in programs.today, which
        // --today can fix.
        const MatchFacts facts = matchFactsOf(*r, in.male, in.birthday, programs.today);
        writePrograms(w.key("practicePrograms"), MatchPrograms(programs.practice, facts));
        // Without a program library MultiMeridianList is null, so a reader can tell a missing
        // library from a library with no matches.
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
        // The text stream is flushed first, so anything it holds goes out before these bytes.
        io.out.flush();
        device->write(bytes.data(), qint64(bytes.size()));
        // The answers go out now, not when a buffer fills: a program may be
        // waiting for them before it sends the next case.
        if (auto* file = qobject_cast<QFileDevice*>(device))
            file->flush();
    } else {
        // Without a device the stream gets the bytes as text decoded from UTF-8.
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
    // mainDatabaseLocation fills error when it gives no location.
    const auto where = mainDatabaseLocation(folder, error);
    if (!where)
        return false;
    // A database on a server is no file, so only a local one is checked for existence.
    if (!where->onServer && !QFileInfo::exists(where->filePath)) {
        *error = QStringLiteral("no main database in ") + dir;
        return false;
    }
    QSqlDatabase main = openMainDatabase(folder, MainConnection, true, error);
    if (!main.isValid())
        return false;
    sets.practice = loadPrograms(main);
    const QString libraryPath = folder.file(QString::fromLatin1(FileNames::ProgramLibrary));
    // The program library is optional. When it is missing or cannot be opened, the practice
    // programs still load, libraryPresent stays false and the reason left in why is not reported.
    if (QFileInfo::exists(libraryPath)) {
        QString why;
        QSqlDatabase library = openDatabaseFile(libraryPath, LibraryConnection,
                                                store::DbKind::ProgramLibrary, true, &why);
        if (library.isValid()) {
            sets.library = loadPrograms(library);
            sets.libraryPresent = true;
        }
    }
    // present is set only once the main database has loaded, so writeAnswer adds program lists
    // only then.
    sets.present = true;
    return true;
}

// Closes both connection names whether or not the library was opened.
void closeProgramSets()
{
    closeConnection(MainConnection);
    closeConnection(LibraryConnection);
}

// The factors of the data folder's settings file, when there is one.
void factorsOfFolder(const QString& dir, std::array<double, 12>& factors)
{
    // Without a settings file, or when it fails to load, the factors keep their values.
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
    // Uses the connection opened by loadProgramSets, so that call must come first; false asks
    // QSqlDatabase not to open it.
    const QSqlDatabase db = QSqlDatabase::database(MainConnection, false);
    const auto m = loadMeasurement(db, mkey);
    if (!m) {
        *error = QStringLiteral("no measurement with MKEY %1").arg(mkey);
        return false;
    }
    in.values = m->EK;
    // The stored quality text is decoded into the quality scores.
    in.quality = QualityScoreText::decode(m->STD);
    in.measuredAt = m->EkDate;
    in.highPotential = m->EkVota;
    in.measurementKey = m->MKEY;
    // A measurement whose subject is missing is still analysed, with sex and birthday left as they
    // stand in in, and a warning is returned.
    if (const auto s = loadSubject(db, m->CustNo)) {
        in.male = s->Sex;
        in.birthday = s->DBirth;
    } else {
        *warning = QStringLiteral("no subject ") + m->CustNo +
                   QStringLiteral(": taken as male without birthday");
    }
    return true;
}

// Lines of a batch input, read as they come: a block of lines is handed on
// as soon as no more input is waiting, so that a program feeding cases one
// by one gets each answer without closing its end. A line longer than
// MaxLine is not kept; it is answered with an error.
class LineReader
{
public:
    // 1 MiB. Longer lines are answered with an error and not kept.
    static constexpr qsizetype MaxLine = 1 << 20;

    explicit LineReader(int fd) : fd_(fd) {}

    struct Line
    {
        QByteArray text;
        int number = 0; // in the input, from 1
        bool tooLong = false;
    };

    // The next line; false at the end of the input or on a read error.
    bool next(Line& line)
    {
        line = Line{};
        for (;;) {
            // The search starts at scanned_, so bytes already searched are not searched again
            // after each read.
            const qsizetype nl = buffer_.indexOf('\n', scanned_);
            if (nl >= 0) {
                line.number = ++number_;
                // A line is too long when some of its bytes were dropped earlier (skipping_) or
                // when its newline lies beyond MaxLine.
                line.tooLong = skipping_ || nl > MaxLine;
                if (!line.tooLong)
                    line.text = buffer_.left(nl);
                buffer_.remove(0, nl + 1);
                scanned_ = 0;
                skipping_ = false;
                return true;
            }
            // All of the buffer has now been searched without finding a newline.
            scanned_ = buffer_.size();
            // Take a 3 MiB line: once more than 1 MiB is held without a newline the bytes are
            // dropped and skipping_ is set. Later chunks are dropped the same way until the
            // newline, which then yields one line with tooLong set and no text.
            if (buffer_.size() > MaxLine) {
                // Keep nothing of an overlong line but the fact.
                buffer_.clear();
                scanned_ = 0;
                skipping_ = true;
            }
            // At the end of input a last line without a newline is still returned, and a dropped
            // overlong tail also counts as a line, so it gets its error answer.
            if (!fill()) {
                if (buffer_.isEmpty() && !skipping_)
                    return false;
                line.number = ++number_;
                line.tooLong = skipping_;
                if (!skipping_)
                    line.text = buffer_;
                buffer_.clear();
                scanned_ = 0;
                skipping_ = false;
                return true;
            }
        }
    }

    // True when a next line can be had without waiting for the writer.
    bool lineWaiting() const
    {
        // A complete line in the buffer, or an ended input, means next() returns without reading;
        // otherwise poll with a zero timeout tells whether a read would not block.
        if (buffer_.indexOf('\n', scanned_) >= 0 || ended_)
            return true;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    bool failed() const { return failed_; }

private:
    bool fill()
    {
        if (ended_)
            return false;
        // One read of up to 64 KiB into a stack chunk, which is then appended to buffer_.
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, qsizetype(n));
                return true;
            }
            // A read broken by a signal is repeated.
            if (n < 0 && errno == EINTR)
                continue;
            // A result of 0 is the end of input and a result below 0 is a read error, which
            // failed() reports after the run. Either way no further read is tried.
            failed_ = n < 0;
            ended_ = true;
            return false;
        }
    }

    int fd_;
    QByteArray buffer_;
    // No newline lies in buffer_ before this index.
    qsizetype scanned_ = 0;
    int number_ = 0;
    // Set while the bytes of an overlong line are being dropped.
    bool skipping_ = false;
    bool ended_ = false;
    bool failed_ = false;
};

int runBatch(const QString& path, const AnalysisInput& defaults, const ProgramSets& programs,
             Io& io)
{
    // The path - means standard input, which this function never closes.
    const bool isStdin = path == QLatin1String("-");
    const int fd = isStdin ? 0 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st
    {
    };
    // A directory can be opened but not read as lines, so it is refused; any descriptor opened is
    // closed before the error.
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (fd > 0)
            ::close(fd);
        io.err << "vyra-cli analyse: cannot read " << path << "\n";
        return 1;
    }
    LineReader reader(fd);

    // Cases are independent: worker threads answer blocks of lines while
    // this thread reads the next lines and writes the finished blocks in
    // input order. At most Window blocks are in hand at once, which bounds
    // the memory however long the input is.
    constexpr std::size_t Block = 1024;
    constexpr std::size_t Window = 8;
    // One block of lines and its answers. A worker sets done under the mutex once the block is
    // answered.
    struct Work
    {
        std::vector<LineReader::Line> lines;
        Buffer out;
        int failures = 0;
        bool done = false;
    };
    // inHand holds every submitted block until it is written, and queue holds only the blocks no
    // worker has taken yet. The same block sits in both through a shared pointer.
    std::deque<std::shared_ptr<Work>> inHand; // in input order
    std::deque<std::shared_ptr<Work>> queue;  // waiting for a worker
    std::mutex mutex;
    std::condition_variable changed;
    bool closing = false;

    // Answers each line of a block into the block's buffer, one JSON object per line. failures
    // counts error lines and incomplete measurements, and these decide the exit code.
    auto answer = [&](Work& work) {
        Buffer& s = work.out;
        for (const LineReader::Line& line : work.lines) {
            // Blank lines get no answer at all, so a batch may have fewer answers than lines.
            if (QByteArrayView(line.text).trimmed().isEmpty() && !line.tooLong)
                continue;
            // An overlong line has no text to read, so it is answered from a case with the
            // defaults and an error.
            const Case c = line.tooLong
                               ? Case{defaults, {}, QStringLiteral("line longer than 1 MiB")}
                               : caseFromJson(line.text.constData(), line.text.size(), defaults);
            if (!c.error.isEmpty()) {
                JsonWriter w(s);
                w.beginObject();
                if (!c.id.isEmpty())
                    w.key("id").raw(c.id);
                // An error answer carries the input line number, counted from 1 with blank lines
                // included, and the id when it was read before the error.
                w.key("line").value(line.number);
                w.key("error").value(c.error);
                w.endObject();
                ++work.failures;
            } else {
                writeAnswer(s, c.input, programs, c.id, false);
                if (!isCompleteMeasurement(c.input.values))
                    ++work.failures;
            }
            s.put('\n');
        }
        // The lines are released once answered, so a block waiting to be written holds only its
        // output.
        work.lines.clear();
    };
    auto worker = [&] {
        for (;;) {
            std::shared_ptr<Work> w;
            {
                std::unique_lock lock(mutex);
                // A worker sleeps until work arrives or closing is set, and it leaves only when
                // the queue is also empty, so every queued block is answered.
                changed.wait(lock, [&] { return closing || !queue.empty(); });
                if (queue.empty())
                    return;
                w = queue.front();
                queue.pop_front();
            }
            answer(*w);
            {
                std::lock_guard lock(mutex);
                // done is set under the lock so that the writer's wait predicate sees it;
                // notify_all wakes the writer as well as the other workers sharing the condition
                // variable.
                w->done = true;
            }
            changed.notify_all();
        }
    };
    // hardware_concurrency may return 0 when the count is unknown, so at least one thread is
    // started.
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back(worker);

    int failed = 0;
    // Writes the finished blocks at the front; with `wait`, waits for the
    // first one.
    auto writeFinished = [&](bool wait) {
        for (;;) {
            std::shared_ptr<Work> w;
            {
                std::unique_lock lock(mutex);
                if (inHand.empty())
                    return;
                // Only the front block is ever waited for, so answers leave in input order even
                // when later blocks finish first.
                if (wait)
                    changed.wait(lock, [&] { return inHand.front()->done; });
                if (!inHand.front()->done)
                    return;
                w = inHand.front();
                inHand.pop_front();
            }
            // Writing happens outside the lock, so workers go on answering while the output
            // blocks.
            writeBytes(io, w->out);
            io.out.flush();
            failed += w->failures;
            // After the first block, only blocks that are already finished are written; the loop
            // stops at the first unfinished one.
            wait = false;
        }
    };
    // A block enters inHand and queue together under one lock, so the write order is the submit
    // order.
    auto submit = [&](std::shared_ptr<Work> w) {
        {
            std::lock_guard lock(mutex);
            inHand.push_back(w);
            queue.push_back(std::move(w));
        }
        changed.notify_all();
    };

    auto work = std::make_shared<Work>();
    LineReader::Line line;
    for (;;) {
        // Before waiting for input, answer what has been read so far.
        if (!work->lines.empty() && (work->lines.size() >= Block || !reader.lineWaiting())) {
            submit(std::exchange(work, std::make_shared<Work>()));
            writeFinished(false);
            // When nothing more is waiting, the front block is written before this thread blocks
            // in read, so the answer to what was already sent goes out first.
            if (!reader.lineWaiting())
                writeFinished(true);
        }
        // At most Window blocks of up to 1024 lines are in hand at once; reading waits for the
        // oldest block to be written.
        while (inHand.size() >= Window)
            writeFinished(true);
        if (!reader.next(line))
            break;
        work->lines.push_back(std::move(line));
    }
    // The last partial block, if any, is submitted at the end of input.
    if (!work->lines.empty())
        submit(std::move(work));
    while (!inHand.empty())
        writeFinished(true);
    {
        std::lock_guard lock(mutex);
        closing = true;
    }
    changed.notify_all();
    for (auto& t : pool)
        t.join();
    if (!isStdin)
        ::close(fd);
    // A read error is reported only after the answers to the lines read so far have gone out.
    if (reader.failed()) {
        io.err << "vyra-cli analyse: reading " << path << " failed\n";
        return 1;
    }
    // The exit code is 1 when any case failed or was incomplete, and 0 otherwise.
    return failed ? 1 : 0;
}

} // namespace

int analyseCommand(QStringList args, Io io)
{
    // --help prints the usage to standard output and succeeds.
    if (takeFlag(args, QStringLiteral("help"))) {
        usageError(io.out, "analyse");
        return 0;
    }
    bool hasDir = false, hasMkey = false, hasBatch = false, hasFactors = false;
    // Every option is taken out of args first, so whatever remains are the values of a single
    // case.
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
        return usageError(io.err, "analyse");
    };

    AnalysisInput in;
    // The measuring time defaults to now. in also serves as the default case for every batch line.
    in.measuredAt = DayNumber::now();
    // Factors come first from the data folder's settings, and then --factors overrides them.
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
    // A stored measurement can only be read from the main database of a data folder.
    if (hasMkey && !hasDir)
        return fail(QStringLiteral("--mkey needs --data-dir"));
    if (hasDir) {
        if (!loadProgramSets(dir, programs, &error)) {
            io.err << "vyra-cli analyse: " << error << "\n";
            return 1;
        }
    }
    // Closes the connections on every return once the program sets have loaded, error returns
    // included.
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
        // A batch takes all case data from its lines, so values and per-case options on the
        // command line are refused; --factors, --today and --data-dir still give the defaults for
        // every case.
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
        // With --mkey, values, sex, dates and quality all come from the database, so giving any of
        // them on the command line is an error.
        if (!args.isEmpty() || male || female || hasBirthday || hasMeasuredAt || hasQuality)
            return fail(
                QStringLiteral("--mkey takes the measurement and subject from the database"));
        if (!loadStoredCase(mkey, in, &error, &warning)) {
            io.err << "vyra-cli analyse: " << error << "\n";
            return 1;
        }
    } else {
        QString bad;
        // bad receives the first word that is not a number.
        const auto values = parseNumbers(args, &bad);
        if (!values) {
            // A number too large for a double (1e309) is written like one.
            static const QRegularExpression numeric(
                QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)[eE][+-]?\\d+$"));
            // For example 1e309 matches the pattern but overflows a double, so it is reported as
            // out of range rather than as not a number.
            return fail(numeric.match(bad).hasMatch()
                            ? QStringLiteral("\"%1\" is beyond the range of a number").arg(bad)
                            : QStringLiteral("\"%1\" is not a number").arg(bad));
        }
        if (values->size() != 24)
            return fail(QStringLiteral("24 values are needed; %1 given").arg(values->size()));
        std::copy(values->begin(), values->end(), in.values.begin());
        // Exactly one of --male and --female is needed; giving both or neither fails.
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
    // The warning from loadStoredCase is printed before the input check, whatever its outcome.
    if (!warning.isEmpty())
        io.err << "vyra-cli analyse: " << warning << "\n";
    if (const QString wrong = checkAnalysisInput(in); !wrong.isEmpty()) {
        // Bad input from the command line is a usage error. A stored measurement that fails the
        // check ends with 1 and no usage text.
        if (!hasMkey)
            return fail(wrong);
        io.err << "vyra-cli analyse: the stored measurement cannot be analysed: " << wrong << "\n";
        return 1;
    }

    Buffer out;
    // A single case also writes back its input, and it has no id.
    writeAnswer(out, in, programs, {}, true);
    out.put('\n');
    writeBytes(io, out);
    // An incomplete measurement still gets its answer written, but the command exits with 1.
    return isCompleteMeasurement(in.values) ? 0 : 1;
}

} // namespace vyra::cli
