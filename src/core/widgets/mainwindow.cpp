/*
 * Builds the program's main window: a tool bar and menu bar that open function windows, six
 * configurable external-program buttons, coloured bands around a painted picture area, a status
 * line and a tray icon. Each Function has one Entry holding its caption, tool button, menu action
 * and window factory. setFunctionWindow installs the factory, which is what makes a function
 * available, and OpenFunctionWindow runs the window it creates modally. The window starts with its
 * buttons disabled and its top menus hidden. The first show schedules startUp, which enables them
 * only when the instrument is on line and otherwise closes. closeEvent asks before ending while on
 * line, then shuts down through the injected services.
 */
#include "core/widgets/mainwindow.h"

#include "core/simulated.h"

#include "core/branding.h"
#include "core/securemode.h"
#include "core/widgets/icons.h"
#include "core/widgets/launch.h"
#include "core/widgets/messagedialog.h"
#include "core/widgets/pictures.h"
#include "core/workspace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vyra {

namespace {

const QColor BandBlue(1, 47, 155);
// Appended to every function's hints while it has no window factory, and cut out again by
// setFunctionWindow.
const QString NotYetHint = QStringLiteral("（此功能尚未提供）");

// A band of solid colour with a thin line along one edge.
class Band : public QWidget
{
public:
    // The height is fixed, and 4 pixels of it become the edge line.
    Band(int height, QColor line, bool lineAtTop, QWidget* parent)
        : QWidget(parent), line_(line), top_(lineAtTop)
    {
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        g.fillRect(rect(), BandBlue);
        // The 4-pixel line goes at the top edge or the bottom edge; the rest of the band stays
        // blue.
        g.fillRect(QRect(0, top_ ? 0 : height() - 4, width(), 4), line_);
    }

private:
    QColor line_;
    bool top_;
};

// The picture area: a stretched background and a column of two pictures.
class PictureArea : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        // The picture column is half the width, up to 400 pixels: at a width of 1000, the
        // background gets 600 and the column 400.
        const int side = std::min(400, width() / 2);
        // Each picture is drawn at exactly its target size on every paint, so nothing is scaled.
        g.drawPixmap(QRect(0, 0, width() - side, height()),
                     Icons::background(QSize(width() - side, height())));
        // The lower picture takes the remainder, so an odd height such as 501 splits into 250 and
        // 251.
        const int h = height() / 2;
        g.drawPixmap(QRect(width() - side, 0, side, h), Icons::sidePicture(QSize(side, h), 0));
        g.drawPixmap(QRect(width() - side, h, side, height() - h),
                     Icons::sidePicture(QSize(side, height() - h), 1));
    }
};

QLabel* whiteText(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 11pt;"));
    return l;
}

} // namespace

// The product name from Branding followed by a fixed notice. It is shown when a function or
// external button is used while the instrument is off line.
QString MainWindow::offlineMessage()
{
    return Branding::get().Product + QStringLiteral("已經離線！請重新連接裝置");
}

MainWindow::MainWindow(Workspace& workspace, MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), ws_(workspace), services_(std::move(services))
{
    setObjectName(QStringLiteral("MainWindow"));
    const Branding& b = Branding::get();
    // A run on the simulated instrument says so wherever it is seen.
    setWindowTitle(ws_.simulatedInstrument ? b.Caption + Simulated::titleSuffix() : b.Caption);
    setWindowIcon(QIcon(Pictures::productMark(64)));

    // Secure mode is one action, in the tool bar and in the menu.
    ws_.secureMode = loadSecureMode(ws_.folder);
    // The saved secure mode is loaded first, so the action starts checked to match it.
    secureModeAction_ = new QAction(QStringLiteral("隱私模式"), this);
    secureModeAction_->setObjectName(QStringLiteral("actionSecureMode"));
    secureModeAction_->setCheckable(true);
    secureModeAction_->setChecked(ws_.secureMode);
    secureModeAction_->setStatusTip(QStringLiteral("遮蔽畫面上的姓名、電話及地址"));
    secureModeAction_->setToolTip(secureModeAction_->statusTip());
    secureModeAction_->setIcon(Icons::toolIcon(QStringLiteral("隱"), QColor(120, 60, 170)));
    // Connected only after setChecked, so the startup state is not saved back.
    connect(secureModeAction_, &QAction::toggled, this, &MainWindow::setSecureMode);
    // The order matters here. The tool bar needs the secure-mode action for its button, and
    // buildMenu appends the not-yet hint to buttons the tool bar made. SetFunctionButtonsEnabled
    // below also uses the exit button.
    buildToolBar();
    buildMenu();
    buildBands();

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusText"));
    statusBar()->addWidget(status_, 1);
    status_->setText(ws_.settings.value(Settings::SystemTitle));
    if (ws_.simulatedInstrument) {
        auto* simulated = new QLabel(Simulated::instrumentText(), this);
        simulated->setObjectName(QStringLiteral("SimulatedInstrumentMark"));
        simulated->setStyleSheet(Simulated::markStyle());
        statusBar()->addPermanentWidget(simulated);
    }

    // Without a system tray, tray_ stays null; showInstrumentState then skips it and showNotice
    // falls back to the status line.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(this);
        tray_->show();
    }
    // A missing instrumentOnLine service counts as off line, here and at every other check.
    showInstrumentState(services_.instrumentOnLine && services_.instrumentOnLine());

    // Everything stays disabled and hidden until startUp finds the instrument on line.
    SetFunctionButtonsEnabled(false);
    setMenuVisible(false);
}

