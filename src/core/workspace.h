#pragma once

// The state that the windows of one running program share: the settings, the
// clock, the instrument, the one measurement the system works on and its
// subject. The main window owns one Workspace and passes it to every window
// it opens; nothing reaches it through a global.

#include "core/clock.h"
#include "core/datafolder.h"
#include "core/records.h"
#include "core/settings.h"

#include <QString>

#include <array>

namespace vyra {

class InstrumentLink;
class DeviceSession;

// The measurement being taken, loaded or analysed.
struct CurrentMeasurement
{
    std::array<double, 24> values{};      // microamperes, by point index (EK1 first)
    std::array<double, 24> compensated{}; // values times the meridian factor
    std::array<double, 24> quality{};     // stability score of each point
    double date = 0;                      // day number when completed; 0 none
    bool highPotential = false;
    QString notes;
    int key = 0;            // MKEY of the stored row; 0 while not stored
    int pointsMeasured = 0; // points measured in this session
    // Some point came from the simulated instrument: the values are
    // invented, and every window, list and page that shows them says so.
    bool simulated = false;

    // Empties the measurement: no values, no notes, not stored. The
    // potential stays: it is the measuring option in force.
    void clear()
    {
        const bool potential = highPotential;
        *this = CurrentMeasurement{};
        highPotential = potential;
    }

    bool isEmpty() const
    {
        for (double v : values)
            if (v != 0)
                return false;
        return true;
    }
    bool isComplete() const
    {
        for (double v : values)
            if (!(v > 0))
                return false;
        return true;
    }
};

// The subject that the measurement, save, analysis and comparison windows
// work on.
struct CurrentSubject
{
    QString number;
    QString name;
    bool male = true;
    double birthday = 0;
    QString address;
    QString telephone;
    QString mobile;
    QString fax;
    QString email;

    bool isEmpty() const { return number.isEmpty(); }
};

// The subject of a stored row, as the windows work on it.
inline CurrentSubject currentSubjectOf(const SubjectRecord& r)
{
    CurrentSubject s;
    s.number = r.CustNo;
    s.name = r.Name;
    s.male = r.Sex;
    s.birthday = r.DBirth;
    s.address = r.Addr;
    s.telephone = r.Tel;
    s.mobile = r.Tel2;
    s.fax = r.Tel3;
    s.email = r.EMail;
    return s;
}

// What the analysis window shows when it opens again: the chart group
// (1..6), the choice of each group (1..4, 0 draws nothing) and the page it
// was left on. Reset by the measurement window when it clears its data.
struct AnalysisViewState
{
    int chartGroup = 1;
    std::array<int, 7> chartChoice{1, 1, 1, 1, 1, 1, 1}; // [1..6] used
    int lastPage = 0;

    void reset() { *this = AnalysisViewState(); }
    // Another measurement was loaded or typed in: the first chart of every
    // group; the group and the last page stay.
    void resetChoices() { chartChoice.fill(1); }
};

struct Workspace
{
    Workspace(Settings& s, QString path, Clock& c, DataFolder f)
        : settings(s), settingsPath(std::move(path)), clock(c), folder(std::move(f))
    {
    }

    Settings& settings;
    QString settingsPath; // the settings file in the data folder
    Clock& clock;
    DataFolder folder;
    InstrumentLink* link = nullptr;
    DeviceSession* session = nullptr;
    // The instrument of this run is the built-in simulated one.
    bool simulatedInstrument = false;

    CurrentMeasurement measurement;
    CurrentSubject subject;
    // The printer chosen with "列印設定" for the analysis report, kept for the
    // run; empty: the system's default printer.
    QString reportPrinter;
    // Sort column of every subject list: magnitude = column 1..11, sign =
    // direction (negative descending). Shared by all list windows of a run.
    int subjectSortColumn = 1;
    AnalysisViewState analysisView;
    // Secure mode: the windows mask names, telephones and addresses.
    bool secureMode = false;

    bool saveSettings(QString* error = nullptr) { return settings.save(settingsPath, error); }
};

} // namespace vyra
