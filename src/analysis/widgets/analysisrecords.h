#pragma once

// What the analysis window reads from and writes to the databases: the
// subject's measurements, the treatment notes, the expert programs of the
// practice and of the library, and the advice rows. The window works on
// this interface; the program passes the store-backed one.

#include "core/records.h"
#include "store/advicestore.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace vyra {

class AnalysisRecords
{
public:
    virtual ~AnalysisRecords() = default;
    // The subject's measurements, newest first.
    virtual std::vector<MeasurementRecord> measurementsOf(const QString& custNo) = 0;
    // Writes MEMO1 of the measurement; false when it could not be written.
    virtual bool saveNotes(int mkey, const QString& notes) = 0;
    virtual std::vector<ExpertProgram> practicePrograms() = 0;
    virtual std::vector<ExpertProgram> libraryPrograms() = 0;
    // The advice row of a finding code (1..17), deciphered.
    virtual std::optional<AdviceRow> advice(int code) = 0;
};

// The records of the open databases (MainDb, AdviceDb, ProgramLibraryDb).
// Programs and advice rows are read once per window.
class StoreAnalysisRecords final : public AnalysisRecords
{
public:
    std::vector<MeasurementRecord> measurementsOf(const QString& custNo) override;
    bool saveNotes(int mkey, const QString& notes) override;
    std::vector<ExpertProgram> practicePrograms() override;
    std::vector<ExpertProgram> libraryPrograms() override;
    std::optional<AdviceRow> advice(int code) override;

private:
    std::optional<std::vector<ExpertProgram>> practice_;
    std::optional<std::vector<ExpertProgram>> library_;
    std::optional<std::map<int, AdviceRow>> advice_;
};

} // namespace vyra
