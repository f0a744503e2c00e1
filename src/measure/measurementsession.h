#pragma once

#include "core/messagekind.h"
#include "measure/balancechart.h"
#include "measure/measuringoptions.h"
#include "measure/samplering.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vyra {

struct Workspace;
struct FullScalePair;

// The fixed texts of measuring.
namespace MeasureTexts {
inline const QString Offline = QStringLiteral("V.Y.R.A.已經離線！請重新連接裝置");
inline const QString ClearBeforeStart = QStringLiteral("您要先清除表格中的資料再開始檢測嗎？");
inline const QString ConfirmHighPotential =
    QStringLiteral("現在系統使用的是【高電位測量】\r\n請再一次確認!");
inline const QString TooLong = QStringLiteral("測量時間過長！是否繼續檢測？");
inline const QString WaitAutomatic =
    QStringLiteral("請至指定的代表測定點開始測量,或以滑鼠點選測量位置");
inline const QString WaitManual = QStringLiteral("請點選 [Start] 鍵開始檢測");
inline const QString MeasuringAutomatic = QStringLiteral("經絡能量測定中,請保持測棒穩定不動..");
inline const QString MeasuringManual = QStringLiteral("經絡能量測定中,請稍候..");
inline const QString DoneAutomatic = QStringLiteral("【經絡能量測定完畢,請移開探測棒】");
inline const QString DoneManual = QStringLiteral("【經絡能量測定完畢,請稍候】");
} // namespace MeasureTexts

// What the session needs from outside the instrument link.
struct SessionServices
{
    // Questions (kinds 1-3, true = yes) and notices (kinds 4-6). Without it
    // every question is answered no.
    std::function<bool(MessageKind kind, const QString& text)> ask;
    // The full-scale counts kept by a register-calibrated instrument; empty
    // (or no function) for any other instrument.
    std::function<std::optional<FullScalePair>()> modelFullScale;
    // The analysis window goes back to its first chart.
    std::function<void()> resetAnalysisCharts;
    // The day number of now; without it the system clock's.
    std::function<double()> dayNow;
    // Whether the instrument is on-line; without it the link's open device.
    std::function<bool()> onLine;
};

// What the window shows while measuring: status line, live displays, bars,
// countdown and the window's lamp.
struct SessionDisplay
{
    enum class Lamp
    {
        Off,
        BlinkGreen,
        Red,
        Green
    };
    QString status;
    QString remaining = QStringLiteral("off");   // "測量進度:"
    QString measured = QStringLiteral("0.0");    // "測量值:"
    QString compensated = QStringLiteral("0.0"); // "補償值:"
    QString stability = QStringLiteral("0.0");   // "測量檢定:"
    Stability stabilityColour = Stability::Green;
    int timeBar = 0; // per cent
    int measuredBar = 0;
    int compensatedBar = 0;
    int stabilityBar = 0;
    QString samplingRate = QStringLiteral("0");
    QString countdown; // "4.2 Sec"
    bool countdownVisible = false;
    Lamp lamp = Lamp::Off;
    bool startEnabled = false; // the "Start" button
};

// One measurement of the 24 points over the instrument link, on the clock of
// the workspace. run() leads through the points in the measuring order and
// returns when the last point is done, the stop flag ends it or the
// instrument goes off-line; meanwhile it lets events run after every
// exchange, so the window's buttons, grid clicks and option menus reach the
// session through the methods below. Every result lands in the workspace's
// CurrentMeasurement as soon as a point is finished.
class MeasurementSession : public QObject
{
    Q_OBJECT
public:
    enum class Phase
    {
        Idle,
        Starting,
        Waiting,
        Measuring,
        AfterPoint
    };
    enum class End
    {
        None,
        Completed,
        Stopped,
        Offline,
        Refused
    };

    MeasurementSession(Workspace& workspace, SessionServices services = {},
                       QObject* parent = nullptr);
    ~MeasurementSession() override;

    // Runs a measurement; false when it did not start (off-line, or the
    // high-potential question answered no).
    bool run();

    // The operator's actions; they act between two exchanges.
    void stop() { stopFlag_ = true; }
    void pressStart();
    // A click on the grid: row 1 left, 2 right; column 1..12. Takes effect
    // while a point is awaited or measured; returns whether it did.
    bool choosePoint(int row, int column);
    void setAutomatic(bool automatic);
    void setInput(int input);
    void setSensitivity(double sensitivity);
    void setSound(MeasuringOptions::Sound sound);

    Phase phase() const { return phase_; }
    bool isRunning() const { return phase_ != Phase::Idle; }
    End lastEnd() const { return end_; }
    // The sequence position (1..24) and point of the current point.
    int sequence() const { return seq_; }
    int currentPoint() const;
    bool choosable() const { return choosable_; }
    bool stopRequested() const { return stopFlag_; }

    const MeasuringOptions& options() const { return options_; }
    int ldsMs() const { return ldsMs_; }
    int dssMs() const { return dssMs_; }
    int pointTimeMs() const { return ldsMs_ + dssMs_; }
    double countsPerMicroamp() const { return countsPerMicroamp_; }
    double contactThreshold() const { return options_.sensitivity * countsPerMicroamp_; }
    double baseline() const { return baseline_; }

    const SessionDisplay& display() const { return display_; }
    const BalanceTrace& trace() const { return trace_; }

    // The options the next run takes (also read again by run()).
    void reloadOptions();

    // The row (1 left, 2 right) and column (1..12) of a sequence position,
    // and back.
    static int rowOfSequence(int s);
    static int columnOfSequence(int s);
    static int sequenceOfCell(int row, int column);

Q_SIGNALS:
    void phaseChanged(vyra::MeasurementSession::Phase phase);
    // A new current point (sequence position s).
    void pointChanged(int sequence);
    void displayChanged();
    void traceChanged();
    // A point's value was stored in CurrentMeasurement.
    void pointStored(int point);
    // The measurement in hand was cleared before a new one started.
    void measurementCleared();

private:
    enum class Wait
    {
        Contact,
        Stop,
        Offline
    };
    bool onLine() const;
    void send(const char* command);
    void send(const QString& command);
    void cue(int n);
    int read();
    void setPhase(Phase p);
    void showPoint();
    void changed() { Q_EMIT displayChanged(); }
    void resetValueDisplays();
    Wait waitForContact();
    // 1: finished, 0: probe lifted early, -1: off-line
    int measurePoint();
    void finishPoint(double lastReading);
    bool waitForLift(); // false when off-line
    void manualPause();
    void endMeasurement();
    QString inputCommand() const;
    void yieldIfStill(qint64 since);

    Workspace& ws_;
    SessionServices services_;
    MeasuringOptions options_;
    Phase phase_ = Phase::Idle;
    End end_ = End::None;
    int seq_ = 1;
    bool choosable_ = false;
    bool stopFlag_ = false;
    bool startFlag_ = false;
    int ldsMs_ = MeasuringOptions::DefaultLdsMs;
    int dssMs_ = MeasuringOptions::DefaultDssMs;
    double countsPerMicroamp_ = 20;
    double lastReading_ = 0;
    double baseline_ = 0;
    double spread_ = 0;
    SampleRing ring_;
    SessionDisplay display_;
    BalanceTrace trace_;
};

} // namespace vyra
