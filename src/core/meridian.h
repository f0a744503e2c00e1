#pragma once

#include <QColor>
#include <QString>

#include <array>

namespace vyra {

// The twelve meridians in their fixed order: 1-6 hand (LU PC HT SI TE LI),
// 7-12 foot (SP LR KI BL GB ST). Within each group the first three are yin.
struct MeridianRecord
{
    QString Name;
    QString Code;
    QString Channel;
    QString Phase;
    QString SourcePoint;
    QString EnglishName;
    QString Hours;
};

constexpr int MeridianCount = 12;
constexpr int PointCount = 24;

// m = 1 to 12.
const MeridianRecord& MeridianTable(int m);

// Point numbering: 1-6 left hand, 7-12 right hand, 13-18 left foot,
// 19-24 right foot. The stored values EK1..EK24 follow it.
constexpr int leftPoint(int m)
{
    return m <= 6 ? m : m + 6;
}
constexpr int rightPoint(int m)
{
    return m <= 6 ? m + 6 : m + 12;
}
constexpr int meridianOfPoint(int p)
{
    return p <= 12 ? (p - 1) % 6 + 1 : (p - 13) % 6 + 7;
}
constexpr bool isLeftPoint(int p)
{
    return p <= 6 || (p >= 13 && p <= 18);
}
constexpr bool isHandPoint(int p)
{
    return p <= 12;
}
constexpr bool isHandMeridian(int m)
{
    return m <= 6;
}
constexpr bool isYinMeridian(int m)
{
    return (m - 1) % 6 < 3;
}

// The colours with which every chart and grid marks deviations.
namespace Colours {
inline const QColor Strong{255, 70, 70};
inline const QColor Mild{254, 249, 141};
inline const QColor Normal{145, 255, 113};
inline const QColor ChartA{62, 62, 255};
inline const QColor ChartB{255, 146, 64};
} // namespace Colours

// The options of the settings file from which the point tables are built.
struct PointTableOptions
{
    int orderOption = 0;
    std::array<int, 12> customOrder{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    int factorOption = 0;
    std::array<double, 12> customFactors{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// The column order, the compensation factors and the tables derived from
// them. All indices are 1-based as the rest of the system counts them.
class PointTables
{
public:
    PointTables(); // the default order and factors
    explicit PointTables(const PointTableOptions& options);

    int ColumnOrder(int k) const { return columnOrder_[k - 1]; }
    int ColumnLeftPoint(int k) const { return columnPoints_[k - 1][0]; }
    int ColumnRightPoint(int k) const { return columnPoints_[k - 1][1]; }
    int SequencePoint(int s) const { return sequencePoint_[s - 1]; }
    int SequenceMeridian(int s) const { return sequenceMeridian_[s - 1]; }
    double MeridianFactor(int m) const { return factor_[m - 1]; }
    double compensate(int point, double value) const
    {
        return value * MeridianFactor(meridianOfPoint(point));
    }
    // The sequence position at which `point` is measured.
    int sequenceOfPoint(int point) const;

    static const std::array<double, 12>& defaultFactors();

private:
    std::array<int, 12> columnOrder_{};
    std::array<std::array<int, 2>, 12> columnPoints_{};
    std::array<int, 24> sequencePoint_{};
    std::array<int, 24> sequenceMeridian_{};
    std::array<double, 12> factor_{};
};

// Builds the tables from the options; a custom order entry outside 1..12 is
// taken as the column's own number, so that every table stays in range.
PointTables BuildPointTables(const PointTableOptions& options);

} // namespace vyra
