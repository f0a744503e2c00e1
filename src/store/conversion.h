#pragma once

// Conversion of an older database into the main database (step 3 of the start-up check):
// the rows of EkCust, EkData, EkPro and EkPrDt (and EKProGP when the older
// file has it) are appended to the main database with the field
// rules of each table. The older file may be a Jet 4 file (read through libmdb) or an
// SQLite file of an older generation.
//
// Mend: everything runs in one transaction, together with a record of the
// older file's fingerprint; a failure leaves the main database as it was.
// A file whose fingerprint is already recorded is not copied again (the
// process ended after the commit but before the file was moved away).

#include "store/jetfile.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace vyra::store {

struct ConversionCounts
{
    int EkCust = 0;
    int EkData = 0;
    int EkPro = 0;
    int EkPrDt = 0;
    int EKProGP = 0;
    int total() const { return EkCust + EkData + EkPro + EkPrDt + EKProGP; }
};

struct ConversionCallbacks
{
    // Table 0 to 3 (EkCust, EkData, EkPro, EkPrDt; EKProGP counts as 3).
    std::function<void(int table, const QString& name, int rows)> tableStarted;
    std::function<void(int table)> tableDone;
    // round(n / (rows + 1) * 100) of the current table.
    std::function<void(int percent)> progress;
    // Called now and then so that a window can handle its events.
    std::function<void()> pumpEvents;
    // Test hook: "EkCust" ... "EKProGP" after each table's rows, "commit"
    // right before the commit, "committed" right after it.
    std::function<void(const QString& stage)> stage;
};

struct ConversionResult
{
    bool ok = false;
    bool alreadyConverted = false; // the fingerprint was recorded: nothing copied
    FileFormat format = FileFormat::Missing;
    ConversionCounts counts;
    QStringList notes; // optional fields missing in the older file, and the like
    QString error;
    QString damagedTable; // the table that could not be read whole, if any
};

ConversionResult convertLegacyDatabase(const QSqlDatabase& mainDb, const QString& legacyPath,
                                       const ConversionCallbacks& callbacks = {});

// Limits of the child process that reads Jet files (tests and the fuzz
// target shorten them).
void setJetReaderLimits(const JetChild::Limits& limits);

// A conversion leaves the latest-measurement dates (PreMea) to be
// recomputed; the mark is written in the conversion's own commit and cleared
// once they are written, so a start after a kill in between redoes them.
inline constexpr char PreMeaUpkeepMark[] = "upkeep:PreMea";
bool preMeaUpkeepPending(const QSqlDatabase& mainDb);
bool clearPreMeaUpkeep(const QSqlDatabase& mainDb, QString* error = nullptr);

// Size, modification time and hashes of the head and tail of the file.
QString fileFingerprint(const QString& path);
bool fingerprintRecorded(const QSqlDatabase& mainDb, const QString& fingerprint);

} // namespace vyra::store
