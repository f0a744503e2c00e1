/*
 * Locating loads its options and the kept highest value H from the settings, then run() polls the
 * probe until stop() or loss of the link. In search mode each reading in contact can raise H; in
 * locate mode each reading is compared with H, and the state is shown at most every 350 ms. Every
 * pass rewrites display_ and emits displayChanged, so the window only mirrors the display struct.
 * Option setters write to the settings at once, but H is only written by saveSettings.
 */
#include "measure/locating.h"

#include "core/formats.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {
constexpr int BarFull = 2000; // 200 uA in tenths

// Converts to tenths of a uA with half-even rounding, clamped to 0..2000. For example, 12.34 gives
// 123, 250 gives 2000 and a negative value gives 0.
int barOf(double uA)
{
    return int(std::clamp<qint64>(roundHalfEven(uA * 10), 0, BarFull));
}
} // namespace

Locating::Locating(Workspace& workspace, LocatingServices services, QObject* parent)
    : QObject(parent), ws_(workspace), services_(std::move(services))
{
    const Settings& s = ws_.settings;
    sound_ = s.flag(Settings::LocateSound);
    keep_ = s.flag(Settings::LocateKeepHighest);
    // An out-of-range stored value is pulled into 2..150; for example, 200 becomes 150.
    sensitivity_ =
        std::clamp(s.integer(Settings::LocateSensitivity), MinSensitivity, MaxSensitivity);
    high_ = s.flag(Settings::LocateHighPotential);
    highest_ = keep_ ? std::max(0.0, s.real(Settings::LocateHighest)) : 0.0;
    // A start with a kept H above 0 opens in locate mode; otherwise it opens in search mode.
    mode_ = highest_ > 0 ? Mode::Locate : Mode::Search;
    // This gives counts per uA of the standard scale; a standard count of 3000 gives 15. The
    // max(1, …) keeps the divisor used for readings positive.
    countsPerMicroamp_ = std::max(1, pair().standard) / 200.0;
    display_.modeButtonsEnabled = mode_ == Mode::Locate;
    showHighest();
    applyMode();
    // Not running yet, so the mode text set by applyMode is replaced with the idle text.
    display_.stateText = LocatingTexts::None;
    display_.stateColour = LocatingColour::Black;
}

Locating::~Locating() = default;

FullScalePair Locating::pair() const
{
    if (services_.modelFullScale)
        if (const auto model = services_.modelFullScale())
            return *model;
    return {ws_.settings.fullScaleCount(false, false), ws_.settings.fullScaleCount(false, true)};
}

// Uses thresholds at 75% and 95% of H. For example, with H = 40, r ≤ 30 is Away, r ≤ 38 is Near
// and above that is On.
PointState Locating::stateOf(double r, double highest)
{
    if (r <= 0.75 * highest)
        return PointState::Away;
    if (r <= 0.95 * highest)
        return PointState::Near;
    return PointState::On;
}

double Locating::balanceOf(double r, double highest)
{
    // For example, r = 30 and H = 55 give -25, which is clamped to -20.
    return std::clamp(r - highest, -BalanceLimit, BalanceLimit);
}

Locating::Zones Locating::zonesOf(double highest)
{
    // Splits H, in tenths, into 80/15/5 zones. For example, H = 40 gives 400 tenths, split into
    // 320, 60 and 20. Each part is rounded on its own.
    const double full = highest * 10;
    return {int(roundHalfEven(full * 0.8)), int(roundHalfEven(full * 0.15)),
            int(roundHalfEven(full * 0.05))};
}

bool Locating::onLine() const
{
    if (!ws_.link || !ws_.link->isDeviceOpen())
        return false;
    // Both must hold: the link's device is open and, when the service is given, it reports
    // on-line.
    return !services_.onLine || services_.onLine();
}

void Locating::send(const QString& command)
{
    if (ws_.link)
        ws_.link->SendCommand(command);
}

void Locating::cue(int n)
{
    if (ws_.link)
        ws_.link->PlaySoundCue(n);
}

int Locating::read()
{
    return ws_.link ? ws_.link->ReadProbeValue() : 0;
}

void Locating::yieldIfStill(qint64 since)
{
    // When no clock time has passed since the pass started, this waits 1 on the clock so the next
    // pass reads at a later time.
    if (ws_.clock.now() == since)
        ws_.clock.waitUntil(nullptr, 1);
}

void Locating::setSoundOn(bool on)
{
    sound_ = on;
    ws_.settings.setFlag(Settings::LocateSound, on);
}

void Locating::setKeepHighest(bool on)
{
    keep_ = on;
    ws_.settings.setFlag(Settings::LocateKeepHighest, on);
}

void Locating::setSensitivity(int uA)
{
    sensitivity_ = std::clamp(uA, MinSensitivity, MaxSensitivity);
    ws_.settings.setInteger(Settings::LocateSensitivity, sensitivity_);
    changed();
}

void Locating::setHighPotential(bool on)
{
    high_ = on;
    ws_.settings.setFlag(Settings::LocateHighPotential, on);
    changed();
}

bool Locating::saveSettings(QString* error)
{
    ws_.settings.setReal(Settings::LocateHighest, highest_);
    return ws_.saveSettings(error);
}

void Locating::setMode(Mode mode)
{
    mode_ = mode;
    applyMode();
    changed();
}

void Locating::clearHighest()
{
    // With H back at 0, the mode buttons are disabled until a new high is read.
    highest_ = 0;
    showHighest();
    mode_ = Mode::Search;
    display_.modeButtonsEnabled = false;
    applyMode();
    changed();
    if (sound_)
        cue(1);
}

