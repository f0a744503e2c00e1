/*
 * Reads Access Jet 4 files through the mdbtools library and passes their rows on as lists of
 * QVariant. JetFile opens a file in the current process, lists its user tables and reads rows by
 * parsing again each row mdbtools fetches. JetChild does the same through a separate reader
 * program: runJetReader is that program's body and writes length-prefixed frames to a descriptor,
 * while runChild starts it under memory and time limits and decodes the frames in the parent.
 * JetChild::open runs the child once to learn each table's columns and row count, and every
 * readRows call runs it again for one table.
 */
#include "store/jetfile.h"

#include "core/datafolder.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

// glib before mdbtools, which uses its types without including it.
#include <glib.h>
#include <mdbtools.h>

#ifndef VYRA_JET_READER_BUILD
// Empty when the build gives no reader path; readerProgram then skips this candidate.
#define VYRA_JET_READER_BUILD ""
#endif

namespace vyra::store {

namespace {

quint32 le32(const unsigned char* p)
{
    // Little-endian read whatever the host order: bytes 01 02 00 00 give 0x201.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

JetFile::Type typeOf(int colType)
{
    // Several mdbtools column types share one JetFile type; types not listed become Other.
    switch (colType) {
    case MDB_BOOL:
        return JetFile::Type::Bool;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return JetFile::Type::Integer;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
        return JetFile::Type::Double;
    case MDB_DATETIME:
        return JetFile::Type::DateTime;
    case MDB_TEXT:
        return JetFile::Type::Text;
    case MDB_MEMO:
        return JetFile::Type::Memo;
    case MDB_OLE:
    case MDB_BINARY:
        return JetFile::Type::Binary;
    default:
        return JetFile::Type::Other;
    }
}

// The bytes of a memo or OLE value: inline, on one long-value page, or in a
// chain of long-value pages.
QByteArray readLongValue(MdbHandle* mdb, const unsigned char* p, int siz)
{
    // Fewer than 12 bytes cannot hold the header read below, so the value is empty.
    if (siz < 12)
        return {};
    const quint32 head = le32(p);
    // The top two bits of the first word choose the storage; the low 30 bits are the byte length.
    const quint32 length = head & 0x3fffffffu;
    // Inline: the bytes follow the 12-byte header in the row itself, cut to what the row actually
    // holds.
    if (head & 0x80000000u)
        return QByteArray(reinterpret_cast<const char*>(p + 12),
                          std::min<int>(int(length), siz - 12));
    quint32 pgRow = le32(p + 4);
    // One page: bytes 4 to 7 locate the single row holding the value, returned up to length bytes.
    if (head & 0x40000000u) {
        void* buf = nullptr;
        int off = 0;
        size_t len = 0;
        if (mdb_find_pg_row(mdb, int(pgRow), &buf, &off, &len) != 0)
            return {};
        // Only the low 13 bits of the returned offset are used as the position in the page.
        off &= 0x1fff;
        return QByteArray(static_cast<const char*>(buf) + off, int(std::min<size_t>(len, length)));
    }
    // Chain: each row begins with the 4-byte location of the next, then data. The walk stops at
    // location 0, at length bytes, at an unreadable row or after 100000 rows, so a looping chain
    // cannot run forever.
    QByteArray out;
    int guard = 0;
    while (pgRow != 0 && out.size() < int(length) && guard++ < 100000) {
        void* buf = nullptr;
        int off = 0;
        size_t len = 0;
        if (mdb_find_pg_row(mdb, int(pgRow), &buf, &off, &len) != 0 || len < 4)
            break;
        off &= 0x1fff;
        const auto* row = static_cast<const unsigned char*>(buf) + off;
        pgRow = le32(row);
        out.append(reinterpret_cast<const char*>(row + 4), int(len) - 4);
    }
    // The last row of a chain may carry bytes past the declared length; they are cut off.
    if (out.size() > int(length))
        out.truncate(int(length));
    return out;
}

} // namespace

QString decodeJetText(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = int(bytes.size());
    QString out;
    // FF FE marks compressed text: a zero byte switches between one-byte characters, the starting
    // mode, and two-byte little-endian units. FF FE 41 00 30 4E gives 'A' then the unit 0x4E30. A
    // lone last byte in two-byte mode is dropped.
    if (n >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        bool compressed = true;
        int i = 2;
        out.reserve(n);
        while (i < n) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out += QChar(char16_t(p[i]));
                ++i;
            } else if (i + 1 < n) {
                out += QChar(char16_t(p[i] | p[i + 1] << 8));
                i += 2;
            } else {
                break;
            }
        }
        return out;
    }
    // Without the marker the bytes are read as UTF-16 in host order; an odd last byte is ignored.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), n / 2);
}

