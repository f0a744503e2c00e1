/*
 * Holds the fixed meridian data and builds, from the settings options, the column order, the
 * meridian factors and the 24-step point sequence. The constructor fixes the column order first,
 * then derives the column points and both sequence tables from it.
 */
#include "core/meridian.h"

namespace vyra {

namespace {
const std::array<MeridianRecord, 12>& table()
{
    static const std::array<MeridianRecord, 12> t = [] {
        auto r = [](const char* n, const char* c, const char* ch, const char* ph, const char* sp,
                    const char* en, const char* h) {
            return MeridianRecord{QString::fromUtf8(n),  QString::fromUtf8(c),
                                  QString::fromUtf8(ch), QString::fromUtf8(ph),
                                  QString::fromUtf8(sp), QString::fromUtf8(en),
                                  QString::fromUtf8(h)};
        };
        return std::array<MeridianRecord, 12>{
            r("肺經", "LU", "手太陰", "金", "太淵 LU9", "Lung Meridian(LU)", "3am-5am"),
            r("心包", "PC", "手厥陰", "相火", "大陵 PC7", "Pericardium Meridian(PC)", "7pm-9pm"),
            r("心經", "HT", "手少陰", "君火", "神門 HT7", "Heart Meridian(HT)", "11am-1pm"),
            r("小腸", "SI", "手太陽", "君火", "腕骨 SI4", "Small Intestine Meridian(SI)",
              "1pm-3pm"),
            r("三焦", "TE", "手少陽", "相火", "陽池 TE4", "Triple Energizer Meridian(TE)",
              "9pm-11pm"),
            r("大腸", "LI", "手陽明", "金", "陽谿 LI5", "Large Intestine Meridian(LI)", "5am-7am"),
            r("脾經", "SP", "足太陰", "土", "太白 SP3", "Spleen Meridian(SP)", "9am-11am"),
            r("肝經", "LR", "足厥陰", "木", "太衝 LR3", "Liver Meridian(LR)", "1am-3am"),
            r("腎經", "KI", "足少陰", "水", "大鐘 KI4", "Kidney Meridian(KI)", "5pm-7pm"),
            r("膀胱", "BL", "足太陽", "水", "束骨 BL65", "Bladder Meridian(BL)", "3pm-5pm"),
            r("膽經", "GB", "足少陽", "木", "丘墟 GB40", "Gallbladder Meridian(GB)", "11pm-1am"),
            r("胃經", "ST", "足陽明", "土", "衝陽 ST42", "Stomach Meridian(ST)", "7am-9am"),
        };
    }();
    return t;
}
} // namespace

const MeridianRecord& MeridianTable(int m)
{
    // at() throws std::out_of_range for any m outside 1..12 instead of reading past the table.
    return table().at(std::size_t(m - 1));
}

const std::array<double, 12>& PointTables::defaultFactors()
{
    static const std::array<double, 12> f{0.8541, 0.9318, 1.1081, 0.9318, 0.8039, 0.8039,
                                          1.0,    1.2424, 1.0,    1.0789, 1.2424, 1.1388};
    return f;
}

PointTables::PointTables() : PointTables(PointTableOptions{}) {}

PointTables::PointTables(const PointTableOptions& o)
{
    for (int k = 1; k <= 12; ++k) {
        int m = k;
        // Option 1 interleaves the hand meridians as 1,6,2,5,3,4 and the foot meridians as
        // 7,12,8,11,9,10. Any option other than 0 and 1 takes the custom order.
        if (o.orderOption == 1) {
            static constexpr int coupled[12] = {1, 6, 2, 5, 3, 4, 7, 12, 8, 11, 9, 10};
            m = coupled[k - 1];
        } else if (o.orderOption != 0) {
            m = o.customOrder[std::size_t(k - 1)];
            // Out-of-range entries fall back to the column's own number, but duplicates are kept,
            // so one meridian can appear twice and another not at all.
            if (m < 1 || m > 12)
                m = k;
        }
        columnOrder_[std::size_t(k - 1)] = m;
    }
    // Factor option 0 takes the default factors, option 1 sets every factor to 1.0, and any other
    // value uses the custom factors.
    if (o.factorOption == 0)
        factor_ = defaultFactors();
    else if (o.factorOption == 1)
        factor_.fill(1.0);
    else
        factor_ = o.customFactors;

    for (int k = 1; k <= 12; ++k) {
        const int m = columnOrder_[std::size_t(k - 1)];
        const int a = leftPoint(m);
        const int b = rightPoint(m);
        columnPoints_[std::size_t(k - 1)] = {a, b};
        // Columns 1-6 fill positions 1-6 with left points and positions 7-12 with right points;
        // columns 7-12 fill positions 13-18 and 19-24. With the coupled order, column 2 holds
        // meridian 6, which puts point 6 at position 2 and point 12 at position 8.
        const int s1 = k <= 6 ? k : k + 6;
        const int s2 = s1 + 6;
        sequenceMeridian_[std::size_t(s1 - 1)] = m;
        sequenceMeridian_[std::size_t(s2 - 1)] = m;
        sequencePoint_[std::size_t(s1 - 1)] = a;
        sequencePoint_[std::size_t(s2 - 1)] = b;
    }
}

int PointTables::sequenceOfPoint(int point) const
{
    for (int s = 1; s <= 24; ++s)
        if (sequencePoint_[std::size_t(s - 1)] == point)
            return s;
    // This is reached for a point that a custom order with duplicates left out.
    return 0;
}

PointTables BuildPointTables(const PointTableOptions& options)
{
    return PointTables(options);
}

} // namespace vyra
