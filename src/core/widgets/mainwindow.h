#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QDialog;
class QLabel;
class QSystemTrayIcon;
class QToolButton;

namespace vyra {

struct Workspace;

// The functions that the main window opens, each as a modal window.
enum class Function
{
    Measure,          // "經絡測量"
    MultiCompare,     // "多重比對"
    Locate,           // "穴道定位"
    Explain,          // "經絡解說"
    Programs,         // "專家療程"
    Calibrate,        // "數位校準"
    Records,          // "資料處理"
    Transfer,         // "檔案處理"
    PracticeSettings, // "用戶資料設定"
    About,            // "關於版本"
};

// What the main window needs from the instrument and the databases; the
// program wires these to the device session and the store.
struct MainWindowServices
{
    std::function<bool()> instrumentOnLine;
    // Shows the start-up status window modally; the instrument's state
    // afterwards decides whether the program goes on.
    std::function<void(QWidget* parent)> runStartupCheck;
    std::function<void(int cue)> playSoundCue;
    std::function<void(const QString& command)> sendCommand;
    std::function<void()> closeDatabases;
};

// Creates a function window over the workspace. The main window shows it
// modally and destroys it when it closes.
using FunctionWindowFactory = std::function<std::unique_ptr<QDialog>(Workspace&, QWidget* parent)>;

// MainWindow: the frame of the program. It shows the tool bar and menu, opens
// every function as a modal window, refuses them while the instrument is
// off-line, starts the practice's external programs and ends the program
// after a confirmation.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum class State
    {
        Starting,
        Ready,
        Busy,
        Closing,
        Failed
    };

    MainWindow(Workspace& workspace, MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Makes a function available; entries without a window stay disabled.
    void setFunctionWindow(Function f, FunctionWindowFactory factory);

    void SetFunctionButtonsEnabled(bool enabled);
    bool OpenFunctionWindow(Function f);
    void RefreshExternalButtons();
    void runExternalFunction(int k);

    // The first activation: the start-up status window, then Ready or the end.
    void startUp();
    State state() const { return state_; }

    // The instrument came or went: tray icon, hint and balloon (the status
    // line stands in where the desktop has no tray).
    void showInstrumentState(bool online);
    // Where the status line stands in, the notice stays NoticeMs and the
    // system title comes back (at once on hideNotice()).
    void showNotice(const QString& title, const QString& text, bool error);
    void hideNotice();
    static constexpr qint64 NoticeMs = 10000;

    QAction* functionAction(Function f) const;
    // "隱私模式": checked while names, telephones and addresses are masked.
    QAction* secureModeAction() const { return secureModeAction_; }
    void setSecureMode(bool on);
    QToolButton* externalButton(int k) const;
    bool externalButtonVisible(int k) const;
    QToolButton* toolButton(const QString& objectName) const;
    // The text last shown in the status line.
    QString statusText() const;

    static QString offlineMessage();

Q_SIGNALS:
    void ready();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Entry;
    void buildToolBar();
    void buildMenu();
    void buildBands();
    void requestExit();
    void setMenuVisible(bool visible);
    Entry& entry(Function f);

    Workspace& ws_;
    MainWindowServices services_;
    State state_ = State::Starting;
    bool firstActivation_ = true;
    bool startupPending_ = false;
    struct Entry
    {
        QString caption;
        QToolButton* button = nullptr; // may be null (menu only)
        QAction* menuAction = nullptr;
        FunctionWindowFactory factory;
    };
    std::map<Function, Entry> entries_;
    bool buttonsEnabled_ = false; // the tool bar as SetFunctionButtonsEnabled left it
    std::map<QToolButton*, QAction*> actionOf_;
    std::array<QToolButton*, 6> external_{};
    QToolButton* exitButton_ = nullptr;
    QAction* secureModeAction_ = nullptr;
    QList<QAction*> topMenu_;
    QLabel* status_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    int noticeTimer_ = 0; // Clock::schedule id of the title's return
};

} // namespace vyra
