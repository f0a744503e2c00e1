/*
 * Exports the chosen tables of the main database into a transfer file and imports them back:
 * programs (EkPro, EkPrDt), records (EkCust, EkData), or both. Export copies the template into a
 * working copy in the data folder and fills it in one transaction. The filled copy then replaces
 * the destination through a temporary file and a rename. Import copies the transfer file into a
 * working copy, which may be SQLite or Jet4, and resolves each plan against its tables. It checks
 * the values, then deletes (Replace) and appends inside one transaction on the main database. A
 * main database file is attached and copied in SQL, a PostgreSQL server is fed row by row, and
 * WorkingCopy cleans up on every return.
 */
#include "store/transfer.h"

#include "core/daynumber.h"
#include "core/privatefiles.h"
#include "store/backup.h"
#include "store/connections.h"
#include "store/conversion.h"
#include "store/dialect.h"
#include "store/jetfile.h"
#include "store/measurementstore.h"
#include "store/rowcopy.h"
#include "store/rowio.h"
#include "store/schema.h"
#include "store/serverwatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra::store {

namespace {

// --- What travels ------------------------------------------------------------

// The fields carried per table: required ones must exist in the source
// table; the optional group is copied up to its first missing field.
struct Plan
{
    QString table;
    QStringList required;
    QStringList optional;
    // Used as the ORDER BY of an ordered copy; copyTableSql slices a table into key ranges only
    // when this is exactly "MKEY".
    QString order; // export order
};

// Inclusive at both ends: numbered("EK", 1, 24) gives the 24 names EK1 to EK24.
QStringList numbered(const QString& stem, int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << stem + QString::number(i);
    return out;
}

// Each plan is built once, on first use, as a function-local static. The optional group runs
// ProFN, ProScrp1-4, ProPrg1-4, ProParm1-4 in that order, so a source lacking ProPrg1 keeps ProFN
// and the four scripts and drops every field after them.
const Plan& planEkPro()
{
    static const Plan p{
        QStringLiteral("EkPro"),
        {QStringLiteral("ProNo"), QStringLiteral("ProName"), QStringLiteral("ProData"),
         QStringLiteral("ProPict"), QStringLiteral("ProScal"), QStringLiteral("PrtFG")},
        QStringList{QStringLiteral("ProFN")} << numbered(QStringLiteral("ProScrp"), 1, 4)
                                             << numbered(QStringLiteral("ProPrg"), 1, 4)
                                             << numbered(QStringLiteral("ProParm"), 1, 4),
        QStringLiteral("ProNo, MKEY")};
    return p;
}

const Plan& planEkPrDt()
{
    static const Plan p{QStringLiteral("EkPrDt"),
                        {QStringLiteral("ProNo"), QStringLiteral("ProSubN"),
                         QStringLiteral("ProNote"), QStringLiteral("ProAnd"),
                         QStringLiteral("ProCond"), QStringLiteral("ProEng"),
                         QStringLiteral("ProFlg"), QStringLiteral("PrtFG")},
                        {QStringLiteral("ProAGL"), QStringLiteral("ProAGH")},
                        QStringLiteral("MKEY")};
    return p;
}

const Plan& planEkCust()
{
    // The export order puts subjects by number, with the row identity breaking ties, so duplicate
    // numbers still come out in a stable order.
    static const Plan p{QStringLiteral("EkCust"),
                        {QStringLiteral("CustNo"), QStringLiteral("Name"), QStringLiteral("Sex"),
                         QStringLiteral("DBirth"), QStringLiteral("Addr"), QStringLiteral("Tel"),
                         QStringLiteral("Tel2"), QStringLiteral("Tel3"), QStringLiteral("EMail"),
                         QStringLiteral("BType"), QStringLiteral("Height"),
                         QStringLiteral("Weight"), QStringLiteral("Memo"),
                         QStringLiteral("CustCat"), QStringLiteral("CustFG"),
                         QStringLiteral("PrtFG")},
                        {QStringLiteral("PreMea")},
                        QStringLiteral("CustNo, %1").arg(dialect::rowIdentity())};
    return p;
}

const Plan& planEkData()
{
    // EK1 to EK24 are required, so a source table lacking any one measurement field cannot be
    // resolved; STD and Simulated are optional.
    static const Plan p{QStringLiteral("EkData"),
                        QStringList{QStringLiteral("CustNo"), QStringLiteral("EkDate"),
                                    QStringLiteral("EkVota"), QStringLiteral("MEMO1"),
                                    QStringLiteral("MEMO2"), QStringLiteral("AutoKey")}
                            << numbered(QStringLiteral("EK"), 1, 24) << QStringLiteral("PrtFG"),
                        {QStringLiteral("STD"), QStringLiteral("Simulated")},
                        QStringLiteral("MKEY")};
    return p;
}

std::vector<const Plan*> plansOf(TransferChoice choice)
{
    // The programs come before the records, and within each group the head table comes before the
    // detail table. With both flags false the list is empty and an export writes only the
    // template's empty tables.
    std::vector<const Plan*> out;
    if (choice.programs)
        out = {&planEkPro(), &planEkPrDt()};
    if (choice.records) {
        out.push_back(&planEkCust());
        out.push_back(&planEkData());
    }
    return out;
}

// A plan resolved against the source table's columns.
struct Resolved
{
    const Plan* plan = nullptr;
    QString sourceTable;      // as the source spells it
    QStringList fields;       // destination names
    QStringList sourceNames;  // as the source spells them
    QList<int> sourceIndexes; // into the source's columns
};

bool resolve(const Plan& plan, const QString& sourceTable, const QStringList& columns, Resolved* r,
             QStringList* missing, QStringList* notes)
{
    // The plan's names are matched to the source's columns regardless of letter case: "custno" in
    // the source resolves CustNo.
    auto find = [&](const QString& f) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(f, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    *r = Resolved{&plan, sourceTable, {}, {}, {}};
    bool whole = true;
    auto take = [&](const QString& f, int i) {
        r->fields << f;
        r->sourceNames << columns[i];
        r->sourceIndexes << i;
    };
    // Every missing required field is listed, not just the first, and the result turns false while
    // the fields that exist are still taken.
    for (const QString& f : plan.required) {
        const int i = find(f);
        if (i < 0) {
            *missing << plan.table + QLatin1Char('.') + f;
            whole = false;
        } else {
            take(f, i);
        }
    }
    // The optional group stops at its first gap with one note. If EkData has STD but not
    // Simulated, only STD is taken; a later optional field present after a gap is also left out.
    for (const QString& f : plan.optional) {
        const int i = find(f);
        if (i < 0) {
            *notes << QStringLiteral("%1 has no %2: the fields from %2 on stay empty")
                          .arg(plan.table, f);
            break;
        }
        take(f, i);
    }
    return whole;
}

// A table or field absent from the main schema counts as Text, which the value checks below then
// treat as an unlimited text.
FieldType typeOf(const QString& table, const QString& field)
{
    const TableDef* t = findTable(DbKind::Main, table);
    const FieldDef* f = t ? t->field(field) : nullptr;
    return f ? f->type : FieldType::Text;
}

// The SELECT expression of one field for a copy between two files of ours.
QString selectExpression(const Resolved& r, int i, const QString& source)
{
    const QString col = source + QLatin1Char('.') + r.sourceNames[i];
    // A yes/no field is copied as 0 or 1: NULL and 0 give 0, and any other stored value gives 1.
    if (typeOf(r.plan->table, r.fields[i]) == FieldType::YesNo)
        return QStringLiteral("CASE WHEN coalesce(%1, 0) = 0 THEN 0 ELSE 1 END").arg(col);
    return col;
}

QString insertSql(const QString& table, const QStringList& fields)
{
    // One placeholder per field: the fields ProNo and ProName give "INSERT INTO EkPro (ProNo,
    // ProName) VALUES (?, ?)".
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, fields.join(QStringLiteral(", ")),
             QStringList(int(fields.size()), QStringLiteral("?")).join(QStringLiteral(", ")));
}

// --- Files -------------------------------------------------------------------

QByteArray native(const QString& path)
{
    // The path in the file system's encoding, for the POSIX calls below.
    return QFile::encodeName(path);
}

// Copies `from` to the open descriptor `out`. Returns 0 or errno.
int copyInto(const QString& from, int out)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO or a device node; the flag is cleared once
    // the file has proved to be a regular file, so the reads below block as usual.
    const int in = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return errno;
    struct stat st
    {
    };
    // Only a regular file is copied: a folder gives EISDIR and any other kind of file gives
    // EINVAL.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = errno ? errno : EINVAL;
        ::close(in);
        return S_ISDIR(st.st_mode) ? EISDIR : (S_ISREG(st.st_mode) ? e : EINVAL);
    }
    ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
    // A 1 MiB buffer, reused for every read.
    std::vector<char> buffer(1 << 20);
    int result = 0;
    for (;;) {
        // EINTR retries the read; any other error ends the copy with its errno, and a read of 0
        // bytes is the end of the file.
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = errno;
            break;
        }
        if (n == 0)
            break;
        // A write may take fewer bytes than asked, so the rest of the same chunk is written until
        // all n are out. An error breaks only this inner loop, and the check just below then
        // leaves the outer one.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                result = errno;
                break;
            }
            done += w;
        }
        if (result)
            break;
    }
    ::close(in);
    // The caller owns `out` and closes it; fsync here means a result of 0 covers data that has
    // reached the disk, not only the cache.
    if (!result && ::fsync(out) != 0)
        result = errno;
    return result;
}

