#pragma once

#include "device/hiddevice.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vyra {

class Clock;
struct Scenario;

// The scenario that --simulator alone uses.
inline constexpr char DefaultScenarioName[] = "demo";

// Whether the arguments ask for the simulated instrument: "--simulator" (the
// default scenario) or "--simulator=SCENARIO". `scenario` receives the name
// or path given, or the default.
bool simulatorRequested(const QStringList& arguments, QString* scenario = nullptr);

// The folders searched for shipped scenarios, in order: $VYRA_SCENARIO_DIR,
// the installed share folder, the one beside the program
// (../share/vyra/scenarios) and the source tree's data/scenarios, so that an
// uninstalled build finds them.
QStringList scenarioFolders();
// The file of a scenario given by path or by name ("demo" or "demo.json");
// empty when there is none.
QString findScenario(const QString& nameOrPath);
// Loads a scenario by path or name. The default scenario also exists
// without its file: the built-in demo subject.
bool loadScenario(const QString& nameOrPath, Scenario* out, QString* error);

// Whether an instrument (USB C925:A13F) is attached: one of the hidraw
// nodes under `sysClass` (normally /sys/class/hidraw) belongs to it.
bool instrumentAttached(const QString& sysClass = QStringLiteral("/sys/class/hidraw"));

// The HID layer the programs use: the simulated instrument for
// --simulator[=SCENARIO], else the USB backend. Never one in place of the
// other: a missing instrument is reported, not replaced by invented values.
// Null, with a message, when the scenario cannot be loaded.
std::unique_ptr<HidDevice> createInstrument(const QStringList& arguments, Clock& clock,
                                            QString* error = nullptr);

} // namespace vyra