FileFormat detectFormat(const QString& path)
{
    // A dangling symbolic link fails exists() but still counts as present and is tried.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return FileFormat::Missing;
    // Only a regular file is read: a FIFO would block.
    const int fd = openRegularFile(path);
    QFile f;
    // QFile takes the descriptor with AutoCloseHandle and closes it; it is closed here only when
    // QFile refused it.
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return FileFormat::Unknown;
    }
    // 32 bytes cover both signatures: the SQLite text at offset 0 and the Jet text at offset 4
    // with the version byte at 0x14.
    const QByteArray head = f.read(32);
    if (head.isEmpty())
        return FileFormat::Empty;
    if (head.startsWith(QByteArrayLiteral("SQLite format 3")))
        return FileFormat::SQLite;
    // A Jet signature with any other version byte falls through to Unknown.
    if (head.size() >= 0x15 && head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB")) {
        const char version = head.at(0x14);
        if (version == 0)
            return FileFormat::Jet3;
        if (version == 1)
            return FileFormat::Jet4;
    }
    return FileFormat::Unknown;
}

QString formatName(FileFormat f)
{
    switch (f) {
    case FileFormat::Missing:
        return QStringLiteral("missing");
    case FileFormat::Empty:
        return QStringLiteral("empty file");
    case FileFormat::SQLite:
        return QStringLiteral("SQLite");
    case FileFormat::Jet3:
        return QStringLiteral("Jet 3 (Access 97)");
    case FileFormat::Jet4:
        return QStringLiteral("Jet 4 (Access 2000)");
    case FileFormat::Unknown:
        return QStringLiteral("not a database");
    }
    return {};
}

