/*
 * Runs a calibration of the probe or the patch channel entirely inside run(), timing every step
 * with the workspace clock and driving the instrument through the workspace link. run() sends the
 * set-up commands and repeats runOnce() for as long as it asks to restart after a loss of contact.
 * runOnce() waits for contact and a hold, then measures a standard phase and a high phase. Without
 * a model full-scale pair the phases average the readings and store the counts as the pair in
 * force; with one they steer a gain trim toward the model's counts. Every step writes into
 * display_ and trace_ and calls changed() or emits traceChanged(), and stopFlag_ is looked at only
 * in the contact, hold and release loops and at the end of run().
 */
#include "measure/calibration.h"

#include "core/formats.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {
// While the instrument waits for contact, the level meters move SweepStep of MeterFull every
// SweepStepMs. A sweep from one end to the other is 15 steps, or 750 ms.
constexpr qint64 SweepStepMs = 50;
constexpr int SweepStep = 200;
constexpr int MeterFull = 3000;
constexpr qint64 PhasePauseMs = 100;

// Gives elapsed time as a whole percentage, floored and held within 0..100: 1500 of 4000 ms gives
// 37. whole must not be zero.
int percentOf(qint64 elapsed, qint64 whole)
{
    return int(std::clamp<qint64>(elapsed * 100 / whole, 0, 100));
}
} // namespace

Calibration::Calibration(Workspace& workspace, CalibrationServices services, QObject* parent)
    : QObject(parent), ws_(workspace), services_(std::move(services))
{
    // Without this service model_ stays empty. An empty model_ selects the ordinary phases and the
    // pair from the settings.
    if (services_.modelFullScale)
        model_ = services_.modelFullScale();
    const int sound = ws_.settings.integer(Settings::CalibrationSound);
    // A stored value outside 0..2 falls back to Standard.
    sound_ = sound >= 0 && sound <= 2 ? Sound(sound) : Sound::Standard;
    if (model_ && ws_.link)
        display_.previousTrims = ws_.link->ReadTrims();
    showDate();
    showPair();
}

Calibration::~Calibration() = default;

void Calibration::setTarget(Target target)
{
    // While a run is in progress the call is ignored.
    if (isRunning())
        return;
    target_ = target;
    showPair();
    changed();
}

void Calibration::setSound(Sound sound)
{
    sound_ = sound;
    ws_.settings.setInteger(Settings::CalibrationSound, int(sound));
}

FullScalePair Calibration::pair() const
{
    if (model_)
        return *model_;
    // Without a model the pair comes from the settings for the current target, with false
    // selecting the standard count and true the high one.
    const bool patch = target_ == Target::Channel;
    return {ws_.settings.fullScaleCount(patch, false), ws_.settings.fullScaleCount(patch, true)};
}

QString Calibration::replacementNote(const FullScalePair& learned, const FullScalePair& inForce)
{
    QStringList parts;
    if (learned.standard != inForce.standard)
        parts << CalibrationTexts::StandardPotential + QLatin1Char(' ') +
                     QString::number(learned.standard);
    if (learned.high != inForce.high)
        parts << CalibrationTexts::HighPotential + QLatin1Char(' ') + QString::number(learned.high);
    if (parts.isEmpty())
        return {};
    // The number named is the standard count in force if that count changed, otherwise the high
    // one. Learned {1500, 4200} against {4000, 4200} names the standard count with 4000.
    const int replacement = learned.standard != inForce.standard ? inForce.standard : inForce.high;
    return CalibrationTexts::CountReplaced.arg(replacement).arg(parts.join(QStringLiteral("、")));
}

int Calibration::nextTrim(int trim, int deviation, int divisor, int sendAbove, bool* send)
{
    // The step is the deviation over the divisor, rounded half to even. Trim 128, deviation 15 and
    // divisor 6 give 2.5, so 2 and a trim of 130, which is sent since 15 > 4. A negative deviation
    // lowers the trim; zero leaves it unchanged and unsent.
    const int step = int(roundHalfEven(std::abs(deviation) / double(divisor)));
    if (send)
        *send = std::abs(deviation) > sendAbove;
    // A trim is one byte: it stays within 0..255 whichever way it is driven.
    return std::clamp(deviation > 0 ? trim + step : trim - step, 0, 255);
}

