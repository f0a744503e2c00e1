#pragma once

#include "device/hiddevice.h"
#include "device/protocol.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace vyra {

class Clock;
struct CurrentMeasurement;

// One command exchange as the link saw it; for tracing (vyra-cli simulate).
struct Exchange
{
    QString command;
    QString answer; // LastAnswer when the exchange ended
    bool answered = false;
    int writes = 0; // reports written (attempts whose write succeeded or failed)
    qint64 startedAt = 0;
    qint64 endedAt = 0;
};

// The command protocol over an open HID device. Every exchange is
// synchronous for the caller: SendCommand returns when the answer has been
// stored or the attempts are spent, and while it waits it lets events run
// through the Clock, so a handler may call SendCommand again in the middle of
// an exchange. There is one answer slot for the whole program.
class InstrumentLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int Attempts = 3;
    static constexpr qint64 AnswerTimeoutMs = 100;
    static constexpr qint64 WriteFailurePauseMs = 100;

    explicit InstrumentLink(Clock& clock, QObject* parent = nullptr);
    ~InstrumentLink() override;

    // The open device, or none. The device session sets it when it takes the
    // instrument and clears it when it releases it.
    void setDevice(HidDevice* device);
    HidDevice* device() const { return device_; }
    // An open device that is still attached.
    bool isDeviceOpen() const;

    void setShiftKey(const ShiftKey& key) { key_ = key; }
    const ShiftKey& shiftKey() const { return key_; }
    Clock& clock() const { return clock_; }

    // Shifts, frames and sends `command` and waits for its answer: at most
    // three attempts of 100 ms, the busy answer "Z0000" counting as one.
    // True when an answer was stored in LastAnswer. Returns at once, leaving
    // LastAnswer as it was, when no device is open.
    bool SendCommand(const QString& command);
    const QString& LastAnswer() const { return lastAnswer_; }
    bool AnswerArrived() const { return answerArrived_; }

    // The input-report handler: stores the answer and sets AnswerArrived,
    // whether a command waits or not.
    void HidCtlDeviceData(const QByteArray& data);

    // "D0000": the raw reading 0..4095 (0 without an answer). A probe-fault
    // answer raises the probe-fault notice and reads as 1; the next normal
    // answer takes the notice down.
    int ReadProbeValue();
    bool ProbeFault() const { return probeFault_; }

    // The two digits of a register ("" without an answer).
    QString ReadRegister(int reg);
    void WriteRegister(int reg, int value);
    // Registers 00..05 as twelve hexadecimal digits.
    QString ReadSerialNumber();
    // Registers 06..08; 0 when unreadable.
    int ReadUsageCounter();
    // Reads the counter and writes counter + 1; it stays at FFFFFF once there.
    // When a register goes unanswered nothing is written (false).
    bool IncrementUsageCounter();
    // Registers 0D..10; an unreadable one gives its default (30, 29, 30, 29).
    Trims ReadTrims();
    void WriteTrims(const Trims& trims);
    // The full-scale counts kept by a register-calibrated instrument
    // (registers 0B/0C standard, 09/0A high; 4060 when unreadable). Any
    // other instrument: 4060 and 4060 without reading.
    FullScalePair ReadModelFullScale(bool registerCalibratedModel);
    // The sound commands of cue 1..13; other numbers send nothing.
    void PlaySoundCue(int cue);

    // Conveniences for the measuring loops.
    void SetLamp(char lamp, int level) { SendCommand(lampCommand(lamp, level)); }
    void ReturnToIdle() { SendCommand(QLatin1String(Command::Idle)); }

Q_SIGNALS:
    // The probe-fault notice is to be shown (true) or hidden (false).
    void probeFaultChanged(bool shown);
    // After every SendCommand that found a device open.
    void exchanged(const vyra::Exchange& exchange);

private:
    Clock& clock_;
    QPointer<HidDevice> device_;
    QMetaObject::Connection reportConnection_;
    ShiftKey key_ = InstrumentShiftKey;
    QString lastAnswer_;
    bool answerArrived_ = false;
    bool probeFault_ = false;
};

// The instrument counts a measurement once, when a measurement of 12 or more
// points has been analysed: the counter is advanced and the measurement's
// point count goes back to 0, so that analysing it again counts nothing.
// True when the counter was advanced.
bool CountAnalysedMeasurement(CurrentMeasurement& measurement, InstrumentLink* link);

} // namespace vyra