void Locating::applyMode()
{
    LocatingDisplay& d = display_;
    if (mode_ == Mode::Search) {
        d.stateLamp = LocatingColour::Aqua;
        d.stateText = LocatingTexts::SearchMode;
        d.stateColour = LocatingColour::Blue;
        d.highestLamp = LocatingColour::Red;
        // In search mode the highest lamp blinks only while running, and the meter has no zones.
        d.highestBlinking = d.running;
        d.greenZone = d.yellowZone = d.redZone = 0;
    } else {
        d.stateLamp = LocatingColour::Green;
        d.stateText = LocatingTexts::LocateMode;
        d.stateColour = LocatingColour::Green;
        d.highestLamp = LocatingColour::Blue;
        d.highestBlinking = false;
        const Zones z = zonesOf(highest_);
        d.greenZone = z.green;
        d.yellowZone = z.yellow;
        d.redZone = z.red;
    }
    d.currentBlinking = d.running;
}

void Locating::showCurrent(double r)
{
    display_.current = Format::fixed(r, 5, 1);
}

void Locating::showHighest()
{
    display_.highest = Format::fixed(highest_, 5, 1);
    display_.highestBar = barOf(highest_);
}

void Locating::showState(double r)
{
    // Each state sets the window's text, colour and lamp, plays cue 10, 11 or 12 when sound is on,
    // and sets instrument lamps C and F. Away sets C half and F off, Near sets both half, and On
    // sets C off and F full.
    const PointState state = stateOf(r, highest_);
    LocatingDisplay& d = display_;
    switch (state) {
    case PointState::Away:
        d.stateText = LocatingTexts::Away;
        d.stateColour = LocatingColour::Black;
        d.stateLamp = LocatingColour::Green;
        if (sound_)
            cue(10);
        send(lampCommand('C', LampHalf));
        send(lampCommand('F', LampOff));
        break;
    case PointState::Near:
        d.stateText = LocatingTexts::Near;
        d.stateColour = LocatingColour::Olive;
        d.stateLamp = LocatingColour::Yellow;
        if (sound_)
            cue(11);
        send(lampCommand('C', LampHalf));
        send(lampCommand('F', LampHalf));
        break;
    case PointState::On:
        d.stateText = LocatingTexts::OnPoint;
        d.stateColour = LocatingColour::Red;
        d.stateLamp = LocatingColour::Red;
        if (sound_)
            cue(12);
        send(lampCommand('C', LampOff));
        send(lampCommand('F', LampFull));
        break;
    }
    Q_EMIT stateShown(state);
}

bool Locating::run()
{
    // Refuses to start when already running or off-line; only the off-line case tells the
    // operator.
    if (isRunning())
        return false;
    if (!onLine()) {
        if (services_.tell)
            services_.tell(MessageKind::Error, LocatingTexts::Offline);
        return false;
    }
    LocatingDisplay& d = display_;
    stopFlag_ = false;
    d.running = true;
    Q_EMIT runningChanged(true);
    applyMode();
    changed();

    send(Command::Idle);
    send(potentialCommand(high_));
    send(inputCommand(1)); // locating always uses the probe
    // Readings are in microamperes of the standard scale, under either
    // potential.
    countsPerMicroamp_ = std::max(1, pair().standard) / 200.0;
    send(lampCommand('F', LampHalf));
    send(lampCommand('C', LampOff));

    Clock& clock = ws_.clock;
    bool stateDue = true; // the first reading in contact shows its state at once
    // Starting at 0 makes the first pass wait for contact.
    double q = 0;
    while (!stopFlag_ && onLine()) {
        d.currentBlinking = true;
        d.highestBlinking = mode_ == Mode::Search;
        // Wait for contact.
        while (q < contactThreshold()) {
            const qint64 passStart = clock.now();
            d.currentBar = d.segment = 0;
            d.balance = 0;
            showCurrent(q / countsPerMicroamp_);
            changed();
            if (stopFlag_ || !onLine())
                break;
            q = read();
            if (mode_ == Mode::Locate) {
                d.stateText = LocatingTexts::LocateMode;
                d.stateColour = LocatingColour::Maroon;
                d.stateLamp = LocatingColour::Green;
            }
            yieldIfStill(passStart);
        }
        if (stopFlag_ || !onLine())
            break;
        const qint64 passStart = clock.now();
        d.currentBlinking = d.highestBlinking = false;
        q = read();
        const double r = q / countsPerMicroamp_;
        showCurrent(r);
        const qint64 now = clock.now();
        // The first reading after a run starts, and then at most one every 350 ms, shows the state
        // in locate mode, or only plays cue 9 in search mode.
        if (stateDue || now - lastState_ >= StateIntervalMs) {
            if (mode_ == Mode::Locate)
                showState(r);
            else if (sound_)
                cue(9);
            lastState_ = now;
            stateDue = false;
        }
        d.currentBar = barOf(r);
        if (mode_ == Mode::Search) {
            // Only search mode raises H, and the first new high enables the mode buttons.
            if (r > highest_) {
                highest_ = r;
                showHighest();
                d.modeButtonsEnabled = true;
            }
        } else {
            d.segment = barOf(r);
            d.balance = balanceOf(r, highest_);
        }
        changed();
        yieldIfStill(passStart);
    }

    send(Command::Idle);
    d.running = false;
    d.currentBar = d.segment = 0;
    d.balance = 0;
    // After the run the buttons stay enabled only when H exceeds the sensitivity; for example, H =
    // 1.5 with sensitivity 2 disables them.
    d.modeButtonsEnabled = highest_ > sensitivity_;
    applyMode();
    d.stateLamp = LocatingColour::Black;
    d.stateText = LocatingTexts::None;
    d.stateColour = LocatingColour::Black;
    showCurrent(0);
    Q_EMIT runningChanged(false);
    changed();
    // Also returns true when the loop ended because the link went off-line.
    return true;
}

} // namespace vyra
