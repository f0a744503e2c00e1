/*
 * Runs the acupoint-locating dialog: it owns a Locating object, shows its state and forwards the
 * operator's actions to it. The constructor builds Locating with services that show messages as
 * dialogs over this window and pass on the instrument links, then builds the widgets from
 * Locating's current settings. Display data flows one way: Locating emits displayChanged, and
 * refresh() reads its LocatingDisplay snapshot into the labels, bars, lamps and the two painted
 * meters. A 250 ms timer flips the blink phase. Operator input flows the other way, through
 * setters and run/stop/clearHighest. While a run is active, closing and leaving are refused.
 */
#include "measure/widgets/locatingwindow.h"

#include "core/widgets/icons.h"
#include "core/widgets/messagedialog.h"
#include "core/widgets/simulatedmark.h"
#include "core/workspace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vyra {

namespace {

// Gives the RGB value used for state text and, through lampOf, for lamps.
QColor colourOf(LocatingColour c)
{
    switch (c) {
    case LocatingColour::Black:
        return QColor(0, 0, 0);
    case LocatingColour::Aqua:
        return QColor(0, 255, 255);
    case LocatingColour::Blue:
        return QColor(0, 0, 255);
    case LocatingColour::Green:
        return QColor(0, 160, 0);
    case LocatingColour::Yellow:
        return QColor(255, 220, 0);
    case LocatingColour::Olive:
        return QColor(128, 128, 0);
    case LocatingColour::Red:
        return QColor(230, 0, 0);
    case LocatingColour::Maroon:
        return QColor(128, 0, 0);
    }
    // Reached only for a value outside the listed enumerators.
    return Qt::black;
}

// Lamps glow brighter than text of the same colour.
QColor lampOf(LocatingColour c)
{
    // Only Green and Black get a lamp-specific shade; every other colour reuses colourOf.
    return c == LocatingColour::Green   ? QColor(32, 224, 32)
           : c == LocatingColour::Black ? QColor(40, 40, 40)
                                        : colourOf(c);
}

// The 16x16 size matches the 8px border-radius in paintLamp, so the label renders as a round lamp.
QLabel* makeLamp(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(16, 16);
    return l;
}

// Stores the last colour name in the dynamic property "colour" and returns early when it is
// unchanged. refresh repaints every lamp on each call, including blink ticks, so most calls skip
// setStyleSheet.
void paintLamp(QLabel* lamp, const QColor& colour)
{
    const QString name = colour.name();
    if (lamp->property("colour").toString() == name)
        return; // style sheets are costly
    lamp->setProperty("colour", name);
    lamp->setStyleSheet(
        QStringLiteral("border-radius:8px;border:1px solid #404040;background:%1;").arg(name));
}

// Range 0..2000 is the scale of LocatingDisplay's currentBar and highestBar values.
QProgressBar* makeBar(QWidget* parent)
{
    auto* b = new QProgressBar(parent);
    b->setRange(0, 2000);
    b->setTextVisible(false);
    b->setFixedHeight(16);
    return b;
}

} // namespace

// "定位狀態:": r x 10 over 0..2000 in segments, coloured by the zones of the
// locate mode (green, yellow, red from H x 10 down), one colour in search
// mode.
class LocatingWindow::SegmentMeter : public QWidget
{
public:
    explicit SegmentMeter(const Locating& l, QWidget* parent) : QWidget(parent), l_(l)
    {
        setMinimumSize(300, 22);
    }

protected:
    // Draws 50 segments, each standing for 2000/50 = 40 units: segment i represents (i+1)*2000/50,
    // so i=0 is 40 and i=49 is 2000. With zones set, for example green 600 and yellow 400, value
    // 640 is yellow and 1040 is red. With all zones 0 every segment is cyan. Segments above
    // d.segment are drawn at a quarter brightness (darker(400)) so only the lit part stands out.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(20, 20, 20));
        const LocatingDisplay& d = l_.display();
        constexpr int Segments = 50;
        const double w = double(width() - 4) / Segments;
        const int zoneEnd = d.greenZone + d.yellowZone + d.redZone;
        for (int i = 0; i < Segments; ++i) {
            const int value = (i + 1) * 2000 / Segments;
            QColor c(0, 200, 255);
            if (zoneEnd > 0)
                c = value <= d.greenZone                  ? QColor(0, 200, 0)
                    : value <= d.greenZone + d.yellowZone ? QColor(240, 220, 0)
                                                          : QColor(240, 0, 0);
            if (value > d.segment)
                c = c.darker(400);
            // Each segment gets a 1px gap on both sides inside a 2px outer margin, which is why w
            // divides width()-4.
            p.fillRect(QRectF(2 + i * w + 1, 3, w - 2, height() - 6), c);
        }
    }