// Copies `from` over `to` (the working copy). Returns 0 or errno.
int copyFile(const QString& from, const QString& to, const TransferCallbacks& cb)
{
    // A nonzero errno from the writeFault callback fails the copy before the destination is
    // touched.
    if (cb.writeFault)
        if (const int e = cb.writeFault(to))
            return e;
    // The old file is removed first, so a link or a read-only file at `to` is replaced by a new
    // file instead of being written through.
    QFile::remove(to);
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    ::fchmod(out, 0600);
    int result = copyInto(from, out);
    if (::close(out) != 0 && !result)
        result = errno;
    // A failed copy leaves no partial file at `to`.
    if (result)
        QFile::remove(to);
    return result;
}

// Writes a copy of `from` to `to` through a temporary file in the same
// folder, flushed and renamed over `to`: `to` is the old file or the whole
// new one. Returns 0 or errno.
int copyFileAtomically(const QString& from, const QString& to, const TransferCallbacks& cb)
{
    const QFileInfo target(to);
    const QString folder = target.absolutePath();
    // The folder is opened before anything is written, so that it can be fsynced after the rename.
    // A missing folder fails here with ENOENT or ENOTDIR, which exportTransfer reports as a
    // missing destination.
    const int folderFd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return errno;
    if (cb.writeFault) {
        if (const int e = cb.writeFault(to)) {
            ::close(folderFd);
            return e;
        }
    }
    // The temporary file is a hidden name beside the target, ".<name>." followed by six characters
    // that mkstemp replaces. Being in the same folder keeps the rename on one file system.
    QByteArray temp =
        native(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    const int out = ::mkstemp(temp.data());
    if (out < 0) {
        const int e = errno;
        ::close(folderFd);
        return e;
    }
    ::fchmod(out, 0600);
    int result = copyInto(from, out);
    if (::close(out) != 0 && !result)
        result = errno;
    // The rename happens only after the data was fsynced and the file closed without error, so
    // `to` is either untouched or the complete copy.
    if (!result && ::rename(temp.constData(), native(to).constData()) != 0)
        result = errno;
    // On failure only the temporary file goes, and the old target stays as it was.
    if (result)
        ::unlink(temp.constData());
    else
        ::fsync(folderFd); // the rename itself reaches the disk
    ::close(folderFd);
    return result;
}

// Removes the working copy however the operation ends.
struct WorkingCopy
{
    QString path;
    // The transfer file in the data folder itself (exported there, or
    // imported from there) is the working copy and stays.
    bool keep = false;
    // Beside the working copy while it is in use: a program killed in the
    // middle leaves the mark, and the next start removes both.
    QString mark;
    // The mark is created before the stale files are removed, so a program killed from this point
    // on always leaves a mark behind.
    WorkingCopy(QString p, bool keepFile) : path(std::move(p)), keep(keepFile)
    {
        if (!keep) {
            mark = QFileInfo(path).absolutePath() + QLatin1Char('/') +
                   QLatin1String(TransferWorkingMark);
            createPrivateFile(mark);
        }
        // Clears whatever an earlier run left at this path; for a kept file remove() does nothing.
        remove();
    }
    ~WorkingCopy()
    {
        // The transfer connection is closed first, so the files are no longer held open when they
        // are removed.
        closeConnection(QString::fromLatin1(ConnectionNames::TransferDb));
        remove();
        if (!mark.isEmpty())
            QFile::remove(mark);
    }
    // Notes in the mark which file the working copy is, so that only that
    // file is ever removed for it.
    void recordMark() const
    {
        struct stat st
        {
        };
        // Does nothing without a mark or before the working copy exists. Otherwise it writes the
        // decimal device and inode numbers joined by ':'.
        if (mark.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
            return;
        QFile f(mark);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::number(quint64(st.st_dev)) + ':' +
                    QByteArray::number(quint64(st.st_ino)));
    }
    // The working copy is the result (an export into the data folder).
    void keepFile()
    {
        // Once kept, the file is never removed by this object, and its mark is deleted at once
        // because no cleanup is due.
        keep = true;
        if (!mark.isEmpty())
            QFile::remove(mark);
        mark.clear();
    }
    void remove() const
    {
        if (keep)
            return;
        // SQLite's -journal, -wal and -shm side files go along with the copy itself.
        for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm")}) {
            const QString f = path + suffix;
            // isSymLink also catches a dangling link, which isFile alone would miss; the link
            // itself is removed, not its target.
            if (QFileInfo(f).isFile() || QFileInfo(f).isSymLink()) {
                QFile(f).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                QFile::remove(f);
            }
        }
    }
};

