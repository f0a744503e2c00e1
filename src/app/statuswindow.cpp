/*
 * Shows the start-up checks in a fixed frameless modal dialog: the constructor lays out seven
 * lamps, serial and hardware lines, a progress bar beside a blinking lamp, a status line and a
 * hidden exit button. The StartupCheck member reports each state change through changed to
 * showDevice, which repaints them. The first show queues runChecks, which runs the instrument
 * check and, only when the instrument is on-line, a DatabaseCheck whose signals drive the same
 * lamps, label, status line and progress bar. A successful run fades out and accepts. A failed
 * instrument check leaves the exit button, which rejects, since Escape is ignored.
 */
#include "app/statuswindow.h"

#include "core/clock.h"
#include "core/simulated.h"
#include "core/widgets/fade.h"
#include "core/widgets/messagedialog.h"
#include "core/widgets/placement.h"
#include "device/devicesession.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vyra {

namespace {
// With the fixed 14×14 size, a 6 px radius inside a 1 px border draws the label as a near-round
// lamp.
QString lampStyle(const QColor& c)
{
    return QStringLiteral("background: %1; border: 1px solid #333; border-radius: 6px;")
        .arg(c.name());
}

// Off, and any value the switch does not list, falls through to the dark grey used for an unlit
// lamp.
QColor colourOf(StartupState::Lamp l)
{
    switch (l) {
    case StartupState::Lamp::Red:
        return QColor(230, 40, 40);
    case StartupState::Lamp::Green:
        return QColor(40, 200, 60);
    case StartupState::Lamp::Yellow:
        return QColor(250, 210, 40);
    case StartupState::Lamp::Off:
        break;
    }
    return QColor(70, 70, 70);
}

// Dark falls through to the same unlit grey as StartupState's Off, so both checks share one look
// for an unlit lamp.
QColor colourOf(DatabaseCheck::Lamp l)
{
    switch (l) {
    case DatabaseCheck::Lamp::Yellow:
        return QColor(250, 210, 40);
    case DatabaseCheck::Lamp::Green:
        return QColor(40, 200, 60);
    case DatabaseCheck::Lamp::Failed:
        return QColor(230, 40, 40);
    case DatabaseCheck::Lamp::Dark:
        break;
    }
    return QColor(70, 70, 70);
}
} // namespace

