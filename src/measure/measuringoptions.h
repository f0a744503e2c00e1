#pragma once

#include <QString>

namespace vyra {

class Settings;

// The measuring options of the settings file, typed. The potential is not
// among them: it belongs to the measurement in hand.
struct MeasuringOptions
{
    enum class Sound
    {
        Mute = 0,
        Standard = 1,
        SingleTone = 2
    };
    Sound sound = Sound::Standard;
    bool automatic = true; // probe contact starts a point; else the "Start" button
    int input = 0;         // 0 the probe ("CPDM"), 1..4 patch channels
    bool customProcedure = false;
    int customLdsMs = 2000;
    int customDssMs = 500;
    double sensitivity = 1.0; // uA
    int pictureStyle = 1;     // 1 photo, 2 drawing, 3 composite

    static constexpr int DefaultLdsMs = 2000;
    static constexpr int DefaultDssMs = 500;
    static constexpr int MinLdsMs = 500;
    static constexpr int MaxLdsMs = 10000;
    static constexpr int MinDssMs = 100;
    static constexpr int MaxDssMs = 10000;
    static constexpr double MinSensitivity = 0.1;
    static constexpr double MaxSensitivity = 5.0;

    // The times in force: the custom ones only under the custom procedure.
    int ldsMs() const { return customProcedure ? customLdsMs : DefaultLdsMs; }
    int dssMs() const { return customProcedure ? customDssMs : DefaultDssMs; }
    int pointTimeMs() const { return ldsMs() + dssMs(); }

    // Out-of-range values of the file are brought into range.
    static MeasuringOptions fromSettings(const Settings& settings);
    void toSettings(Settings& settings) const;
};

// The countdown cues of one point. A point of `pointTimeMs` has
// pointTimeMs div 625 ticks; each tick falls when the time left reaches
// 625 x the ticks left.
namespace PointCues {
constexpr int TickMs = 625;
constexpr int StartCue = 13;
constexpr int TickCue = 13;
constexpr int LastTicksCue = 4;
int ticks(int pointTimeMs);
// The cue at the start of a point, 0 for none.
int startCue(int pointTimeMs, MeasuringOptions::Sound sound);
// The cue of the tick that leaves `ticksLeft`, 0 for none.
int tickCue(int ticksLeft, MeasuringOptions::Sound sound);
// The cues when a point is stored.
QList<int> finishCues(bool lastPoint, MeasuringOptions::Sound sound);
} // namespace PointCues

} // namespace vyra
