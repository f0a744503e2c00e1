/*
 * Reads the measuring options from Settings into a typed struct, bringing each value into its
 * range, and writes them back as they are held. The PointCues functions then pick, from a point's
 * length and the chosen sound, the cue for the start of a point, for each countdown tick and for
 * storing it.
 */
#include "measure/measuringoptions.h"

#include "core/settings.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace vyra {

MeasuringOptions MeasuringOptions::fromSettings(const Settings& s)
{
    MeasuringOptions o;
    const int sound = s.integer(Settings::MeasureSound);
    // Only 0 and 2 are recognised; any other stored value reads as Standard. This matches the
    // enum's values, which toSettings writes back.
    o.sound = sound == 0 ? Sound::Mute : sound == 2 ? Sound::SingleTone : Sound::Standard;
    o.automatic = s.integer(Settings::MeasureMode) != 0;
    o.input = std::clamp(s.integer(Settings::MeasureInput), 0, 4);
    o.customProcedure = s.integer(Settings::MeasureProcedure) == 1;
    // The times move in steps of 100 ms.
    const auto step = [](int ms, int lo, int hi) {
        // Rounds to the nearest 100 before clamping: 1249 gives 1200 and 1250 gives 1300, while an
        // LDS time of 12000 clamps to 10000.
        return std::clamp((ms + 50) / 100 * 100, lo, hi);
    };
    o.customLdsMs = step(s.integer(Settings::LdsTime), MinLdsMs, MaxLdsMs);
    o.customDssMs = step(s.integer(Settings::DssTime), MinDssMs, MaxDssMs);
    const double sens = s.real(Settings::MeasureSensitivity);
    // NaN or infinity falls back to 1.0. Otherwise one decimal is kept (2.34 gives 2.3) and then
    // clamped to 0.1..5.0.
    o.sensitivity = std::isfinite(sens)
                        ? std::clamp(std::round(sens * 10) / 10, MinSensitivity, MaxSensitivity)
                        : 1.0;
    o.pictureStyle = std::clamp(s.integer(Settings::PictureStyle), 1, 3);
    return o;
}

void MeasuringOptions::toSettings(Settings& s) const
{
    // Ranges are enforced only when reading; the values are written exactly as they are held.
    s.setInteger(Settings::MeasureSound, int(sound));
    s.setInteger(Settings::MeasureMode, automatic ? 1 : 0);
    s.setInteger(Settings::MeasureInput, input);
    s.setInteger(Settings::MeasureProcedure, customProcedure ? 1 : 0);
    s.setInteger(Settings::LdsTime, customLdsMs);
    s.setInteger(Settings::DssTime, customDssMs);
    s.setReal(Settings::MeasureSensitivity, sensitivity);
    s.setInteger(Settings::PictureStyle, pictureStyle);
}

namespace PointCues {

int ticks(int pointTimeMs)
{
    // Integer division drops the remainder: 2500 ms gives 4 ticks, and 2900 ms gives 4 with 400 ms
    // over.
    return pointTimeMs / TickMs;
}

int startCue(int pointTimeMs, MeasuringOptions::Sound sound)
{
    using S = MeasuringOptions::Sound;
    if (sound == S::SingleTone)
        return StartCue;
    // Standard adds a start cue only when more than 200 ms come before the first tick. At 2500 ms
    // (0 over) and 2700 ms (200 over) there is no cue; at 2900 ms (400 over) there is one.
    if (sound == S::Standard && pointTimeMs - TickMs * ticks(pointTimeMs) > 200)
        return StartCue;
    return 0;
}

int tickCue(int ticksLeft, MeasuringOptions::Sound sound)
{
    if (sound != MeasuringOptions::Sound::Standard)
        return 0;
    // Ticks that leave 4 or more share one cue; the last three use LastTicksCue.
    return ticksLeft >= 4 ? TickCue : LastTicksCue;
}

QList<int> finishCues(bool lastPoint, MeasuringOptions::Sound sound)
{
    using S = MeasuringOptions::Sound;
    switch (sound) {
    case S::Standard:
        // Standard and SingleTone each give a different list for the last point than for the
        // others; Mute gives an empty list.
        return {lastPoint ? 6 : 5};
    case S::SingleTone:
        return lastPoint ? QList<int>{4, 5} : QList<int>{4};
    case S::Mute:
        break;
    }
    return {};
}

} // namespace PointCues
} // namespace vyra
