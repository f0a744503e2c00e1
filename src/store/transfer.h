#pragma once

// Export and import through the transfer file "EkTran.mdb": the expert
// programs (EkPro, EkPrDt) and/or the subject records (EkCust, EkData) of the
// main database go into a fresh transfer file in a chosen folder, or come
// from a transfer file in a chosen folder, appended to the main database or
// replacing its rows.
//
// Every operation works through the working copy "EkTran.mdb" in the data
// folder, which never survives it. The caller holds the data folder's lock.
//
// - An export builds the working copy from the template and writes the
//   destination through a temporary file beside it, renamed into place: a
//   failed export never leaves a torn "EkTran.mdb" over a good one.
// - An import deletes (replace mode) and appends in one transaction: a
//   failure leaves the main database as it was. A transfer file of ours
//   (SQLite) is copied with INSERT ... SELECT; a transfer file of the
//   Windows installations (Jet 4) is read by the Jet reader's child process.
// - With the main database on a server the transfer file stays a file: the
//   rows travel between the two connections through the program (rowcopy.h),
//   with the same transactions, modes and PreMea upkeep.
//   PreMea is recomputed afterwards (marked for the next start in the
//   import's own commit, so a stop in between does not lose it).
// - The failure texts of a file copy come from the operating system's error
//   (transferFailureText).

#include "core/datafolder.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <functional>

namespace vyra::store {

struct TransferChoice
{
    bool programs = false; // EkPro, EkPrDt
    bool records = false;  // EkCust, EkData
    bool any() const { return programs || records; }
};

enum class ImportMode
{
    Append,
    Replace
};

enum class TransferGroup
{
    Programs,
    Records
};

// The progress bar runs from 0 to this.
inline constexpr int TransferProgressMaximum = 2000;

struct TransferCallbacks
{
    // 0 ... TransferProgressMaximum: each step and each copied row counts
    // the same, scaled to the whole operation.
    std::function<void(int position)> progress;
    // Called now and then so that a window can handle its events.
    std::function<void()> pumpEvents;
    // The transfer file holds no rows of a chosen group: the group is
    // skipped. Called when the import reaches that group.
    std::function<void(TransferGroup group)> emptySource;
    // Test hook, called at "EkPro", "EkPrDt", "EkCust", "EkData" after the
    // table's rows and at "commit"; false stops the operation there.
    std::function<bool(const QString& stage)> stage;
    // Test hook: an operating-system error (errno) to report instead of
    // writing the file `target`; 0 writes it.
    std::function<int(const QString& target)> writeFault;
};

struct TransferCounts
{
    int EkPro = 0;
    int EkPrDt = 0;
    int EkCust = 0;
    int EkData = 0;
};

struct TransferResult
{
    bool ok = false;
    // Set when a file copy failed: the operating system's error.
    int osError = 0;
    // The text shown to the operator: the success message, or the failure
    // text with its suffix.
    QString message;
    // What went wrong, for a log or the command line (English).
    QString detail;
    TransferCounts counts;
    bool programsSkipped = false; // empty source group
    bool recordsSkipped = false;
    QStringList notes; // optional fields missing in the transfer file
};

// The path of the transfer file in `folder`: trailing separators or none.
QString transferFilePath(const QString& folder);
// The transfer file found in `folder` without regard to letter case; empty
// when the folder has none.
QString findTransferFile(const QString& folder);

// The failure text of a copy that failed with `osError` (errno), without the
// suffix. `exporting` chooses the text for any other error.
QString transferFailureText(int osError, bool exporting);

TransferResult exportTransfer(const QSqlDatabase& mainDb, const DataFolder& folder,
                              const QString& destinationFolder, TransferChoice choice,
                              const TransferCallbacks& callbacks = {});

// No statement of `mainDb` may be left reading (a list that has not read all
// its rows): the transfer file could not be detached after the import.
TransferResult importTransfer(const QSqlDatabase& mainDb, const DataFolder& folder,
                              const QString& sourceFolder, TransferChoice choice, ImportMode mode,
                              const TransferCallbacks& callbacks = {});

// Row counts of the four tables of the main database for the export page.
TransferCounts countTransferRows(const QSqlDatabase& mainDb);
// The lists of the export page, executed: programs (ProNo, ProName) in ProNo
// order, subjects (CustNo, Name, Addr) in CustNo order.
QSqlQuery transferProgramList(const QSqlDatabase& mainDb);
QSqlQuery transferSubjectList(const QSqlDatabase& mainDb);

} // namespace vyra::store
