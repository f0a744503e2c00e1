#pragma once

// Read-only access to a Jet 4 (Access 2000) database file through libmdb, as
// the database files of older installations are. Values are read from the
// raw row bytes: text and memo from their UTF-16 or compressed form (so
// characters outside the BMP and Chinese text stay intact), dates as the
// stored double (also before 1900), yes/no from the null mask, and a NULL
// apart from the zero-length string.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace vyra::store {

// The format of a database file, from its header.
enum class FileFormat
{
    Missing,
    Empty,
    SQLite,
    Jet3,
    Jet4,
    Unknown
};
FileFormat detectFormat(const QString& path);
QString formatName(FileFormat f);

class JetFile
{
public:
    enum class Type
    {
        Bool,
        Integer,
        Double,
        DateTime,
        Text,
        Memo,
        Binary,
        Other
    };
    struct Column
    {
        QString name;
        Type type;
        int size; // characters for text
    };

    // Opens the file read-only. Null with a message when it is not a Jet 4
    // file or cannot be read.
    static std::unique_ptr<JetFile> open(const QString& path, QString* error);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    QStringList tables() const;
    // The table's name as stored, found without regard to letter case;
    // empty when absent.
    QString findTable(const QString& name) const;
    std::vector<Column> columns(const QString& table) const;
    // Live rows as the table definition counts them.
    int rowCount(const QString& table) const;

    // Calls `sink` for every live row in stored order, values in the order of
    // columns(): QString (null QString for NULL), bool, qint64 or int,
    // double, QByteArray. A false from `sink` stops the reading.
    using RowSink = std::function<bool(const QVariantList& row)>;
    bool readRows(const QString& table, const RowSink& sink, QString* error) const;

private:
    JetFile() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A Jet file read by a child process of our own (the program
// "vyra-jet-reader"), so that a damaged file that sends the Jet library into
// an endless loop, a crash or unbounded memory costs only the child: the
// child has a memory limit and is ended when it gives no sign of progress
// for a while; either way the file counts as one that cannot be read. The
// waits are on the wall clock: they guard against a process that is stuck,
// which the program's clock knows nothing of.
class JetChild
{
public:
    struct Limits
    {
        qint64 silenceMs = 20000;             // no output for this long: ended
        qint64 totalMs = 30 * 60 * 1000;      // a whole table or catalog
        qint64 memoryBytes = qint64(2) << 30; // address space of the child
    };
    struct Table
    {
        QString name;
        std::vector<JetFile::Column> columns;
        int rowCount = 0; // live rows as the table definition counts them
    };

    // Reads the catalog. Null with a message when the child fails.
    static std::unique_ptr<JetChild> open(const QString& path, QString* error,
                                          const Limits& limits);
    // The reader program: $VYRA_JET_READER, beside this program, or in the
    // build tree.
    static QString readerProgram();

    const std::vector<Table>& tables() const { return tables_; }
    const Table* findTable(const QString& name) const; // case-insensitive
    // Every live row of the table in stored order, as JetFile::readRows.
    bool readRows(const QString& table, const JetFile::RowSink& sink, QString* error) const;

private:
    QString path_;
    Limits limits_;
    std::vector<Table> tables_;
};

// The child's side: writes the catalog (`table` empty) or the rows of one
// table of `path` to `out` in the form JetChild reads. Returns the exit code.
int runJetReader(const QString& path, const QString& table, int outFd);

// Text of a Jet 4 text or memo value: UTF-16LE, or "compressed" (FF FE,
// then runs of one byte per character switched by 00 bytes).
QString decodeJetText(const QByteArray& bytes);

} // namespace vyra::store
