/*
 * Drives one measurement of all 24 points through the instrument link. run() checks the link and
 * the operator's answers and fixes the counts per microamp. It then loops waitForContact,
 * measurePoint and either waitForLift or manualPause for each sequence position, until the last
 * one, a stop or loss of the link, after which endMeasurement sets everything back. Readings and
 * elapsed time come through the workspace's link and clock, and display_ and trace_ are refreshed
 * on each pass and announced by signals. The operator's methods only set flags or options, which
 * the loops test on their next pass.
 */
#include "measure/measurementsession.h"

#include "core/daynumber.h"
#include "core/formats.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"
#include "device/protocol.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {
// During the first 200 ms of a point the baseline takes each reading as it is; after that each
// reading is averaged with the previous baseline.
constexpr qint64 BaselineOnlyMs = 200;
// How long waitForLift waits for the probe to leave before asking whether to go on.
constexpr qint64 LiftTimeoutMs = 5000;
constexpr qint64 ManualPauseMs = 1500;

int percent(double value, double whole)
{
    // Written as !(whole > 0) so that a zero, negative or NaN whole gives 0 instead of dividing.
    if (!(whole > 0))
        return 0;
    // The result is rounded and held to 0..100: 150 of 200 gives 75, and 250 of 200 gives 100.
    return int(std::clamp(std::lround(value / whole * 100.0), 0L, 100L));
}
} // namespace

MeasurementSession::MeasurementSession(Workspace& workspace, SessionServices services,
                                       QObject* parent)
    : QObject(parent), ws_(workspace), services_(std::move(services))
{
    reloadOptions();
}

MeasurementSession::~MeasurementSession() = default;

void MeasurementSession::reloadOptions()
{
    options_ = MeasuringOptions::fromSettings(ws_.settings);
    // While a run is in progress the LDS and DSS times stay as they were, so the point time cannot
    // change mid-measurement; endMeasurement picks up the new ones.
    if (!isRunning()) {
        ldsMs_ = options_.ldsMs();
        dssMs_ = options_.dssMs();
        trace_.pointTimeMs = pointTimeMs();
    }
}

int MeasurementSession::currentPoint() const
{
    return ws_.settings.tables().SequencePoint(seq_);
}

int MeasurementSession::rowOfSequence(int s)
{
    // Positions 1-6 and 13-18 are on row 1; positions 7-12 and 19-24 are on row 2.
    return (s - 1) % 12 < 6 ? 1 : 2;
}

int MeasurementSession::columnOfSequence(int s)
{
    // Positions 1-12 fill columns 1..6 of both rows and 13-24 fill columns 7..12: 8 gives column
    // 2, and 19 gives column 7.
    return s <= 12 ? (s - 1) % 6 + 1 : (s - 13) % 6 + 7;
}

int MeasurementSession::sequenceOfCell(int row, int column)
{
    if (column < 1 || column > 12 || (row != 1 && row != 2))
        return 0;
    const int base = column <= 6 ? column : column + 6;
    return row == 1 ? base : base + 6;
}

bool MeasurementSession::onLine() const
{
    if (!ws_.link || !ws_.link->isDeviceOpen())
        return false;
    return !services_.onLine || services_.onLine();
}

void MeasurementSession::send(const char* command)
{
    send(QString::fromLatin1(command));
}

void MeasurementSession::send(const QString& command)
{
    if (ws_.link)
        ws_.link->SendCommand(command);
}

void MeasurementSession::cue(int n)
{
    if (ws_.link && n > 0)
        ws_.link->PlaySoundCue(n);
}

int MeasurementSession::read()
{
    return ws_.link ? ws_.link->ReadProbeValue() : 0;
}

// A loop pass that took no time at all (an instrument that answers in the
// same instant, or one that has just gone) lets a millisecond pass, so that
// the operator's actions and the clock keep moving.
void MeasurementSession::yieldIfStill(qint64 since)
{
    if (ws_.clock.now() == since)
        ws_.clock.waitUntil(nullptr, 1);
}

void MeasurementSession::setPhase(Phase p)
{
    if (phase_ == p)
        return;
    phase_ = p;
    Q_EMIT phaseChanged(p);
}

QString MeasurementSession::inputCommand() const
{
    return vyra::inputCommand(options_.input + 1);
}

void MeasurementSession::resetValueDisplays()
{
    display_.measured = display_.compensated = display_.stability = QStringLiteral("0.0");
    display_.measuredBar = display_.compensatedBar = display_.stabilityBar = display_.timeBar = 0;
    display_.stabilityColour = Stability::Green;
}