MainWindow::~MainWindow()
{
    // A pending notice timer would call back into this window, so it is cancelled here.
    if (noticeTimer_)
        ws_.clock.cancel(noticeTimer_);
}

MainWindow::Entry& MainWindow::entry(Function f)
{
    // Inserts an empty entry the first time a function is named.
    return entries_[f];
}

void MainWindow::setSecureMode(bool on)
{
    ws_.secureMode = on;
    // Reached through toggled, the action already has this state, so nothing is emitted again;
    // called directly, this brings the action in line.
    secureModeAction_->setChecked(on);
    // The windows opened from now on show the new state; it survives the
    // next start.
    if (!saveSecureMode(ws_.folder, on))
        statusBar()->showMessage(QStringLiteral("隱私模式的設定無法儲存"), 5000);
}

void MainWindow::buildToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setFixedHeight(57);
    bar->setStyleSheet(QStringLiteral("QToolButton { min-width: 55px; max-height: 53px; }"));
    addToolBar(Qt::TopToolBarArea, bar);

    auto add = [&](const QString& name, const QString& caption, const QString& hint,
                   const QString& glyph, const QColor& colour) {
        auto* button = new QToolButton(bar);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolTip(hint);
        button->setStatusTip(hint);
        button->setIcon(Icons::toolIcon(glyph, colour));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        // The action Qt returns for a widget added to a tool bar is kept per button, because
        // hiding that button goes through its action.
        actionOf_[button] = bar->addWidget(button);
        return button;
    };
    // Records the caption and button in the function's entry and makes a click open its window;
    // the button stays disabled until a factory is installed.
    auto addFunction = [&](Function f, const QString& name, const QString& caption,
                           const QString& hint, const QString& glyph, const QColor& colour) {
        Entry& e = entry(f);
        e.caption = caption;
        e.button = add(name, caption, hint, glyph, colour);
        connect(e.button, &QToolButton::clicked, this, [this, f] { OpenFunctionWindow(f); });
    };
    const QColor blue(30, 90, 200), green(40, 150, 80), orange(220, 120, 30), purple(120, 60, 170);
    addFunction(Function::Measure, QStringLiteral("measureButton"), QStringLiteral("經絡測量"),
                QStringLiteral("經絡能量測量"), QStringLiteral("測"), blue);
    addFunction(Function::MultiCompare, QStringLiteral("multiCompareButton"),
                QStringLiteral("多重比對"), QStringLiteral("多重經絡能量比對"),
                QStringLiteral("比"), blue);
    addFunction(Function::Locate, QStringLiteral("locateButton"), QStringLiteral("穴道定位"),
                QStringLiteral("全身穴道精密定位"), QStringLiteral("穴"), blue);
    addFunction(Function::Explain, QStringLiteral("explainButton"), QStringLiteral("經絡解說"),
                QString(), QStringLiteral("解"), blue);
    addFunction(Function::Programs, QStringLiteral("programsButton"), QStringLiteral("專家療程"),
                QStringLiteral("自訂專家療程系統"), QStringLiteral("療"), blue);
    addFunction(Function::Calibrate, QStringLiteral("calibrateButton"), QStringLiteral("數位校準"),
                QStringLiteral("儀器自動數位校準系統"), QStringLiteral("校"), blue);
    bar->addSeparator();
    addFunction(Function::Records, QStringLiteral("recordsButton"), QStringLiteral("資料處理"),
                QStringLiteral("讀取或修改資料"), QStringLiteral("資"), green);
    addFunction(Function::Transfer, QStringLiteral("transferButton"), QStringLiteral("檔案處理"),
                QStringLiteral("資料匯入及匯出"), QStringLiteral("檔"), green);
    bar->addSeparator();
    const char* captions[] = {"功能1", "功能 2", "功能 3", "功能 4", "功能 5", "功能 6"};
    for (int k = 1; k <= 6; ++k) {
        // Each external button shows its number as its glyph; its hints come later from settings
        // in RefreshExternalButtons.
        auto* b = add(QStringLiteral("externalButton%1").arg(k), QString::fromUtf8(captions[k - 1]),
                      QString(), QString::number(k), orange);
        external_[std::size_t(k - 1)] = b;
        connect(b, &QToolButton::clicked, this, [this, k] { runExternalFunction(k); });
        // Separators split the six external buttons into two groups of three.
        if (k == 3 || k == 6)
            bar->addSeparator();
    }
    auto* secure = new QToolButton(bar);
    secure->setObjectName(QStringLiteral("secureModeButton"));
    // Shares the secure-mode action, so the button, the menu item and the state stay in step.
    secure->setDefaultAction(secureModeAction_);
    secure->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    secure->setAutoRaise(true);
    actionOf_[secure] = bar->addWidget(secure);
    exitButton_ = add(QStringLiteral("exitButton"), QStringLiteral("離開系統"),
                      QStringLiteral("退出V.Y.R.A.系統執行"), QStringLiteral("離"), purple);
    connect(exitButton_, &QToolButton::clicked, this, &MainWindow::requestExit);

    // The expanding spacer pushes the logo to the tool bar's right end.
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto* logo = new QLabel(bar);
    logo->setObjectName(QStringLiteral("Logo"));
    logo->setPixmap(Pictures::productMark(48));
    bar->addWidget(logo);
}