bool sameFolder(const QString& a, const QString& b)
{
    // Canonical paths resolve links and "..". A folder that does not exist gives an empty path,
    // which never matches, and only `a` is trimmed of spaces.
    const QString ca = QFileInfo(a.trimmed()).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// --- Progress ---------------------------------------------------------------

// Each step and each row is one unit; the bar shows the units done out of
// all the units of the operation.
class Progress
{
public:
    explicit Progress(const TransferCallbacks& cb) : cb_(cb) {}
    // Never below 1, so report() never divides by zero.
    void setTotal(qint64 units) { total_ = std::max<qint64>(1, units); }
    void add(qint64 units = 1)
    {
        done_ += units;
        report();
    }
    void finish()
    {
        if (cb_.progress)
            cb_.progress(TransferProgressMaximum);
    }
    void pump() const
    {
        if (cb_.pumpEvents)
            cb_.pumpEvents();
    }

private:
    void report()
    {
        // The bar position is done/total scaled to TransferProgressMaximum, rounded to nearest and
        // capped at the maximum. For example, 37 of 120 units is 30.8% of the maximum.
        const int position = int(std::min<qint64>(
            TransferProgressMaximum,
            std::llround(double(done_) / double(total_) * TransferProgressMaximum)));
        // The callback runs only when the rounded position changes, not on every row.
        if (position != last_ && cb_.progress) {
            last_ = position;
            cb_.progress(position);
        }
    }
    // Held by reference: the callbacks must outlive this Progress.
    const TransferCallbacks& cb_;
    qint64 total_ = 1;
    qint64 done_ = 0;
    // Starts at -1, so the first report always reaches the callback.
    int last_ = -1;
};

int* countOf(TransferCounts& c, const QString& table)
{
    // Any name other than EkPro, EkPrDt and EkCust maps to the EkData count.
    if (table == QLatin1String("EkPro"))
        return &c.EkPro;
    if (table == QLatin1String("EkPrDt"))
        return &c.EkPrDt;
    if (table == QLatin1String("EkCust"))
        return &c.EkCust;
    return &c.EkData;
}

qint64 countRows(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    // -1 when the query fails (for example, on a table that does not exist), which keeps it apart
    // from an empty table's 0.
    if (q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next())
        return q.value(0).toLongLong();
    return -1;
}

bool stageAllows(const TransferCallbacks& cb, const QString& stage)
{
    // With no stage callback every stage goes on. A callback that returns false stops the
    // operation at that stage, before the commit.
    return !cb.stage || cb.stage(stage);
}

// Copies one table between two SQLite files with INSERT ... SELECT, in
// slices for the progress bar when the order allows it. `source` is the
// table in the attached file.
bool copyTableSql(QSqlDatabase& db, const Resolved& r, const QString& source, bool ordered,
                  qint64 rows, Progress& progress, qint64* copied, QString* error)
{
    QStringList exprs;
    for (int i = 0; i < r.fields.size(); ++i)
        exprs << selectExpression(r, i, source);
    const QString head = QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                             .arg(r.plan->table, r.fields.join(QStringLiteral(", ")),
                                  exprs.join(QStringLiteral(", ")), source);
    QSqlQuery q(db);
    *copied = 0;
    // Only a plan ordered exactly by MKEY can be sliced into key ranges.
    const bool byKey = r.plan->order == QLatin1String("MKEY");
    // An import (unordered), or an export of EkPro or EkCust (ordered by number), takes a single
    // INSERT ... SELECT, and the bar moves once by the rows affected.
    if (!ordered || !byKey) {
        // One statement: the order by number (or no order) cannot be sliced
        // cheaply.
        const QString sql = ordered ? head + QStringLiteral(" ORDER BY ") + r.plan->order : head;
        if (!q.exec(sql)) {
            *error = QStringLiteral("%1: %2").arg(r.plan->table, q.lastError().text());
            return false;
        }
        *copied = q.numRowsAffected();
        progress.add(*copied);
        return true;
    }
    // hi starts below lo, so when min and max cannot be read the loop below does not run.
    qint64 lo = 0, hi = -1;
    if (q.exec(QStringLiteral("SELECT min(MKEY), max(MKEY) FROM ") + source) && q.next()) {
        lo = q.value(0).toLongLong();
        hi = q.value(1).toLongLong();
    }
    if (!q.prepare(head + QStringLiteral(" WHERE MKEY >= ? AND MKEY <= ? ORDER BY MKEY"))) {
        *error = q.lastError().text();
        return false;
    }
    const qint64 slice = 50000;
    // Slices cover 50000 MKEY values, not 50000 rows: keys 1 to 120000 give the ranges 1-50000,
    // 50001-100000 and 100001-120000. Gaps in the keys only make slices smaller. A table counted
    // as empty, or one that could not be counted (rows -1), skips the loop.
    for (qint64 from = lo; rows > 0 && from <= hi; from += slice) {
        q.bindValue(0, from);
        // The last slice is capped at the maximum key.
        q.bindValue(1, std::min(hi, from + slice - 1));
        if (!q.exec()) {
            *error = QStringLiteral("%1: %2").arg(r.plan->table, q.lastError().text());
            return false;
        }
        *copied += q.numRowsAffected();
        progress.add(q.numRowsAffected());
        progress.pump();
    }
    return true;
}

// Copies one table between two connections of different engines (a main
// database on a server and the transfer file), row by row through the
// program. `from` holds the resolved source table.
bool copyTableRows(const QSqlDatabase& from, const QSqlDatabase& to, const Resolved& r,
                   bool ordered, Progress& progress, qint64* copied, QString* error)
{
    // The order is passed only for an ordered copy; an empty order leaves the row order to the
    // source.
    CopySpec spec{r.sourceTable, r.plan->table, {}, ordered ? r.plan->order : QString()};
    for (int i = 0; i < r.fields.size(); ++i)
        spec.columns.push_back({r.sourceNames[i], r.fields[i], typeOf(r.plan->table, r.fields[i])});
    RowCopyOptions options;
    qint64 reported = 0;
    // copyRows reports running totals, so only the increase since the previous report is added to
    // the bar.
    options.progress = [&](qint64 rows) {
        progress.add(rows - reported);
        reported = rows;
        progress.pump();
    };
    return copyRows(from, to, spec, options, copied, error);
}

bool onServer(const QSqlDatabase& db)
{
    // Only a PostgreSQL main database counts as a server; any other backend is a file that can be
    // attached.
    return dialect::backendOf(db) == dialect::Backend::PostgreSQL;
}

TransferResult failed(const QString& text, const QString& detail, int osError = 0)
{
    TransferResult r;
    r.message = text;
    r.detail = detail;
    r.osError = osError;
    return r;
}

// Appended to every user message of an export failure, and the next one to every import failure.
const QString exportSuffix = QStringLiteral(" 請排除問題後重新匯出資料。");
const QString importSuffix = QStringLiteral(" 請排除問題後重新匯入資料。");

TransferResult copyFailed(int osError, bool exporting, const QString& what)
{
    // The user text comes from the errno and the direction; the detail pairs `what` with the
    // system's strerror text for the same code.
    return failed(
        transferFailureText(osError, exporting) + (exporting ? exportSuffix : importSuffix),
        QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(::strerror(osError))), osError);
}

// The folder chosen for an export does not exist: it is the destination
// that cannot be written, not a source that is missing.
TransferResult destinationMissing(const QString& destination)
{
    // Reported as ENOENT against the destination path, with the export text rather than the
    // missing-source text that transferFailureText gives for ENOENT.
    return failed(QStringLiteral("匯出的目的地資料夾不存在，無法寫入 !!") + exportSuffix,
                  QStringLiteral("writing %1: %2")
                      .arg(destination, QString::fromLocal8Bit(::strerror(ENOENT))),
                  ENOENT);
}