double Calibration::deviation(double n, double reference)
{
    // A reference that is zero, negative or NaN gives the floor of the trace.
    if (!(reference > 0))
        return -30;
    // This is 200 times the relative deviation, floored at -30: 1050 against 1000 gives 10, and
    // 800 against 1000 gives -40 and so -30. uA() uses the same 200 scale for its text.
    return std::max(-30.0, n / reference * 200.0 - 200.0);
}

bool Calibration::onLine() const
{
    if (!ws_.link || !ws_.link->isDeviceOpen())
        return false;
    // The optional onLine service can refuse even when the link is open.
    return !services_.onLine || services_.onLine();
}

void Calibration::send(const QString& command)
{
    if (ws_.link)
        ws_.link->SendCommand(command);
}

void Calibration::cue(int n)
{
    if (ws_.link)
        ws_.link->PlaySoundCue(n);
}

int Calibration::read()
{
    return ws_.link ? ws_.link->ReadProbeValue() : 0;
}

// The integer mean of `samples` readings.
int Calibration::mean(int samples)
{
    int sum = 0;
    for (int i = 0; i < samples; ++i)
        sum += read();
    // Integer division truncates; samples must be above zero, and both callers pass 3.
    return sum / samples;
}

void Calibration::setPhase(Phase p)
{
    if (phase_ == p)
        return;
    phase_ = p;
    Q_EMIT phaseChanged(p);
}

void Calibration::yieldIfStill(qint64 since)
{
    // A pass that took no clock time is followed by a wait of 1, so loops that end on clock.now()
    // cannot keep running while no time passes.
    if (ws_.clock.now() == since)
        ws_.clock.waitUntil(nullptr, 1);
}

QString Calibration::uA(double counts, double fullScale) const
{
    // Counts are shown as their share of the full scale times 200 uA; a full scale of zero or less
    // shows 0.
    return Format::fixed(fullScale > 0 ? counts / fullScale * 200.0 : 0.0, 3, 0) +
           QStringLiteral(" uA");
}

void Calibration::showDate()
{
    display_.date = ws_.settings.value(Settings::CalibrationDate);
}

void Calibration::showPair()
{
    const FullScalePair p = pair();
    display_.standardPair = QString::number(p.standard);
    display_.highPair = QString::number(p.high);
}

void Calibration::resetRows()
{
    for (CalibrationDisplay::Row* row : {&display_.standard, &display_.high}) {
        row->lamp = CalibrationDisplay::Lamp::Off;
        row->timeBar = 0;
    }
    display_.countdownLamps = 0;
    display_.countdownBlinking = false;
    display_.countdown.clear();
    display_.standardMeter = display_.highMeter = 0;
}

bool Calibration::run()
{
    // A call during a run returns false and leaves end_ as it was.
    if (isRunning())
        return false;
    end_ = End::None;
    if (!onLine()) {
        if (services_.tell)
            services_.tell(MessageKind::Error, CalibrationTexts::Offline);
        end_ = End::Refused;
        return false;
    }
    stopFlag_ = false;
    replacedNote_.clear();
    // before_ keeps the pair in force at the start; the ordinary phases show it as the old side of
    // the old:new pair text.
    before_ = pair();
    if (model_ && ws_.link) {
        display_.previousTrims = ws_.link->ReadTrims();
        display_.currentTrims.reset();
    }
    showDate();
    showPair();
    changed();

    // The instrument is put idle first, then into the mode for the target; the patch channel also
    // has its input switched on.
    send(Command::Idle);
    if (target_ == Target::Probe) {
        send(Command::CalibrateProbe);
        send(inputCommand(1));
    } else {
        send(Command::CalibratePatch);
        send(inputCommand(2));
        send(Command::PatchInputOn);
    }

    Step step = Step::Restart;
    // Restart comes after a loss of contact in a phase or a let-go during the hold; each attempt
    // begins again at contact, with the set-up commands above still in force.
    while (step == Step::Restart)
        step = runOnce();
    if (step == Step::Done) {
        verdictAndRelease();
        end_ = failed_ ? End::Failed : End::Passed;
    } else {
        end_ = step == Step::Offline ? End::Offline : End::Stopped;
    }
    // A stop during the phases lets both phases finish and be stored, but
    // the run still ends as a stopped one: the traces go and the displays
    // show "off".
    finish(step != Step::Done || stopFlag_);
    return true;
}

