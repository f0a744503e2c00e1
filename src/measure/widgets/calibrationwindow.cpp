/*
 * Shows a Calibration object's progress in a dialog and passes the operator's actions back to it.
 * The constructor creates the Calibration before buildUi, because the UI reads its target, sound
 * and model state and binds the two chart views to it. refresh copies the whole CalibrationDisplay
 * snapshot into the widgets whenever displayChanged fires, and traceChanged repaints the charts. A
 * 300 ms timer flips blinkOn_, which refresh uses for blinking lamps. running_ is true only while
 * startCalibration is inside run(); during that time starting, choosing a target, closing and
 * leaving are held off.
 */
#include "measure/widgets/calibrationwindow.h"

#include "core/widgets/icons.h"
#include "core/widgets/messagedialog.h"
#include "core/widgets/simulatedmark.h"
#include "core/workspace.h"
#include "measure/calibrationchart.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vyra {

namespace {

// %1 takes a colour name; the border radius rounds the fixed-size label into a lamp.
const char* const LampStyle = "border-radius:8px;border:1px solid #404040;background:%1;";

// A lamp is an empty label of fixed square size; its colour comes only from the style sheet set by
// paintLamp.
QLabel* makeLamp(QWidget* parent, int size = 16)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(size, size);
    return l;
}

// Style sheets are costly: they change only with the colour.
void paintLamp(QLabel* lamp, const QColor& colour)
{
    // The last colour applied is kept in the widget's "colour" property, so a refresh with an
    // unchanged colour skips setStyleSheet.
    if (lamp->property("colour").toString() == colour.name())
        return;
    lamp->setStyleSheet(QString::fromLatin1(LampStyle).arg(colour.name()));
    lamp->setProperty("colour", colour.name());
}

// This uses the same caching as paintLamp, applied to a label's text colour; lamps and labels are
// separate widgets, so sharing the property name does not clash.
void paintText(QLabel* label, const QColor& colour)
{
    if (label->property("colour").toString() == colour.name())
        return;
    label->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
    label->setProperty("colour", colour.name());
}

// BlinkGreen returns green on the on phase and the Off grey between, so it flashes only if refresh
// runs again on each phase.
QColor lampColour(CalibrationDisplay::Lamp lamp, bool blinkOn)
{
    switch (lamp) {
    case CalibrationDisplay::Lamp::Off:
        return QColor(90, 90, 90);
    case CalibrationDisplay::Lamp::BlinkGreen:
        return blinkOn ? QColor(32, 224, 32) : QColor(90, 90, 90);
    case CalibrationDisplay::Lamp::Green:
        return QColor(32, 224, 32);
    case CalibrationDisplay::Lamp::Red:
        return QColor(240, 32, 32);
    case CalibrationDisplay::Lamp::Yellow:
        return QColor(255, 220, 0);
    }
    // Reached only for a value outside the listed states.
    return Qt::gray;
}

// Yellow and any unlisted value both end with the yellow returned after the switch.
QColor textColour(CalibrationDisplay::Colour c)
{
    switch (c) {
    case CalibrationDisplay::Colour::Green:
        return QColor(64, 255, 64);
    case CalibrationDisplay::Colour::Red:
        return QColor(255, 64, 64);
    case CalibrationDisplay::Colour::Yellow:
        break;
    }
    return QColor(255, 255, 0);
}

} // namespace

// Draws one of the calibration's two traces on each paint and stores no data of its own, so an
// update after traceChanged is enough to show new points.
class CalibrationWindow::ChartView : public QWidget
{
public:
    // The view holds a reference, so the Calibration must exist before the view is made; the
    // window creates it before buildUi.
    ChartView(const Calibration& calibration, bool high, QWidget* parent)
        : QWidget(parent), calibration_(calibration), high_(high)
    {
        setMinimumSize(420, 200);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const CalibrationTrace& t = calibration_.trace();
        // high_ is fixed at construction and chooses between t.high and t.standard.
        paintCalibrationChart(p, rect(), high_ ? t.high : t.standard);
    }

private:
    const Calibration& calibration_;
    bool high_;
};

