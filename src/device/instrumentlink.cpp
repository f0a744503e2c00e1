/*
 * Carries out the request and answer cycle and the register operations built on it. SendCommand
 * writes one framed report and waits on the Clock while the device's inputReport, connected
 * directly to HidCtlDeviceData, fills the single lastAnswer_/answerArrived_ pair. Every reader
 * here calls SendCommand and then decodes lastAnswer_ with the protocol functions, so the decoding
 * must follow its own exchange before another one overwrites the slot.
 */
#include "device/instrumentlink.h"

#include "core/clock.h"
#include "core/workspace.h"

namespace vyra {

InstrumentLink::InstrumentLink(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

InstrumentLink::~InstrumentLink() = default;

void InstrumentLink::setDevice(HidDevice* device)
{
    if (device == device_)
        return;
    // The old device's reports must stop reaching this link before the new one is wired; the
    // direct connection stores each answer at once, while SendCommand is still inside waitUntil.
    disconnect(reportConnection_);
    device_ = device;
    if (device)
        reportConnection_ = connect(device, &HidDevice::inputReport, this,
                                    &InstrumentLink::HidCtlDeviceData, Qt::DirectConnection);
}

bool InstrumentLink::isDeviceOpen() const
{
    return device_ && device_->isOpen() && device_->isPluggedIn();
}

bool InstrumentLink::SendCommand(const QString& command)
{
    if (!isDeviceOpen())
        return false;
    // Cleared before the first write so that an answer from an earlier exchange is not taken as
    // this one's.
    answerArrived_ = false;
    lastAnswer_.clear();
    Exchange trace;
    trace.command = command;
    trace.startedAt = clock_.now();
    const QByteArray report = encodeOutputReport(command, device_->outputReportLength(), key_);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        // The device may vanish during a wait, so each attempt checks again.
        if (!isDeviceOpen())
            break;
        ++trace.writes;
        if (!device_->writeReport(report)) {
            // Dropping pending input keeps a late report from being read as the answer to the
            // retry; the pause ends early if the device goes away.
            if (device_)
                device_->flushInput();
            clock_.waitUntil([this] { return !isDeviceOpen(); }, WriteFailurePauseMs);
            continue;
        }
        clock_.waitUntil([this] { return answerArrived_ || !isDeviceOpen(); }, AnswerTimeoutMs);
        // A busy answer counts as a spent attempt and is cleared, so three busy answers end with
        // AnswerArrived false and an empty LastAnswer.
        if (answerArrived_ && lastAnswer_ != QLatin1String(BusyAnswer))
            break;
        answerArrived_ = false;
        lastAnswer_.clear();
    }
    trace.answered = answerArrived_;
    trace.answer = lastAnswer_;
    trace.endedAt = clock_.now();
    Q_EMIT exchanged(trace);
    return answerArrived_;
}

void InstrumentLink::HidCtlDeviceData(const QByteArray& data)
{
    lastAnswer_ = decodeAnswer(data, key_);
    answerArrived_ = true;
}

int InstrumentLink::ReadProbeValue()
{
    SendCommand(QLatin1String(Command::ReadProbe));
    // The notice is signalled only on a change; an unanswered read counts as a normal one and
    // takes it down. decodeProbeValue reads "Z0001" as 1 and an empty answer as 0.
    if (lastAnswer_ == QLatin1String(ProbeFaultAnswer)) {
        const bool wasShown = probeFault_;
        probeFault_ = true;
        if (!wasShown)
            Q_EMIT probeFaultChanged(true);
    } else if (probeFault_) {
        probeFault_ = false;
        Q_EMIT probeFaultChanged(false);
    }
    return decodeProbeValue(lastAnswer_);
}

QString InstrumentLink::ReadRegister(int reg)
{
    SendCommand(registerReadCommand(reg));
    return decodeRegisterText(lastAnswer_);
}

void InstrumentLink::WriteRegister(int reg, int value)
{
    SendCommand(registerWriteCommand(reg, value));
}

QString InstrumentLink::ReadSerialNumber()
{
    QString serial;
    // A register that goes unanswered adds nothing, so the text may be shorter than twelve digits.
    for (int reg = Register::Serial0; reg < Register::Serial0 + 6; ++reg)
        serial += ReadRegister(reg);
    return serial;
}

int InstrumentLink::ReadUsageCounter()
{
    const QString a = ReadRegister(Register::Usage0);
    const QString b = ReadRegister(Register::Usage0 + 1);
    const QString c = ReadRegister(Register::Usage0 + 2);
    return decodeUsageCounter(a, b, c);
}

bool InstrumentLink::IncrementUsageCounter()
{
    // A counter that cannot be read whole is left as it is: writing
    // "counter + 1" from a missing register would start it again at 1.
    const QString a = ReadRegister(Register::Usage0);
    const QString b = ReadRegister(Register::Usage0 + 1);
    const QString c = ReadRegister(Register::Usage0 + 2);
    if (!usageCounterReadable(a, b, c))
        return false;
    // For a counter of 0x0000FF the digits are "00", "01", "00", written as 0, 1, 0 to registers
    // 06..08.
    const auto digits = encodeUsageIncrement(decodeUsageCounter(a, b, c));
    for (int i = 0; i < 3; ++i) {
        qint64 v = 0;
        parseHex(digits[std::size_t(i)], &v);
        WriteRegister(Register::Usage0 + i, int(v));
    }
    return true;
}

bool CountAnalysedMeasurement(CurrentMeasurement& measurement, InstrumentLink* link)
{
    if (measurement.pointsMeasured < 12)
        return false;
    // Reset whether or not a link is given or the increment succeeds, so the same measurement is
    // never counted twice; 11 points leave it untouched.
    measurement.pointsMeasured = 0;
    return link && link->IncrementUsageCounter();
}

Trims InstrumentLink::ReadTrims()
{
    const Trims defaults;
    Trims t;
    t.crgH = decodeTrim(ReadRegister(Register::TrimCrgH), defaults.crgH);
    t.crgL = decodeTrim(ReadRegister(Register::TrimCrgL), defaults.crgL);
    t.mrgH = decodeTrim(ReadRegister(Register::TrimMrgH), defaults.mrgH);
    t.mrgL = decodeTrim(ReadRegister(Register::TrimMrgL), defaults.mrgL);
    return t;
}

void InstrumentLink::WriteTrims(const Trims& trims)
{
    WriteRegister(Register::TrimCrgH, trims.crgH);
    WriteRegister(Register::TrimCrgL, trims.crgL);
    WriteRegister(Register::TrimMrgH, trims.mrgH);
    WriteRegister(Register::TrimMrgL, trims.mrgL);
}

FullScalePair InstrumentLink::ReadModelFullScale(bool registerCalibratedModel)
{
    if (!registerCalibratedModel)
        return {ModelFullScaleDefault, ModelFullScaleDefault};
    FullScalePair p;
    const QString s1 = ReadRegister(Register::ModelStandard0);
    const QString s2 = ReadRegister(Register::ModelStandard0 + 1);
    // Each potential is decoded separately: one unreadable pair gives 4060 for that potential
    // alone.
    p.standard = decodeModelFullScale(s1, s2);
    const QString h1 = ReadRegister(Register::ModelHigh0);
    const QString h2 = ReadRegister(Register::ModelHigh0 + 1);
    p.high = decodeModelFullScale(h1, h2);
    return p;
}

void InstrumentLink::PlaySoundCue(int cue)
{
    for (const QString& c : soundCueCommands(cue))
        SendCommand(c);
}

} // namespace vyra
