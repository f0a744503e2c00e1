#pragma once

// The background pictures of the charts ("ekbkma.msi" ...): bitmaps whose
// background colour, the colour of the bottom-left pixel, is not painted.
// They are looked for in the data folder's picture folder first and then
// among the pictures delivered with the program; a chart whose picture is
// missing or unreadable is drawn without it.

#include "analysis/charts/chartpaint.h"

#include <QImage>
#include <QString>

namespace vyra::ChartPicture {

// The meridian clock behind both circulation charts.
inline constexpr const char* Circulation = "ekbkma.msi";
// The two body halves behind the qi/blood charts.
inline constexpr const char* QiBlood = "ekbkmb.msi";
// The yin and yang organs behind the yin/yang charts.
inline constexpr const char* YinYang = "ekbkmc.msi";
// The balanced body behind the energy balance diagram.
inline constexpr const char* EnergyBalance = "ekbkmg.msi";

// The path of the picture `name` in the first of the input's folders that
// holds it (names matched without regard to letter case); empty when none.
QString find(const ChartInput& input, const QString& name);

// The picture ready to draw: its background colour made transparent, every
// colour turned grey for a monochrome device. A null image when the file is
// missing or unreadable. Pictures are kept once read, until their file
// changes.
QImage load(const ChartInput& input, const QString& name, bool colour = true);

// The same preparation for an image in hand.
QImage prepare(const QImage& image, bool colour = true);

} // namespace vyra::ChartPicture