Calibration::Step Calibration::runOnce()
{
    setPhase(Phase::Contact);
    send(potentialCommand(false));
    trace_.clear();
    Q_EMIT traceChanged();
    // A stop pressed before a loss of contact still holds when the run
    // starts again: the operator asked to end it.
    failed_ = false;

    Step step = contact();
    if (step != Step::Done)
        return step;

    // With a model, the results are the last means of the two phases and the pair text shows
    // target:result; the settings pair is left untouched.
    if (model_) {
        int standardN = 0;
        int highN = 0;
        if ((step = modelPhase(false, &standardN)) != Step::Done)
            return step;
        if ((step = modelPhase(true, &highN)) != Step::Done)
            return step;
        standardResult_ = standardN;
        highResult_ = highN;
        if (ws_.link)
            display_.currentTrims = ws_.link->ReadTrims();
        display_.standardPair = QStringLiteral("%1:%2").arg(model_->standard).arg(standardN);
        display_.highPair = QStringLiteral("%1:%2").arg(model_->high).arg(highN);
    } else {
        int standard = 0;
        int high = 0;
        if ((step = ordinaryPhase(false, &standard)) != Step::Done)
            return step;
        if ((step = ordinaryPhase(true, &high)) != Step::Done)
            return step;
        standardResult_ = standard;
        highResult_ = high;
        // The counts become the pair in force, passed or not: the final
        // text asks for another calibration when they are too low. What is
        // put in force is what the settings file gives back at the next
        // start, which takes 4000 for a count below 2000: otherwise the
        // same subject would be scaled one way until the program ends and
        // another way after it starts again. The status line says when a
        // learned count was replaced.
        const bool patch = target_ == Target::Channel;
        const int standardLine =
            patch ? Settings::PatchFullScaleStandard : Settings::ProbeFullScaleStandard;
        const int highLine = patch ? Settings::PatchFullScaleHigh : Settings::ProbeFullScaleHigh;
        const FullScalePair learned{standard, high};
        const FullScalePair inForce{
            Settings::applyReadingRule(standardLine, QString::number(standard)).toInt(),
            Settings::applyReadingRule(highLine, QString::number(high)).toInt()};
        ws_.settings.setInteger(standardLine, inForce.standard);
        ws_.settings.setInteger(highLine, inForce.high);
        // This stays empty unless a count was replaced, and finish() makes it the status line.
        replacedNote_ = replacementNote(learned, inForce);
    }
    // The date is written on every completed attempt, passed or failed. A failed save is reported,
    // and the attempt still counts as done.
    const QString today = services_.today
                              ? services_.today()
                              : QDate::currentDate().toString(QLatin1String(Format::ShortDate));
    ws_.settings.set(Settings::CalibrationDate, today);
    showDate();
    changed();
    QString error;
    if (!ws_.saveSettings(&error) && services_.tell)
        services_.tell(MessageKind::Error, CalibrationTexts::SaveFailed + error);
    return Step::Done;
}

