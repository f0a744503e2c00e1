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
enum class FileFormat { Missing, Empty, SQLite, Jet3, Jet4, Unknown };
FileFormat detectFormat(const QString& path);
QString formatName(FileFormat f);

class JetFile
{
public:
    enum class Type { Bool, Integer, Double, DateTime, Text, Memo, Binary, Other };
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

// Text of a Jet 4 text or memo value: UTF-16LE, or "compressed" (FF FE,
// then runs of one byte per character switched by 00 bytes).
QString decodeJetText(const QByteArray& bytes);

} // namespace vyra::store