// Owns the mdbtools handle for the life of the JetFile; the table list is filled once in open.
struct JetFile::Impl
{
    MdbHandle* mdb = nullptr;
    QStringList tables;
    ~Impl()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

JetFile::~JetFile() = default;

std::unique_ptr<JetFile> JetFile::open(const QString& path, QString* error)
{
    const FileFormat fmt = detectFormat(path);
    // Jet 3 files are refused as well as non-database files; the message names the detected
    // format.
    if (fmt != FileFormat::Jet4) {
        if (error)
            *error = QStringLiteral("%1 is not a Jet 4 database (%2)").arg(path, formatName(fmt));
        return nullptr;
    }
    std::unique_ptr<JetFile> file(new JetFile);
    file->d = std::make_unique<Impl>();
    const QByteArray native = QFile::encodeName(path);
    file->d->mdb = mdb_open(native.constData(), MDB_NOFLAGS);
    // Returning nullptr here destroys file and its Impl, which closes any handle already opened.
    if (!file->d->mdb || !mdb_read_catalog(file->d->mdb, MDB_TABLE)) {
        if (error)
            *error = QStringLiteral("%1 cannot be read as a Jet 4 database").arg(path);
        return nullptr;
    }
    MdbHandle* mdb = file->d->mdb;
    for (unsigned int i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        // Only user tables are listed; system tables and other catalog objects are skipped.
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            file->d->tables << QString::fromUtf8(entry->object_name);
    }
    return file;
}

QStringList JetFile::tables() const
{
    return d->tables;
}

QString JetFile::findTable(const QString& name) const
{
    // Names match regardless of case, and the stored spelling is returned for mdbtools; an unknown
    // name gives an empty string.
    for (const QString& t : d->tables)
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

namespace {

struct TableHandle
{
    // Frees the table definition on every return path of the function that opened it.
    MdbTableDef* table = nullptr;
    ~TableHandle()
    {
        if (table)
            mdb_free_tabledef(table);
    }
};

bool openTable(MdbHandle* mdb, const QString& name, TableHandle& h)
{
    QByteArray n = name.toUtf8();
    h.table = mdb_read_table_by_name(mdb, n.data(), MDB_TABLE);
    if (!h.table)
        return false;
    mdb_read_columns(h.table);
    return true;
}

} // namespace

std::vector<JetFile::Column> JetFile::columns(const QString& table) const
{
    std::vector<Column> out;
    TableHandle h;
    if (!openTable(d->mdb, findTable(table), h))
        return out;
    for (unsigned int i = 0; i < h.table->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(h.table->columns, i));
        const Type t = typeOf(col->col_type);
        // Text sizes are halved, so a column of 100 bytes reports 50 characters; other types
        // report 0.
        out.push_back({QString::fromUtf8(col->name), t, t == Type::Text ? col->col_size / 2 : 0});
    }
    return out;
}

int JetFile::rowCount(const QString& table) const
{
    TableHandle h;
    if (!openTable(d->mdb, findTable(table), h))
        return 0;
    // The count comes from the table definition; a missing table gives 0.
    return int(h.table->num_rows);
}

bool JetFile::readRows(const QString& table, const RowSink& sink, QString* error) const
{
    TableHandle h;
    if (!openTable(d->mdb, findTable(table), h)) {
        if (error)
            *error = QStringLiteral("table %1 not found").arg(table);
        return false;
    }
    MdbHandle* mdb = d->mdb;
    MdbTableDef* t = h.table;
    const unsigned int ncols = t->num_cols;
    std::vector<MdbColumn*> cols(ncols);
    for (unsigned int i = 0; i < ncols; ++i)
        cols[i] = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
    // Buffer for mdb_crack_row, larger than the column count and with at least one slot even for a
    // table without columns.
    std::vector<MdbField> fields(std::max<unsigned int>(ncols, 1) + 8);
    mdb_rewind_table(t);
    QVariantList row;
    while (mdb_fetch_row(t)) {
        // mdb_fetch_row has read the live row cur_row - 1 of the page in
        // pg_buf; crack it again to reach the raw values.
        int start = 0;
        size_t size = 0;
        if (mdb_find_row(mdb, int(t->cur_row) - 1, &start, &size) != 0) {
            if (error)
                *error = QStringLiteral("a row of %1 cannot be read").arg(table);
            return false;
        }
        // As with long values, only the low 13 bits of the row position are its offset in the
        // page.
        start &= 0x1fff;
        if (mdb_crack_row(t, start, size, fields.data()) < 0) {
            if (error)
                *error = QStringLiteral("a row of %1 cannot be read").arg(table);
            return false;
        }
        row.clear();
        for (unsigned int i = 0; i < ncols; ++i) {
            const MdbField& f = fields[i];
            const MdbColumn* c = cols[i];
            const auto* p = mdb->pg_buf + f.start;
            // A Bool value is carried by the null flag: true when the flag is clear, false when
            // set, never a null QVariant.
            if (c->col_type == MDB_BOOL) {
                row << QVariant(!f.is_null);
                continue;
            }
            // Nulls are typed by column; DateTime, Double and Other columns all give a null
            // double.
            if (f.is_null) {
                switch (typeOf(c->col_type)) {
                case Type::Text:
                case Type::Memo:
                    row << QVariant(QMetaType::fromType<QString>());
                    break;
                case Type::Binary:
                    row << QVariant(QMetaType::fromType<QByteArray>());
                    break;
                case Type::Integer:
                    row << QVariant(QMetaType::fromType<int>());
                    break;
                default:
                    row << QVariant(QMetaType::fromType<double>());
                    break;
                }
                continue;
            }
            // Values are copied with memcpy because a field's start in the page need not be
            // aligned; they are read in host order.
            switch (c->col_type) {
            case MDB_BYTE:
                row << QVariant(int(p[0]));
                break;
            case MDB_INT: {
                qint16 v;
                std::memcpy(&v, p, 2);
                row << QVariant(int(v));
                break;
            }
            case MDB_LONGINT: {
                qint32 v;
                std::memcpy(&v, p, 4);
                row << QVariant(int(v));
                break;
            }
            case MDB_FLOAT: {
                float v;
                std::memcpy(&v, p, 4);
                row << QVariant(double(v));
                break;
            }
            case MDB_DOUBLE:
            case MDB_DATETIME: {
                double v;
                std::memcpy(&v, p, 8);
                row << QVariant(v);
                break;
            }
            case MDB_MONEY: {
                qint64 v;
                std::memcpy(&v, p, 8);
                // Money is a 64-bit integer scaled by 10000: 12345 becomes 1.2345.
                row << QVariant(double(v) / 10000.0);
                break;
            }
            case MDB_TEXT:
                row << QVariant(decodeJetText(QByteArray(reinterpret_cast<const char*>(p), f.siz)));
                break;
            case MDB_MEMO:
                row << QVariant(decodeJetText(readLongValue(mdb, p, f.siz)));
                break;
            case MDB_OLE:
                row << QVariant(readLongValue(mdb, p, f.siz));
                break;
            default:
                // Any other type is passed on as its raw bytes.
                row << QVariant(QByteArray(reinterpret_cast<const char*>(p), f.siz));
                break;
            }
        }
        // A sink that returns false ends the reading early, which still counts as success.
        if (!sink(row))
            break;
    }
    return true;
}

} // namespace vyra::store