CalibrationWindow::CalibrationWindow(Workspace& workspace, CalibrationWindowLinks links,
                                     QWidget* parent)
    : QDialog(parent), ws_(workspace), links_(std::move(links))
{
    setObjectName(QStringLiteral("CalibrationWindow"));
    setWindowTitle(QStringLiteral("DCS 數位校準"));
    // The calibration reaches outside only through these services: messages become message dialogs
    // parented to this window, and the two link callbacks are passed on unchanged.
    CalibrationServices services;
    services.tell = [this](MessageKind kind, const QString& text) {
        ShowMessageDialog(kind, text, this);
    };
    services.modelFullScale = links_.modelFullScale;
    services.onLine = links_.instrumentOnLine;
    // Must come before buildUi, which reads the calibration's target, sound and isModel and hands
    // it to the chart views.
    calibration_ = std::make_unique<Calibration>(ws_, services, this);
    buildUi();
    // Connected after buildUi because refresh writes to the widgets that buildUi creates.
    connect(calibration_.get(), &Calibration::displayChanged, this, &CalibrationWindow::refresh);
    connect(calibration_.get(), &Calibration::traceChanged, this, [this] {
        standardChart_->update();
        highChart_->update();
    });
    // The timer only flips the blink phase; blink decides whether anything needs repainting.
    auto* blinker = new QTimer(this);
    connect(blinker, &QTimer::timeout, this, &CalibrationWindow::blink);
    blinker->start(300);
    // No signal has fired yet, so this fills the widgets from the first snapshot and sets the
    // tools to their idle state.
    refresh();
    refreshTools();
}

CalibrationWindow::~CalibrationWindow() = default;