private:
    // Read on every paint, so the meter needs only update() to show new data.
    const Locating& l_;
};

// "定位平衡度": r - H from -20 at the bottom to +20 at the top.
class LocatingWindow::BalanceMeter : public QWidget
{
public:
    explicit BalanceMeter(const Locating& l, QWidget* parent) : QWidget(parent), l_(l)
    {
        setMinimumSize(60, 200);
    }

protected:
    // v is balance as a fraction of BalanceLimit. The bar grows from the centre line by v times
    // half the bar height. A balance of half the limit fills half of the upper half. A positive
    // balance is drawn in orange-red above centre, a negative one in blue below it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect bar(width() / 2 - 10, 8, 20, height() - 16);
        p.fillRect(bar, QColor(20, 20, 20));
        const double centre = bar.center().y();
        const double half = bar.height() / 2.0;
        const double v = l_.display().balance / Locating::BalanceLimit;
        // Screen y grows downward, so a positive v is subtracted to rise above the centre.
        const double y = centre - v * half;
        p.fillRect(
            QRectF(bar.left() + 2, std::min(centre, y), bar.width() - 4, std::abs(y - centre)),
            v >= 0 ? QColor(240, 60, 0) : QColor(0, 140, 255));
        p.setPen(Qt::black);
        p.drawLine(QPointF(bar.left() - 4, centre), QPointF(bar.right() + 4, centre));
        QFont f = font();
        f.setPixelSize(10);
        p.setFont(f);
        p.drawText(QRectF(bar.right() + 3, bar.top() - 6, 30, 12), Qt::AlignLeft,
                   QStringLiteral("+20"));
        p.drawText(QRectF(bar.right() + 3, centre - 6, 30, 12), Qt::AlignLeft, QStringLiteral("0"));
        p.drawText(QRectF(bar.right() + 3, bar.bottom() - 6, 30, 12), Qt::AlignLeft,
                   QStringLiteral("-20"));
    }

private:
    const Locating& l_;
};

// locating_ must exist before buildUi, which reads its settings and hands it to both meters. The
// displayChanged connection and the first refresh/refreshTools come after buildUi because they
// write into the widgets.
LocatingWindow::LocatingWindow(Workspace& workspace, LocatingWindowLinks links, QWidget* parent)
    : QDialog(parent), ws_(workspace), links_(std::move(links))
{
    setObjectName(QStringLiteral("LocatingWindow"));
    setWindowTitle(QStringLiteral("穴道定位"));
    LocatingServices services;
    services.tell = [this](MessageKind kind, const QString& text) {
        ShowMessageDialog(kind, text, this);
    };
    // Copied from the stored links_ member, since the links argument has already been moved from.
    services.modelFullScale = links_.modelFullScale;
    services.onLine = links_.instrumentOnLine;
    locating_ = std::make_unique<Locating>(ws_, services, this);
    buildUi();
    connect(locating_.get(), &Locating::displayChanged, this, &LocatingWindow::refresh);
    // Parented to the window, so the timer stops and is deleted with it.
    auto* blinker = new QTimer(this);
    connect(blinker, &QTimer::timeout, this, &LocatingWindow::blink);
    blinker->start(250);
    refresh();
    refreshTools();
}

LocatingWindow::~LocatingWindow() = default;

