/*
 * Builds and wires the running program from its command-line arguments. It picks the clock and
 * data folder, takes the database option, locks the folder and loads the settings, then creates
 * the instrument, link, device session and main window, and registers a factory for each function
 * window. The constructor stops at the first failure with error_ set, leaving the members not yet
 * built null, so ok() must be checked before the accessors are used. The factories capture this
 * and reach session_, link_, compare_ and ws_ only when a window opens.
 */
#include "app/application.h"

#include "analysis/widgets/analysisrecords.h"
#include "analysis/widgets/analysiswindow.h"
#include "app/statuswindow.h"
#include "compare/measurementtable.h"
#include "compare/widgets/comparewindows.h"
#include "compare/widgets/comparisonwindow.h"
#include "compare/widgets/multiplecomparisonwindow.h"
#include "compare/widgets/progresswindow.h"
#include "core/branding.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/widgets/placement.h"
#include "core/workspace.h"
#include "device/devicesession.h"
#include "device/instrumentfactory.h"
#include "device/instrumentlink.h"
#include "measure/widgets/calibrationwindow.h"
#include "measure/widgets/locatingwindow.h"
#include "measure/widgets/manualentrywindow.h"
#include "measure/widgets/measurementwindow.h"
#include "practice/widgets/aboutbox.h"
#include "practice/widgets/practicesettingswindow.h"
#include "programs/widgets/meridianexplanationwindow.h"
#include "programs/widgets/programlistwindow.h"
#include "store/advicestore.h"
#include "store/connections.h"
#include "store/mainlocation.h"
#include "store/measurementstore.h"
#include "store/startupcheck.h"
#include "store/widgets/recordswindows.h"
#include "store/widgets/transferwindow.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>

namespace vyra {

namespace {
// A subject number as part of a suggested file name: no folder separators,
// no hidden name.
QString safeFileNamePart(QString text)
{
    // Every '/', '\\', whitespace or non-printing character becomes '_', e.g. "A 12/3" gives
    // "A_12_3".
    for (QChar& c : text)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isSpace() || !c.isPrint())
            c = QLatin1Char('_');
    // Leading dots are dropped, so "..x" becomes "x"; a number made only of dots ends up empty.
    while (text.startsWith(QLatin1Char('.')))
        text.remove(0, 1);
    return text;
}
} // namespace

Application::Application(const QStringList& arguments, Clock* clock)
{
    placeWindowsWhenShown();
    // A clock that is passed in is not owned; only the default real clock lives in ownClock_, and
    // clock_ points at whichever is in use.
    if (clock) {
        clock_ = clock;
    } else {
        ownClock_ = std::make_unique<RealClock>();
        clock_ = ownClock_.get();
    }
    folder_ = DataFolder::fromArguments(arguments);
    // The simulated instrument invents its measurements: unless the command
    // line names a folder for it, it works in the demonstration folder beside
    // the practice's, and never on the practice's server.
    const bool simulated = simulatorRequested(arguments);
    // Demonstration mode needs both the simulator and no folder named on the command line; a
    // simulator with --data-dir works in that named folder.
    const bool demonstration = simulated && !DataFolder::namedIn(arguments);
    if (demonstration)
        folder_ = folder_.demonstration();
    setDatabaseEnvironmentIgnored(demonstration);
    // --database URL: the main database on that server (else VYRA_DATABASE,
    // the data folder's vyra-database.conf, or the local file).
    QStringList rest = arguments;
    // Cleared first, so only this run's option or its fallbacks decide the URL.
    setMainDatabaseUrl({});
    // The option is taken from the copy `rest`; on a bad option error_ holds the reason and
    // construction ends here.
    if (!takeMainDatabaseOption(rest, &error_))
        return;
    if (folder_.isEmpty()) {
        error_ = QStringLiteral("資料夾名稱是空的（--data-dir）");
        return;
    }
    const QString settingsPath =
        folder_.path() + QLatin1Char('/') + QString::fromLatin1(Settings::FileName);
    // ws_ exists from here on, even if creating the folder fails just below.
    ws_ = std::make_unique<Workspace>(settings_, settingsPath, *clock_, folder_);
    ws_->simulatedInstrument = simulated;
    if (!folder_.ensureExists()) {
        error_ = QStringLiteral("無法建立資料夾 %1").arg(folder_.path());
        return;
    }
    // One program on a data folder at a time, for the whole run. A folder
    // that cannot hold the lock file (read-only) is reported by the
    // start-up check instead.
    folderLock_ = std::make_unique<FolderLock>(folder_);
    // Only a busy lock stops start-up. Any other result falls through, and 366 drops whatever
    // message tryLock wrote.
    if (folderLock_->tryLock(&error_) == FolderLock::Result::Busy)
        return;
    error_.clear();
    // A settings file that cannot be written is reported, but the program
    // still runs on the values it has.
    QString settingsError;
    settings_.startup(folder_.path(), &settingsError);
    ws_->settingsPath = folder_.file(QString::fromLatin1(Settings::FileName));

    // A null device means error_ holds the reason; link_, session_ and main_ then stay null.
    device_ = createInstrument(arguments, *clock_, &error_);
    if (!device_)
        return;
    link_ = std::make_unique<InstrumentLink>(*clock_);
    // The session keeps the device and link it is given. They are declared before session_, so the
    // session is destroyed first.
    session_ = std::make_unique<DeviceSession>(*device_, *link_, settings_);
    const Branding& b = Branding::get();
    session_->setBranding({b.Title, b.Product, b.Maker});
    ws_->link = link_.get();
    ws_->session = session_.get();

    MainWindowServices services;
    services.instrumentOnLine = [this] { return session_->InstrumentOnLine(); };
    // Each call builds and runs a new modal StatusWindow with the current delivered folder and
    // simulator flag.
    services.runStartupCheck = [this](QWidget* parent) {
        StatusWindow status(*session_, *link_, *clock_, folder_, parent);
        status.setDeliveredFolder(delivered_);
        status.setSimulated(ws_->simulatedInstrument);
        status.exec();
    };
    services.playSoundCue = [this](int cue) { link_->PlaySoundCue(cue); };
    services.sendCommand = [this](const QString& c) { link_->SendCommand(c); };
    services.closeDatabases = [] { CloseDatabases(); };
    main_ = std::make_unique<MainWindow>(*ws_, services);
    // Shown only now, because the notice needs the main window.
    if (!settingsError.isEmpty())
        main_->showNotice(b.Title, settingsError, true);

    // main_ is the context object, so these connections go away once the main window is destroyed.
    QObject::connect(session_.get(), &DeviceSession::trayChanged, main_.get(),
                     [this](bool onLine, const QString&) { main_->showInstrumentState(onLine); });
    QObject::connect(session_.get(), &DeviceSession::balloonRequested, main_.get(),
                     [this](const Balloon& balloon) {
                         main_->showNotice(balloon.title, balloon.text,
                                           balloon.kind == Balloon::Kind::Error);
                     });
    QObject::connect(session_.get(), &DeviceSession::balloonHidden, main_.get(),
                     [this] { main_->hideNotice(); });
    registerWindows();
    // Registering for arrival and removal finds an instrument already attached.
    session_->start();
    // Sets the first state directly rather than waiting for a trayChanged signal.
    main_->showInstrumentState(session_->InstrumentOnLine());
}