// A database failure in the middle of an operation: the text of a failure
// with no operating-system code of its own. On export the transfer file
// being written failed; on import the transfer file could not be read.
TransferResult databaseFailed(bool exporting, const QString& detail)
{
    // osError stays 0, because the cause is a database error text, not a system code.
    return failed((exporting ? QStringLiteral("資料匯出錯誤 !! 資料庫無法寫入，")
                             : QStringLiteral("資料匯入錯誤 !! 來源檔案無法讀取，")) +
                      (exporting ? exportSuffix : importSuffix),
                  detail);
}

// The main database's server stopped answering and its connection was cut
// by the watch: nothing was committed.
bool serverWentSilent(const QSqlDatabase& mainDb)
{
    // A file database never counts as cut; for a server the watch is asked by connection name.
    return dialect::backendOf(mainDb) == dialect::Backend::PostgreSQL &&
           ServerWatch::wasCut(mainDb.connectionName());
}

TransferResult serverSilentFailed(bool exporting, const QString& detail)
{
    return failed((exporting ? QStringLiteral("資料匯出錯誤 !! %1，沒有匯出任何資料。")
                             : QStringLiteral("資料匯入錯誤 !! %1，沒有匯入任何資料。"))
                          .arg(serverSilentText()) +
                      (exporting ? exportSuffix : importSuffix),
                  detail);
}

// An import whose rows the main database refused to take (a full disk, a
// lost server): the source is fine, and nothing was imported.
TransferResult mainDatabaseFailed(const QString& detail)
{
    return failed(
        QStringLiteral("資料匯入錯誤 !! 系統資料庫無法寫入（磁碟已滿或資料庫伺服器沒有回應），"
                       "沒有匯入任何資料。") +
            importSuffix,
        detail);
}

// --- Checking what an import brings --------------------------------------------

// Day numbers of 1899-12-30 and of the last moment of 9999-12-31.
constexpr double FirstDay = 0.0;
// Day 2958465 after day 0 (1899-12-30) is 9999-12-31, and 86399/86400 adds the last second of that
// day.
constexpr double LastDay = 2958465.0 + 86399.0 / 86400.0;
// The largest value the instrument can give: its 12-bit count over the
// smallest full-scale count the settings accept (2000 for 200 uA).
constexpr double MeasurementMaximum = 4095.0 * 200.0 / 2000.0;
// The bound used for a field with no narrower range, so only infinities and NaN fall outside it.
constexpr double Largest = std::numeric_limits<double>::max();

bool isMeasurementField(const QString& table, const QString& field)
{
    // Only EkData fields count, and "EK" matches in any case. The rest must parse as 1 to 24:
    // "EK01" and "ek7" qualify, while "EK0", "EK25" and "EKx" do not.
    if (table != QLatin1String("EkData") ||
        !field.startsWith(QLatin1String("EK"), Qt::CaseInsensitive))
        return false;
    bool ok = false;
    const int n = field.mid(2).toInt(&ok);
    return ok && n >= 1 && n <= 24;
}

// The range of a number or date field.
std::pair<double, double> rangeOf(const QString& table, const QString& field, FieldType type)
{
    // The measurement check comes before the Long check, so EK fields get 0 to 409.5 (4095 * 200 /
    // 2000) whatever their stored type.
    if (type == FieldType::DateTime)
        return {FirstDay, LastDay};
    if (isMeasurementField(table, field))
        return {0.0, MeasurementMaximum};
    if (type == FieldType::Long)
        return {double(std::numeric_limits<qint32>::min()),
                double(std::numeric_limits<qint32>::max())};
    return {-Largest, Largest};
}

QString shown(const QVariant& v)
{
    // Quotes the value and cuts it to 24 characters plus an ellipsis, so a long text stays
    // readable in a message.
    QString t = v.toString();
    if (t.size() > 24)
        t = t.left(24) + QStringLiteral("…");
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// Why `value` cannot be the value of `table`.`field`; empty when it can.
// NULL is always accepted: the field is then empty, as in the files of the
// older installations.
QString valueProblem(const QString& table, const QString& field, const QVariant& value)
{
    // The checks run in order: NULL first, then the field's type, then for numbers and dates the
    // parse, finiteness, range and, for Long, wholeness.
    if (value.isNull())
        return {};
    const FieldType type = typeOf(table, field);
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo: {
        const TableDef* t = findTable(DbKind::Main, table);
        // Texts over the schema's field size are refused; a table unknown to the schema accepts
        // any text.
        if (t)
            if (const auto tooLong = checkTextSize(*t, field, value))
                return QStringLiteral("longer than %1 characters").arg(t->field(field)->size);
        return {};
    }
    case FieldType::Binary:
    case FieldType::AutoNumber:
        return {};
    case FieldType::YesNo: {
        // A yes/no value stored as a number, or as anything that is not a string, passes when it
        // converts to a finite double; NaN and infinity are refused.
        if (value.typeId() != QMetaType::QString) {
            const double d = value.toDouble();
            return std::isfinite(d) ? QString()
                                    : shown(value) + QStringLiteral(" is not a yes/no value");
        }
        const QString text = value.toString().trimmed();
        bool number = false;
        const double d = text.toDouble(&number);
        // The words true, false, yes and no pass in any letter case, and so does any finite number
        // text such as "-1" or "0". Anything else, such as "maybe", is refused.
        for (const char* word : {"true", "false", "yes", "no"})
            if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
                return {};
        return number && std::isfinite(d) ? QString()
                                          : shown(value) + QStringLiteral(" is not a yes/no value");
    }
    case FieldType::DateTime:
    case FieldType::Double:
    case FieldType::Long:
        break;
    }
    bool number = true;
    double d = 0;
    // Strings and byte arrays are parsed after trimming, so " 12.5 " is a number. Other types are
    // converted, and a type with no double form is not a number.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray)
        d = value.toString().trimmed().toDouble(&number);
    else if (value.canConvert<double>())
        d = value.toDouble(&number);
    else
        number = false;
    if (!number)
        return shown(value) + (type == FieldType::DateTime ? QStringLiteral(" is not a date")
                                                           : QStringLiteral(" is not a number"));
    if (!std::isfinite(d))
        return shown(value) + QStringLiteral(" is not a finite number");
    const auto [lo, hi] = rangeOf(table, field, type);
    // For example, a Long of 3000000000 lies outside -2147483648 … 2147483647, and an EK value of
    // 500 lies outside 0 … 409.5.
    if (d < lo || d > hi) {
        if (type == FieldType::DateTime)
            return QStringLiteral("%1 is not a date from 1899-12-30 to 9999-12-31")
                .arg(d, 0, 'g', 17);
        return QStringLiteral("%1 is outside %2 … %3")
            .arg(d, 0, 'g', 17)
            .arg(lo, 0, 'g', 10)
            .arg(hi, 0, 'g', 10);
    }
    // A Long within range must also be whole: 7.5 is refused while 7.0 passes.
    if (type == FieldType::Long && d != std::trunc(d))
        return QStringLiteral("%1 is not a whole number").arg(d, 0, 'g', 17);
    return {};
}

// A value of a transfer file that cannot be imported: where, and why.
struct BadValue
{
    QString table;
    // Counts from 1 in the file's order: the rowid order for SQLite, and the read order for Jet.
    qint64 row = 0; // from 1, in the file's order
    QString field;
    QString why;
    QString detail() const
    {
        return QStringLiteral("%1 row %2, field %3: %4; nothing was imported")
            .arg(table)
            .arg(row)
            .arg(field, why);
    }
};