void CalibrationWindow::buildUi()
{
    // The #display rule styles every label whose object name is "display": both row readouts and
    // the countdown.
    setStyleSheet(
        QStringLiteral("CalibrationWindow{background:#eef1f8;} QLabel#display{background:black;"
                       "color:#40ff40;font-family:monospace;font-size:16px;padding:1px "
                       "6px;border:1px solid #506080;}"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Makes a text-under-icon button whose icon is drawn from a glyph and colour, adds it to the
    // bar and returns it for storing and connecting.
    auto tool = [&](const QString& name, const QString& text, const QString& glyph,
                    const QColor& colour) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(text);
        b->setIcon(Icons::toolIcon(glyph, colour));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    const QColor blue(30, 90, 200), red(200, 50, 40), green(40, 150, 80);
    startButton_ =
        tool(QStringLiteral("startButton"), QStringLiteral("開始校準"), QStringLiteral("校"), blue);
    stopButton_ =
        tool(QStringLiteral("stopButton"), QStringLiteral("停止校準"), QStringLiteral("停"), red);
    bar->addSeparator();
    targetButton_ = tool(QStringLiteral("targetButton"), QStringLiteral("  校準模式  "),
                         QStringLiteral("模"), green);
    soundButton_ =
        tool(QStringLiteral("soundButton"), QStringLiteral("音  效"), QStringLiteral("音"), green);
    bar->addSeparator();
    leaveButton_ =
        tool(QStringLiteral("leaveButton"), QStringLiteral("離  開"), QStringLiteral("離"), blue);
    connect(startButton_, &QToolButton::clicked, this, &CalibrationWindow::startCalibration);
    connect(stopButton_, &QToolButton::clicked, this, &CalibrationWindow::stopCalibration);
    // Leaving goes through reject, so it gets the same running check and settings save as Escape.
    connect(leaveButton_, &QToolButton::clicked, this, &CalibrationWindow::reject);

    auto* targetMenu = new QMenu(targetButton_);
    // The action group makes the choices exclusive, and the initial check mirrors the
    // calibration's current target.
    auto* targets = new QActionGroup(targetMenu);
    const std::pair<const char*, Calibration::Target> targetChoices[] = {
        {"  CPDM 檢測棒", Calibration::Target::Probe},
        {"  Channel   貼片", Calibration::Target::Channel}};
    for (const auto& [text, target] : targetChoices) {
        QAction* a = targetMenu->addAction(QString::fromUtf8(text));
        a->setCheckable(true);
        a->setChecked(target == calibration_->target());
        targets->addAction(a);
        // The target is captured by value, so each action keeps its own choice after the loop
        // ends.
        connect(a, &QAction::triggered, this, [this, t = target] { chooseTarget(t); });
    }
    targetButton_->setMenu(targetMenu);
    targetButton_->setPopupMode(QToolButton::InstantPopup);

    auto* soundMenu = new QMenu(soundButton_);
    auto* sounds = new QActionGroup(soundMenu);
    const std::pair<const char*, Calibration::Sound> soundChoices[] = {
        {"標準音", Calibration::Sound::Standard},
        {"  單音", Calibration::Sound::SingleTone},
        {"  靜音", Calibration::Sound::Mute}};
    for (const auto& [text, sound] : soundChoices) {
        QAction* a = soundMenu->addAction(QString::fromUtf8(text));
        a->setCheckable(true);
        a->setChecked(sound == calibration_->sound());
        sounds->addAction(a);
        // refreshTools never disables the sound button, so this menu stays usable during a run.
        connect(a, &QAction::triggered, this, [this, s = sound] { chooseSound(s); });
    }
    soundButton_->setMenu(soundMenu);
    soundButton_->setPopupMode(QToolButton::InstantPopup);
    root->addWidget(bar);

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);

    // The two charts.
    auto* charts = new QVBoxLayout;
    // Wraps a ChartView in a titled box, adds it to the chart column with equal stretch and
    // returns the view so traceChanged can repaint it.
    auto chartBox = [&](const QString& title, bool high) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(4, 4, 4, 4);
        auto* view = new ChartView(*calibration_, high, box);
        l->addWidget(view);
        charts->addWidget(box, 1);
        return view;
    };
    standardChart_ = chartBox(QStringLiteral("標準電位校準"), false);
    highChart_ = chartBox(QStringLiteral("高電位校準"), true);
    standardChart_->setObjectName(QStringLiteral("standardChart"));
    highChart_->setObjectName(QStringLiteral("highChart"));
    // The charts take three parts of the width against the side panel's two.
    body->addLayout(charts, 3);

    // Results, countdown, meters or trims.
    auto* side = new QVBoxLayout;
    auto* results = new QGroupBox(this);
    auto* rg = new QGridLayout(results);
    // Builds result row r: name, lamp, a 0..100 time bar and the readout label that refresh fills
    // from a CalibrationDisplay::Row.
    auto row = [&](int r, const QString& name, RowWidgets& w) {
        rg->addWidget(new QLabel(name, results), r, 0);
        w.lamp = makeLamp(results);
        rg->addWidget(w.lamp, r, 1);
        w.bar = new QProgressBar(results);
        w.bar->setRange(0, 100);
        w.bar->setTextVisible(false);
        w.bar->setFixedHeight(14);
        rg->addWidget(w.bar, r, 2);
        w.display = new QLabel(results);
        w.display->setObjectName(QStringLiteral("display"));
        w.display->setMinimumWidth(96);
        w.display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rg->addWidget(w.display, r, 3);
    };
    row(0, QStringLiteral("NRM"), standardRow_);
    row(1, QStringLiteral("HI"), highRow_);
    side->addWidget(results);

    auto* countdownBox = new QHBoxLayout;
    // Four small lamps in a row; refresh lights them starting from the right end.
    for (QLabel*& l : countdownLamps_) {
        l = makeLamp(this, 12);
        countdownBox->addWidget(l);
    }
    countdown_ = new QLabel(this);
    countdown_->setObjectName(QStringLiteral("display"));
    countdown_->setMinimumWidth(80);
    countdown_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countdownBox->addStretch();
    countdownBox->addWidget(countdown_);
    side->addLayout(countdownBox);

    auto* pairs = new QGridLayout;
    pairs->addWidget(new QLabel(QStringLiteral("SDV-L:"), this), 0, 0);
    standardPair_ = new QLabel(this);
    pairs->addWidget(standardPair_, 0, 1);
    pairs->addWidget(new QLabel(QStringLiteral("SDV-H:"), this), 1, 0);
    highPair_ = new QLabel(this);
    pairs->addWidget(highPair_, 1, 1);
    pairs->addWidget(new QLabel(QStringLiteral("前次校準日期："), this), 2, 0);
    date_ = new QLabel(this);
    pairs->addWidget(date_, 2, 1);
    side->addLayout(pairs);

    meters_ = new QGroupBox(this);
    auto* ml = new QHBoxLayout(meters_);
    // Vertical bars on a 0..3000 scale, set by refresh from standardMeter and highMeter.
    auto meter = [&](const QString& label) {
        auto* col = new QVBoxLayout;
        auto* m = new QProgressBar(meters_);
        m->setOrientation(Qt::Vertical);
        m->setRange(0, 3000);
        m->setTextVisible(false);
        m->setMinimumHeight(150);
        col->addWidget(m, 1, Qt::AlignHCenter);
        col->addWidget(new QLabel(label, meters_), 0, Qt::AlignHCenter);
        ml->addLayout(col);
        return m;
    };
    standardMeter_ = meter(QStringLiteral("L"));
    highMeter_ = meter(QStringLiteral("H"));
    side->addWidget(meters_, 1);

    trimPanel_ = new QGroupBox(this);
    auto* tg = new QGridLayout(trimPanel_);
    tg->addWidget(new QLabel(QStringLiteral("Previous"), trimPanel_), 0, 1);
    tg->addWidget(new QLabel(QStringLiteral("Current"), trimPanel_), 0, 2);
    // Rows 1..4 follow this order, and showTrims in refresh fills them in the same order.
    const char* trimNames[] = {"CRG-L:", "CRG-H:", "MRG-L:", "MRG-H:"};
    for (int i = 0; i < 4; ++i) {
        tg->addWidget(new QLabel(QString::fromLatin1(trimNames[i]), trimPanel_), i + 1, 0);
        previousTrims_[std::size_t(i)] = new QLabel(trimPanel_);
        currentTrims_[std::size_t(i)] = new QLabel(trimPanel_);
        tg->addWidget(previousTrims_[std::size_t(i)], i + 1, 1);
        tg->addWidget(currentTrims_[std::size_t(i)], i + 1, 2);
    }
    // An empty stretching row below the trims keeps them at the top of the box.
    tg->setRowStretch(5, 1);
    side->addWidget(trimPanel_, 1);
    // Only one of meters and trims is shown; isModel decides which, once, when the window is
    // built.
    meters_->setVisible(!calibration_->isModel());
    trimPanel_->setVisible(calibration_->isModel());
    side->addStretch();
    body->addLayout(side, 2);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setWordWrap(true);
    status_->setMinimumHeight(40);
    status_->setStyleSheet(QStringLiteral("color:#002080;font-size:14px;"));
    root->addWidget(status_);
    resize(960, 640);
    markSimulatedInstrument(this, root, ws_.simulatedInstrument);
}

