/*
 * Maps a class to its fill colour and turns any colour into the grey a monochrome device shows;
 * ChartPaint::ink uses that grey only when colour is off.
 */
#include "analysis/charts/chartpaint.h"

#include <algorithm>
#include <cstdlib>

namespace vyra {

QColor ChartColours::ofClass(int cls)
{
    if (cls == 0)
        return NormalColour;
    if (std::abs(cls) == 1)
        return AttentionColour;
    return WarningColour;
}

QColor monochromeInk(const QColor& c)
{
    const int g = std::min((c.red() + c.green() + c.blue()) / 3, 112);
    return QColor(g, g, g, c.alpha());
}

QColor ChartPaint::ink(const QColor& c) const
{
    return colour ? c : monochromeInk(c);
}

QFont ChartPaint::defaultFont()
{
    QFont f(QStringLiteral("Noto Sans CJK TC"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(12);
    return f;
}

ChartPaint ChartPaint::forResolution(double dpi, bool colour)
{
    ChartPaint p;
    // A 300 dpi printer gives 300 / 96 = 3.125; a zero or negative dpi falls back to the screen's
    // 1.
    p.scale = dpi > 0 ? dpi / 96.0 : 1.0;
    p.colour = colour;
    return p;
}

} // namespace vyra