void LocatingWindow::buildUi()
{
    // The QLabel#display rule reaches only labels given the object name "display" by the display
    // lambda below.
    setStyleSheet(QStringLiteral(
        "LocatingWindow{background:#eef1f8;} QLabel#display{background:black;color:#40ff40;"
        "font-family:monospace;font-size:16px;padding:1px 6px;border:1px solid #506080;}"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    auto* bar = new QToolBar(this);
    // Each button gets an object name, its caption under the icon, and auto-raise. It is added to
    // the toolbar in call order.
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
        tool(QStringLiteral("startButton"), QStringLiteral("開始定位"), QStringLiteral("穴"), blue);
    stopButton_ =
        tool(QStringLiteral("stopButton"), QStringLiteral("停止定位"), QStringLiteral("停"), red);
    clearButton_ = tool(QStringLiteral("clearButton"), QStringLiteral("清除數據"),
                        QStringLiteral("清"), green);
    bar->addSeparator();
    leaveButton_ =
        tool(QStringLiteral("leaveButton"), QStringLiteral("離  開"), QStringLiteral("離"), blue);
    connect(startButton_, &QToolButton::clicked, this, &LocatingWindow::startLocating);
    connect(stopButton_, &QToolButton::clicked, this, &LocatingWindow::stopLocating);
    connect(clearButton_, &QToolButton::clicked, this, &LocatingWindow::clearHighest);
    // Leave goes through reject(), so it gets the same running check and settings save as the
    // Escape key.
    connect(leaveButton_, &QToolButton::clicked, this, &LocatingWindow::reject);
    root->addWidget(bar);

    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);
    auto* readings = new QGroupBox(this);
    auto* g = new QGridLayout(readings);
    auto display = [&](QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setObjectName(QStringLiteral("display"));
        l->setMinimumWidth(80);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    g->addWidget(new QLabel(QStringLiteral("定位數據:"), readings), 0, 0);
    current_ = display(readings);
    g->addWidget(current_, 0, 1);
    currentBar_ = makeBar(readings);
    g->addWidget(currentBar_, 0, 2);
    currentLamp_ = makeLamp(readings);
    g->addWidget(currentLamp_, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("最高數據:"), readings), 1, 0);
    highest_ = display(readings);
    g->addWidget(highest_, 1, 1);
    highestBar_ = makeBar(readings);
    g->addWidget(highestBar_, 1, 2);
    highestLamp_ = makeLamp(readings);
    g->addWidget(highestLamp_, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("定位狀態:"), readings), 2, 0);
    segment_ = new SegmentMeter(*locating_, readings);
    g->addWidget(segment_, 2, 1, 1, 2);
    stateLamp_ = makeLamp(readings);
    g->addWidget(stateLamp_, 2, 3);
    state_ = new QLabel(readings);
    QFont big = state_->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    state_->setFont(big);
    state_->setAlignment(Qt::AlignCenter);
    state_->setMinimumHeight(48);
    g->addWidget(state_, 3, 0, 1, 4);

    auto* modes = new QGroupBox(QStringLiteral("資料收集模式"), readings);
    auto* ml = new QGridLayout(modes);
    searchButton_ = new QPushButton(QStringLiteral("搜尋最高數據"), modes);
    locateButton_ = new QPushButton(QStringLiteral("開始穴道定位"), modes);
    searchButton_->setCheckable(true);
    locateButton_->setCheckable(true);
    // Auto-exclusive makes checking one button uncheck the other. refresh also sets both from
    // Locating's mode.
    searchButton_->setAutoExclusive(true);
    locateButton_->setAutoExclusive(true);
    searchLamp_ = makeLamp(modes);
    locateLamp_ = makeLamp(modes);
    ml->addWidget(searchLamp_, 0, 0);
    ml->addWidget(searchButton_, 0, 1);
    ml->addWidget(locateLamp_, 1, 0);
    ml->addWidget(locateButton_, 1, 1);
    // clicked, not toggled: refresh's setChecked calls do not emit clicked, so they never feed the
    // mode back into Locating.
    connect(searchButton_, &QPushButton::clicked, this,
            [this] { locating_->setMode(Locating::Mode::Search); });
    connect(locateButton_, &QPushButton::clicked, this,
            [this] { locating_->setMode(Locating::Mode::Locate); });

    auto* options = new QGroupBox(QStringLiteral("功能選項"), readings);
    auto* ol = new QGridLayout(options);
    sound_ = new QCheckBox(QStringLiteral("音效指示開關"), options);
    keep_ = new QCheckBox(QStringLiteral("保存最高數據"), options);
    highPotential_ = new QCheckBox(QStringLiteral("使用高電位定位"), options);
    // Initial states are set before the toggled connections, so these calls do not echo back into
    // Locating's setters.
    sound_->setChecked(locating_->soundOn());
    keep_->setChecked(locating_->keepHighest());
    highPotential_->setChecked(locating_->highPotential());
    ol->addWidget(sound_, 0, 0, 1, 3);
    ol->addWidget(keep_, 1, 0, 1, 3);
    ol->addWidget(highPotential_, 2, 0, 1, 3);
    ol->addWidget(new QLabel(QStringLiteral("定位靈敏度"), options), 3, 0);
    sensitivity_ = new QSpinBox(options);
    sensitivity_->setRange(Locating::MinSensitivity, Locating::MaxSensitivity);
    sensitivity_->setValue(locating_->sensitivity());
    // Reaches the spin box's internal line edit. If none is found the spin box stays editable. The
    // arrows and wheel still step within the range.
    if (auto* field = sensitivity_->findChild<QLineEdit*>())
        field->setReadOnly(true); // changed by its arrows only
    ol->addWidget(sensitivity_, 3, 1);
    ol->addWidget(new QLabel(QStringLiteral("( 2 - 150 )"), options), 3, 2);
    connect(sound_, &QCheckBox::toggled, this, [this](bool on) { locating_->setSoundOn(on); });
    connect(keep_, &QCheckBox::toggled, this, [this](bool on) { locating_->setKeepHighest(on); });
    connect(highPotential_, &QCheckBox::toggled, this,
            [this](bool on) { locating_->setHighPotential(on); });
    connect(sensitivity_, &QSpinBox::valueChanged, this,
            [this](int v) { locating_->setSensitivity(v); });

    auto* potential = new QHBoxLayout;
    potentialLamp_ = makeLamp(readings);
    potentialText_ = new QLabel(readings);
    potential->addWidget(potentialLamp_);
    potential->addWidget(potentialText_);
    potential->addStretch();

    auto* lower = new QHBoxLayout;
    lower->addWidget(modes);
    lower->addWidget(options);
    g->addLayout(lower, 4, 0, 1, 4);
    g->addLayout(potential, 5, 0, 1, 4);
    body->addWidget(readings, 1);

    auto* balanceBox = new QGroupBox(QStringLiteral("定位平衡度"), this);
    auto* bl = new QVBoxLayout(balanceBox);
    balance_ = new BalanceMeter(*locating_, balanceBox);
    bl->addWidget(balance_);
    body->addWidget(balanceBox);
    resize(820, 560);
    markSimulatedInstrument(this, root, ws_.simulatedInstrument);
}