void MainWindow::buildMenu()
{
    QMenuBar* bar = menuBar();
    auto top = [&](const QString& name, const QString& caption, const QString& hint) {
        auto* a = bar->addAction(caption);
        a->setObjectName(name);
        a->setStatusTip(hint);
        a->setToolTip(hint);
        // topMenu_ collects the menu-bar entries so setMenuVisible can hide or show them together.
        topMenu_ << a;
        return a;
    };
    // Returns a slot that opens function f; the loop below builds one per entry.
    auto open = [this](Function f) { return [this, f] { OpenFunctionWindow(f); }; };
    entry(Function::Measure).menuAction =
        top(QStringLiteral("actionMeasure"), QStringLiteral("經絡測量"),
            QStringLiteral("經絡能量測量"));
    entry(Function::MultiCompare).menuAction =
        top(QStringLiteral("actionMultiCompare"), QStringLiteral("多重比對"),
            QStringLiteral("多重經脈能量比對"));
    entry(Function::Locate).menuAction =
        top(QStringLiteral("actionLocate"), QStringLiteral("穴道定位"),
            QStringLiteral("全身穴道精密定位"));
    entry(Function::Explain).menuAction =
        top(QStringLiteral("actionExplain"), QStringLiteral("經絡解說"),
            QStringLiteral("各經絡相關資料圖例解說"));
    entry(Function::Records).menuAction =
        top(QStringLiteral("actionRecords"), QStringLiteral("資料處理"),
            QStringLiteral("讀取或修改資料"));

    auto* support = new QMenu(QStringLiteral("系統支援"), bar);
    QAction* supportMenu = bar->addMenu(support);
    supportMenu->setObjectName(QStringLiteral("menuSupport"));
    supportMenu->setStatusTip(QStringLiteral("系統支援與服務"));
    topMenu_ << supportMenu;
    auto sub = [&](const QString& name, const QString& caption, const QString& hint) {
        auto* a = support->addAction(caption);
        a->setObjectName(name);
        a->setStatusTip(hint);
        a->setToolTip(hint);
        return a;
    };
    entry(Function::Programs).menuAction =
        sub(QStringLiteral("actionPrograms"), QStringLiteral("專家療程設定"),
            QStringLiteral("自訂專家療程系統"));
    entry(Function::PracticeSettings).menuAction =
        sub(QStringLiteral("actionPracticeSettings"), QStringLiteral("用戶資料設定"),
            QStringLiteral("用戶連結與資料設定"));
    // PracticeSettings and About have no tool button, so their captions are set here.
    entry(Function::PracticeSettings).caption = QStringLiteral("用戶資料設定");
    entry(Function::Calibrate).menuAction =
        sub(QStringLiteral("actionCalibrate"), QStringLiteral("數位校準系統"),
            QStringLiteral("自動數位校準系統"));
    support->addSeparator();
    entry(Function::Transfer).menuAction =
        sub(QStringLiteral("actionTransfer"), QStringLiteral("檔案匯入/匯出"),
            QStringLiteral("客戶及檢測資料處理"));
    support->addSeparator();
    support->addAction(secureModeAction_);
    support->addSeparator();
    QAction* exitAction = sub(QStringLiteral("actionExit"), QStringLiteral("離開系統"),
                              QStringLiteral("退出V.Y.R.A.系統執行"));
    connect(exitAction, &QAction::triggered, this, &MainWindow::requestExit);

    entry(Function::About).menuAction =
        top(QStringLiteral("actionAbout"), QStringLiteral("關於版本"), QString());
    entry(Function::About).caption = QStringLiteral("關於版本");

    // By this point every function named has a menu action. Each one is connected and disabled
    // here, and setFunctionWindow later enables those given a factory.
    for (auto& [f, e] : entries_) {
        connect(e.menuAction, &QAction::triggered, this, open(f));
        e.menuAction->setEnabled(false);
        e.menuAction->setToolTip(e.menuAction->toolTip() + NotYetHint);
        if (e.button) {
            e.button->setToolTip(e.button->toolTip() + NotYetHint);
        }
    }
}