// Returns nullptr only for a value outside the enum.
QToolButton* CalibrationWindow::toolButton(Tool tool) const
{
    switch (tool) {
    case Tool::Start:
        return startButton_;
    case Tool::Stop:
        return stopButton_;
    case Tool::Target:
        return targetButton_;
    case Tool::Sound:
        return soundButton_;
    case Tool::Leave:
        return leaveButton_;
    }
    return nullptr;
}

bool CalibrationWindow::trimPanelShown() const
{
    // isHidden reports the panel's own flag, so the answer holds even before the dialog is shown,
    // when isVisible would be false.
    return !trimPanel_->isHidden();
}

QString CalibrationWindow::displayText(bool high) const
{
    // Reads back the readout label of the high or the standard row.
    return (high ? highRow_ : standardRow_).display->text();
}

QString CalibrationWindow::statusText() const
{
    return status_->text();
}

void CalibrationWindow::refresh()
{
    // The whole snapshot is copied on every call; the colour caching keeps repeated calls cheap.
    const CalibrationDisplay& d = calibration_->display();
    auto showRow = [this](RowWidgets& w, const CalibrationDisplay::Row& row) {
        paintLamp(w.lamp, lampColour(row.lamp, blinkOn_));
        w.bar->setValue(row.timeBar);
        w.display->setText(row.text);
        paintText(w.display, textColour(row.colour));
    };
    showRow(standardRow_, d.standard);
    showRow(highRow_, d.high);
    for (int i = 0; i < 4; ++i) {
        // Lamps light from the right: with countdownLamps 1 only index 3 is lit, with 4 all are,
        // with 0 none. While countdownBlinking is set, lit lamps show only on the on phase.
        const bool lit = i >= 4 - d.countdownLamps && (!d.countdownBlinking || blinkOn_);
        paintLamp(countdownLamps_[std::size_t(i)], lit ? QColor(255, 150, 0) : QColor(90, 90, 90));
    }
    countdown_->setText(d.countdown);
    standardPair_->setText(d.standardPair);
    highPair_->setText(d.highPair);
    date_->setText(d.date);
    status_->setText(d.status);
    standardMeter_->setValue(d.standardMeter);
    highMeter_->setValue(d.highMeter);
    // An empty optional clears all four labels instead of showing zeros.
    auto showTrims = [](std::array<QLabel*, 4>& labels, const std::optional<Trims>& t) {
        const int values[] = {t ? t->crgL : 0, t ? t->crgH : 0, t ? t->mrgL : 0, t ? t->mrgH : 0};
        for (int i = 0; i < 4; ++i)
            labels[std::size_t(i)]->setText(t ? QString::number(values[i]) : QString());
    };
    showTrims(previousTrims_, d.previousTrims);
    showTrims(currentTrims_, d.currentTrims);
}