QToolButton* LocatingWindow::toolButton(Tool tool) const
{
    switch (tool) {
    case Tool::Start:
        return startButton_;
    case Tool::Stop:
        return stopButton_;
    case Tool::Clear:
        return clearButton_;
    case Tool::Leave:
        return leaveButton_;
    }
    return nullptr;
}

QString LocatingWindow::stateText() const
{
    return state_->text();
}

// Rebuilds every visible value from the display snapshot. It runs on displayChanged, on blink
// ticks while something blinks, and after a run. The current-reading lamp is green only while
// running and, when blinking, only in the on phase. The highest lamp blinks between its colour and
// dark grey the same way.
void LocatingWindow::refresh()
{
    const LocatingDisplay& d = locating_->display();
    // Trimmed so padding in the display strings does not shift the right-aligned text.
    current_->setText(d.current.trimmed());
    currentBar_->setValue(d.currentBar);
    highest_->setText(d.highest.trimmed());
    highestBar_->setValue(d.highestBar);
    const QColor dark(60, 60, 60);
    paintLamp(currentLamp_,
              d.running && (!d.currentBlinking || blinkOn_) ? QColor(32, 224, 32) : dark);
    paintLamp(highestLamp_, !d.highestBlinking || blinkOn_ ? lampOf(d.highestLamp) : dark);
    paintLamp(stateLamp_, lampOf(d.stateLamp));
    // The colour is cached as an int property, as in paintLamp, so the style sheet is rebuilt only
    // when text or colour really change.
    if (state_->text() != d.stateText || state_->property("colour").toInt() != int(d.stateColour)) {
        state_->setText(d.stateText);
        state_->setProperty("colour", int(d.stateColour));
        state_->setStyleSheet(QStringLiteral("color:%1;").arg(colourOf(d.stateColour).name()));
    }
    segment_->update();
    balance_->update();
    const bool search = locating_->mode() == Locating::Mode::Search;
    searchButton_->setChecked(search);
    locateButton_->setChecked(!search);
    paintLamp(searchLamp_, search ? QColor(32, 224, 32) : dark);
    paintLamp(locateLamp_, search ? dark : QColor(32, 224, 32));
    // One flag gates both mode buttons and Clear together.
    searchButton_->setEnabled(d.modeButtonsEnabled);
    locateButton_->setEnabled(d.modeButtonsEnabled);
    clearButton_->setEnabled(d.modeButtonsEnabled);
    const bool high = locating_->highPotential();
    potentialText_->setText(locating_->potentialText());
    potentialText_->setStyleSheet(
        QStringLiteral("color:%1;")
            .arg(high ? QStringLiteral("#800000") : QStringLiteral("#008000")));
    paintLamp(potentialLamp_, high ? QColor(230, 0, 0) : QColor(32, 224, 32));
}

