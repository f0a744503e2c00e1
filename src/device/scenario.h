#pragma once

#include "device/protocol.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>

namespace vyra {

// A fault that the simulated instrument plays on a schedule. It applies to
// the commands that start with `command` (all when empty), written while the
// instrument's clock (milliseconds since it was opened) lies in
// [fromMs, untilMs); it passes over the first `skip` of them and then hits
// `count` of them (-1: every one).
struct FaultRule
{
    enum class Kind
    {
        Busy,         // answers "Z0000"; the command has no effect
        ProbeFault,   // answers "Z0001"
        Silence,      // no answer
        Garbled,      // an answer of random bytes
        Short,        // the answer cut to `length` characters
        Long,         // the answer followed by `extra`
        Delay,        // the answer after `delayMs`
        WriteFailure, // the report write fails
        Removal,      // the instrument is unplugged by this command (no
                      // answer); attached again after `reattachMs` (-1: never)
    };
    Kind kind = Kind::Busy;
    QString command;
    int skip = 0;
    int count = 1;
    qint64 fromMs = 0;
    qint64 untilMs = -1;
    int length = 3;
    QString extra = QStringLiteral("00");
    qint64 delayMs = 150;
    qint64 reattachMs = -1;

    static QString kindName(Kind k);
    static bool kindFromName(const QString& name, Kind* k);
};

// Removal or re-attachment at a time on the simulator's clock, measured from
// the creation of the simulator.
struct PlugEvent
{
    qint64 atMs = 0;
    bool attach = false;
};

// The operator who holds the probe. When the instrument shows "waiting for
// contact" (lamp F half, lamp C off) the operator touches the next point of
// the measuring order (or, once a calibration target was chosen, the metal
// grip) after `approachMs`; holds it until the instrument shows a verdict
// (lamp F or C full) and lifts `liftMs` later, or lifts after `holdMs` when
// that is set. Early lifts and points held on are given per sequence
// position (1..24).
struct OperatorModel
{
    bool enabled = true;
    qint64 approachMs = 1200;
    qint64 holdMs = 0;     // 0: until the verdict lamps
    qint64 liftMs = 400;   // after the verdict
    qint64 settleMs = 120; // rise time of the reading after touching
    struct EarlyLift
    {
        int sequence = 1;
        qint64 afterMs = 1000;
        int times = 1;
    };
    QList<EarlyLift> earlyLifts;
    QList<int> heldOn;      // sequence positions not lifted after the verdict...
    qint64 heldOnMs = 8000; // ...until this long after it
    // At the metal grip: the operator slips off this long after touching it
    // (-1: never), on the first `gripSlips` touches.
    qint64 gripSlipAfterMs = -1;
    int gripSlips = 1;
};

// An area of skin that the operator strokes with the probe while locating:
// the reading is `backgroundUa` away from the point and rises to `peakUa` at
// the point in the middle of the stroke, falling off over `widthMm`. Each
// stroke crosses `lengthMm` at `speedMmPerS` (back and forth in turn); the
// probe is lifted for `pauseMs` between strokes. When enabled, the operator
// strokes the area instead of touching measuring points.
struct AreaModel
{
    bool enabled = false;
    double backgroundUa = 28;
    double peakUa = 72;
    double widthMm = 4;
    double lengthMm = 40;
    double speedMmPerS = 10;
    qint64 pauseMs = 600;

    qint64 strokeMs() const { return speedMmPerS > 0 ? qint64(lengthMm / speedMmPerS * 1000) : 0; }
    // The reading in uA `sinceMs` into stroke number `stroke` (0 first).
    double valueAt(qint64 sinceMs, int stroke) const;
};

// Everything that makes one simulated instrument and its subject.
struct Scenario
{
    QString name;
    QString description;

    // Identity and non-volatile registers.
    QString hardwareVersion = QStringLiteral("VYRA6-20051001-A01");
    QString serialNumber = QStringLiteral("5C0A12B7E403"); // 12 hex digits, registers 00..05
    int usageCounter = 0;
    Trims trims;
    FullScalePair modelFullScale{ModelFullScaleDefault, ModelFullScaleDefault};
    bool attached = true;      // attached when the simulator is created
    bool heldByOther = false;  // another program holds it: open() fails
    bool noPermission = false; // the device node may not be opened: open() fails

    // Transport.
    int inputReportLength = 9; // report ID included
    int outputReportLength = 9;
    ShiftKey shiftKey = InstrumentShiftKey;
    qint64 answerDelayMs = 2; // 0 answers in the same event-loop pass

    // Skin, probe and reference.
    std::array<double, 24> subject{}; // uA by point index 1..24
    std::array<int, 24> order{};      // point index at sequence 1..24
    double noiseCounts = 4;
    double highPotentialGain = 1.12;
    int countsAt200uA = 4000;
    // Reading at the metal grip of an ordinary instrument.
    int gripStandard = 3000;
    int gripHigh = 3050;
    // A register-calibrated instrument reads at the grip
    // gripModel + slope x (gain trim - 20) for the potential.
    int gripModelStandard = 3460;
    int gripModelHigh = 3660;
    double gainSlopeStandard = 6;
    double gainSlopeHigh = 4;
    quint32 seed = 1;

    OperatorModel operatorModel;
    AreaModel area;
    QList<FaultRule> faults;
    QList<PlugEvent> plugEvents;

    // A plain instrument with the demo subject and the default measuring order.
    Scenario();
    bool isRegisterCalibratedModel() const { return isRegisterCalibratedVersion(hardwareVersion); }
    void makeRegisterCalibratedModel()
    {
        hardwareVersion = QLatin1String(RegisterCalibratedVersion);
    }

    // JSON (see docs/simulator.md). Unknown keys are errors, so that a typo
    // does not pass silently; missing keys keep the defaults.
    static bool fromJson(const QJsonObject& json, Scenario* out, QString* error);
    static bool load(const QString& path, Scenario* out, QString* error);
    QJsonObject toJson() const;

    static std::array<double, 24> demoSubject();
};

} // namespace vyra
