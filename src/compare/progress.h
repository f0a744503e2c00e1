#pragma once

// A subject's progress over time: the whole-body indices of every stored
// measurement, oldest first, and their chart with one line per index over
// the normal range of that index.

#include "analysis/charts/chartpaint.h"
#include "core/meridian.h"
#include "core/records.h"

#include <QPainter>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

namespace vyra {

enum class ProgressIndex
{
    AverageEnergy, // "平均體能"
    Eci,           // "E.C.I."
    BalanceIndex,  // "經絡平衡指標"
    UpperLower,    // upper / lower
    LeftRight,     // left / right
    YinYang,       // yin / yang
    Autonomic,     // highest / lowest group
};
inline constexpr int ProgressIndexCount = 7;

struct ProgressPoint
{
    double takenAt = 0; // EkDate
    int mkey = 0;
    bool simulated = false; // taken on the simulated instrument
    std::array<double, ProgressIndexCount> value{};
    double of(ProgressIndex i) const { return value[std::size_t(i)]; }
};

struct ProgressRange
{
    double low = 0;
    double high = 0;
    bool empty() const { return !(high > low); }
};

// The caption of an index, and the range in which it counts as normal for a
// subject of this sex: empty for the E.C.I., which the analysis gives no
// normal range (a balanced subject of normal energy may score below 80).
QString progressCaption(ProgressIndex i);
ProgressRange progressNormalRange(ProgressIndex i, bool male);
// The normal range as the analysis screen writes it ("30 - 64",
// "0.88-1.19"); empty for the E.C.I.
QString progressRangeText(ProgressIndex i, bool male);
// The level of the E.C.I.'s labelled reference line, NaN for the others.
double progressReferenceLevel(ProgressIndex i);

// The indices of every complete measurement of the subject, oldest first;
// incomplete measurements are left out.
std::vector<ProgressPoint> progressOf(const SubjectRecord& subject,
                                      const std::vector<MeasurementRecord>& measurements,
                                      const PointTables& tables);

struct ProgressChartInput
{
    const std::vector<ProgressPoint>* points = nullptr;
    bool male = true;
};

// "歷次趨勢": one lane per index, stacked over a common time axis; each lane
// shows its normal range as a band (the E.C.I. a reference line) and its
// values as a line with markers.
void DrawProgressChart(QPainter& painter, const QRectF& rect, const ProgressChartInput& in,
                       const ChartPaint& paint);

// The lane of index i in a chart of height H: top and bottom.
std::pair<int, int> progressLane(ProgressIndex i, int H, const ChartPaint& paint);

} // namespace vyra