void MainWindow::buildBands()
{
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(new Band(68, QColor(255, 127, 124), false, central));
    v->addWidget(new PictureArea(central), 1);

    auto* bottom = new Band(84, QColor(255, 230, 0), true, central);
    auto* h = new QHBoxLayout(bottom);
    h->setContentsMargins(16, 8, 16, 4);
    const Branding& b = Branding::get();
    auto* product = whiteText(b.Product + QLatin1Char(' ') + b.Version, bottom);
    product->setObjectName(QStringLiteral("ProductText"));
    // The address is HTML-escaped before it goes into the link's markup.
    auto* link = whiteText(QStringLiteral("<a style=\"color:white\" href=\"%1\">%1</a>")
                               .arg(b.WebAddress.toHtmlEscaped()),
                           bottom);
    link->setObjectName(QStringLiteral("WebLink"));
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Opens the branding address directly rather than the link text Qt passes to the slot.
    connect(link, &QLabel::linkActivated, this,
            [this] { LaunchExternalFrom(this, Branding::get().WebAddress, QString()); });
    auto* notice = whiteText(b.Notice, bottom);
    h->addWidget(product);
    h->addStretch();
    h->addWidget(link);
    h->addStretch();
    h->addWidget(notice);
    v->addWidget(bottom);
    setCentralWidget(central);
}

void MainWindow::setFunctionWindow(Function f, FunctionWindowFactory factory)
{
    Entry& e = entry(f);
    e.factory = std::move(factory);
    // An empty factory leaves the function unavailable.
    const bool available = bool(e.factory);
    // Removes the not-yet hint; a tooltip without it comes back unchanged.
    auto strip = [](QString t) { return t.remove(NotYetHint); };
    if (e.menuAction) {
        e.menuAction->setEnabled(available);
        e.menuAction->setToolTip(available ? strip(e.menuAction->toolTip())
                                           : e.menuAction->toolTip());
    }
    if (e.button) {
        e.button->setToolTip(available ? strip(e.button->toolTip()) : e.button->toolTip());
        // The button is enabled only when a factory exists and the buttons are currently switched
        // on.
        e.button->setEnabled(available && buttonsEnabled_);
    }
}

