/*
 * Picks the HID layer from the command-line arguments: simulatorRequested spots the simulator
 * flag, loadScenario resolves its scenario through findScenario and scenarioFolders, and
 * createInstrument builds the USB backend or a simulated instrument from the loaded scenario.
 * instrumentAttached reads sysfs directly, without opening any device.
 */
#include "device/instrumentfactory.h"

#include "device/scenario.h"
#include "device/simulatedinstrument.h"
#include "device/usbhiddevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vyra {

bool simulatorRequested(const QStringList& arguments, QString* scenario)
{
    const QString flag = QStringLiteral("--simulator");
    for (const QString& a : arguments) {
        if (a == flag || a.startsWith(flag + QLatin1Char('='))) {
            // Skips the flag and its '=': "--simulator=night" gives "night", while "--simulator"
            // alone and "--simulator=" both give an empty name.
            QString name = a.mid(flag.size() + 1);
            if (name.isEmpty())
                name = QLatin1String(DefaultScenarioName);
            if (scenario)
                *scenario = name;
            return true;
        }
    }
    return false;
}

QStringList scenarioFolders()
{
    QStringList dirs;
    const QString env = qEnvironmentVariable("VYRA_SCENARIO_DIR");
    if (!env.isEmpty())
        dirs << env;
    dirs << QStringLiteral(VYRA_DEVICE_SHARE_DIR "/scenarios");
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vyra/scenarios");
    dirs << QStringLiteral(VYRA_DEVICE_SOURCE_DIR "/data/scenarios");
    return dirs;
}

QString findScenario(const QString& nameOrPath)
{
    if (nameOrPath.isEmpty())
        return {};
    if (QFileInfo(nameOrPath).isFile())
        return QFileInfo(nameOrPath).absoluteFilePath();
    // A text with a slash that is not an existing file counts as a missing path rather than a
    // name, so the folders are not searched.
    if (nameOrPath.contains(QLatin1Char('/')))
        return {};
    const QString file = nameOrPath.endsWith(QLatin1String(".json"))
                             ? nameOrPath
                             : nameOrPath + QStringLiteral(".json");
    // The first folder holding the file wins: "demo" and "demo.json" both look for demo.json.
    for (const QString& dir : scenarioFolders()) {
        const QString path = QDir(dir).filePath(file);
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    return {};
}

bool loadScenario(const QString& nameOrPath, Scenario* out, QString* error)
{
    const QString path = findScenario(nameOrPath);
    if (path.isEmpty()) {
        // Only the default name survives a missing file, as a default-constructed Scenario
        // carrying just that name.
        if (nameOrPath == QLatin1String(DefaultScenarioName)) {
            *out = Scenario();
            out->name = nameOrPath;
            return true;
        }
        if (error)
            *error = QStringLiteral("no scenario \"%1\" (looked in %2)")
                         .arg(nameOrPath, scenarioFolders().join(QStringLiteral(", ")));
        return false;
    }
    return Scenario::load(path, out, error);
}

bool instrumentAttached(const QString& sysClass)
{
    const QDir dir(sysClass);
    for (const QString& node : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        // Nodes whose uevent cannot be read are skipped; upper-casing lets a line such as
        // "HID_ID=0003:0000c925:0000a13f" match, on any bus.
        QFile uevent(dir.filePath(node + QStringLiteral("/device/uevent")));
        if (!uevent.open(QIODevice::ReadOnly))
            continue;
        // HID_ID=<bus>:<vendor>:<product>, eight hexadecimal digits each.
        for (const QByteArray& line : uevent.readAll().split('\n'))
            if (line.startsWith("HID_ID=") && line.toUpper().endsWith(":0000C925:0000A13F"))
                return true;
    }
    return false;
}

std::unique_ptr<HidDevice> createInstrument(const QStringList& arguments, Clock& clock,
                                            QString* error)
{
    QString name;
    // Without the flag the USB backend is returned even when no instrument is attached; a failed
    // scenario load returns null with the message loadScenario wrote.
    if (!simulatorRequested(arguments, &name))
        return std::make_unique<UsbHidDevice>();
    Scenario scenario;
    if (!loadScenario(name, &scenario, error))
        return nullptr;
    return std::make_unique<SimulatedInstrument>(clock, scenario);
}

} // namespace vyra
