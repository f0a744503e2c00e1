#pragma once

#include "core/messagekind.h"
#include "device/protocol.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace vyra {

struct Workspace;

// The fixed texts of calibration.
namespace CalibrationTexts {
inline const QString Offline = QStringLiteral("V.Y.R.A.已經離線！請重新連接裝置");
inline const QString TouchProbe =
    QStringLiteral("請將探測棒的棉花端接觸金屬握把後，系統即開始自動校準");
inline const QString TouchChannel =
    QStringLiteral("請將 Channel 1 導電貼片棉花端接觸金屬握把後，系統即開始自動校準");
inline const QString Running = QStringLiteral("系統正在執行校準中，請勿將探測棒分開！");
inline const QString ErrorStatus = QStringLiteral("校準錯誤！");
inline const QString ErrorMessage =
    QStringLiteral("自動校準系統發現錯誤的校準方式！\r\n請重新校準一次");
inline const QString Passed = QStringLiteral("您已正確完成系統的自動校準，現在可以將探測棒移開");
inline const QString Failed =
    QStringLiteral("檢測棒的導電度過低，您需要重新校準！校準前請檢查：1. 檢測棒的導電棉濕潤度、2. "
                   "食鹽水濃度、3. 導電棉安裝方式。");
inline const QString Pass = QStringLiteral("pass");
inline const QString Failure = QStringLiteral("failure");
inline const QString Off = QStringLiteral("off");
inline const QString SaveFailed = QStringLiteral("校準數據無法寫入設定檔：");
// A learned count that the settings file does not take back at the next
// start; the parts name the potentials ("標準電位 1850、高電位 1920").
inline const QString CountReplaced =
    QStringLiteral("校準值低於 2000，設定檔不予採用，已改用 %1：%2。");
inline const QString StandardPotential = QStringLiteral("標準電位");
inline const QString HighPotential = QStringLiteral("高電位");
} // namespace CalibrationTexts

// What calibration needs from outside the instrument link.
struct CalibrationServices
{
    // Notices (kind 4-6). Without it nothing is shown.
    std::function<void(MessageKind kind, const QString& text)> tell;
    // The full-scale counts kept by a register-calibrated instrument; empty
    // (or no function) for any other instrument, which learns its counts.
    std::function<std::optional<FullScalePair>()> modelFullScale;
    // Today's date as the settings file keeps it; without it the system's.
    std::function<QString()> today;
    // Whether the instrument is on-line; without it the link's open device.
    std::function<bool()> onLine;
};

// What the calibration window shows.
struct CalibrationDisplay
{
    enum class Lamp
    {
        Off,
        BlinkGreen,
        Green,
        Red,
        Yellow
    };
    enum class Colour
    {
        Green,
        Red,
        Yellow
    };
    // One result row: "NRM" (standard) or "HI" (high).
    struct Row
    {
        Lamp lamp = Lamp::Off;
        int timeBar = 0; // per cent
        QString text = CalibrationTexts::Off;
        Colour colour = Colour::Yellow;
    };
    Row standard;
    Row high;
    QString status;
    QString standardPair;   // "SDV-L:"
    QString highPair;       // "SDV-H:"
    QString date;           // "前次校準日期："
    int countdownLamps = 0; // lamps lit, 0..4
    bool countdownBlinking = false;
    QString countdown;
    // The level meters of an ordinary instrument, 0..3000.
    int standardMeter = 0;
    int highMeter = 0;
    // The trims of the register-calibrated instrument.
    std::optional<Trims> previousTrims;
    std::optional<Trims> currentTrims;
};

// A chart's trace: one point per cycle, the phase time (ms) and the
// deviation from the reference (uA, -30..30). A trace starts at the left
// foot of the chart.
struct CalibrationTrace
{
    QList<QPointF> standard;
    QList<QPointF> high;
    void clear()
    {
        standard.clear();
        high.clear();
    }
};

// Calibration of the instrument against the reference of its metal grip.
// run() waits for the probe (or patch channel 1) to touch the grip, holds
// the contact for 1800 ms, then measures the standard and the high potential
// for about 1.6 s each. An ordinary instrument learns the two full-scale
// counts of the target (kept in the settings file); the register-calibrated
// instrument is trimmed with "G" commands until it reads its own full-scale
// counts. Like the measuring session it runs on the workspace's clock and
// lets events run after every exchange, so stop() and the window act during
// the run.
class Calibration : public QObject
{
    Q_OBJECT
public:
    enum class Target
    {
        Probe,
        Channel
    };
    // The calibration sound as the settings file keeps it.
    enum class Sound
    {
        Mute = 0,
        Standard = 1,
        SingleTone = 2
    };
    enum class Phase
    {
        Idle,
        Contact,
        Hold,
        Standard,
        High,
        Release
    };
    enum class End
    {
        None,
        Passed,
        Failed,
        Stopped,
        Offline,
        Refused
    };