bool MeasurementSession::run()
{
    if (isRunning())
        return false;
    end_ = End::None;
    const auto ask = [this](MessageKind kind, const QString& text) {
        // Without an ask service every question counts as no, and every notice as acknowledged.
        return services_.ask ? services_.ask(kind, text) : !isQuestion(kind);
    };
    if (!onLine()) {
        ask(MessageKind::Error, MeasureTexts::Offline);
        end_ = End::Refused;
        return false;
    }
    // Options are read again before the phase leaves Idle, so the LDS and DSS times for this run
    // are fixed here.
    reloadOptions();
    ldsMs_ = options_.ldsMs();
    dssMs_ = options_.dssMs();
    CurrentMeasurement& m = ws_.measurement;

    // When the measurement in hand has a key, the operator is offered a clear; declining still
    // starts the run.
    if (m.key > 0) {
        cue(1);
        if (ask(MessageKind::Question, MeasureTexts::ClearBeforeStart)) {
            m.clear();
            if (services_.resetAnalysisCharts)
                services_.resetAnalysisCharts();
            Q_EMIT measurementCleared();
        }
    }
    if (m.highPotential) {
        cue(2);
        if (!ask(MessageKind::ImportantQuestion, MeasureTexts::ConfirmHighPotential)) {
            end_ = End::Refused;
            return false;
        }
    }

    // The full-scale pair in force, fixed for the whole measurement.
    const bool patch = options_.input > 0;
    std::optional<FullScalePair> model;
    if (services_.modelFullScale)
        model = services_.modelFullScale();
    const FullScalePair pair = model ? *model
                                     : FullScalePair{ws_.settings.fullScaleCount(patch, false),
                                                     ws_.settings.fullScaleCount(patch, true)};
    const int fullScale = m.highPotential ? pair.high : pair.standard;
    // Full scale is divided over 200 µA, with a count below 1 held at 1: a full scale of 4000
    // gives 20 counts per µA, which also scales the contact threshold.
    countsPerMicroamp_ = std::max(1, fullScale) / 200.0;

    stopFlag_ = false;
    startFlag_ = false;
    seq_ = 1;
    setPhase(Phase::Starting);
    resetValueDisplays();
    display_.startEnabled = !options_.automatic;
    trace_.clear();
    trace_.pointTimeMs = pointTimeMs();
    trace_.measuring = true;
    Q_EMIT traceChanged();
    changed();

    // Before the loop, the instrument is set idle and given the potential and patch state. It is
    // then switched to the chosen input in automatic mode, or to input 0 in manual mode until
    // Start is pressed.
    send(Command::Idle);
    send(potentialCommand(m.highPotential));
    send(QLatin1String(patch ? Command::PatchInputOn : Command::PatchInputOff));
    send(options_.automatic ? inputCommand() : vyra::inputCommand(0));

    bool offline = false;
    while (seq_ <= PointCount && !stopFlag_) {
        const Wait w = waitForContact();
        if (w == Wait::Offline) {
            offline = true;
            break;
        }
        if (w == Wait::Stop)
            break;
        const int measured = measurePoint();
        if (measured < 0) {
            offline = true;
            break;
        }
        if (measured == 0)
            continue; // lifted too early: the same point again
        if (options_.automatic) {
            if (!waitForLift()) {
                offline = true;
                break;
            }
        } else {
            manualPause();
        }
        display_.countdownVisible = false;
        changed();
        ++seq_;
    }
    end_ = offline ? End::Offline : seq_ > PointCount ? End::Completed : End::Stopped;
    endMeasurement();
    return true;
}

void MeasurementSession::showPoint()
{
    Q_EMIT pointChanged(seq_);
}