Calibration::Step Calibration::contact()
{
    send(lampCommand('C', LampOff));
    send(lampCommand('F', LampHalf));
    display_.standard = {CalibrationDisplay::Lamp::BlinkGreen, 0, QStringLiteral("  0 uA"),
                         CalibrationDisplay::Colour::Green};
    display_.high = {CalibrationDisplay::Lamp::Off, 0, QStringLiteral("0 uA"),
                     CalibrationDisplay::Colour::Green};
    display_.countdownLamps = 4;
    display_.countdownBlinking = true;
    display_.countdown.clear();
    display_.status =
        target_ == Target::Probe ? CalibrationTexts::TouchProbe : CalibrationTexts::TouchChannel;
    changed();

    Clock& clock = ws_.clock;
    const FullScalePair p = pair();
    // The level meters sweep while the instrument waits for the grip.
    int meter = MeterFull;
    int direction = -1;
    qint64 lastSweep = clock.now();
    for (;;) {
        if (!onLine())
            return Step::Offline;
        if (stopFlag_)
            break;
        const qint64 passStart = clock.now();
        const int r = read();
        display_.standard.text = uA(r, p.standard);
        if (!model_) {
            // The meter catches up in whole 50 ms steps however long the pass took, turning at
            // either end. Going down from 3000, the 15th step reaches 0, and the meter then climbs
            // again.
            while (clock.now() - lastSweep >= SweepStepMs) {
                lastSweep += SweepStepMs;
                meter += direction * SweepStep;
                if (meter < 1)
                    direction = 1;
                else if (meter > MeterFull - 1)
                    direction = -1;
            }
            display_.standardMeter = display_.highMeter = std::clamp(meter, 0, MeterFull);
        }
        changed();
        // Any single reading above ContactCount is taken as contact; until then the loop keeps
        // polling.
        if (r > ContactCount)
            break;
        yieldIfStill(passStart);
    }
    display_.countdownBlinking = false;
    display_.status = CalibrationTexts::Running;
    if (stopFlag_) {
        display_.countdownLamps = 0;
        changed();
        return Step::Stop;
    }

    // Hold: the contact is accepted after three steps of 600 ms.
    setPhase(Phase::Hold);
    // Without a model the meters jump to PassCount for the hold.
    if (!model_)
        display_.standardMeter = display_.highMeter = PassCount;
    send(lampCommand('F', LampHalf));
    send(lampCommand('C', LampHalf));
    display_.countdownLamps = 3;
    changed();
    if (audible())
        cue(7);
    // moments counts hold steps by time since t0, not by passes, so a pass that spans two steps
    // advances both at once. One cue sounds at the start and one after each of the first two
    // steps, and the lamps go 3, 2, 1, 0.
    const qint64 t0 = clock.now();
    int moments = 0;
    while (moments < 3) {
        if (!onLine())
            return Step::Offline;
        if (stopFlag_)
            break;
        const qint64 passStart = clock.now();
        // The mean of two readings must stay above ContactCount for the whole hold.
        const double m = (read() + read()) / 2.0;
        if (m <= ContactCount)
            return Step::Restart; // let go before the contact was accepted: start again, silently
        while (moments < 3 && clock.now() - t0 >= (moments + 1) * HoldStepMs) {
            ++moments;
            if (moments <= 2 && audible())
                cue(7);
            display_.countdownLamps = 3 - moments;
            changed();
        }
        yieldIfStill(passStart);
    }
    display_.countdownLamps = 0;
    changed();
    return stopFlag_ ? Step::Stop : Step::Done;
}

void Calibration::contactLost(bool restoreTrims)
{
    // Both rows turn yellow and both instrument lamps go full. Trims are written back only when
    // asked, which is only from model phases, and only if some were read.
    display_.standard.lamp = display_.high.lamp = CalibrationDisplay::Lamp::Yellow;
    if (audible())
        cue(3);
    send(lampCommand('C', LampFull));
    send(lampCommand('F', LampFull));
    display_.status = CalibrationTexts::ErrorStatus;
    changed();
    if (restoreTrims && ws_.link && display_.previousTrims)
        ws_.link->WriteTrims(*display_.previousTrims);
    if (services_.tell)
        services_.tell(MessageKind::Warning, CalibrationTexts::ErrorMessage);
}

