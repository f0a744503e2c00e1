#pragma once

#include "device/hiddevice.h"

#include <QObject>
#include <QString>

#include <array>

namespace vyra {

class Clock;
class DeviceSession;
class InstrumentLink;

// What the start-up status window shows; the check fills it in.
struct StartupState
{
    enum class Lamp
    {
        Off,
        Red,
        Green,
        Yellow
    };
    static constexpr int LampCount = 7;

    int progress = 0; // per cent
    // The "USB Status:" lamps: each one Off until it is lit, then the colour
    // of the outcome (red: no instrument, green: on-line, yellow: an
    // instrument that is not usable).
    std::array<Lamp, LampCount> lamps{};
    // "Serial Num:" and "Hardware Ver:"; empty until the check shows them.
    QString serialText;
    QString hardwareText;
    QString statusLine;
    bool finished = false;
    bool onLine = false;
    QString message;          // why the instrument is not on-line
    QString detail;           // what the HID layer said, e.g. held by another program
    QString reason;           // for the user, under `message`: held by another
                              // program, or no permission; empty otherwise
    bool exitVisible = false; // the exit button, after a failed check
};

// The timed instrument check with its lamp test, run once at start. It
// decides the outcome, lights the seven status lamps as the progress
// passes 13, 26, 40, 53, 66 and 80 per cent of its 1500 ms, sends each lamp
// group's commands once while the instrument is on-line, and ends with
// "X0000". It waits only through the Clock and lets events run throughout.
class StartupCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DurationMs = 1500;
    static constexpr qint64 StepMs = 15; // one per cent of progress

    StartupCheck(DeviceSession& session, InstrumentLink& link, Clock& clock,
                 QObject* parent = nullptr);

    // Runs the check; returns whether the instrument is on-line. A second
    // call does nothing and returns the first outcome.
    bool run();
    const StartupState& state() const { return state_; }
    // The exit button: the instrument counts as off-line from now on.
    void exit();

    static QString notStartedMessage();
    static QString interfaceErrorMessage();
    // The reason shown under the message when the instrument could not be
    // opened; empty when there is nothing more to say than the message.
    static QString openProblemText(HidDevice::OpenProblem problem);

Q_SIGNALS:
    void changed(const vyra::StartupState& state);
    void finished(bool onLine);

private:
    void publish();

    DeviceSession& session_;
    InstrumentLink& link_;
    Clock& clock_;
    StartupState state_;
    bool ran_ = false;
};

} // namespace vyra
