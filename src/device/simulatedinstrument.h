#pragma once

#include "device/hiddevice.h"
#include "device/scenario.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>

namespace vyra {

class Clock;

// The instrument built into the program: it answers the whole command set
// over a model of the subject's skin and of the operator who holds the
// probe, plays the faults of its scenario, and records what it received so
// that tests can look at lamps and sounds. Its answers and the operator's
// moves are scheduled on the Clock, so on the virtual clock a measurement of
// 24 points takes virtual minutes and real milliseconds.
class SimulatedInstrument final : public HidDevice
{
    Q_OBJECT
public:
    explicit SimulatedInstrument(Clock& clock, Scenario scenario = {}, QObject* parent = nullptr);
    ~SimulatedInstrument() override;

    bool open() override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool isPluggedIn() const override { return open_ && attached_ && !stale_; }
    int inputReportLength() const override { return open_ ? scenario_.inputReportLength : 0; }
    int outputReportLength() const override { return open_ ? scenario_.outputReportLength : 0; }
    bool writeReport(const QByteArray& report) override;
    void flushInput() override;
    QString stringDescriptor(int index) override;
    QString errorString() const override { return error_; }
    OpenProblem openProblem() const override { return problem_; }

    const Scenario& scenario() const { return scenario_; }
    // Changes take effect with the next command (faults: their counters
    // start again).
    Scenario& scenario() { return scenario_; }

    // The bus. Each change is announced by deviceChanged in the next event
    // loop pass, as a real bus would.
    bool isAttached() const { return attached_; }
    void unplug();
    void plug();
    void attachOtherDevice(); // some other HID device: only the notification

    // The operator, for tests that move the probe themselves (set
    // scenario().operatorModel.enabled to false to keep the model away).
    enum class Contact
    {
        None,
        Point,
        Grip,
        Area
    };
    void touchPoint(int point);
    void touchGrip();
    // Starts a stroke over the locating area (scenario().area).
    void touchArea();
    void lift();
    Contact contact() const { return contact_; }
    int touchedPoint() const { return contact_ == Contact::Point ? touchedPoint_ : 0; }
    // The sequence position (1..24) the operator measures next.
    int operatorSequence() const { return sequence_; }
    void setOperatorSequence(int s) { sequence_ = std::clamp(s, 1, 24); }
    // What "D0000" answers now, noise included.
    int reading();

    // What the instrument received.
    struct Received
    {
        qint64 at = 0;
        QString command;
        QString fault; // name of the fault played on it; empty when none
    };
    const QList<Received>& received() const { return received_; }
    QStringList commands() const; // the command texts, in order
    int reportsWritten() const { return int(received_.size()); }
    struct LampChange
    {
        qint64 at = 0;
        char lamp = 'C';
        int level = 0;
    };
    const QList<LampChange>& lampChanges() const { return lamps_; }
    int lamp(char lamp) const;
    QStringList soundCommands() const;
    int flushCount() const { return flushes_; }
    void clearRecords();

    // Instrument state.
    bool highPotential() const { return high_; }
    int input() const { return input_; } // 0 none, 1 probe, 2..5 patch channels
    bool patchInput() const { return patchInput_; }
    bool calibrating() const { return calibrating_; }
    bool calibratingPatch() const { return calibratePatch_; }
    int registerValue(int reg) const { return registers_[std::size_t(reg & 0xFF)]; }
    void setRegister(int reg, int value) { registers_[std::size_t(reg & 0xFF)] = value & 0xFF; }
    // The number of the gain-trim register in use for the present potential
    // and calibration target.
    int gainTrimRegister() const;

Q_SIGNALS:
    void commandReceived(const QString& command, const QString& fault);

private:
    int later(qint64 delayMs, std::function<void()> fn);
    void dropLater(int& token);
    void announceChange();
    void resetVolatileState();
    QString execute(const QString& command);
    const FaultRule* faultFor(const QString& command);
    void deliver(const QByteArray& data, qint64 delayMs);
    void lampChanged();
    void touch();
    void release(bool completed);
    double noise(double sigma);

    Clock& clock_;
    Scenario scenario_;
    qint64 createdAt_ = 0;
    QString error_;
    OpenProblem problem_ = OpenProblem::None;
    bool attached_ = true;
    bool open_ = false;
    bool stale_ = false; // the open handle outlived a removal
    int generation_ = 0;
    int flushEpoch_ = 0;
    std::array<int, 256> registers_{};
    bool high_ = false;
    int input_ = 0;
    bool patchInput_ = false;
    bool calibrating_ = false;
    bool calibratePatch_ = false;
    std::map<char, int> lampLevel_;

    Contact contact_ = Contact::None;
    int touchedPoint_ = 0;
    qint64 touchedAt_ = 0;
    int sequence_ = 1;
    bool verdictSeen_ = false;
    int touchToken_ = 0;
    int liftToken_ = 0;
    QHash<int, int> earlyLiftsDone_;
    int gripSlipsDone_ = 0;
    int stroke_ = 0;

    QList<int> faultSeen_;
    QList<Received> received_;
    QList<LampChange> lamps_;
    int flushes_ = 0;
    std::mt19937 rng_;

    int nextToken_ = 0;
    std::map<int, int> scheduled_; // token -> clock id
};

} // namespace vyra