// Runs every 300 ms. The phase always flips, but refresh runs only while the countdown blinks or
// the standard row's lamp is BlinkGreen.
void CalibrationWindow::blink()
{
    blinkOn_ = !blinkOn_;
    const CalibrationDisplay& d = calibration_->display();
    if (d.countdownBlinking || d.standard.lamp == CalibrationDisplay::Lamp::BlinkGreen)
        refresh();
}

void CalibrationWindow::refreshTools()
{
    // Stop is enabled only during a run; start, target and leave only outside one. The sound
    // button is not touched.
    startButton_->setEnabled(!running_);
    stopButton_->setEnabled(running_);
    targetButton_->setEnabled(!running_);
    leaveButton_->setEnabled(!running_);
}

void CalibrationWindow::startCalibration()
{
    // Guards against re-entry: running_ stays true until run() returns.
    if (running_)
        return;
    running_ = true;
    refreshTools();
    // The tools are disabled before this call and re-enabled after it; then the display and both
    // charts are redrawn with the final state.
    calibration_->run();
    running_ = false;
    refreshTools();
    refresh();
    standardChart_->update();
    highChart_->update();
}

void CalibrationWindow::stopCalibration()
{
    // Forwarded whatever the value of running_.
    calibration_->stop();
}

void CalibrationWindow::chooseTarget(Calibration::Target target)
{
    // Ignored during a run, in line with the disabled target button.
    if (!running_)
        calibration_->setTarget(target);
}

void CalibrationWindow::chooseSound(Calibration::Sound sound)
{
    calibration_->setSound(sound);
}

void CalibrationWindow::closeEvent(QCloseEvent* event)
{
    // A close request during a run is refused, so the window stays open until run() returns.
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CalibrationWindow::reject()
{
    // Escape and the leave button both land here; settings are saved before the dialog closes.
    if (running_)
        return; // stop first
    ws_.saveSettings();
    QDialog::reject();
}

std::unique_ptr<QDialog> createCalibrationWindow(Workspace& workspace, QWidget* parent,
                                                 CalibrationWindowLinks links)
{
    // The links are moved into the window, and the caller owns it through the returned QDialog
    // pointer.
    return std::make_unique<CalibrationWindow>(workspace, std::move(links), parent);
}

} // namespace vyra