MeasurementSession::Wait MeasurementSession::waitForContact()
{
    setPhase(Phase::Waiting);
    choosable_ = true;
    showPoint();
    resetValueDisplays();
    display_.status = options_.automatic ? MeasureTexts::WaitAutomatic : MeasureTexts::WaitManual;
    display_.samplingRate = QStringLiteral("0");
    display_.remaining = Format::fixed(pointTimeMs() / 1000.0, 5, 1);
    display_.countdownVisible = false;
    display_.lamp = SessionDisplay::Lamp::BlinkGreen;
    changed();
    send(lampCommand('F', LampHalf));
    send(lampCommand('C', LampOff));

    Clock& clock = ws_.clock;
    for (;;) {
        if (!onLine())
            return Wait::Offline;
        if (stopFlag_ || startFlag_)
            break;
        if (options_.automatic) {
            const qint64 passStart = clock.now();
            const double factor =
                ws_.settings.tables().MeridianFactor(ws_.settings.tables().SequenceMeridian(seq_));
            display_.measured = Format::fixed(lastReading_ / countsPerMicroamp_, 5, 1);
            display_.compensated = Format::fixed(lastReading_ * factor / countsPerMicroamp_, 5, 1);
            changed();
            const double threshold = contactThreshold();
            const int r = read();
            lastReading_ = r;
            // One reading above the threshold is not enough: the mean of two further readings must
            // exceed it too, so a single spike does not start a point.
            if (r > threshold) {
                const int r2 = read();
                const int r3 = read();
                lastReading_ = (r2 + r3) / 2.0;
                if (lastReading_ > threshold)
                    break; // contact
            }
            yieldIfStill(passStart);
        } else {
            // Manual mode sleeps in 50 ms slices; switching to automatic ends the wait, so the
            // next pass takes the automatic branch.
            clock.waitUntil(
                [this] { return stopFlag_ || startFlag_ || options_.automatic || !onLine(); }, 50);
        }
    }
    // Start switches the chosen input on only now, and the button stays disabled until manualPause
    // enables it again.
    if (startFlag_) {
        display_.startEnabled = false;
        send(inputCommand());
    }
    // The ring is seeded with the contact reading and the spread set to 0, so stability starts at
    // full for the new point.
    ring_.fill(lastReading_);
    spread_ = 0;
    send(lampCommand('C', LampHalf));
    send(lampCommand('F', LampOff));
    trace_.clear();
    Q_EMIT traceChanged();
    display_.stability = QStringLiteral("0.0");
    display_.stabilityColour = Stability::Green;
    display_.stabilityBar = 0;
    changed();
    return stopFlag_ ? Wait::Stop : Wait::Contact;
}

int MeasurementSession::measurePoint()
{
    setPhase(Phase::Measuring);
    Clock& clock = ws_.clock;
    const int pointTime = pointTimeMs();
    int ticks = PointCues::ticks(pointTime);
    display_.lamp = SessionDisplay::Lamp::Red;
    cue(PointCues::startCue(pointTime, options_.sound));
    display_.status =
        options_.automatic ? MeasureTexts::MeasuringAutomatic : MeasureTexts::MeasuringManual;
    changed();

    const qint64 start = clock.now();
    double dssSum = 0;
    int dssCount = 0;
    double r = lastReading_;
    // At least 1 ms, so the time bar never divides by zero: a 5000 ms point gives 50 ms steps, and
    // 2500 ms elapsed shows 50 %.
    const qint64 percentStep = std::max(1, pointTime / 100);
    for (;;) {
        if (!onLine())
            return -1;
        const qint64 passStart = clock.now();
        r = read();
        const double threshold = contactThreshold();
        // Only automatic mode detects a lift, which needs two readings at or below the threshold;
        // the point then starts over from waitForContact without advancing seq_.
        if (options_.automatic && r <= threshold && read() <= threshold) {
            // The probe left the skin before the time was over.
            trace_.clear();
            Q_EMIT traceChanged();
            display_.stability = QStringLiteral("0.0");
            display_.stabilityColour = Stability::Green;
            display_.stabilityBar = 0;
            changed();
            return 0;
        }
        const qint64 elapsed = clock.now() - start;
        // Each pass takes at most one tick. The count drops as the remaining time falls to each
        // multiple of TickMs, and the point ends on the pass where the count goes below 0, once no
        // time remains.
        if (pointTime - elapsed <= PointCues::TickMs * qint64(ticks)) {
            --ticks;
            cue(PointCues::tickCue(ticks, options_.sound));
            if (ticks < 0) {
                display_.timeBar = 100;
                break;
            }
        }
        // During the ramp, the trace draws the ramp and an extra reading builds the baseline;
        // afterwards, samples are drawn against that baseline.
        if (elapsed < BalanceTrace::RampMs) {
            trace_.addRamp(elapsed);
            const int b = read();
            baseline_ = elapsed <= BaselineOnlyMs ? b : (b + baseline_) / 2.0;
        } else {
            trace_.addSample(elapsed, r, baseline_, countsPerMicroamp_);
        }
        Q_EMIT traceChanged();
        // Readings count toward the point's mean only after the LDS time; the sampling rate shows
        // how many have counted.
        if (elapsed >= ldsMs_) {
            dssSum += r;
            ++dssCount;
            display_.samplingRate = QString::number(dssCount);
        }
        ring_.push(r);
        spread_ = ring_.spread();

        const PointTables& tables = ws_.settings.tables();
        const double factor = tables.MeridianFactor(tables.SequenceMeridian(seq_));
        const double uA = r / countsPerMicroamp_;
        display_.remaining = Format::fixed(std::max<qint64>(0, pointTime - elapsed) / 1000.0, 5, 1);
        display_.measured = Format::fixed(uA, 5, 1);
        display_.compensated = Format::fixed(uA * factor, 5, 1);
        display_.timeBar = int(std::clamp<qint64>(elapsed / percentStep, 0, 100));
        display_.measuredBar = percent(uA, 200);
        display_.compensatedBar = percent(uA * factor, 200);
        display_.stabilityColour = stabilityOf(spread_);
        // Stability is 100 minus the spread, floored at 0: a spread of 12.5 shows 87.5.
        const double score = 100 - spread_;
        display_.stabilityBar = score > 0 ? int(std::lround(score)) : 0;
        display_.stability = score > 0 ? Format::fixed(score, 5, 1) : QStringLiteral("0.0");
        changed();
        yieldIfStill(passStart);
    }
    // An instrument slower than the DSS time leaves the window empty: the
    // last reading stands for the point then.
    finishPoint(dssCount > 0 ? dssSum / dssCount : r);
    return 1;
}