// --- The child process -------------------------------------------------------

namespace vyra::store {

namespace {

// The stream between child and parent: frames of a 4-byte length and a
// QDataStream body. Frame kinds: 'T' table (name, columns, row count), 'R'
// row, 'E' end (rows read), 'X' error (text).
void writeFrame(int fd, const QByteArray& body)
{
    // The length goes out in QDataStream's big-endian order, which FrameReader::next decodes by
    // hand: a 300-byte body gets the prefix 00 00 01 2C.
    QByteArray frame;
    QDataStream s(&frame, QIODevice::WriteOnly);
    s << quint32(body.size());
    frame += body;
    const char* p = frame.constData();
    qsizetype left = frame.size();
    // Loops until the whole frame is written and retries on EINTR; any other failure ends the
    // process at once with code 3.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            ::_exit(3);
        }
        p += n;
        left -= n;
    }
}

template <typename... T> QByteArray body(char kind, const T&... values)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    // Qt_6_0 is set on both sides of the pipe, so the serialized QString and QVariant layout
    // matches.
    s.setVersion(QDataStream::Qt_6_0);
    s << qint8(kind);
    (s << ... << values);
    return b;
}

// Frames of a child's output as they come. A frame larger than any row can
// be ends the reading.
class FrameReader
{
public:
    // 64 MiB cap on a frame's announced length; a larger one marks the stream bad for good.
    static constexpr quint32 MaxFrame = 64u << 20;

    void append(const QByteArray& bytes) { buffer_ += bytes; }
    // The next whole frame; false when none is complete yet or on garbage.
    bool next(QByteArray& frame)
    {
        if (bad_ || buffer_.size() - at_ < 4)
            return false;
        const auto* p = reinterpret_cast<const uchar*>(buffer_.constData() + at_);
        const quint32 n = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        if (n > MaxFrame) {
            bad_ = true;
            return false;
        }
        // An incomplete frame stays in the buffer until more bytes arrive.
        if (buffer_.size() - at_ < qsizetype(4 + n))
            return false;
        frame = buffer_.mid(at_ + 4, n);
        at_ += 4 + n;
        // Consumed bytes are removed only once more than 1 MiB has piled up, so the buffer is not
        // shifted after every frame.
        if (at_ > (1 << 20)) {
            buffer_.remove(0, at_);
            at_ = 0;
        }
        return true;
    }
    bool bad() const { return bad_; }
    // True when every byte received has been taken out as frames.
    bool empty() const { return buffer_.size() == at_; }

private:
    QByteArray buffer_;
    qsizetype at_ = 0;
    bool bad_ = false;
};