void MainWindow::SetFunctionButtonsEnabled(bool enabled)
{
    // buttonsEnabled_ is remembered so that a later setFunctionWindow matches the current state.
    buttonsEnabled_ = enabled;
    for (auto& [f, e] : entries_)
        if (e.button)
            e.button->setEnabled(enabled && bool(e.factory));
    // External, exit and secure-mode controls follow the flag alone; function buttons also need a
    // factory.
    for (QToolButton* b : external_)
        b->setEnabled(enabled);
    exitButton_->setEnabled(enabled);
    secureModeAction_->setEnabled(enabled);
}

void MainWindow::setMenuVisible(bool visible)
{
    for (QAction* a : topMenu_)
        a->setVisible(visible);
}

bool MainWindow::OpenFunctionWindow(Function f)
{
    Entry& e = entry(f);
    // The instrument is checked before the factory, so an off-line instrument reports an error
    // even for a function without a window.
    if (!services_.instrumentOnLine || !services_.instrumentOnLine()) {
        ShowMessageDialog(MessageKind::Error, offlineMessage(), this);
        return false;
    }
    if (!e.factory)
        return false;
    // The buttons stay disabled while the window runs, so no second function can start from the
    // tool bar.
    SetFunctionButtonsEnabled(false);
    const State before = state_;
    state_ = State::Busy;
    {
        // The window lives only in this block and is destroyed when exec returns, before the state
        // and buttons are restored. A factory that returns null simply shows nothing.
        std::unique_ptr<QDialog> window = e.factory(ws_, this);
        if (window) {
            window->setModal(true);
            window->exec();
        }
    }
    // An open that began while already Busy comes back to Ready instead of Busy.
    state_ = before == State::Busy ? State::Ready : before;
    SetFunctionButtonsEnabled(true);
    // Practice settings can change the system title and the external-button settings, so the
    // status line and buttons are refreshed after that window closes.
    if (f == Function::PracticeSettings) {
        status_->setText(ws_.settings.value(Settings::SystemTitle));
        if (ws_.simulatedInstrument) {
            auto* simulated = new QLabel(Simulated::instrumentText(), this);
            simulated->setObjectName(QStringLiteral("SimulatedInstrumentMark"));
            simulated->setStyleSheet(Simulated::markStyle());
            statusBar()->addPermanentWidget(simulated);
        }
        RefreshExternalButtons();
    }
    return true;
}

void MainWindow::RefreshExternalButtons()
{
    const QString enable = ws_.settings.value(Settings::ExternalEnable);
    for (int k = 1; k <= 6; ++k) {
        QToolButton* b = external_[std::size_t(k - 1)];
        // Character k-1 of the enable string hides button k only when it is '0', and a short
        // string leaves the rest shown. "101" hides button 2 and shows 1, 3, 4, 5 and 6.
        const bool visible = k > enable.size() || enable[k - 1] != QLatin1Char('0');
        actionOf_.at(b)->setVisible(visible); // a tool-bar widget shows through its action
        // The hints are read from settings on every refresh.
        b->setToolTip(ws_.settings.externalHint(k));
        b->setStatusTip(ws_.settings.externalHint(k));
    }
}

void MainWindow::runExternalFunction(int k)
{
    if (!services_.instrumentOnLine || !services_.instrumentOnLine()) {
        ShowMessageDialog(MessageKind::Error, offlineMessage(), this);
        return;
    }
    // The buttons are off during the launch and come back on whatever its outcome.
    SetFunctionButtonsEnabled(false);
    LaunchExternalFrom(this, ws_.settings.externalProgram(k), ws_.settings.externalParameter(k));
    SetFunctionButtonsEnabled(true);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The external buttons are refreshed on every show.
    RefreshExternalButtons();
    // startupPending_ stops repeated shows from scheduling startUp more than once.
    if (firstActivation_ && !startupPending_) {
        startupPending_ = true;
        // The zero-delay timer lets the show finish and the window appear before the startup check
        // runs.
        QTimer::singleShot(0, this, &MainWindow::startUp);
    }
}