// The SQL condition that picks the rows of an SQLite transfer file whose
// field `column` may be refused: a superset, each row then checked by
// valueProblem(). The transfer file is always SQLite, so its own typeof()
// may be used.
QString suspectCondition(const QString& table, const QString& field, const QString& column)
{
    // Selects a superset of what valueProblem refuses, so the SQL filter lets nothing refusable
    // through and the exact check runs only on the rows it picks. Text over the field size, a
    // yes/no value stored as text, and a number or date with the wrong storage class or out of
    // range are all picked.
    const FieldType type = typeOf(table, field);
    const QString c = QLatin1Char('"') + column + QLatin1Char('"');
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo: {
        const TableDef* t = findTable(DbKind::Main, table);
        const FieldDef* f = t ? t->field(field) : nullptr;
        // With no known size there is nothing to test, and the field is never picked.
        if (!f || f->size <= 0)
            return {};
        return QStringLiteral("length(%1) > %2").arg(c).arg(f->size);
    }
    case FieldType::Binary:
    case FieldType::AutoNumber:
        return {};
    case FieldType::YesNo:
        // A yes/no value stored as text, such as "yes", is picked here and then accepted by
        // valueProblem.
        return QStringLiteral("(%1 IS NOT NULL AND typeof(%1) NOT IN ('integer', 'real'))").arg(c);
    case FieldType::DateTime:
    case FieldType::Double:
    case FieldType::Long:
        break;
    }
    const auto [lo, hi] = rangeOf(table, field, type);
    // A Long allows only the integer storage class, so a stored 7.5 is picked without a separate
    // wholeness test; other number and date fields also allow real.
    return QStringLiteral("(%1 IS NOT NULL AND (typeof(%1) NOT IN (%2) OR %1 < %3 OR %1 > %4))")
        .arg(c,
             type == FieldType::Long ? QStringLiteral("'integer'")
                                     : QStringLiteral("'integer', 'real'"),
             QString::number(lo, 'g', 17), QString::number(hi, 'g', 17));
}

// Looks through the chosen tables of an SQLite transfer file for a value
// that cannot be imported. False with the first one found.
bool checkSqliteValues(const QSqlDatabase& t, const std::vector<Resolved>& tables, BadValue* bad,
                       QString* error)
{
    for (const Resolved& r : tables) {
        QStringList conditions, columns;
        for (int i = 0; i < r.fields.size(); ++i) {
            columns << QLatin1Char('"') + r.sourceNames[i] + QLatin1Char('"');
            const QString c = suspectCondition(r.plan->table, r.fields[i], r.sourceNames[i]);
            if (!c.isEmpty())
                conditions << c;
        }
        // A table with no field to test is skipped without any query.
        if (conditions.isEmpty())
            continue;
        QSqlQuery q(t);
        q.setForwardOnly(true);
        const QString from = QLatin1Char('"') + r.sourceTable + QLatin1Char('"');
        // rowid comes first in the select list, so the field values start at index 1, and the rows
        // come in rowid order, which makes the first problem found the earliest.
        if (!q.exec(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY rowid")
                        .arg(columns.join(QStringLiteral(", ")), from,
                             conditions.join(QStringLiteral(" OR "))))) {
            *error = QStringLiteral("%1: %2").arg(r.plan->table, q.lastError().text());
            return false;
        }
        while (q.next()) {
            for (int i = 0; i < r.fields.size(); ++i) {
                const QString why = valueProblem(r.plan->table, r.fields[i], q.value(i + 1));
                if (why.isEmpty())
                    continue;
                // The first problem wins. Its row number is its position in rowid order: with
                // rowids 3, 8 and 20, rowid 20 is row 3. If that count fails, the rowid itself is
                // reported.
                const qint64 rowid = q.value(0).toLongLong();
                // Ends the open read before a second query runs on the same connection.
                q.finish();
                QSqlQuery n(t);
                n.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE rowid <= ?").arg(from));
                n.addBindValue(rowid);
                *bad = {r.plan->table, n.exec() && n.next() ? n.value(0).toLongLong() : rowid,
                        r.fields[i], why};
                return false;
            }
        }
    }
    return true;
}

// A transfer file holding a value that does not fit its field (a text in a
// number, an impossible date): refused before anything changes.
TransferResult badValueFailed(const BadValue& bad)
{
    return failed(
        QStringLiteral("資料匯入錯誤 !! 來源檔案的資料不正確：%1 第 %2 筆的 %3，沒有匯入任何資料。")
                .arg(bad.table)
                .arg(bad.row)
                .arg(bad.field) +
            importSuffix,
        bad.detail());
}

// --- Import sources -------------------------------------------------------------

// What an import reads: the four tables resolved, their row counts, and a
// way to append one table's rows to the main database.
struct Source
{
    // Holds only the tables found in the file, in plan order; `rows` runs in parallel, index for
    // index.
    std::vector<Resolved> tables; // in plan order
    std::vector<qint64> rows;
    QStringList notes;
    const Resolved* find(const QString& table) const
    {
        for (const Resolved& r : tables)
            if (r.plan->table == table)
                return &r;
        return nullptr;
    }
    // A table not in the file gives 0, which the import treats as an empty group.
    qint64 rowsOf(const QString& table) const
    {
        for (size_t i = 0; i < tables.size(); ++i)
            if (tables[i].plan->table == table)
                return rows[i];
        return 0;
    }
};

} // namespace

// --- Public ------------------------------------------------------------------

QString transferFilePath(const QString& folder)
{
    // Trailing slashes are trimmed, but a lone "/" is kept. "/mnt/usb//" and "/mnt/usb" give the
    // same path, and "/" gives "/" plus the file name with no doubled slash.
    QString f = folder.trimmed();
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    if (f == QLatin1String("/"))
        return f + QLatin1String(FileNames::Transfer);
    return f + QLatin1Char('/') + QLatin1String(FileNames::Transfer);
}

QString findTransferFile(const QString& folder)
{
    QString f = folder.trimmed();
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    if (f.isEmpty())
        return {};
    // The name is looked up regardless of letter case, so a transfer file whose name changed case
    // on another system is still found.
    const QString found = DataFolder::findCaseInsensitive(f == QLatin1String("/") ? QString() : f,
                                                          QLatin1String(FileNames::Transfer));
    // At the root only the exact name is checked; elsewhere the case-insensitive match must exist
    // and be a regular file, or the result is empty.
    if (f == QLatin1String("/"))
        return QFileInfo(transferFilePath(f)).isFile() ? transferFilePath(f) : QString();
    return !found.isEmpty() && QFileInfo(found).isFile() ? found : QString();
}

QString transferFailureText(int osError, bool exporting)
{
    // Common errno values map to fixed texts whatever the direction; any other code gives the
    // direction's general text with the number shown inside ErrorCode[...].
    switch (osError) {
    case ENOENT:
        return QStringLiteral("來源的檔案資料不存在 !!");
    case EACCES:
    case EPERM:
        return QStringLiteral("磁片或檔案是唯讀格式 !!");
    case EROFS:
        return QStringLiteral("磁碟片防寫 !!");
    case ENOMEDIUM:
    case ENXIO:
        return QStringLiteral("磁碟機尚未準備妥當，或沒有磁片 !!");
    case EIO:
        return QStringLiteral("無法讀取指定裝置，或磁碟格式化錯誤 !!");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁碟容量不足 !!");
    default:
        return (exporting ? QStringLiteral("資料匯出錯誤 !! ErrorCode[%1]，")
                          : QStringLiteral("資料匯入錯誤 !! ErrorCode[%1]，"))
            .arg(osError);
    }
}