StatusWindow::StatusWindow(DeviceSession& session, InstrumentLink& link, Clock& clock,
                           const DataFolder& folder, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), session_(session), clock_(clock),
      folder_(folder), device_(session, link, clock)
{
    setObjectName(QStringLiteral("StatusWindow"));
    setWindowTitle(QStringLiteral("系統狀態設定"));
    setModal(true);
    setFixedSize(440, 230);
    // In the middle of the screen, clear of the main window's tool bar.
    setPlacement(this, Placement::CentredOnScreen);
    setStyleSheet(QStringLiteral(
        "QDialog#StatusWindow { background: rgb(1,47,155); border: 2px solid rgb(255,127,124); }"
        "QLabel { color: white; }"));

    auto* grid = new QGridLayout;
    lampLabel_ = new QLabel(QStringLiteral("USB Status:"), this);
    lampLabel_->setObjectName(QStringLiteral("LampLabel"));
    auto* lampRow = new QHBoxLayout;
    // All seven lamps start unlit; the device check or the database check lights them later.
    for (int i = 0; i < 7; ++i) {
        lamps_[std::size_t(i)] = new QLabel(this);
        lamps_[std::size_t(i)]->setObjectName(QStringLiteral("Lamp%1").arg(i + 1));
        lamps_[std::size_t(i)]->setFixedSize(14, 14);
        setLamp(i, colourOf(StartupState::Lamp::Off));
        lampRow->addWidget(lamps_[std::size_t(i)]);
    }
    lampRow->addStretch();
    grid->addWidget(lampLabel_, 0, 0);
    grid->addLayout(lampRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Serial Num:"), this), 1, 0);
    serial_ = new QLabel(this);
    serial_->setObjectName(QStringLiteral("SerialNumber"));
    grid->addWidget(serial_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Hardware Ver:"), this), 2, 0);
    hardware_ = new QLabel(this);
    hardware_->setObjectName(QStringLiteral("HardwareVersion"));
    grid->addWidget(hardware_, 2, 1);

    auto* progressRow = new QHBoxLayout;
    blink_ = new QLabel(this);
    blink_->setFixedSize(14, 14);
    // The blink lamp is always green; the timer only toggles its visibility.
    blink_->setStyleSheet(lampStyle(QColor(40, 200, 60)));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progressRow->addWidget(blink_);
    progressRow->addWidget(progress_, 1);

    status_ = new QLabel(QStringLiteral("Environment Setup. Please Wait...."), this);
    status_->setObjectName(QStringLiteral("StatusLine"));
    status_->setWordWrap(true);

    exit_ = new QPushButton(QStringLiteral("離  開"), this);
    exit_->setObjectName(QStringLiteral("ExitButton"));
    exit_->setToolTip(QStringLiteral("離開V.Y.R.A.系統執行功能"));
    exit_->setStyleSheet(QStringLiteral("color: black;"));
    // The exit button stays hidden until a state asks for it through showDevice or a failed
    // instrument check shows it.
    exit_->hide();
    // The device is told to exit before done(Rejected), so the caller receives Rejected only after
    // that call.
    connect(exit_, &QPushButton::clicked, this, [this] {
        device_.exit();
        done(Rejected);
    });

    simulatedMark_ = new QLabel(Simulated::instrumentText(), this);
    simulatedMark_->setObjectName(QStringLiteral("SimulatedInstrumentMark"));
    simulatedMark_->setStyleSheet(Simulated::markStyle());
    simulatedMark_->hide();

    auto* v = new QVBoxLayout(this);
    v->addWidget(simulatedMark_);
    v->addLayout(grid);
    v->addLayout(progressRow);
    v->addWidget(status_, 1);
    v->addWidget(exit_, 0, Qt::AlignRight);

    // The blinking lamp only shows that the program is alive; it is not part
    // of any timing.
    blinkTimer_ = new QTimer(this);
    blinkTimer_->setInterval(300);
    connect(blinkTimer_, &QTimer::timeout, this,
            [this] { blink_->setVisible(!blink_->isVisible()); });

    // From here on, every state change of the device check is repainted at once, including those
    // during run().
    connect(&device_, &StartupCheck::changed, this, &StatusWindow::showDevice);
}

void StatusWindow::setSimulated(bool simulated)
{
    simulated_ = simulated;
    simulatedMark_->setVisible(simulated);
}

QString StatusWindow::tryTheSimulatorText()
{
    return QStringLiteral("未偵測到儀器。若只想試用本程式，請從選單選擇「V.Y.R.A. 示範」"
                          "或執行 vyra --simulator（使用獨立的示範資料夾）。");
}

void StatusWindow::setLamp(int i, const QColor& c)
{
    lamps_[std::size_t(i)]->setStyleSheet(lampStyle(c));
}

QString StatusWindow::statusLine() const
{
    return status_->text();
}

void StatusWindow::showDevice(const StartupState& s)
{
    for (int i = 0; i < 7; ++i)
        setLamp(i, colourOf(s.lamps[std::size_t(i)]));
    serial_->setText(s.serialText);
    hardware_->setText(s.hardwareText);
    progress_->setValue(s.progress);
    // An empty status line keeps the text already shown instead of blanking it.
    if (!s.statusLine.isEmpty())
        status_->setText(s.statusLine);
    exit_->setVisible(s.exitVisible);
}

void StatusWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // started_ makes this run only on the first show; runChecks also sets it, so a later show does
    // not start the checks again.
    if (!started_) {
        started_ = true;
        // A zero-time single shot runs the checks after the show has been handled, so the window
        // is up before the lamp test starts.
        QTimer::singleShot(0, this, [this] {
            // After a failed instrument check the window waits for its exit
            // button; otherwise it closes when the database check is done.
            const bool ready = runChecks();
            // If the instrument is on-line but the database check failed, the window still closes,
            // accepted and without the fade; it stays open only when the instrument check failed.
            if (ready || device_.state().onLine)
                finishOk(ready);
        });
    }
}

void StatusWindow::reject()
{
    // Only the exit button, shown after a failed check, closes the window.
}

bool StatusWindow::runChecks()
{
    started_ = true;
    blinkTimer_->start();
    const bool onLine = device_.run();
    showDevice(device_.state());
    if (!onLine) {
        blinkTimer_->stop();
        // The reason, when known, goes under the message.
        const StartupState& s = device_.state();
        // For example, a message "A" with reason "B" shows as "A", then "B" on the next line; with
        // no reason, only "A" is shown.
        QString text = s.reason.isEmpty() ? s.message : s.message + QLatin1Char('\n') + s.reason;
        // Nothing attached: say how to try the program without an instrument.
        if (!simulated_ && s.message == StartupCheck::notStartedMessage() && s.reason.isEmpty())
            text += QLatin1Char('\n') + tryTheSimulatorText();
        status_->setText(text);
        exit_->show();
        return false;
    }

    DatabaseCheck db(folder_);
    // With no folder set, findDeliveredFolder supplies the installed one.
    db.setDeliveredFolder(delivered_.isEmpty() ? findDeliveredFolder() : delivered_);
    db.setEventPump([this] { clock_.waitUntil(nullptr, 0); });
    // The same seven lamps are reused for the database check, so the row's label changes from USB
    // Status to Database.
    lampLabel_->setText(QStringLiteral("Database:"));
    connect(&db, &DatabaseCheck::lampChanged, this,
            [this](int lamp, DatabaseCheck::Lamp s) { setLamp(lamp - 1, colourOf(s)); });
    connect(&db, &DatabaseCheck::labelChanged, lampLabel_, &QLabel::setText);
    connect(&db, &DatabaseCheck::statusChanged, status_, &QLabel::setText);
    connect(&db, &DatabaseCheck::progressChanged, progress_, &QProgressBar::setValue);
    connect(&db, &DatabaseCheck::messageRequested, this,
            [this](MessageKind kind, const QString& text) { ShowMessageDialog(kind, text, this); });
    const bool ready = db.run();
    blinkTimer_->stop();
    // A failed database check leaves the instrument on-line, so the session is set off-line here.
    if (!ready)
        session_.setOffLine();
    return ready;
}

void StatusWindow::finishOk(bool fade)
{
    // The fade of 400 ms runs before accept, and only when the system is ready.
    if (fade)
        fadeOut(this, 400);
    accept();
}

} // namespace vyra
