#pragma once

#include "core/clock.h"
#include "core/datafolder.h"
#include "core/settings.h"

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace vyra {

class DeviceSession;
class HidDevice;
class InstrumentLink;
class MainWindow;
struct SubjectRecord;
struct CompareState;
struct RecordsServices;
struct Workspace;

// The running program: the settings, the clock, the instrument, the
// databases and the main window with every function window plugged in.
// `vyra` is this object and an event loop; tests build it the same way.
class Application
{
public:
    // `arguments` as the program got them (without the program name):
    // --data-dir DIR, --simulator[=SCENARIO]. A null clock means the real one.
    explicit Application(const QStringList& arguments, Clock* clock = nullptr);
    ~Application();

    // False, with the reason, when the program cannot start at all (no data
    // folder, a simulator scenario that cannot be read).
    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    MainWindow& mainWindow() const { return *main_; }
    DeviceSession& session() const { return *session_; }
    InstrumentLink& link() const { return *link_; }
    HidDevice& device() const { return *device_; }
    Workspace& workspace() const { return *ws_; }
    Clock& clock() const { return *clock_; }

    // Where the start-up check copies missing delivered database files from
    // (tests point it at the build tree).
    void setDeliveredFolder(const QString& dir) { delivered_ = dir; }

private:
    void registerWindows();
    // "匯出表格" of the browse window.
    void exportMeasurementTable(QWidget* parent, const SubjectRecord& subject);
    RecordsServices recordsServices();

    QString error_;
    QString delivered_;
    DataFolder folder_;
    std::unique_ptr<FolderLock> folderLock_;
    Settings settings_;
    std::unique_ptr<RealClock> ownClock_;
    Clock* clock_ = nullptr;
    std::unique_ptr<HidDevice> device_;
    std::unique_ptr<InstrumentLink> link_;
    std::unique_ptr<DeviceSession> session_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<MainWindow> main_;
    // The comparison set and printer, kept for the whole run.
    std::unique_ptr<CompareState> compare_;
};

} // namespace vyra