TransferCounts countTransferRows(const QSqlDatabase& mainDb)
{
    TransferCounts c;
    // A table that cannot be counted shows 0, not -1.
    for (const QString& t : {QStringLiteral("EkPro"), QStringLiteral("EkPrDt"),
                             QStringLiteral("EkCust"), QStringLiteral("EkData")})
        *countOf(c, t) = int(std::max<qint64>(0, countRows(mainDb, t)));
    return c;
}

QSqlQuery transferProgramList(const QSqlDatabase& mainDb)
{
    QSqlQuery q(mainDb);
    // Returned already executed; a failed exec leaves it inactive, and the caller has to check
    // that.
    q.exec(QStringLiteral("SELECT ProNo, ProName FROM EkPro ORDER BY ProNo, MKEY"));
    return q;
}

QSqlQuery transferSubjectList(const QSqlDatabase& mainDb)
{
    QSqlQuery q(mainDb);
    // The same order as the EkCust export plan: by number, then by row identity.
    q.exec(QStringLiteral("SELECT CustNo, Name, Addr FROM EkCust ORDER BY CustNo, %1")
               .arg(dialect::rowIdentity()));
    return q;
}

TransferResult exportTransfer(const QSqlDatabase& mainDb, const DataFolder& folder,
                              const QString& destinationFolder, TransferChoice choice,
                              const TransferCallbacks& cb)
{
    Progress progress(cb);
    const QString destination = transferFilePath(destinationFolder);
    const auto plans = plansOf(choice);
    // The bar's total is every source row plus 10 step units. The adds below spend those 10 as 1,
    // 1, 1, 2, 2, 1, 1 and 1.
    qint64 rows = 0;
    for (const Plan* p : plans)
        rows += std::max<qint64>(0, countRows(mainDb, p->table));
    progress.setTotal(rows + 10);
    progress.add();

    // The working copy: a fresh transfer file from the template.
    const bool intoDataFolder = sameFolder(destinationFolder, folder.path());
    // The working copy always lies in the data folder under the transfer file's name. It starts
    // from the empty template, so only the chosen tables receive rows.
    WorkingCopy working(folder.file(QLatin1String(FileNames::Transfer)), false);
    const QString templ = folder.file(QLatin1String(FileNames::Template));
    if (const int e = copyFile(templ, working.path, cb))
        return copyFailed(e, true, QStringLiteral("copying %1 to %2").arg(templ, working.path));
    // Written only after the copy exists, since the mark records that file's device and inode.
    working.recordMark();
    progress.add();

    const QString connection = QString::fromLatin1(ConnectionNames::TransferDb);
    QString error;
    {
        // Opened as a main-kind database, so its tables follow the main schema that the plans and
        // typeOf use.
        QSqlDatabase db = openDatabaseFile(working.path, connection, DbKind::Main, false, &error);
        if (!db.isValid())
            return databaseFailed(true, error);
        progress.add();
        // A template with rows would not give an exact copy of the chosen data.
        for (const QString& t : {QStringLiteral("EkPro"), QStringLiteral("EkPrDt"),
                                 QStringLiteral("EkCust"), QStringLiteral("EkData")})
            if (countRows(db, t) != 0)
                return databaseFailed(
                    true, QStringLiteral("the template %1 is not empty (%2)").arg(templ, t));
        // Passing the template check spends two units at once.
        progress.add(2);
        // A main database file is attached to the transfer file and copied
        // in SQL; a server's rows come through the program.
        const bool attach = !onServer(mainDb);
        const QString alias = QStringLiteral("main_source");
        // The main file is attached read-only under "main_source", so the SQL copies can read it
        // but not change it.
        if (attach && !dialect::attachReadOnly(db, mainDb.databaseName(), alias, &error))
            return databaseFailed(true, error);
        // Collects the notes from resolve and the per-table counts while the rows are copied.
        TransferResult result;
        // The rows in one transaction; the attachment goes after it.
        const QString failure = [&]() -> QString {
            // Every early return inside this lambda skips commit(), so a failed export never
            // commits rows into the working copy.
            Transaction tx(db);
            if (!tx.active())
                return tx.error();
            QStringList missing;
            for (const Plan* p : plans) {
                QStringList cols;
                // The columns come from the main database's own table; a required field missing
                // there stops the export with the list of missing fields.
                const QSqlRecord rec = tableRecord(mainDb, p->table);
                for (int i = 0; i < rec.count(); ++i)
                    cols << rec.fieldName(i);
                Resolved r;
                if (!resolve(*p, p->table, cols, &r, &missing, &result.notes))
                    return missing.join(QStringLiteral(", "));
                qint64 copied = 0;
                // Ordered copies: EkPro and EkCust go in one statement ordered by number, while
                // EkPrDt and EkData are sliced by MKEY for the bar.
                if (attach) {
                    if (!copyTableSql(db, r, alias + QLatin1Char('.') + p->table, true,
                                      countRows(mainDb, p->table), progress, &copied, &error))
                        return error;
                } else if (!copyTableRows(mainDb, db, r, true, progress, &copied, &error)) {
                    return error;
                }
                // The stage names are the table names, checked after each table, and then
                // "commit".
                if (!stageAllows(cb, p->table))
                    return QStringLiteral("stopped at ") + p->table;
                *countOf(result.counts, p->table) = int(copied);
            }
            if (!stageAllows(cb, QStringLiteral("commit")))
                return QStringLiteral("stopped at commit");
            if (!tx.commit())
                return tx.error();
            return {};
        }();
        if (attach)
            dialect::detach(db, alias);
        // A cut server is checked first, so its message wins over the plain database failure.
        if (!failure.isEmpty() && serverWentSilent(mainDb))
            return serverSilentFailed(true, failure);
        if (!failure.isEmpty())
            return databaseFailed(true, failure);
        progress.add(2);
        // The last handle is released before the connection is closed.
        db = QSqlDatabase();
        closeConnection(connection);
        progress.add();

        // The destination: the old file or the whole new one.
        if (intoDataFolder) {
            // The file stays where it is and its mark is deleted.
            working.keepFile(); // the working copy is the destination
        } else if (const int e = copyFileAtomically(working.path, destination, cb)) {
            // A destination folder that is missing or is not a folder (ENOENT or ENOTDIR) gets the
            // missing-destination text; any other errno gets the general copy text.
            TransferResult f =
                e == ENOENT || e == ENOTDIR
                    ? destinationMissing(destination)
                    : copyFailed(e, true, QStringLiteral("writing %1").arg(destination));
            // The counts of what reached the working copy still go to the caller.
            f.counts = result.counts;
            return f;
        }
        progress.add();
        // Removes the working copy now rather than in the destructor; for a kept copy this does
        // nothing.
        working.remove();
        progress.add();
        progress.finish();
        result.ok = true;
        result.message = QStringLiteral("資料匯出成功 !!");
        // The detail of a successful export is the full path of the written file.
        result.detail = destination;
        return result;
    }
}