// The phase flips on every tick even when nothing blinks, but refresh runs only when a lamp is
// blinking, so idle ticks cost one snapshot read.
void LocatingWindow::blink()
{
    blinkOn_ = !blinkOn_;
    const LocatingDisplay& d = locating_->display();
    if (d.currentBlinking || d.highestBlinking)
        refresh();
}

// Start and Leave are the inverse of Stop: a running locator can only be stopped.
void LocatingWindow::refreshTools()
{
    const bool running = locating_->isRunning();
    startButton_->setEnabled(!running);
    stopButton_->setEnabled(running);
    leaveButton_->setEnabled(!running);
}

// Returns at once if a run is already going. The buttons and the high-potential box are set to
// their running state by hand before run(). When run() returns, the box is re-enabled and the tool
// buttons are recomputed from isRunning(), so the return of run() marks the end of a run for this
// window.
void LocatingWindow::startLocating()
{
    if (locating_->isRunning())
        return;
    highPotential_->setEnabled(false);
    startButton_->setEnabled(false);
    leaveButton_->setEnabled(false);
    stopButton_->setEnabled(true);
    locating_->run();
    highPotential_->setEnabled(true);
    refreshTools();
    refresh();
}

// Re-enables the high-potential box. The tool buttons are left as they are; startLocating calls
// refreshTools after run() returns.
void LocatingWindow::stopLocating()
{
    locating_->stop();
    highPotential_->setEnabled(true);
}

void LocatingWindow::clearHighest()
{
    locating_->clearHighest();
}

// Ignoring the event keeps the window open while a run is active, matching reject().
void LocatingWindow::closeEvent(QCloseEvent* event)
{
    if (locating_->isRunning()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Settings are saved only on a leave that actually closes the dialog, never while running.
void LocatingWindow::reject()
{
    if (locating_->isRunning())
        return; // stop first
    locating_->saveSettings();
    QDialog::reject();
}

// Returns the base QDialog, so callers need only this function, not the LocatingWindow type.
std::unique_ptr<QDialog> createLocatingWindow(Workspace& workspace, QWidget* parent,
                                              LocatingWindowLinks links)
{
    return std::make_unique<LocatingWindow>(workspace, std::move(links), parent);
}

} // namespace vyra