void MeasurementSession::finishPoint(double mean)
{
    const PointTables& tables = ws_.settings.tables();
    const double v = mean / countsPerMicroamp_;
    const double c = v * tables.MeridianFactor(tables.SequenceMeridian(seq_));
    for (int n : PointCues::finishCues(seq_ == PointCount, options_.sound))
        cue(n);

    CurrentMeasurement& m = ws_.measurement;
    const int p = tables.SequencePoint(seq_);
    // The sequence position is mapped to its point through the tables and stored at index p - 1.
    // Quality keeps 100 minus the spread without the floor used on screen.
    m.values[std::size_t(p - 1)] = v;
    m.compensated[std::size_t(p - 1)] = c;
    m.quality[std::size_t(p - 1)] = 100 - spread_;
    ++m.pointsMeasured;
    if (ws_.simulatedInstrument)
        m.simulated = true;
    // The measurement date moves to now with every finished point.
    m.date = services_.dayNow ? services_.dayNow() : DayNumber::now();
    choosable_ = false;

    display_.measured = Format::fixed(v, 5, 1);
    display_.compensated = Format::fixed(c, 5, 1);
    display_.status = options_.automatic ? MeasureTexts::DoneAutomatic : MeasureTexts::DoneManual;
    display_.measuredBar = percent(v, 200);
    display_.compensatedBar = percent(c, 200);
    display_.remaining = QStringLiteral("0.0");
    display_.lamp = SessionDisplay::Lamp::Green;
    setPhase(Phase::AfterPoint);
    Q_EMIT pointStored(p);
    changed();

    switch (stabilityOf(spread_)) {
    case Stability::Green:
        send(lampCommand('F', LampFull));
        send(lampCommand('C', LampOff));
        break;
    case Stability::Yellow:
        send(lampCommand('F', LampFull));
        send(lampCommand('C', LampFull));
        break;
    case Stability::Red:
        send(lampCommand('F', LampOff));
        send(lampCommand('C', LampFull));
        break;
    }
    if (services_.resetAnalysisCharts)
        services_.resetAnalysisCharts();
}

bool MeasurementSession::waitForLift()
{
    Clock& clock = ws_.clock;
    const qint64 t0 = clock.now();
    display_.countdownVisible = true;
    for (;;) {
        if (!onLine())
            return false;
        const qint64 passStart = clock.now();
        const qint64 left = std::max<qint64>(0, LiftTimeoutMs - (passStart - t0));
        display_.countdown = Format::fixed(left / 1000.0, 1, 1) + QStringLiteral(" Sec");
        changed();
        const double threshold = contactThreshold();
        // The probe counts as lifted when one reading and the mean of the next two are both below
        // the threshold.
        if (read() < threshold && (read() + read()) / 2.0 < threshold)
            break;
        // After 5 s the last point simply ends. For any other point the operator is asked, and a
        // no, or no ask service, stops the run after this point. The method still returns true,
        // since only a lost link counts as failure here.
        if (clock.now() - t0 >= LiftTimeoutMs) {
            if (seq_ == PointCount)
                break;
            cue(3);
            display_.countdown = QStringLiteral("0.0 Sec");
            changed();
            const bool goOn = services_.ask &&
                              services_.ask(MessageKind::ImportantQuestion, MeasureTexts::TooLong);
            if (!goOn)
                stopFlag_ = true;
            break;
        }
        yieldIfStill(passStart);
    }
    return true;
}