TransferResult importTransfer(const QSqlDatabase& mainDbIn, const DataFolder& folder,
                              const QString& sourceFolder, TransferChoice choice, ImportMode mode,
                              const TransferCallbacks& cb)
{
    // A local handle that the attachment, the transaction and the copies below all use.
    QSqlDatabase mainDb = mainDbIn;
    Progress progress(cb);
    // A provisional total of 20 units until the row counts are known; it is reset once they are.
    progress.setTotal(20);
    progress.add();
    // With no case-insensitive match the exact name is used, so a missing file later fails with
    // ENOENT against a real path.
    QString sourceFile = findTransferFile(sourceFolder);
    if (sourceFile.isEmpty())
        sourceFile = transferFilePath(sourceFolder);
    // A transfer file in the data folder is read where it is.
    const bool fromDataFolder = sameFolder(sourceFolder, folder.path());
    // A file read from the data folder is its own working copy and is kept; otherwise the copy
    // goes under the transfer file's name in the data folder and is removed.
    WorkingCopy working(fromDataFolder ? sourceFile
                                       : folder.file(QLatin1String(FileNames::Transfer)),
                        fromDataFolder);
    progress.add();
    // The file read in place must exist as a regular file, or the import fails as a missing
    // source.
    if (fromDataFolder && !QFileInfo(sourceFile).isFile())
        return copyFailed(ENOENT, false, QStringLiteral("copying %1").arg(sourceFile));
    if (const int e = fromDataFolder ? 0 : copyFile(sourceFile, working.path, cb))
        return copyFailed(e, false, QStringLiteral("copying %1").arg(sourceFile));
    // Written after the copy exists, since the mark records its device and inode.
    working.recordMark();
    progress.add();

    // Resolve the chosen tables against the transfer file.
    const FileFormat format = detectFormat(working.path);
    const auto plans = plansOf(choice);
    Source source;
    QStringList missing;
    std::unique_ptr<JetChild> jet;
    QString error;
    // A table absent from the file is listed as missing and not added, so `tables` and `rows` hold
    // only what was found. resolve's false result needs no handling, because its missing fields
    // already go into `missing`.
    auto resolveAll =
        [&](const std::function<std::optional<std::pair<QString, QStringList>>(const QString&)>&
                columnsOf,
            const std::function<qint64(const QString&)>& rowsOf) {
            for (const Plan* p : plans) {
                const auto found = columnsOf(p->table);
                if (!found) {
                    missing << QStringLiteral("table ") + p->table;
                    continue;
                }
                Resolved r;
                resolve(*p, found->first, found->second, &r, &missing, &source.notes);
                source.tables.push_back(r);
                source.rows.push_back(rowsOf(found->first));
            }
        };
    if (format == FileFormat::SQLite) {
        const QString connection = QString::fromLatin1(ConnectionNames::TransferDb);
        // Opened read-only and raw, without applying the main schema, so the file is read exactly
        // as it was written.
        QSqlDatabase t = openRawFile(working.path, connection, true, &error);
        if (!t.isValid())
            return databaseFailed(false, error);
        const QStringList tables = t.tables();
        resolveAll(
            [&](const QString& name) -> std::optional<std::pair<QString, QStringList>> {
                // Table names match regardless of letter case, and the file's own spelling is used
                // from then on.
                for (const QString& stored : tables) {
                    if (stored.compare(name, Qt::CaseInsensitive) != 0)
                        continue;
                    QStringList cols;
                    const QSqlRecord rec = t.record(stored);
                    for (int i = 0; i < rec.count(); ++i)
                        cols << rec.fieldName(i);
                    return std::make_pair(stored, cols);
                }
                return std::nullopt;
            },
            [&](const QString& stored) { return countRows(t, stored); });
        // A file of a newer program, or one holding a value that does not
        // fit its field, is refused before anything changes.
        const int version = storedSchemaVersion(t);
        // A schema version above the one this program knows is refused before any value is read.
        if (version > currentSchemaVersion(DbKind::Main)) {
            t = QSqlDatabase();
            closeConnection(connection);
            return failed(
                QStringLiteral("資料匯入錯誤 !! 來源檔案由較新版本的程式寫入，沒有匯入任何資料。") +
                    importSuffix,
                QStringLiteral("%1 has schema version %2; this program knows %3")
                    .arg(sourceFile)
                    .arg(version)
                    .arg(currentSchemaVersion(DbKind::Main)));
        }
        BadValue bad;
        // With anything missing, the value check is skipped and `sound` stays true; the missing
        // list then fails the import a few lines below.
        const bool sound = !missing.isEmpty() || checkSqliteValues(t, source.tables, &bad, &error);
        // The read connection is closed before the file is attached or reopened for the copy.
        t = QSqlDatabase();
        closeConnection(connection);
        // An empty bad.table means the check query itself failed, not that a value was refused.
        if (!sound)
            return bad.table.isEmpty() ? databaseFailed(false, error) : badValueFailed(bad);
    } else if (format == FileFormat::Jet4) {
        // A Jet file has no SQL check; its values are checked row by row while they are copied.
        jet = JetChild::open(working.path, &error, JetChild::Limits{});
        if (!jet)
            return databaseFailed(false, error);
        resolveAll(
            [&](const QString& name) -> std::optional<std::pair<QString, QStringList>> {
                const JetChild::Table* found = jet->findTable(name);
                if (!found)
                    return std::nullopt;
                QStringList cols;
                for (const auto& c : found->columns)
                    cols << c.name;
                return std::make_pair(found->name, cols);
            },
            [&](const QString& stored) { return qint64(jet->findTable(stored)->rowCount); });
    } else {
        return databaseFailed(
            false,
            QStringLiteral("%1 is not a transfer file (%2)").arg(sourceFile, formatName(format)));
    }
    // A count of -1 means a table could not be counted, which fails the import as a missing
    // readable table.
    for (const qint64 n : source.rows)
        if (n < 0)
            missing << QStringLiteral("a readable table");
    if (!missing.isEmpty())
        return databaseFailed(
            false,
            QStringLiteral("%1 lacks %2").arg(sourceFile, missing.join(QStringLiteral(", "))));
    // 12 step units plus every row: 300 EkCust rows and 5000 EkData rows give a total of 5312.
    qint64 total = 12;
    for (const qint64 n : source.rows)
        total += n;
    progress.setTotal(total);
    progress.add(2);

    TransferResult result;
    result.notes = source.notes;
    const QString alias = QStringLiteral("transfer_source");
    const bool sqlite = format == FileFormat::SQLite;
    // A transfer file of ours is attached to a main database file and copied
    // in SQL; into a server its rows come through the program.
    const bool attach = sqlite && !onServer(mainDb);
    const QString transferConnection = QString::fromLatin1(ConnectionNames::TransferDb);
    QSqlDatabase transferDb;
    // The transfer file is attached read-only to the main database under "transfer_source".
    if (attach && !dialect::attachReadOnly(mainDb, working.path, alias, &error))
        return databaseFailed(false, error);
    // Into a server, the SQLite transfer file gets its own read-only connection, and its rows pass
    // through the program.
    if (sqlite && !attach) {
        transferDb = openRawFile(working.path, transferConnection, true, &error);
        if (!transferDb.isValid())
            return databaseFailed(false, error);
    }
    // Run once after the transaction, on success or failure, so that neither the attachment nor
    // the read connection outlives the import.
    auto detach = [&] {
        if (attach)
            dialect::detach(mainDb, alias);
        if (transferDb.isValid()) {
            transferDb = QSqlDatabase();
            closeConnection(transferConnection);
        }
    };
    bool recordsImported = false;
    BadValue badValue;         // a value of a Jet file that does not fit its field
    bool sourceFailed = false; // reading the transfer file failed, not writing
    // Deleting and appending in one transaction: a failure leaves the main
    // database as it was. The attachment goes after it.
    const QString failure = [&]() -> QString {
        // Every early return inside this lambda skips commit(), so the main database keeps none of
        // a failed import.
        Transaction tx(mainDb);
        if (!tx.active())
            return tx.error();
        struct Group
        {
            bool chosen;
            TransferGroup group;
            QString head, detail;
            bool* skipped;
        };
        const Group groups[] = {
            {choice.programs, TransferGroup::Programs, QStringLiteral("EkPro"),
             QStringLiteral("EkPrDt"), &result.programsSkipped},
            {choice.records, TransferGroup::Records, QStringLiteral("EkCust"),
             QStringLiteral("EkData"), &result.recordsSkipped},
        };
        for (const Group& g : groups) {
            if (!g.chosen)
                continue;
            // A group whose head table has no rows is skipped whole, even in Replace mode, so an
            // empty file never clears the main tables; the detail table's count is not consulted.
            if (source.rowsOf(g.head) == 0) {
                // Nothing of this group in the file: the main rows stay.
                *g.skipped = true;
                if (cb.emptySource)
                    cb.emptySource(g.group);
                continue;
            }
            // In Replace mode both tables of the group are emptied inside the transaction before
            // any row is appended.
            if (mode == ImportMode::Replace) {
                for (const QString& t : {g.head, g.detail}) {
                    QSqlQuery q(mainDb);
                    if (!q.exec(QStringLiteral("DELETE FROM ") + t))
                        return QStringLiteral("%1: %2").arg(t, q.lastError().text());
                    progress.add();
                }
            }
            for (const QString& t : {g.head, g.detail}) {
                // Never null here: a chosen table missing from the file already failed the import
                // above.
                const Resolved& r = *source.find(t);
                qint64 copied = 0;
                if (attach) {
                    // Unordered, so the attached copy runs as one INSERT ... SELECT per table.
                    if (!copyTableSql(mainDb, r, alias + QLatin1Char('.') + r.sourceTable, false,
                                      source.rowsOf(t), progress, &copied, &error))
                        return error;
                } else if (sqlite) {
                    if (!copyTableRows(transferDb, mainDb, r, false, progress, &copied, &error))
                        return error;
                } else {
                    std::vector<FieldType> types;
                    for (const QString& f : r.fields)
                        types.push_back(typeOf(t, f));
                    QSqlQuery q(mainDb);
                    if (!q.prepare(insertSql(t, r.fields)))
                        return q.lastError().text();
                    QString rowError;
                    const bool read = jet->readRows(
                        r.sourceTable,
                        [&](const QVariantList& row) {
                            for (int i = 0; i < r.fields.size(); ++i) {
                                // row.value() gives an empty QVariant when the row is shorter than
                                // the index, and valueProblem accepts that as NULL.
                                const QVariant v = row.value(r.sourceIndexes[i]);
                                const QString why = valueProblem(t, r.fields[i], v);
                                if (!why.isEmpty()) {
                                    // The row number counts from 1 in the order the rows are read;
                                    // returning false stops the read.
                                    badValue = {t, copied + 1, r.fields[i], why};
                                    return false;
                                }
                                q.bindValue(i, fieldValue(v, types[size_t(i)]));
                            }
                            if (!q.exec()) {
                                rowError = QStringLiteral("%1 row %2: %3")
                                               .arg(t)
                                               .arg(copied + 1)
                                               .arg(q.lastError().text());
                                return false;
                            }
                            ++copied;
                            progress.add();
                            // The event pump runs every 256 rows rather than on every row.
                            if ((copied % 256) == 0)
                                progress.pump();
                            return true;
                        },
                        &error);
                    // A refused value takes precedence over any read or insert error.
                    if (!badValue.table.isEmpty())
                        return badValue.detail();
                    // A read that fails with no insert error is the transfer file's failure; a
                    // refused insert is the main database's.
                    sourceFailed = !read && rowError.isEmpty();
                    if (!read || !rowError.isEmpty())
                        return rowError.isEmpty() ? QStringLiteral("%1: %2").arg(t, error)
                                                  : rowError;
                    // A damaged page ends a table early without an error.
                    if (copied < source.rowsOf(t)) {
                        // A short read counts as a source failure, so the user is told the
                        // transfer file could not be read.
                        sourceFailed = true;
                        return QStringLiteral("%1 is damaged: %2 of its %3 rows could be read")
                            .arg(t)
                            .arg(copied)
                            .arg(source.rowsOf(t));
                    }
                }
                *countOf(result.counts, t) = int(copied);
                // The stage check comes after each table's count is set; returning here leaves the
                // transaction uncommitted.
                if (!stageAllows(cb, t))
                    return QStringLiteral("stopped at ") + t;
            }
            // Set only when the records group was actually copied, not when it was skipped as
            // empty.
            if (g.group == TransferGroup::Records)
                recordsImported = true;
        }
        // The upkeep mark goes in with the rows in the same transaction. If the program stops
        // after the commit but before the recompute, the next start still finds it.
        if (recordsImported && !preMeaUpkeepPending(mainDb)) {
            // The latest-measurement dates are due with the imported rows.
            QSqlQuery q(mainDb);
            q.prepare(QStringLiteral("INSERT INTO VyraConversion (Fingerprint, SourceName, "
                                     "Converted) VALUES (?, ?, ?)"));
            q.addBindValue(QLatin1String(PreMeaUpkeepMark));
            q.addBindValue(QLatin1String(FileNames::Transfer));
            // The mark's Converted value is the current day number.
            q.addBindValue(DayNumber::now());
            if (!q.exec())
                return q.lastError().text();
        }
        if (!stageAllows(cb, QStringLiteral("commit")))
            return QStringLiteral("stopped at commit");
        if (!tx.commit())
            return tx.error();
        return {};
    }();
    // Detaching after the lambda means the transaction has ended before the attachment goes.
    detach();
    // A refused Jet value gets its own text, checked ahead of a cut server and other failures.
    if (!badValue.table.isEmpty())
        return badValueFailed(badValue);
    if (!failure.isEmpty() && serverWentSilent(mainDb))
        return serverSilentFailed(false, failure);
    // The message depends on which side failed: reading the transfer file, or writing the main
    // database.
    if (!failure.isEmpty())
        return sourceFailed ? databaseFailed(false, failure) : mainDatabaseFailed(failure);
    // Closes the Jet reader before the recompute and the cleanup.
    jet.reset();
    progress.add(2);
    // The latest-measurement dates are recomputed only after the rows are committed, and the mark
    // is cleared only when that recompute succeeds.
    if (recordsImported) {
        // Failing here leaves the mark: the next start recomputes them.
        if (recomputeAllPreMea(mainDb, &error))
            clearPreMeaUpkeep(mainDb, &error);
        else
            result.notes << QStringLiteral("PreMea left for the next start: ") + error;
    }
    // Removes the working copy now; a copy read in place from the data folder is kept.
    working.remove();
    // What killed operations before this one left goes too.
    removeLeftovers(folder);
    progress.finish();
    result.ok = true;
    result.message = mode == ImportMode::Append
                         ? QStringLiteral("資料匯入成功，資料已經附加 !!")
                         : QStringLiteral("資料匯入成功，原有的資料已被取代 !!");
    // The detail of a successful import is the path of the file it read.
    result.detail = sourceFile;
    return result;
}

} // namespace vyra::store