// Runs the reader program on `path` and hands every frame to `onFrame`
// (false: stop). Ends the child when it is silent too long; its memory is
// limited. Error text when it did not end well.
bool runChild(const QString& path, const QString& table, const JetChild::Limits& limits,
              const std::function<bool(QDataStream&, char)>& onFrame, QString* error, bool* ended)
{
    *ended = false;
    const QString program = JetChild::readerProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("the Jet reader program vyra-jet-reader is not installed");
        return false;
    }
    QProcess child;
    // Only standard output carries frames; the child's standard error is discarded.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    const rlim_t memory = rlim_t(limits.memoryBytes);
    // Runs in the child before the program starts: caps its address space at limits.memoryBytes
    // and turns off core files.
    child.setChildProcessModifier([memory] {
        const rlimit r{memory, memory};
        ::setrlimit(RLIMIT_AS, &r);
        const rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
    });
    QStringList args{path};
    if (!table.isEmpty())
        args << table;
    child.start(program, args);
    // Start-up may take at most 10 s.
    if (!child.waitForStarted(10000)) {
        *error = QStringLiteral("the Jet reader could not be started: %1").arg(child.errorString());
        return false;
    }
    FrameReader frames;
    bool stopped = false;
    bool silent = false;
    QElapsedTimer quiet, running;
    quiet.start();
    running.start();
    // Reads each complete frame's kind byte before onFrame sees it. An E or X frame sets ended,
    // which tells a finished reading from one cut short; after onFrame returns false no more
    // frames are delivered.
    auto drain = [&] {
        QByteArray frame;
        while (!stopped && frames.next(frame)) {
            QDataStream s(frame);
            s.setVersion(QDataStream::Qt_6_0);
            qint8 kind = 0;
            s >> kind;
            if (char(kind) == 'E' || char(kind) == 'X')
                *ended = true;
            if (!onFrame(s, char(kind)))
                stopped = true;
        }
    };
    // Polls in 100 ms steps; any output resets the silence timer, while the total timer runs from
    // the start.
    while (!stopped && !frames.bad()) {
        if (child.waitForReadyRead(100)) {
            frames.append(child.readAllStandardOutput());
            quiet.restart();
            drain();
            continue;
        }
        if (child.state() == QProcess::NotRunning)
            break;
        // Either limit ends the loop; the child is then killed below.
        if (quiet.elapsed() > limits.silenceMs || running.elapsed() > limits.totalMs) {
            silent = true;
            break;
        }
    }
    // A child still running is killed, whether it was too slow or the caller stopped early.
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
    }
    // Bytes the child wrote before ending are read too, so frames still in the pipe reach onFrame.
    frames.append(child.readAllStandardOutput());
    drain();
    // A stop asked for by onFrame counts as success here; the caller judges why it stopped.
    if (stopped)
        return true;
    if (silent) {
        *error = running.elapsed() > limits.totalMs
                     ? QStringLiteral("reading the file took longer than %1 minutes")
                           .arg(limits.totalMs / 60000)
                     : QStringLiteral("reading the file made no progress for %1 s")
                           .arg(limits.silenceMs / 1000);
        return false;
    }
    if (frames.bad() || !*ended) {
        // Exit code 4 is the one runJetReader's new-handler uses when an allocation fails.
        if (child.exitStatus() == QProcess::CrashExit)
            *error = QStringLiteral("reading the file crashed the Jet reader");
        else if (child.exitCode() == 4)
            *error = QStringLiteral("reading the file took more memory than allowed");
        else
            *error = QStringLiteral("the Jet reader ended without finishing (exit code %1)")
                         .arg(child.exitCode());
        return false;
    }
    return true;
}

} // namespace

QString JetChild::readerProgram()
{
    // Tried in order: the VYRA_JET_READER variable, vyra-jet-reader beside the running
    // application, then the build-time path; the first executable regular file wins.
    QStringList candidates{qEnvironmentVariable("VYRA_JET_READER")};
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/vyra-jet-reader");
    candidates << QStringLiteral(VYRA_JET_READER_BUILD);
    for (const QString& c : candidates)
        if (!c.isEmpty() && QFileInfo(c).isExecutable() && QFileInfo(c).isFile())
            return c;
    return {};
}

std::unique_ptr<JetChild> JetChild::open(const QString& path, QString* error, const Limits& limits)
{
    const FileFormat fmt = detectFormat(path);
    if (fmt != FileFormat::Jet4) {
        if (error)
            *error = QStringLiteral("%1 is not a Jet 4 database (%2)").arg(path, formatName(fmt));
        return nullptr;
    }
    std::unique_ptr<JetChild> file(new JetChild);
    file->path_ = path;
    file->limits_ = limits;
    QString childError, why;
    bool ended = false;
    // An empty table name makes the child describe the file: one T frame per table, then E, no
    // rows.
    const bool ok = runChild(
        path, {}, limits,
        [&](QDataStream& s, char kind) {
            if (kind == 'T') {
                Table t;
                quint32 columns = 0;
                s >> t.name >> t.rowCount >> columns;
                // At most 4096 columns are read per table, and reading stops once the stream
                // reports an error.
                for (quint32 i = 0; i < columns && i < 4096 && s.status() == QDataStream::Ok; ++i) {
                    JetFile::Column c;
                    qint32 type = 0, size = 0;
                    s >> c.name >> type >> size;
                    // An out-of-range type number is clamped into the enum, so unknown values
                    // become Other.
                    c.type = JetFile::Type(std::clamp(type, 0, int(JetFile::Type::Other)));
                    c.size = size;
                    t.columns.push_back(c);
                }
                // A malformed T frame or a negative row count stops the reading of the child's
                // output.
                if (s.status() != QDataStream::Ok || t.rowCount < 0)
                    return false;
                file->tables_.push_back(std::move(t));
            } else if (kind == 'X') {
                s >> childError;
            }
            return true;
        },
        &why, &ended);
    // An X frame fails the open even when runChild succeeded.
    if (!ok || !childError.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 cannot be read as a Jet 4 database: %2")
                         .arg(path, childError.isEmpty() ? why : childError);
        return nullptr;
    }
    return file;
}

