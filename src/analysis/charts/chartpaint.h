#pragma once

// What a chart painter needs besides the painter and its rectangle: the
// device it draws for (scale of pen widths, offsets and texts; colour or
// monochrome) and the data of the analysed measurement.

#include "analysis/analysis.h"
#include "core/meridian.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <array>

namespace vyra {

// The named colours of the charts. The first three mark classes everywhere.
namespace ChartColours {
inline const QColor NormalColour = Colours::Normal;  // class 0
inline const QColor AttentionColour = Colours::Mild; // class +-1
inline const QColor WarningColour = Colours::Strong; // class +-2, +-3
inline const QColor HighGroupColour = Colours::ChartA;
inline const QColor LowGroupColour = Colours::ChartB;

inline const QColor Black{0, 0, 0};
inline const QColor White{255, 255, 255};
inline const QColor Navy{0, 0, 128};
inline const QColor Blue{0, 0, 255};
inline const QColor Red{255, 0, 0};
inline const QColor Green{0, 128, 0};
inline const QColor Olive{128, 128, 0};
inline const QColor Grey{128, 128, 128};
inline const QColor Silver{192, 192, 192};
inline const QColor Maroon{128, 0, 0};
inline const QColor Orange{233, 122, 22};
inline const QColor MarkerYellow{255, 238, 0};
inline const QColor TextGreen{53, 210, 45};
inline const QColor TextYellow{251, 214, 4};

// Fill of a seven- or five-step class: 0 normal, +-1 attention, else warning.
QColor ofClass(int cls);
} // namespace ChartColours

// How a chart is drawn on one device.
struct ChartPaint
{
    // Device pixels per screen pixel: pen widths, fixed offsets and the text
    // size are multiplied by it. 1 on screen.
    double scale = 1.0;
    // False prints every colour as a dark grey.
    bool colour = true;
    // The text font; its pixel size is taken as screen pixels and scaled.
    QFont font = defaultFont();

    // A device of `dpi` dots per inch, measured against a 96 dpi screen.
    static ChartPaint forResolution(double dpi, bool colour = true);
    static QFont defaultFont();

    // The colour as this device shows it: unchanged in colour mode; in
    // monochrome the grey min((R + G + B) / 3, 112).
    QColor ink(const QColor& c) const;
};

// The colour of a printed or monochrome chart (see ChartPaint::ink).
QColor monochromeInk(const QColor& c);

// The analysed measurement as the charts read it.
struct ChartInput
{
    const AnalysisResult* result = nullptr;
    PointTables tables;               // the column order
    bool male = true;                 // some normal zones depend on the sex
    double measuredAt = 0;            // day number; the circulation charts use its hour
    int fiveElementMode = 1;          // 1 integrated, 2 yin organs, 3 yang organs
    std::array<double, 24> quality{}; // the quality score of every point
    // Where the chart background pictures are looked for: the data folder's
    // picture folder first, then the pictures delivered with the program.
    QString pictureFolder;
    QString installedPictureFolder;
};

} // namespace vyra