Calibration::Step Calibration::ordinaryPhase(bool high, int* result)
{
    CalibrationDisplay::Row& row = high ? display_.high : display_.standard;
    QList<QPointF>& trace = high ? trace_.high : trace_.standard;
    QString& pairText = high ? display_.highPair : display_.standardPair;
    // old is the count in force when the run began.
    const int old = high ? before_.high : before_.standard;
    Clock& clock = ws_.clock;
    if (!high) {
        if (sound_ == Sound::Standard)
            cue(7);
        row.lamp = CalibrationDisplay::Lamp::Red;
        send(lampCommand('F', LampOff));
        send(lampCommand('C', LampHalf));
    } else {
        send(potentialCommand(true));
        row.lamp = CalibrationDisplay::Lamp::Red;
        changed();
        clock.sleep(PhasePauseMs);
    }
    setPhase(high ? Phase::High : Phase::Standard);
    qint64 sum = 0;
    int count = 0;
    int cycle = 0;
    qint64 nextTick = TickMs;
    const qint64 t0 = clock.now();
    trace.clear();
    trace << QPointF(0, -30);
    for (;;) {
        if (!onLine())
            return Step::Offline;
        const qint64 passStart = clock.now();
        // The meters fill in proportion to elapsed time over ChartSpanMs, capped at full.
        display_.standardMeter = display_.highMeter =
            int(std::min<qint64>(MeterFull, (passStart - t0) * MeterFull / ChartSpanMs));
        const int n = mean(3);
        const qint64 elapsed = clock.now() - t0;
        if (elapsed >= nextTick) {
            if (sound_ == Sound::Standard)
                cue(7);
            // The next tick is the next multiple of TickMs past elapsed, so a long pass skips
            // missed ticks rather than cueing for each: at 2.3 ticks elapsed, the next cue waits
            // for 3.
            nextTick = (elapsed / TickMs + 1) * TickMs;
        }
        // The first pass is never taken as a loss. After it, a mean at or below LostCount abandons
        // the attempt; because the counts are stored only after both phases, nothing is stored.
        if (++cycle > 1 && n <= LostCount) {
            contactLost(false);
            return Step::Restart;
        }
        sum += n;
        ++count;
        // Each reading is plotted and shown against the running mean of all readings so far,
        // itself included, so the first point is 0 unless that mean is 0.
        const double running = double(sum) / count;
        pairText = QStringLiteral("%1:%2").arg(old).arg(n);
        trace << QPointF(double(elapsed), deviation(n, running));
        row.text = uA(n, running);
        row.timeBar = percentOf(elapsed, ChartSpanMs);
        Q_EMIT traceChanged();
        // The phase ends on the first pass after PhaseMs. The result is the mean of all passes
        // rounded half to even, and it passes at PassCount or above.
        if (elapsed > PhaseMs) {
            *result = int(roundHalfEven(double(sum) / count));
            if (audible())
                cue(8);
            row.timeBar = 100;
            const bool pass = *result >= PassCount;
            row.lamp = pass ? CalibrationDisplay::Lamp::Green : CalibrationDisplay::Lamp::Red;
            row.text = pass ? CalibrationTexts::Pass : CalibrationTexts::Failure;
            row.colour = pass ? CalibrationDisplay::Colour::Green : CalibrationDisplay::Colour::Red;
            if (!pass)
                failed_ = true;
            pairText = QStringLiteral("%1:%2").arg(old).arg(*result);
            changed();
            return Step::Done;
        }
        changed();
        yieldIfStill(passStart);
    }
}