void MainWindow::startUp()
{
    // firstActivation_ makes startUp do its work only once.
    if (!firstActivation_)
        return;
    firstActivation_ = false;
    if (services_.runStartupCheck)
        services_.runStartupCheck(this);
    if (services_.instrumentOnLine && services_.instrumentOnLine()) {
        state_ = State::Ready;
        SetFunctionButtonsEnabled(true);
        setMenuVisible(true);
        Q_EMIT ready();
    } else {
        // The program ends without the exit question.
        state_ = State::Failed;
        // Pops one level of the application's override cursor before closing.
        QApplication::restoreOverrideCursor();
        // Closing is deferred to the event loop. State Failed makes closeEvent skip both the
        // question and the instrument command.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void MainWindow::requestExit()
{
    // The buttons go off first; closeEvent turns them back on if the user declines.
    SetFunctionButtonsEnabled(false);
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    const State before = state_;
    // The question and the closing command apply only to a run that has not failed and still has
    // the instrument on line; otherwise the close goes straight ahead.
    if (before != State::Failed && services_.instrumentOnLine && services_.instrumentOnLine()) {
        // The state is Closing while the question is open, and it is restored if the user says no.
        state_ = State::Closing;
        if (services_.playSoundCue)
            services_.playSoundCue(2);
        if (!ShowMessageDialog(MessageKind::WarningQuestion,
                               QStringLiteral("您確定要結束本系統嗎?"), this)) {
            state_ = before;
            SetFunctionButtonsEnabled(true);
            event->ignore();
            return;
        }
        // Sent only after the user confirms.
        if (services_.sendCommand)
            services_.sendCommand(QStringLiteral("X0000"));
    }
    state_ = State::Closing;
    // Databases are closed on every accepted close, whether the instrument is on line or not.
    if (services_.closeDatabases)
        services_.closeDatabases();
    SetFunctionButtonsEnabled(false);
    // The tray icon is hidden so it does not remain after the window goes.
    if (tray_)
        tray_->hide();
    event->accept();
}

void MainWindow::showInstrumentState(bool online)
{
    // The hint is computed even without a tray, but only the tray shows it.
    const QString hint = Branding::get().trayHint(online);
    if (tray_) {
        tray_->setIcon(QIcon(Pictures::instrument(online)));
        tray_->setToolTip(hint);
    }
}

void MainWindow::showNotice(const QString& title, const QString& text, bool error)
{
    // Tray balloons come first; without them, the notice goes to the status line for NoticeMs.
    if (tray_ && QSystemTrayIcon::supportsMessages()) {
        tray_->showMessage(title, text,
                           error ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information,
                           int(NoticeMs));
        return;
    }
    status_->setText(text);
    // Only one notice timer runs at a time: a new notice cancels the earlier timer so it cannot
    // clear the newer text early.
    if (noticeTimer_)
        ws_.clock.cancel(noticeTimer_);
    noticeTimer_ = ws_.clock.schedule(NoticeMs, [this] {
        // Cleared before hideNotice so that hideNotice does not cancel the timer that is firing.
        noticeTimer_ = 0;
        hideNotice();
    });
}

void MainWindow::hideNotice()
{
    if (noticeTimer_) {
        ws_.clock.cancel(noticeTimer_);
        noticeTimer_ = 0;
    }
    // Puts the status line back to the system title.
    status_->setText(ws_.settings.value(Settings::SystemTitle));
    if (ws_.simulatedInstrument) {
        auto* simulated = new QLabel(Simulated::instrumentText(), this);
        simulated->setObjectName(QStringLiteral("SimulatedInstrumentMark"));
        simulated->setStyleSheet(Simulated::markStyle());
        statusBar()->addPermanentWidget(simulated);
    }
}

QAction* MainWindow::functionAction(Function f) const
{
    // find inserts nothing, so an unknown function gives null.
    auto it = entries_.find(f);
    return it == entries_.end() ? nullptr : it->second.menuAction;
}

QToolButton* MainWindow::externalButton(int k) const
{
    // k counts from 1 to 6.
    return external_[std::size_t(k - 1)];
}

bool MainWindow::externalButtonVisible(int k) const
{
    // Reads the tool-bar action's visibility, which reflects RefreshExternalButtons even while the
    // window is hidden.
    return actionOf_.at(external_[std::size_t(k - 1)])->isVisible();
}

QToolButton* MainWindow::toolButton(const QString& objectName) const
{
    // Returns the first child tool button with that object name, or null.
    return findChild<QToolButton*>(objectName);
}

QString MainWindow::statusText() const
{
    return status_->text();
}

} // namespace vyra