    static constexpr int ContactCount = 1000; // a reading above it touches
    static constexpr int LostCount = 1500;    // a phase mean at or below it lost the grip
    static constexpr int PassCount = 2800;    // an ordinary phase passes at or above it
    static constexpr int ModelTolerance = 30; // the model passes within it of its target
    static constexpr int StartTrim = 20;
    static constexpr qint64 HoldStepMs = 600;
    static constexpr qint64 TickMs = 300;
    static constexpr qint64 PhaseMs = 1600;
    static constexpr qint64 ModelHighPhaseMs = 1500;
    static constexpr qint64 ChartSpanMs = 1500;
    static constexpr qint64 ReleaseMs = 5000;

    Calibration(Workspace& workspace, CalibrationServices services = {}, QObject* parent = nullptr);
    ~Calibration() override;

    // Runs a calibration until it completes or is stopped; false when it did
    // not start (off-line or already running).
    bool run();
    void stop() { stopFlag_ = true; }

    bool isModel() const { return model_.has_value(); }
    Target target() const { return target_; }
    // On an ordinary instrument the pair shown follows the target; the
    // register-calibrated instrument keeps its own pair.
    void setTarget(Target target);
    Sound sound() const { return sound_; }
    void setSound(Sound sound);
    // The pair in force for the window.
    FullScalePair pair() const;

    Phase phase() const { return phase_; }
    bool isRunning() const { return phase_ != Phase::Idle; }
    End lastEnd() const { return end_; }
    bool stopRequested() const { return stopFlag_; }
    // The learned (ordinary) or last read (model) counts of the last
    // completed run.
    int standardResult() const { return standardResult_; }
    int highResult() const { return highResult_; }
    // Why a learned count is not the one in force (a count the settings file
    // would replace at the next start); empty when none was replaced. It
    // stays in the status line after the run.
    const QString& replacedNote() const { return replacedNote_; }

    // The note for learned counts and the counts put in force instead.
    static QString replacementNote(const FullScalePair& learned, const FullScalePair& inForce);

    const CalibrationDisplay& display() const { return display_; }
    const CalibrationTrace& trace() const { return trace_; }

    // The next trim of a model phase for deviation m = target - n: a step of
    // |m| / divisor rounded, up when m > 0, down otherwise; limited to
    // 0..255. `send` tells whether the next cycle sends it.
    static int nextTrim(int trim, int deviation, int divisor, int sendAbove, bool* send);
    // The chart deviation of a cycle mean n against a reference: n / ref x
    // 200 - 200, limited below to -30.
    static double deviation(double n, double reference);

Q_SIGNALS:
    void phaseChanged(vyra::Calibration::Phase phase);
    void displayChanged();
    void traceChanged();

private:
    enum class Step
    {
        Done,
        Restart,
        Stop,
        Offline
    };
    bool onLine() const;
    void send(const QString& command);
    void send(const char* command) { send(QString::fromLatin1(command)); }
    void cue(int n);
    bool audible() const { return sound_ != Sound::Mute; }
    int read();
    int mean(int samples);
    void setPhase(Phase p);
    void changed() { Q_EMIT displayChanged(); }
    void showDate();
    void showPair();
    void resetRows();
    void yieldIfStill(qint64 since);
    Step runOnce();
    Step contact();
    Step ordinaryPhase(bool high, int* result);
    Step modelPhase(bool high, int* lastMean);
    void contactLost(bool restoreTrims);
    void verdictAndRelease();
    void finish(bool stopped);
    QString uA(double counts, double fullScale) const;

    Workspace& ws_;
    CalibrationServices services_;
    std::optional<FullScalePair> model_;
    FullScalePair before_; // the pair in force when the run started
    Target target_ = Target::Probe;
    Sound sound_ = Sound::Standard;
    Phase phase_ = Phase::Idle;
    End end_ = End::None;
    bool stopFlag_ = false;
    bool failed_ = false;
    int standardResult_ = 0;
    int highResult_ = 0;
    QString replacedNote_;
    CalibrationDisplay display_;
    CalibrationTrace trace_;
};

} // namespace vyra