void MeasurementSession::manualPause()
{
    Clock& clock = ws_.clock;
    // The input is switched off for the pause; the next Start switches it on again in
    // waitForContact.
    send(vyra::inputCommand(0));
    const qint64 t0 = clock.now();
    display_.countdownVisible = true;
    for (;;) {
        const qint64 elapsed = clock.now() - t0;
        if (elapsed >= ManualPauseMs || stopFlag_ || !onLine())
            break;
        display_.countdown =
            Format::fixed((ManualPauseMs - elapsed) / 1000.0, 1, 1) + QStringLiteral(" Sec");
        changed();
        clock.waitUntil([this] { return stopFlag_ || !onLine(); },
                        std::min<qint64>(100, ManualPauseMs - elapsed));
    }
    // Clearing startFlag_ makes the next manual point wait for a fresh press of Start.
    startFlag_ = false;
    display_.startEnabled = !options_.automatic;
    display_.countdown = QStringLiteral("0.0 Sec");
    resetValueDisplays();
    display_.remaining = Format::fixed(pointTimeMs() / 1000.0, 5, 1);
    changed();
}

void MeasurementSession::endMeasurement()
{
    choosable_ = false;
    display_.lamp = SessionDisplay::Lamp::Off;
    display_.status.clear();
    display_.samplingRate = QStringLiteral("0");
    display_.startEnabled = false;
    display_.countdownVisible = false;
    resetValueDisplays();
    display_.remaining = QStringLiteral("off");
    send(Command::Idle);
    trace_.clear();
    trace_.measuring = false;
    ldsMs_ = options_.ldsMs();
    dssMs_ = options_.dssMs();
    trace_.pointTimeMs = pointTimeMs();
    Q_EMIT traceChanged();
    setPhase(Phase::Idle);
    changed();
}

void MeasurementSession::pressStart()
{
    // Ignored outside a run, in automatic mode, or while the button is disabled.
    if (isRunning() && !options_.automatic && display_.startEnabled)
        startFlag_ = true;
}

bool MeasurementSession::choosePoint(int row, int column)
{
    // A choice only changes seq_ and the shown point; during Measuring, the value still goes to
    // the newly chosen position when the point finishes.
    if (!choosable_ || (phase_ != Phase::Waiting && phase_ != Phase::Measuring))
        return false;
    const int s = sequenceOfCell(row, column);
    if (s == 0)
        return false;
    seq_ = s;
    showPoint();
    return true;
}

void MeasurementSession::setAutomatic(bool automatic)
{
    options_.automatic = automatic;
    ws_.settings.setInteger(Settings::MeasureMode, automatic ? 1 : 0);
    if (!isRunning())
        return;
    if (automatic) {
        display_.startEnabled = false;
        startFlag_ = false;
        // Automatic mode enables the chosen input straight away; manual mode switches to input 0
        // and enables Start instead.
        send(inputCommand());
    } else {
        send(vyra::inputCommand(0));
        display_.startEnabled = true;
    }
    changed();
}

void MeasurementSession::setInput(int input)
{
    // The input is held to 0..4, and the command sent uses it plus 1. During a run only automatic
    // mode sends it; manual mode leaves it to Start.
    options_.input = std::clamp(input, 0, 4);
    ws_.settings.setInteger(Settings::MeasureInput, options_.input);
    if (!isRunning())
        return;
    if (options_.automatic)
        send(inputCommand());
    send(QLatin1String(options_.input > 0 ? Command::PatchInputOn : Command::PatchInputOff));
}

void MeasurementSession::setSensitivity(double sensitivity)
{
    // The value is rounded to one decimal before clamping: 3.46 becomes 3.5.
    options_.sensitivity =
        std::clamp(std::round(sensitivity * 10) / 10, MeasuringOptions::MinSensitivity,
                   MeasuringOptions::MaxSensitivity);
    ws_.settings.setReal(Settings::MeasureSensitivity, options_.sensitivity);
}

void MeasurementSession::setSound(MeasuringOptions::Sound sound)
{
    options_.sound = sound;
    ws_.settings.setInteger(Settings::MeasureSound, int(sound));
}

} // namespace vyra