Application::~Application()
{
    // The main window goes before the databases are closed. The remaining members are destroyed
    // after this body, in reverse order of declaration.
    main_.reset();
    CloseDatabases();
}

RecordsServices Application::recordsServices()
{
    RecordsServices r;
    r.playSoundCue = [this](int cue) { link_->PlaySoundCue(cue); };
    r.measurementLoaded = [this] { ws_->analysisView.resetChoices(); };
    // Manual entry of a stored measurement: a change of `mkey`, or a new one
    // for the subject.
    r.manualEntry = [this](QWidget* parent, ManualEntryKind kind, const SubjectRecord& subject,
                           int mkey) {
        // Change edits the stored row `mkey`; any other kind adds a row for `subject`.
        const bool change = kind == ManualEntryKind::Change;
        // A change keeps the row's own CustNo, STD and MKEY; a new row
        // belongs to the browse window's subject.
        MeasurementRecord record;
        if (change) {
            const auto stored = loadMeasurement(mainDb(), mkey);
            // A stored row that can't be loaded ends the entry with false, and no window is
            // opened.
            if (!stored)
                return false;
            record = *stored;
        } else {
            record.CustNo = subject.CustNo.trimmed();
        }
        // The same writer is handed to the entry window; the captured kind chooses update or
        // insert.
        const auto write = [change](MeasurementRecord& m) {
            return change ? bool(updateMeasurement(mainDb(), m))
                          : bool(insertMeasurement(mainDb(), m));
        };
        return runManualEntryForRecord(
            *ws_, parent, change ? ManualEntryWindow::Mode::Change : ManualEntryWindow::Mode::Add,
            record, write, [this] { ws_->analysisView.resetChoices(); });
    };
    r.exportTable = [this](QWidget* parent, const SubjectRecord& subject) {
        exportMeasurementTable(parent, subject);
    };
    r.openProgress = [this](QWidget* parent, const SubjectRecord& subject) {
        // compare_ is built in registerWindows, which the constructor runs before any window can
        // open.
        ProgressWindow window(*ws_, *compare_, subject, parent);
        window.exec();
    };
    return r;
}

void Application::exportMeasurementTable(QWidget* parent, const SubjectRecord& subject)
{
    // E.g. CustNo " A 12 " is trimmed and made safe, giving "VYRA_A_12.csv" in the home folder.
    const QString suggested = QDir::home().filePath(
        QStringLiteral("VYRA_%1.csv").arg(safeFileNamePart(subject.CustNo.trimmed())));
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("匯出表格（CSV）"),
                                                suggested, QStringLiteral("試算表 (*.csv)"));
    if (path.isEmpty())
        return;
    // The test ignores case, so "data.CSV" is kept as it is and "data" becomes "data.csv".
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".csv");
    MeasurementRange range;
    range.custNo = subject.CustNo;
    QByteArray csv;
    int rows = 0;
    QString error;
    // If either building the CSV or writing the file fails, one error dialog shows the reason; on
    // success the row count is reported.
    if (!measurementTableCsv(mainDb(), range, settings_.tables(), &csv, &rows, &error) ||
        !writeUserFile(path, csv, &error)) {
        ShowMessageDialog(MessageKind::Error, QStringLiteral("表格無法匯出：") + error, parent);
        return;
    }
    ShowMessageDialog(MessageKind::Information,
                      QStringLiteral("已匯出 %1 筆測量資料至 %2").arg(rows).arg(path), parent);
}

