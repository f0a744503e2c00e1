/*
 * Reads and writes the analysis window's records through the open databases. It answers empty or
 * false when the databases are closed, the subject number is blank or the key is not positive.
 * Programs and advice rows are loaded on the first request and kept in optionals for this object's
 * life, so later calls return copies of the cached data.
 */
#include "analysis/widgets/analysisrecords.h"

#include "store/connections.h"
#include "store/measurementstore.h"
#include "store/programstore.h"

namespace vyra {

std::vector<MeasurementRecord> StoreAnalysisRecords::measurementsOf(const QString& custNo)
{
    if (!databasesOpen() || custNo.trimmed().isEmpty())
        return {};
    return loadMeasurements(mainDb(), custNo);
}

bool StoreAnalysisRecords::saveNotes(int mkey, const QString& notes)
{
    if (!databasesOpen() || mkey <= 0)
        return false;
    return bool(updateMeasurementNotes(mainDb(), mkey, notes));
}

std::vector<ExpertProgram> StoreAnalysisRecords::practicePrograms()
{
    // A closed database caches an empty list too, so the programs are not read again if the
    // databases open later.
    if (!practice_)
        practice_ = databasesOpen() ? loadPrograms(mainDb()) : std::vector<ExpertProgram>();
    return *practice_;
}

std::vector<ExpertProgram> StoreAnalysisRecords::libraryPrograms()
{
    if (!library_)
        library_ =
            databasesOpen() ? loadPrograms(programLibraryDb()) : std::vector<ExpertProgram>();
    return *library_;
}

std::optional<AdviceRow> StoreAnalysisRecords::advice(int code)
{
    if (!advice_)
        advice_ = databasesOpen() ? loadAllAdvice(adviceDb()) : std::map<int, AdviceRow>();
    const auto it = advice_->find(code);
    if (it == advice_->end())
        return std::nullopt;
    return it->second;
}

} // namespace vyra