const JetChild::Table* JetChild::findTable(const QString& name) const
{
    for (const Table& t : tables_)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool JetChild::readRows(const QString& table, const JetFile::RowSink& sink, QString* error) const
{
    // Only tables found when the file was opened can be read; for others no child is started.
    const Table* t = findTable(table);
    if (!t) {
        if (error)
            *error = QStringLiteral("table %1 not found").arg(table);
        return false;
    }
    QString childError, why;
    bool ended = false, malformed = false, tooMany = false;
    qint64 rows = 0;
    QVariantList row;
    const bool ok = runChild(
        path_, t->name, limits_,
        [&](QDataStream& s, char kind) {
            if (kind == 'R') {
                s >> row;
                // A row must carry exactly as many values as the table has columns.
                if (s.status() != QDataStream::Ok || row.size() != qsizetype(t->columns.size())) {
                    malformed = true;
                    return false;
                }
                // A damaged page chain can send the reader round in a circle:
                // more rows than the table holds end the reading.
                if (++rows > t->rowCount) {
                    tooMany = true;
                    return false;
                }
                // The caller's sink decides whether to go on; false ends the child.
                return sink(row);
            }
            if (kind == 'X')
                s >> childError;
            return true;
        },
        &why, &ended);
    // Checked before runChild's result, since both cases stop the reading from onFrame, which
    // runChild reports as success.
    if (malformed || tooMany) {
        if (error)
            *error = tooMany ? QStringLiteral("%1 is damaged: it gives more rows than its %2")
                                   .arg(t->name)
                                   .arg(t->rowCount)
                             : QStringLiteral("a row of %1 cannot be read").arg(t->name);
        return false;
    }
    if (!ok || !childError.isEmpty()) {
        if (error)
            *error = childError.isEmpty() ? why : childError;
        return false;
    }
    return true;
}

int runJetReader(const QString& path, const QString& table, int outFd)
{
    // Whatever the library does, this process ends: memory is limited by
    // the parent, and an allocation that fails ends it with code 4.
    std::set_new_handler([] { ::_exit(4); });
    QString error;
    auto jet = JetFile::open(path, &error);
    if (!jet) {
        writeFrame(outFd, body('X', error));
        return 1;
    }
    // Without a table the child only describes the file: per table a T frame with name, row count,
    // column count and each column's name, type and size, then an E frame with the number of
    // tables.
    if (table.isEmpty()) {
        for (const QString& t : jet->tables()) {
            const auto cols = jet->columns(t);
            QByteArray b;
            QDataStream s(&b, QIODevice::WriteOnly);
            s.setVersion(QDataStream::Qt_6_0);
            // These fields and their order must match what JetChild::open reads from a T frame.
            s << qint8('T') << t << qint32(jet->rowCount(t)) << quint32(cols.size());
            for (const auto& c : cols)
                s << c.name << qint32(c.type) << qint32(c.size);
            writeFrame(outFd, b);
        }
        writeFrame(outFd, body('E', quint32(jet->tables().size())));
        return 0;
    }
    quint32 rows = 0;
    // Each row goes out as its own R frame as soon as it is read; the closing E frame carries the
    // number of rows sent.
    const bool ok = jet->readRows(
        table,
        [&](const QVariantList& row) {
            writeFrame(outFd, body('R', row));
            ++rows;
            return true;
        },
        &error);
    if (!ok) {
        writeFrame(outFd, body('X', error));
        return 1;
    }
    writeFrame(outFd, body('E', rows));
    return 0;
}

} // namespace vyra::store
