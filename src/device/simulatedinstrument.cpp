/*
 * Simulates the instrument behind the HidDevice interface. Each written report is decoded into a
 * command and checked against the scenario's fault rules. The command is then executed against
 * register, lamp and input state, and the encoded answer comes back as an input report after a
 * delay. Every delayed action goes through later(), which keys clock timers by token so that
 * dropLater and the destructor can cancel them; this covers answers, bus changes and the
 * operator's moves. Lamp commands drive an operator model that touches a point, the grip or the
 * area and lifts again, and reading() turns that contact into counts for "D" commands.
 */
#include "device/simulatedinstrument.h"

#include "core/clock.h"

#include <cmath>

namespace vyra {

namespace {

// Returns -1 when the n characters at pos do not parse as hex, so callers mask or reject the
// result.
int hexAt(const QString& text, int pos, int n)
{
    qint64 v = -1;
    return parseHex(QStringView(text).mid(pos, n), &v) ? int(v) : -1;
}

// A command must be exactly CommandLength characters: one capital letter followed by hex digits
// only; anything else gets the busy answer from execute.
bool wellFormed(const QString& c)
{
    qint64 v;
    return c.size() == CommandLength && c[0] >= QLatin1Char('A') && c[0] <= QLatin1Char('Z') &&
           parseHex(QStringView(c).mid(1), &v);
}

} // namespace

SimulatedInstrument::SimulatedInstrument(Clock& clock, Scenario scenario, QObject* parent)
    : HidDevice(parent), clock_(clock), scenario_(std::move(scenario)), createdAt_(clock.now()),
      attached_(scenario_.attached), rng_(scenario_.seed)
{
    // Each pair of serial hex digits becomes one byte: a serial beginning "1A2B" puts 0x1A in
    // Serial0 and 0x2B in Serial0+1. A pair that fails to parse gives -1, stored as 0xFF after the
    // mask.
    const Scenario& s = scenario_;
    for (int i = 0; i < 6; ++i)
        registers_[std::size_t(Register::Serial0 + i)] = hexAt(s.serialNumber, 2 * i, 2) & 0xFF;
    // The clamped usage counter is stored high byte first over three registers, e.g. 0x012345
    // becomes 0x01, 0x23, 0x45.
    const int usage = std::clamp(s.usageCounter, 0, UsageCounterMax);
    registers_[Register::Usage0] = (usage >> 16) & 0xFF;
    registers_[Register::Usage0 + 1] = (usage >> 8) & 0xFF;
    registers_[Register::Usage0 + 2] = usage & 0xFF;
    // Both full-scale values are 16 bits, stored high byte first.
    registers_[Register::ModelHigh0] = (s.modelFullScale.high >> 8) & 0xFF;
    registers_[Register::ModelHigh0 + 1] = s.modelFullScale.high & 0xFF;
    registers_[Register::ModelStandard0] = (s.modelFullScale.standard >> 8) & 0xFF;
    registers_[Register::ModelStandard0 + 1] = s.modelFullScale.standard & 0xFF;
    registers_[Register::TrimCrgH] = s.trims.crgH & 0xFF;
    registers_[Register::TrimCrgL] = s.trims.crgL & 0xFF;
    registers_[Register::TrimMrgH] = s.trims.mrgH & 0xFF;
    registers_[Register::TrimMrgL] = s.trims.mrgL & 0xFF;
    // Plug events run at their offset from construction; plug() and unplug() ignore a change to
    // the state already in force.
    for (const PlugEvent& p : s.plugEvents)
        later(p.atMs, [this, attach = p.attach] { attach ? plug() : unplug(); });
}

SimulatedInstrument::~SimulatedInstrument()
{
    // Cancels every timer still pending, so no callback runs on a destroyed object.
    for (const auto& [token, id] : scheduled_)
        clock_.cancel(id);
}

int SimulatedInstrument::later(qint64 delayMs, std::function<void()> fn)
{
    // Tokens start at 1, so 0 is free to mean "nothing scheduled" in touchToken_ and liftToken_.
    const int token = ++nextToken_;
    // The callback removes its own entry before running. This lets a callback schedule again, and
    // dropLater on a token that already fired finds nothing to cancel.
    scheduled_[token] = clock_.schedule(delayMs, [this, token, f = std::move(fn)] {
        scheduled_.erase(token);
        f();
    });
    return token;
}

// Always zeroes the caller's variable, whether or not the token was still pending.
void SimulatedInstrument::dropLater(int& token)
{
    auto it = scheduled_.find(token);
    if (it != scheduled_.end()) {
        clock_.cancel(it->second);
        scheduled_.erase(it);
    }
    token = 0;
}

void SimulatedInstrument::announceChange()
{
    // Even with delay 0 this goes through the clock, so deviceChanged arrives after the current
    // call has returned rather than inside it.
    later(0, [this] { Q_EMIT deviceChanged(); });
}

bool SimulatedInstrument::open()
{
    // On a handle that went stale through unplug this returns false; only close() followed by
    // open() revives it.
    if (open_)
        return isPluggedIn();
    // Checked in a fixed order: absent bus, held elsewhere, then no permission; the first that
    // applies sets problem_ and error_.
    if (!attached_) {
        problem_ = OpenProblem::NotAttached;
        error_ = QStringLiteral("no instrument attached");
        return false;
    }
    if (scenario_.heldByOther) {
        problem_ = OpenProblem::InUse;
        error_ = QStringLiteral("the instrument is in use by another running program");
        return false;
    }
    if (scenario_.noPermission) {
        problem_ = OpenProblem::NoPermission;
        error_ = QStringLiteral(
            "no permission to open the instrument: install the udev rule 70-vyra.rules");
        return false;
    }
    problem_ = OpenProblem::None;
    error_.clear();
    open_ = true;
    stale_ = false;
    // A new generation makes deliver() drop answers scheduled under the earlier handle.
    ++generation_;
    resetVolatileState();
    return true;
}

void SimulatedInstrument::close()
{
    if (!open_)
        return;
    open_ = false;
    // Pending answers die with the handle, because deliver compares generations.
    ++generation_;
    dropLater(touchToken_);
    dropLater(liftToken_);
}

void SimulatedInstrument::resetVolatileState()
{
    // Potential, inputs, lamps, operator contact and sequence return to their start values on each
    // open; registers and the recorded history are kept.
    high_ = false;
    input_ = 0;
    patchInput_ = false;
    calibrating_ = false;
    calibratePatch_ = false;
    lampLevel_.clear();
    contact_ = Contact::None;
    sequence_ = 1;
    verdictSeen_ = false;
    earlyLiftsDone_.clear();
    gripSlipsDone_ = 0;
    stroke_ = 0;
    dropLater(touchToken_);
    dropLater(liftToken_);
}

void SimulatedInstrument::unplug()
{
    if (!attached_)
        return;
    attached_ = false;
    // Only a handle open at the moment of removal goes stale; open() clears stale_ again.
    stale_ = open_;
    // The operator's pending touch and lift are dropped, but contact_ is left as it was.
    dropLater(touchToken_);
    dropLater(liftToken_);
    announceChange();
}

void SimulatedInstrument::plug()
{
    if (attached_)
        return;
    attached_ = true; // a handle opened before the removal stays dead
    announceChange();
}

void SimulatedInstrument::attachOtherDevice()
{
    // Only the notification: attached_ and the handle are untouched.
    announceChange();
}

QString SimulatedInstrument::stringDescriptor(int index)
{
    // Indices 1 to 3 are answered; any other index, and any unplugged state, give an empty string.
    if (!isPluggedIn())
        return {};
    switch (index) {
    case 1:
        return QStringLiteral("Torvix");
    case 2:
        return QStringLiteral("V.Y.R.A. meridian energy instrument");
    case 3:
        return scenario_.hardwareVersion;
    default:
        return {};
    }
}

void SimulatedInstrument::flushInput()
{
    ++flushes_;
    // Answers already scheduled carry the old epoch and are dropped on delivery, so a flush
    // discards replies to earlier commands.
    ++flushEpoch_;
}

const FaultRule* SimulatedInstrument::faultFor(const QString& command)
{
    // Fault windows are measured from construction of the simulator, not from open().
    const qint64 t = clock_.now() - createdAt_;
    // Counters are kept per rule and grow with the rule list; counts already held survive the
    // resize.
    faultSeen_.resize(scenario_.faults.size(), 0);
    const FaultRule* hit = nullptr;
    for (qsizetype i = 0; i < scenario_.faults.size(); ++i) {
        const FaultRule& f = scenario_.faults[i];
        // A rule matches by command prefix and by the half-open window [fromMs, untilMs), where a
        // negative untilMs has no end.
        if (!command.startsWith(f.command) || t < f.fromMs || (f.untilMs >= 0 && t >= f.untilMs))
            continue;
        // Every matching rule counts the command, even after an earlier rule was already chosen.
        // The first rule whose count lies in [skip, skip+count) wins: with skip 2 and count 1, the
        // third matching command gets the fault and the fourth does not. A negative count never
        // stops.
        const int n = faultSeen_[i]++;
        if (!hit && n >= f.skip && (f.count < 0 || n < f.skip + f.count))
            hit = &f;
    }
    return hit;
}

bool SimulatedInstrument::writeReport(const QByteArray& report)
{
    if (!isPluggedIn())
        return false;
    // Every report is recorded with the name of its fault before the fault decides whether
    // anything comes back.
    const QString command = decodeOutputReport(report, scenario_.shiftKey);
    const FaultRule* fault = faultFor(command);
    Received r{clock_.now(), command, fault ? FaultRule::kindName(fault->kind) : QString()};
    received_ << r;
    Q_EMIT commandReceived(r.command, r.fault);
    using K = FaultRule::Kind;
    // A write failure leaves the instrument state untouched and sends no answer.
    if (fault && fault->kind == K::WriteFailure)
        return false;
    // Removal reports success to the writer but unplugs, plugging back in after reattachMs if that
    // is set; the command is not executed.
    if (fault && fault->kind == K::Removal) {
        unplug();
        if (fault->reattachMs >= 0)
            later(fault->reattachMs, [this] { plug(); });
        return true;
    }
    // Answer data is one byte shorter than the input report length.
    const int dataLength = scenario_.inputReportLength - 1;
    qint64 delay = scenario_.answerDelayMs;
    QString answer;
    // Busy replaces execution, so the command has no effect. For every later fault kind, execute
    // runs first and changes state even when no answer follows, as with Silence.
    if (fault && fault->kind == K::Busy)
        answer = QLatin1String(BusyAnswer);
    else
        answer = execute(command);
    if (fault) {
        switch (fault->kind) {
        case K::Silence:
            return true;
        case K::ProbeFault:
            answer = QLatin1String(ProbeFaultAnswer);
            break;
        case K::Garbled: {
            // The bytes come from the generator seeded by the scenario, so a given seed repeats
            // the same junk.
            QByteArray junk(dataLength, '\0');
            for (char& c : junk)
                c = char(rng_() & 0xFF);
            deliver(junk, delay);
            return true;
        }
        case K::Short:
            answer.truncate(fault->length);
            break;
        case K::Long: {
            // A long answer goes out as it is, its first five characters
            // shifted as usual.
            QByteArray data =
                shiftText(answer.toLatin1(), scenario_.shiftKey) + fault->extra.toLatin1();
            // The result is cut or zero-padded to exactly dataLength bytes.
            data = data.left(dataLength);
            data.append(QByteArray(std::max<qsizetype>(0, dataLength - data.size()), '\0'));
            deliver(data, delay);
            return true;
        }
        case K::Delay:
            // Overrides the scenario's answer delay for this answer only.
            delay = fault->delayMs;
            break;
        default:
            break;
        }
    }
    deliver(encodeAnswer(answer, dataLength, scenario_.shiftKey), delay);
    return true;
}

void SimulatedInstrument::deliver(const QByteArray& data, qint64 delayMs)
{
    // Delivers only if the handle is still plugged in and no close/open or flush happened since
    // scheduling. For example, an answer scheduled at generation 3 is dropped once close() raises
    // the generation to 4.
    later(delayMs, [this, data, gen = generation_, epoch = flushEpoch_] {
        if (isPluggedIn() && gen == generation_ && epoch == flushEpoch_)
            Q_EMIT inputReport(data);
    });
}

QString SimulatedInstrument::execute(const QString& c)
{
    const QString busy = QLatin1String(BusyAnswer);
    if (!wellFormed(c))
        return busy;
    // For "W2A05", arg is 0x2A05, hi is 0x2A and lo is 0x05; two hex digits keep hi inside the 256
    // registers.
    const int arg = hexAt(c, 1, 4);
    const int lo = hexAt(c, 3, 2);
    const int hi = hexAt(c, 1, 2);
    switch (c[0].toLatin1()) {
    case 'D':
        // The reading is at most 4095, so three hex digits hold it: 1234 answers "D04D2".
        return QStringLiteral("D0") + QString::asprintf("%03X", unsigned(reading()));
    case 'R':
        if (lo != 0)
            return busy;
        // Echoes the letter and register number, then the stored value: "R2A00" with 5 stored
        // answers "R2A05".
        return c.left(3) + hex2(registers_[std::size_t(hi)]);
    case 'W':
        registers_[std::size_t(hi)] = lo;
        return c;
    case 'G':
        if (hi != 0)
            return busy;
        // Only register-calibrated models store the trim; other models just echo the command.
        if (scenario_.isRegisterCalibratedModel())
            registers_[std::size_t(gainTrimRegister())] = lo;
        return c;
    case 'L':
    case 'H':
        if (arg != 0)
            return busy;
        high_ = c[0] == QLatin1Char('H');
        return c;
    case 'K':
        if (arg > 5)
            return busy;
        input_ = arg;
        return c;
    case 'I':
    case 'N':
        // 00 clears and FF sets; for N, FF selects the patch calibration and 00 the other one.
        if (arg != 0 && arg != 0xFF)
            return busy;
        if (c[0] == QLatin1Char('I')) {
            patchInput_ = arg != 0;
        } else {
            calibrating_ = true;
            calibratePatch_ = arg != 0;
        }
        return c;
    case 'A':
    case 'B':
    case 'C':
    case 'F': {
        if (hi != 0 || (lo != LampOff && lo != LampHalf && lo != LampFull))
            return busy;
        const char lamp = c[0].toLatin1();
        // Each change is logged with its time and then handed to the operator model.
        lampLevel_[lamp] = lo;
        lamps_ << LampChange{clock_.now(), lamp, lo};
        lampChanged();
        return c;
    }
    case 'X':
        if (arg != 0)
            return busy;
        // Reset clears input, calibration and potential, logs only lamps that were lit, and
        // withdraws the operator. Unlike the lamp commands it does not call lampChanged, so no new
        // approach is scheduled.
        input_ = 0;
        patchInput_ = false;
        calibrating_ = false;
        high_ = false;
        for (auto& [lamp, level] : lampLevel_)
            if (level != LampOff) {
                level = LampOff;
                lamps_ << LampChange{clock_.now(), lamp, LampOff};
            }
        dropLater(touchToken_);
        dropLater(liftToken_);
        contact_ = Contact::None;
        sequence_ = 1;
        earlyLiftsDone_.clear();
        return c;
    case 'S':
        return c;
    default:
        return busy;
    }
}

int SimulatedInstrument::gainTrimRegister() const
{
    if (calibratePatch_)
        return high_ ? Register::TrimMrgH : Register::TrimMrgL;
    return high_ ? Register::TrimCrgH : Register::TrimCrgL;
}

int SimulatedInstrument::lamp(char lamp) const
{
    auto it = lampLevel_.find(lamp);
    return it == lampLevel_.end() ? LampOff : it->second;
}

QStringList SimulatedInstrument::commands() const
{
    QStringList out;
    for (const Received& r : received_)
        out << r.command;
    return out;
}

QStringList SimulatedInstrument::soundCommands() const
{
    QStringList out;
    // Sound commands that had a fault played on them are left out.
    for (const Received& r : received_)
        if (r.command.startsWith(QLatin1Char('S')) && r.fault.isEmpty())
            out << r.command;
    return out;
}

void SimulatedInstrument::clearRecords()
{
    received_.clear();
    lamps_.clear();
    flushes_ = 0;
}

double SimulatedInstrument::noise(double sigma)
{
    // Zero or negative sigma returns 0 without drawing from the generator, which leaves later
    // random values unchanged.
    if (sigma <= 0)
        return 0;
    std::normal_distribution<double> d(0.0, sigma);
    return d(rng_);
}

int SimulatedInstrument::reading()
{
    const Scenario& s = scenario_;
    double counts = 0;
    if (input_ != 0 && contact_ != Contact::None) {
        if (contact_ == Contact::Point || contact_ == Contact::Area) {
            // Points index subject from 1. Area values depend on the time since the stroke began
            // and on the stroke number.
            const double uA = contact_ == Contact::Point
                                  ? s.subject[std::size_t(touchedPoint_ - 1)]
                                  : s.area.valueAt(clock_.now() - touchedAt_, stroke_);
            // Microamps scale linearly against the count at 200 uA: with countsAt200uA 2000, a 100
            // uA point gives 1000 counts before the high-potential gain.
            counts = uA * s.countsAt200uA / 200.0;
            if (high_)
                counts *= s.highPotentialGain;
        } else if (s.isRegisterCalibratedModel()) {
            const int trim = registers_[std::size_t(gainTrimRegister())];
            // Trim 20 is the neutral point; each step above or below it shifts the counts by the
            // slope.
            counts = high_ ? s.gripModelHigh + s.gainSlopeHigh * (trim - 20)
                           : s.gripModelStandard + s.gainSlopeStandard * (trim - 20);
        } else {
            counts = high_ ? s.gripHigh : s.gripStandard;
        }
        const qint64 since = clock_.now() - touchedAt_;
        // Contact settles exponentially: after one settleMs about 63% of the value is reached, and
        // after three about 95%.
        if (s.operatorModel.settleMs > 0)
            counts *= 1.0 - std::exp(-double(since) / double(s.operatorModel.settleMs));
        counts += noise(s.noiseCounts);
    } else {
        counts = std::abs(noise(1.0)); // an open circuit reads next to nothing
    }
    // Clamped to 12 bits so the three-digit answer always holds it.
    return int(std::clamp(std::lround(counts), 0L, 4095L));
}

void SimulatedInstrument::touchPoint(int point)
{
    contact_ = Contact::Point;
    // Points outside 1 to 24 are pulled to the nearest end.
    touchedPoint_ = std::clamp(point, 1, 24);
    touchedAt_ = clock_.now();
    verdictSeen_ = false;
}

void SimulatedInstrument::touchGrip()
{
    contact_ = Contact::Grip;
    touchedPoint_ = 0;
    touchedAt_ = clock_.now();
    verdictSeen_ = false;
}

void SimulatedInstrument::touchArea()
{
    contact_ = Contact::Area;
    touchedPoint_ = 0;
    touchedAt_ = clock_.now();
    // Each new stroke replaces any pending lift.
    dropLater(liftToken_);
    liftToken_ = later(scenario_.area.strokeMs(), [this] {
        // End of the stroke: lift, and stroke back after the pause while the
        // probe is still selected.
        liftToken_ = 0;
        contact_ = Contact::None;
        ++stroke_;
        dropLater(touchToken_);
        touchToken_ = later(scenario_.area.pauseMs, [this] {
            touchToken_ = 0;
            // The next stroke starts only while some input is still selected.
            if (input_ != 0)
                touchArea();
        });
    });
}

void SimulatedInstrument::lift()
{
    contact_ = Contact::None;
    // Drops the pending lift but not a pending touch, so the operator model may still approach.
    dropLater(liftToken_);
}

// The operator watches the lamps: F half with C off asks for contact; F or C
// full is the verdict on what was touched.
void SimulatedInstrument::lampChanged()
{
    const OperatorModel& op = scenario_.operatorModel;
    // With the model disabled, tests drive contact through the public touch and lift methods.
    if (!op.enabled)
        return;
    const bool ready = lamp('F') == LampHalf && lamp('C') == LampOff;
    const bool verdict = lamp('F') == LampFull || lamp('C') == LampFull;
    // At most one approach is pending, and only from no contact.
    if (ready && contact_ == Contact::None && !touchToken_)
        touchToken_ = later(op.approachMs, [this] {
            touchToken_ = 0;
            touch();
        });
    // A verdict does not end an area stroke, and with holdMs set touch() schedules the release
    // itself. verdictSeen_ keeps a repeated lamp command from rescheduling the lift.
    if (verdict && contact_ != Contact::None && contact_ != Contact::Area && !verdictSeen_ &&
        op.holdMs == 0) {
        verdictSeen_ = true;
        // Positions listed in heldOn stay on for heldOnMs instead of liftMs.
        const bool held = contact_ == Contact::Point && op.heldOn.contains(sequence_);
        dropLater(liftToken_);
        liftToken_ = later(held ? op.heldOnMs : op.liftMs, [this] {
            liftToken_ = 0;
            release(true);
        });
    }
}

void SimulatedInstrument::touch()
{
    const OperatorModel& op = scenario_.operatorModel;
    // Calibration touches the grip, an enabled area is stroked, and otherwise the operator goes to
    // the point at the current sequence position.
    if (calibrating_) {
        touchGrip();
        // The first gripSlips grips end early, after gripSlipAfterMs, with an incomplete release;
        // release() then lets lampChanged bring the operator back.
        if (op.gripSlipAfterMs >= 0 && gripSlipsDone_ < op.gripSlips) {
            ++gripSlipsDone_;
            liftToken_ = later(op.gripSlipAfterMs, [this] {
                liftToken_ = 0;
                release(false);
            });
            return;
        }
    } else if (scenario_.area.enabled) {
        touchArea();
        return;
    } else {
        // order is indexed by sequence_ - 1, so it needs entries for positions 1 to 24.
        touchPoint(scenario_.order[std::size_t(sequence_ - 1)]);
        for (const auto& e : op.earlyLifts) {
            // Each early-lift rule fires at most e.times for its position; earlyLiftsDone_ counts
            // the firings and is cleared by X and by open.
            if (e.sequence != sequence_ || earlyLiftsDone_.value(sequence_) >= e.times)
                continue;
            ++earlyLiftsDone_[sequence_];
            liftToken_ = later(e.afterMs, [this] {
                liftToken_ = 0;
                release(false);
            });
            return;
        }
    }
    // With a fixed hold, the release follows holdMs after the touch whatever the lamps show.
    if (op.holdMs > 0)
        liftToken_ = later(op.holdMs, [this] {
            liftToken_ = 0;
            release(true);
        });
}

void SimulatedInstrument::release(bool completed)
{
    const bool wasPoint = contact_ == Contact::Point;
    contact_ = Contact::None;
    if (completed && wasPoint)
        sequence_ = sequence_ % 24 + 1;
    lampChanged(); // still asked for contact: come back
}

} // namespace vyra
