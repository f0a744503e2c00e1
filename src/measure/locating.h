#pragma once

#include "core/messagekind.h"
#include "device/protocol.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vyra {

struct Workspace;

// The fixed texts of locating.
namespace LocatingTexts {
inline const QString Offline = QStringLiteral("V.Y.R.A.已經離線！請重新連接裝置");
inline const QString None = QStringLiteral("無");
inline const QString SearchMode = QStringLiteral("記憶最高數據模式");
inline const QString LocateMode = QStringLiteral("穴道定位模式");
inline const QString Away = QStringLiteral("不在穴道位置");
inline const QString Near = QStringLiteral("接近穴道位置");
inline const QString OnPoint = QStringLiteral("正確穴道位置");
inline const QString StandardPotential = QStringLiteral("標準電位定位");
inline const QString HighPotential = QStringLiteral("高電位定位");
} // namespace LocatingTexts

struct LocatingServices
{
    // Notices (kind 4-6). Without it nothing is shown.
    std::function<void(MessageKind kind, const QString& text)> tell;
    // The full-scale counts kept by a register-calibrated instrument; empty
    // (or no function) for any other instrument, which uses the probe pair.
    std::function<std::optional<FullScalePair>()> modelFullScale;
    // Whether the instrument is on-line; without it the link's open device.
    std::function<bool()> onLine;
};

// The colours the window paints its lamps and texts in.
enum class LocatingColour
{
    Black,
    Aqua,
    Blue,
    Green,
    Yellow,
    Olive,
    Red,
    Maroon
};

// Where the probe is against the highest value H.
enum class PointState
{
    Away,
    Near,
    On
};

// What the locating window shows.
struct LocatingDisplay
{
    QString current = QStringLiteral("  0.0"); // "定位數據:"
    int currentBar = 0;                        // 0..2000
    bool currentBlinking = false;
    QString highest = QStringLiteral("  0.0"); // "最高數據:"
    int highestBar = 0;
    LocatingColour highestLamp = LocatingColour::Red;
    bool highestBlinking = false;
    int segment = 0; // "定位狀態:" meter, r x 10
    // The meter's zones in tenths of a microampere: green up to `green`,
    // yellow for the next `yellow`, red for the last `red`. All 0 in search
    // mode (one colour).
    int greenZone = 0;
    int yellowZone = 0;
    int redZone = 0;
    LocatingColour stateLamp = LocatingColour::Black;
    QString stateText = LocatingTexts::None;
    LocatingColour stateColour = LocatingColour::Black;
    double balance = 0;              // "定位平衡度", -20..20
    bool modeButtonsEnabled = false; // and "清除數據"
    bool running = false;
};

// Locating an acupoint by its conductance. In search mode the operator
// strokes the area and the highest value H is kept; in locate mode every
// reading r is compared with H and the window, the instrument's lamps and
// its sounds tell whether the probe is away from the point, near it or on
// it. run() polls the probe until stop(); the mode and the options may
// change during the run.
class Locating : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        Search,
        Locate
    };
    static constexpr int MinSensitivity = 2;
    static constexpr int MaxSensitivity = 150;
    static constexpr qint64 StateIntervalMs = 350;
    static constexpr double BalanceLimit = 20;

    // Reads the options from the settings: without "保存最高數據" H starts at
    // 0; the mode is search while H is 0.
    Locating(Workspace& workspace, LocatingServices services = {}, QObject* parent = nullptr);
    ~Locating() override;

    bool run();
    void stop() { stopFlag_ = true; }
    bool isRunning() const { return display_.running; }
    bool stopRequested() const { return stopFlag_; }

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    // "清除數據": H back to 0 and search mode.
    void clearHighest();

    bool soundOn() const { return sound_; }
    void setSoundOn(bool on);
    bool keepHighest() const { return keep_; }
    void setKeepHighest(bool on);
    int sensitivity() const { return sensitivity_; }
    void setSensitivity(int uA);
    bool highPotential() const { return high_; }
    // Takes effect at the next start.
    void setHighPotential(bool on);

    double highest() const { return highest_; }
    double countsPerMicroamp() const { return countsPerMicroamp_; }
    double contactThreshold() const { return sensitivity_ * countsPerMicroamp_; }
    // The full-scale pair in force (the model's or the probe's).
    FullScalePair pair() const;

    const LocatingDisplay& display() const { return display_; }
    QString potentialText() const
    {
        return high_ ? LocatingTexts::HighPotential : LocatingTexts::StandardPotential;
    }

    // Writes the options and H into the settings file.
    bool saveSettings(QString* error = nullptr);

    static PointState stateOf(double r, double highest);
    static double balanceOf(double r, double highest);
    struct Zones
    {
        int green;
        int yellow;
        int red;
    };
    static Zones zonesOf(double highest);

Q_SIGNALS:
    void displayChanged();
    void runningChanged(bool running);
    // A state of the locate mode was shown (at most every 350 ms).
    void stateShown(vyra::PointState state);

private:
    bool onLine() const;
    void send(const QString& command);
    void send(const char* command) { send(QString::fromLatin1(command)); }
    void cue(int n);
    int read();
    void changed() { Q_EMIT displayChanged(); }
    void applyMode();
    void showCurrent(double r);
    void showHighest();
    void showState(double r);
    void yieldIfStill(qint64 since);

    Workspace& ws_;
    LocatingServices services_;
    Mode mode_ = Mode::Search;
    bool stopFlag_ = false;
    bool sound_ = true;
    bool keep_ = false;
    int sensitivity_ = MinSensitivity;
    bool high_ = false;
    double highest_ = 0;
    double countsPerMicroamp_ = 20;
    qint64 lastState_ = 0;
    bool stateShownOnce_ = false;
    LocatingDisplay display_;
};

} // namespace vyra