Calibration::Step Calibration::modelPhase(bool high, int* lastMean)
{
    CalibrationDisplay::Row& row = high ? display_.high : display_.standard;
    QList<QPointF>& trace = high ? trace_.high : trace_.standard;
    QString& pairText = high ? display_.highPair : display_.standardPair;
    const int target = high ? model_->high : model_->standard;
    // The high phase measures first, then trims in finer steps.
    const int divisor = high ? 4 : 6;
    // divisor and sendAbove feed nextTrim for this phase; both phases start from StartTrim.
    const int sendAbove = high ? 3 : 4;
    Clock& clock = ws_.clock;
    int trim = StartTrim;
    // The standard phase sends its trim at once. The high phase sends one only after nextTrim
    // finds a deviation above 3 counts.
    bool sendTrim = !high;
    if (!high) {
        if (sound_ == Sound::Standard)
            cue(7);
        row.lamp = CalibrationDisplay::Lamp::Red;
        send(lampCommand('F', LampOff));
        send(lampCommand('C', LampHalf));
    } else {
        send(potentialCommand(true));
        row.lamp = CalibrationDisplay::Lamp::Red;
    }
    changed();
    setPhase(high ? Phase::High : Phase::Standard);
    int cycle = 0;
    qint64 nextTick = TickMs;
    const qint64 t0 = clock.now();
    trace.clear();
    trace << QPointF(0, -30);
    for (;;) {
        if (!onLine())
            return Step::Offline;
        const qint64 passStart = clock.now();
        if (sendTrim)
            send(gainTrimCommand(trim));
        const int n = mean(3);
        const qint64 elapsed = clock.now() - t0;
        if (elapsed >= nextTick) {
            if (sound_ == Sound::Standard)
                cue(7);
            nextTick = (elapsed / TickMs + 1) * TickMs;
        }
        if (++cycle > 1 && n <= LostCount) {
            contactLost(true);
            return Step::Restart;
        }
        pairText = QStringLiteral("%1:%2").arg(target).arg(n);
        trace << QPointF(double(elapsed), deviation(n, target));
        row.text = uA(n, target);
        row.timeBar = percentOf(elapsed, ChartSpanMs);
        // The trim for the next pass comes from this pass's deviation (target - n), and sendTrim
        // decides whether it is sent.
        trim = nextTrim(trim, target - n, divisor, sendAbove, &sendTrim);
        Q_EMIT traceChanged();
        // The high phase ends at ModelHighPhaseMs and the standard one after PhaseMs. The verdict
        // rests on the last mean alone, which must lie within ModelTolerance of the target.
        if (high ? elapsed >= ModelHighPhaseMs : elapsed > PhaseMs) {
            if (audible())
                cue(8);
            row.timeBar = 100;
            const bool pass = std::abs(n - target) <= ModelTolerance;
            row.lamp = pass ? CalibrationDisplay::Lamp::Green : CalibrationDisplay::Lamp::Red;
            row.text = pass ? CalibrationTexts::Pass : CalibrationTexts::Failure;
            row.colour = pass ? CalibrationDisplay::Colour::Green : CalibrationDisplay::Colour::Red;
            if (!pass)
                failed_ = true;
            *lastMean = n;
            changed();
            return Step::Done;
        }
        changed();
        yieldIfStill(passStart);
    }
}

void Calibration::verdictAndRelease()
{
    setPhase(Phase::Release);
    if (!failed_) {
        if (audible())
            cue(1);
        display_.status = CalibrationTexts::Passed;
        send(lampCommand('F', LampFull));
        send(lampCommand('C', LampOff));
    } else {
        if (audible())
            cue(3);
        display_.status = CalibrationTexts::Failed;
        // Only the ordinary phases set replacedNote_, and run() clears it, so model runs never add
        // a note.
        if (!replacedNote_.isEmpty())
            display_.status += QLatin1Char('\n') + replacedNote_;
        send(lampCommand('C', LampFull));
        send(lampCommand('F', LampOff));
    }
    changed();
    Clock& clock = ws_.clock;
    const qint64 t0 = clock.now();
    // The verdict stays up for ReleaseMs, counted down in the countdown text. It ends early on a
    // stop, on going offline, or when a reading drops to ContactCount or below.
    for (;;) {
        if (!onLine() || stopFlag_)
            break;
        const qint64 passStart = clock.now();
        const qint64 elapsed = passStart - t0;
        if (elapsed >= ReleaseMs)
            break;
        display_.countdown =
            Format::fixed((ReleaseMs - elapsed) / 1000.0, 1, 1) + QStringLiteral(" Sec");
        changed();
        if (read() <= ContactCount)
            break;
        yieldIfStill(passStart);
    }
}

void Calibration::finish(bool stopped)
{
    send(Command::Idle);
    // A run that did not complete, or that was asked to stop, loses its traces and shows off in
    // yellow. resetRows then clears lamps, bars, countdown and meters for every ending.
    if (stopped) {
        trace_.clear();
        Q_EMIT traceChanged();
        for (CalibrationDisplay::Row* row : {&display_.standard, &display_.high}) {
            row->text = CalibrationTexts::Off;
            row->colour = CalibrationDisplay::Colour::Yellow;
        }
    }
    resetRows();
    // The verdict text is replaced by replacedNote_, which is empty unless a learned count was
    // replaced.
    display_.status = replacedNote_;
    setPhase(Phase::Idle);
    changed();
}

} // namespace vyra