void Application::registerWindows()
{
    // Created before the factories and recordsServices can dereference it.
    compare_ = std::make_unique<CompareState>();
    compare_->playSoundCue = [this](int cue) { link_->PlaySoundCue(cue); };
    main_->setFunctionWindow(Function::MultiCompare, [this](Workspace& ws, QWidget* parent) {
        return std::unique_ptr<QDialog>(new MultipleComparisonWindow(ws, *compare_, parent));
    });
    main_->setFunctionWindow(Function::Measure, [this](Workspace& ws, QWidget* parent) {
        MeasurementWindowLinks links;
        links.instrumentOnLine = [this] { return session_->InstrumentOnLine(); };
        links.modelFullScale = [this]() -> std::optional<FullScalePair> {
            if (!session_->RegisterCalibratedModel())
                return std::nullopt;
            return session_->modelFullScale();
        };
        links.resetAnalysisCharts = [&ws] { ws.analysisView.reset(); };
        // Uses the folder set by setDeliveredFolder, otherwise a search made each time the window
        // opens; an empty result leaves installedPictures unset.
        const QString delivered = delivered_.isEmpty() ? findDeliveredFolder() : delivered_;
        if (!delivered.isEmpty())
            links.installedPictures = delivered + QStringLiteral("/Data");
        links.openAnalysis = [&ws](QWidget* window) {
            StoreAnalysisRecords records;
            RunEnergyAnalysis(ws, records, window);
        };
        links.openSave = [this, &ws](QWidget* window) {
            if (auto d = createSaveWindow(ws, window, recordsServices()))
                d->exec();
        };
        links.openCompare = [this, &ws](QWidget* window) { RunComparison(ws, *compare_, window); };
        links.openBrowse = [this, &ws](QWidget* window) {
            if (auto d = createRecordsWindow(ws, window, false, recordsServices()))
                d->exec();
        };
        return createMeasurementWindow(ws, parent, links);
    });
    // Calibration and locating take the register-calibrated instrument's own
    // full-scale counts.
    const auto modelPair = [this]() -> std::optional<FullScalePair> {
        if (!session_->RegisterCalibratedModel())
            return std::nullopt;
        return session_->modelFullScale();
    };
    main_->setFunctionWindow(
        Function::Calibrate, [this, modelPair](Workspace& ws, QWidget* parent) {
            CalibrationWindowLinks links;
            links.instrumentOnLine = [this] { return session_->InstrumentOnLine(); };
            links.modelFullScale = modelPair;
            return createCalibrationWindow(ws, parent, links);
        });
    main_->setFunctionWindow(Function::Locate, [this, modelPair](Workspace& ws, QWidget* parent) {
        LocatingWindowLinks links;
        links.instrumentOnLine = [this] { return session_->InstrumentOnLine(); };
        links.modelFullScale = modelPair;
        return createLocatingWindow(ws, parent, links);
    });
    main_->setFunctionWindow(Function::Records, [this](Workspace& ws, QWidget* parent) {
        return createRecordsWindow(ws, parent, true, recordsServices());
    });
    main_->setFunctionWindow(Function::Transfer, [this](Workspace& ws, QWidget* parent) {
        return std::unique_ptr<QDialog>(new TransferWindow(
            ws.folder, mainDb(), [this](int cue) { link_->PlaySoundCue(cue); }, parent));
    });
    main_->setFunctionWindow(Function::PracticeSettings, [](Workspace& ws, QWidget* parent) {
        return std::unique_ptr<QDialog>(
            new PracticeSettingsWindow(ws.settings, ws.settingsPath, parent));
    });
    main_->setFunctionWindow(Function::Explain, [](Workspace&, QWidget* parent) {
        return std::unique_ptr<QDialog>(
            new MeridianExplanationWindow([](int m) { return loadAdvice(adviceDb(), m); }, parent));
    });
    main_->setFunctionWindow(Function::Programs, [this](Workspace&, QWidget* parent) {
        return std::unique_ptr<QDialog>(new ProgramListWindow(
            mainDb(), [this](int cue) { link_->PlaySoundCue(cue); }, parent));
    });
    main_->setFunctionWindow(Function::About, [](Workspace& ws, QWidget* parent) {
        // The counter is read from the instrument each time the box is shown.
        const int counter = ws.link ? ws.link->ReadUsageCounter() : 0;
        return std::unique_ptr<QDialog>(new AboutBox(ws.session->SerialNumber(),
                                                     ws.session->HardwareVersion(),
                                                     quint32(std::max(0, counter)), parent));
    });
}

} // namespace vyra
