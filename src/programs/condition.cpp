/*
 * Converts between the 24-character condition code of a program condition row and the editor's
 * ConditionBoxes. The code is first split into per-position digits and mandatory flags.
 * ShowCondition reads those digits into boxes, and EncodeCondition writes boxes back as digits.
 * The two use the same position rules: range mode on position 1, one-box rows 3 and 5, and the age
 * and sex digits.
 */
#include "programs/condition.h"

#include "core/formats.h"

#include <algorithm>

namespace vyra {

QString conditionItemLabel(int p)
{
    static const std::array<QString, ConditionLength> labels{
        QStringLiteral("體能狀態"), QStringLiteral("精神狀態"), QStringLiteral("肌骨系統"),
        QStringLiteral("新陳代謝"), QStringLiteral("自律神經"), QStringLiteral("肺    經"),
        QStringLiteral("大腸經"),   QStringLiteral("心包經"),   QStringLiteral("三焦經"),
        QStringLiteral("心    經"), QStringLiteral("小腸經"),   QStringLiteral("脾    經"),
        QStringLiteral("胃    經"), QStringLiteral("肝    經"), QStringLiteral("膽    經"),
        QStringLiteral("腎    經"), QStringLiteral("膀胱經"),   QStringLiteral("木"),
        QStringLiteral("火"),       QStringLiteral("土"),       QStringLiteral("金"),
        QStringLiteral("水"),       QStringLiteral("年齡條件"), QStringLiteral("性別條件")};
    // A position outside 1..24 gives an empty label instead of indexing out of range.
    return p >= 1 && p <= ConditionLength ? labels[p - 1] : QString();
}

std::array<int, ConditionLength> conditionDigits(const QString& proCond)
{
    std::array<int, ConditionLength> d{};
    const QString t = proCond.trimmed();
    const int n = std::min<int>(int(t.size()), ConditionLength);
    for (int i = 0; i < n; ++i) {
        const char16_t ch = t[i].unicode();
        // For example, " 1a3 " is trimmed to "1a3" and reads as 1, 0, 3, followed by 21 zeros.
        d[i] = ch >= u'0' && ch <= u'9' ? int(ch - u'0') : 0;
    }
    return d;
}

std::array<bool, ConditionLength> mandatoryFlags(const QString& proAnd)
{
    std::array<bool, ConditionLength> f{};
    const QString t = proAnd.trimmed();
    const int n = std::min<int>(int(t.size()), ConditionLength);
    for (int i = 0; i < n; ++i)
        f[i] = t[i] == QLatin1Char('1');
    return f;
}

void ConditionBoxes::setAgeLow(int v)
{
    // Clamping comes first, so a raised low value pushes the high one only up to 100.
    ageLow = std::clamp(v, 0, 100);
    if (ageLow > ageHigh)
        ageHigh = ageLow;
}

void ConditionBoxes::setAgeHigh(int v)
{
    ageHigh = std::clamp(v, 0, 100);
    if (ageHigh < ageLow)
        ageLow = ageHigh;
}

namespace {

int control(double v, int lo, int hi)
{
    // Rounds half to even and then clamps; an energy of 250.5 rounds to 250 and shows as 200.
    return int(std::clamp<qint64>(roundHalfEven(v), lo, hi));
}

bool hasSingleBox(int p)
{
    // Only positions 3 and 5 have a single box, so any non-zero digit there ticks it.
    return p == 3 || p == 5;
}

} // namespace

ConditionBoxes ShowCondition(const ProgramCondition& row)
{
    ConditionBoxes b;
    const auto v = conditionDigits(row.ProCond);
    const auto m = mandatoryFlags(row.ProAnd);
    b.energy = control(row.ProEng, 0, 200);
    b.ageLow = control(row.ProAGL, 0, 100);
    b.ageHigh = control(row.ProAGH, 0, 100);

    for (int p = 1; p <= ConditionItemCount; ++p) {
        const int d = v[p - 1];
        // Digits 4..6 on position 1 select range mode, and comparison is the digit minus 4. For
        // example, 5 gives 1, "大於 >". The first and second boxes of row 1 then stay cleared.
        if (p == 1 && d >= 4 && d <= 6) {
            b.rangeMode = true;
            b.comparison = d - 4;
        } else if (hasSingleBox(p)) {
            b.first[p - 1] = d != 0;
        } else {
            // The digit is a sum of bits: 1 is the first box, 2 the second, and 3 both.
            b.first[p - 1] = d == 1 || d == 3;
            b.second[p - 1] = d == 2 || d == 3;
        }
        b.mandatory[p - 1] = m[p - 1];
    }
    const int age = v[ConditionAgePosition - 1];
    b.ageAtLeast = age == 1 || age == 3;
    b.ageAtMost = age == 2 || age == 3;
    const int sex = v[ConditionSexPosition - 1];
    // Any sex digit other than 1 or 2 leaves the sex condition off.
    b.sexCondition = sex == 1 || sex == 2;
    b.female = sex == 2;
    return b;
}

void EncodeCondition(const ConditionBoxes& b, ProgramCondition& row)
{
    // Both strings start as 24 zeros, so unset positions and ProAnd positions 23 and 24 stay "0".
    QString cond(ConditionLength, QLatin1Char('0'));
    QString mand(ConditionLength, QLatin1Char('0'));
    auto put = [&](int p, int digit) { cond[p - 1] = QChar(u'0' + char16_t(digit)); };

    for (int p = 1; p <= ConditionItemCount; ++p) {
        int digit;
        if (p == 1 && b.rangeMode)
            digit = 4 + (b.comparison >= 0 && b.comparison <= 2 ? b.comparison : 0);
        else if (hasSingleBox(p))
            digit = b.first[p - 1] ? 1 : 0;
        else
            digit = (b.first[p - 1] ? 1 : 0) + (b.second[p - 1] ? 2 : 0);
        put(p, digit);
        if (b.mandatory[p - 1])
            mand[p - 1] = QLatin1Char('1');
    }
    // Written with the same bit rule: at-least adds 1 and at-most adds 2.
    put(ConditionAgePosition, (b.ageAtLeast ? 1 : 0) + (b.ageAtMost ? 2 : 0));
    put(ConditionSexPosition, b.sexCondition ? (b.female ? 2 : 1) : 0);

    row.ProCond = cond;
    row.ProAnd = mand;
    row.ProEng = b.energy;
    row.ProAGL = b.ageLow;
    row.ProAGH = b.ageHigh;
}

} // namespace vyra
