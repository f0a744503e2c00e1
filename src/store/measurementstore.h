#pragma once

// Subjects (EkCust) and measurements (EkData) for the record windows
// (browse and save windows). Every function runs bound SQL on the connection it is
// given (normally MainDb); every change of more than one row runs in one
// transaction, which is rolled back on failure.

#include "core/records.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vyra {

// The outcome of a change. Converts to true when it succeeded.
struct StoreStatus
{
    enum Code
    {
        Ok,
        Duplicate,     // the number is taken (letter case ignored)
        TooLong,       // a text does not fit its field
        NotFound,      // the row to change is gone
        Invalid,       // e.g. an empty subject number
        DatabaseError, // the engine failed; nothing was changed
        Unreachable,   // the database server cannot be reached; nothing was changed
    };
    Code code = Ok;
    QString message;
    // For Duplicate: the trimmed name of the subject that holds the number,
    // for the refusal message.
    QString duplicateName;

    explicit operator bool() const { return code == Ok; }
    static StoreStatus ok() { return {}; }
    static StoreStatus failure(Code c, QString m) { return {c, std::move(m), {}}; }
};

// --- reading -------------------------------------------------------------

// The measurement with this key.
std::optional<MeasurementRecord> loadMeasurement(const QSqlDatabase& db, int mkey);
// The first subject (in number order) whose number equals `custNo`, letter
// case ignored; `custNo` is trimmed first.
std::optional<SubjectRecord> loadSubject(const QSqlDatabase& db, const QString& custNo);
// The subject row with this identity (SubjectRecord::rowKey).
std::optional<SubjectRecord> loadSubjectByRowKey(const QSqlDatabase& db, qint64 rowKey);
// All measurements whose CustNo equals the trimmed number exactly, newest
// first (the MeasurementList order). For small callers; the windows use
// MeasurementList, which pages.
std::vector<MeasurementRecord> loadMeasurements(const QSqlDatabase& db, const QString& custNo);
// The newest measurement's EkDate, or 0.
double newestMeasurementDate(const QSqlDatabase& db, const QString& custNo);

// Which measurements a table of many subjects takes: one subject (its
// number, trimmed, letter case ignored) or all; EkDate from `from` (day
// number, inclusive) to before `until`; 0 leaves either end open.
struct MeasurementRange
{
    QString custNo;
    double from = 0;
    double until = 0;
};
// What a table of many measurements needs of each one's subject.
struct MeasuredSubject
{
    bool found = false; // false: no subject row has the measurement's number
    bool male = true;
    double birthday = 0;
};
// Hands every measurement in the range to `row` with its subject, in number
// and date order, reading as it goes so that a large database is never held
// in memory. `row` returns false to stop. False with the reason when the
// database cannot be read.
bool forEachMeasurement(
    const QSqlDatabase& db, const MeasurementRange& range,
    const std::function<bool(const MeasurementRecord&, const MeasuredSubject&)>& row,
    QString* error = nullptr);

int countSubjects(const QSqlDatabase& db);
int countMeasurements(const QSqlDatabase& db, const QString& custNo);
int countAllMeasurements(const QSqlDatabase& db);

// --- subjects ------------------------------------------------------------

// Adds a subject (modes 2 and 3 of the edit window). Text fields are
// trimmed; the number must not be empty and must not exist yet, letter case
// ignored (Duplicate with the holder's name). Sets `subject.rowKey`.
StoreStatus insertSubject(const QSqlDatabase& db, SubjectRecord& subject);

// Changes a subject (mode 1). `oldCustNo` is the row's current number. When
// the trimmed new number equals the trimmed old one exactly, only the fields
// are written. Otherwise the new number is checked against every subject,
// letter case ignored (so a change of letter case alone is refused as a
// duplicate of the subject itself), and then the subject
// and all its measurements are renumbered, in one transaction.
// The row is `subject.rowKey` when set, else the first row with `oldCustNo`.
// Writes Name, Sex, DBirth, Addr, Tel, Tel2, Tel3, EMail and Memo.
StoreStatus updateSubject(const QSqlDatabase& db, const QString& oldCustNo,
                          const SubjectRecord& subject);

// Renumbers a subject and all its measurements in one transaction, with the
// duplicate check of updateSubject.
StoreStatus renumberSubject(const QSqlDatabase& db, const QString& oldCustNo,
                            const QString& newCustNo);

// Deletes a subject and all its measurements (CustNo equal to the trimmed
// number) in one transaction. With `rowKey` only that subject row goes
// (numbers may repeat after an import); else every row with the number.
StoreStatus deleteSubject(const QSqlDatabase& db, const QString& custNo, qint64 rowKey = 0);

// --- measurements --------------------------------------------------------

// Appends a measurement and reads back its MKEY into `m.MKEY`.
StoreStatus insertMeasurement(const QSqlDatabase& db, MeasurementRecord& m);

// Saving from the save window (steps 2 to 4): appends the
// measurement, reads back MKEY and raises the subject's PreMea when it is
// older than EkDate, in one transaction. With `subjectRowKey` the
// measurement goes to that subject under the number it has now (another
// workstation may have renumbered it meanwhile; m.CustNo is updated), and
// NotFound when the subject is gone.
StoreStatus saveMeasurement(const QSqlDatabase& db, MeasurementRecord& m, qint64 subjectRowKey = 0);

// Writes every field of the measurement with key m.MKEY (manual entry in
// change mode, the treatment notes of the analysis screen).
StoreStatus updateMeasurement(const QSqlDatabase& db, const MeasurementRecord& m);
// Writes only MEMO1 (the treatment record of the analysis screen).
StoreStatus updateMeasurementNotes(const QSqlDatabase& db, int mkey, const QString& memo1);
StoreStatus deleteMeasurement(const QSqlDatabase& db, int mkey);

// --- PreMea upkeep -------------------------------------------------------

// After a browse-window change: PreMea := the newest EkDate of the subject's measurements, or 0.
StoreStatus refreshPreMea(const QSqlDatabase& db, const QString& custNo);
// Saving: PreMea := date when PreMea is earlier.
StoreStatus raisePreMea(const QSqlDatabase& db, const QString& custNo, double date);
// Start-up step 5 for every subject, with the prefix rule (see
// docs/store.md). Linear in subjects plus measurements; one transaction.
// Returns the number of subjects whose PreMea was written.
struct PreMeaProgress
{
    virtual ~PreMeaProgress() = default;
    virtual void progress(int done, int total) = 0;
};
std::optional<int> recomputeAllPreMea(const QSqlDatabase& db, QString* error = nullptr,
                                      PreMeaProgress* progress = nullptr);

} // namespace vyra
