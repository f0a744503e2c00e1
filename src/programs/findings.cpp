/*
 * Builds the three finding lists from an analysis result and describes, as line lists, which
 * advice-row fields fill each pane when an entry is chosen. FillFindingLists produces FindingEntry
 * values, and adviceFor turns one entry into pane contents. renderAdvice then joins those lines,
 * reading each field through a caller-supplied function.
 */
#include "programs/findings.h"

#include "core/meridian.h"

namespace vyra {

QString findingMeridianName(int m)
{
    static const std::array<QString, 12> names{
        QStringLiteral("肺經"),   QStringLiteral("心包經"), QStringLiteral("心經"),
        QStringLiteral("小腸經"), QStringLiteral("三焦經"), QStringLiteral("大腸經"),
        QStringLiteral("脾經"),   QStringLiteral("肝經"),   QStringLiteral("腎經"),
        QStringLiteral("膀胱經"), QStringLiteral("膽經"),   QStringLiteral("胃經")};
    return m >= 1 && m <= 12 ? names[m - 1] : QString();
}

QString lowEnergyWarning()
{
    return QStringLiteral("【您的體能過度低落，請特別留意身體機能及經絡的異常狀態】");
}

FindingLists FillFindingLists(const AnalysisResult& r)
{
    FindingLists lists;
    // There are five whole-body entries plus at most twelve meridian entries.
    lists.findings.reserve(17);
    lists.diet.reserve(12);
    lists.prescriptions.reserve(12);
    const std::array<int, 5> wholeBody{r.energyClass, r.upperLowerClass, r.leftRightClass,
                                       r.yinYangClass, r.autonomicClass};
    static const std::array<QString, 5> wholeBodyText{
        QStringLiteral("   身體能量狀況"), QStringLiteral("   精神壓力狀態"),
        QStringLiteral("   肌肉骨骼系統"), QStringLiteral("   機體新陳代謝"),
        QStringLiteral("   自律神經功能")};
    // The whole-body entries get codes 13..17 in the same order as the classes in wholeBody.
    for (int i = 0; i < 5; ++i)
        lists.findings.push_back({wholeBodyText[i], FindingBodyEnergy + i, wholeBody[i]});

    // The entry texts of each meridian, built once.
    struct Texts
    {
        QString finding, diet, prescription;
    };
    // The static initializer runs once, on the first call, so later analyses reuse the same texts.
    static const std::array<Texts, 12> texts = [] {
        std::array<Texts, 12> t;
        for (int m = 1; m <= 12; ++m) {
            const QString name = QStringLiteral("【") + findingMeridianName(m);
            t[m - 1] = {name + QStringLiteral("異常辨證】"), name + QStringLiteral("異常食療】"),
                        name + QStringLiteral("異常】")};
        }
        return t;
    }();
    for (int m = 1; m <= 12; ++m) {
        const int L = r.classOfPoint(leftPoint(m));
        const int R = r.classOfPoint(rightPoint(m));
        // The findings and diet lists skip the same meridians, which keeps diet entry i paired
        // with findings entry i + 5.
        if (L == 0 || R == 0)
            continue;
        // Mixed signs give 0; for example, L = 2 and R = 1 give 1, and L = -1 and R = 2 give 0.
        const int state = L > 0 && R > 0 ? 1 : (L < 0 && R < 0 ? -1 : 0);
        const Texts& t = texts[m - 1];
        lists.findings.push_back({t.finding, m, state});
        lists.diet.push_back({t.diet, m, state});
        // A meridian with opposite signs appears in the findings and diet lists but has no
        // prescription entry.
        if (state != 0)
            lists.prescriptions.push_back({t.prescription, m, state});
    }
    return lists;
}

QString adviceFieldName(AdviceField f)
{
    static const std::array<const char*, 13> names{"DtMA1", "DtMA2", "DtMA3", "DtMH1", "DtMH2",
                                                   "DtMH3", "DtMH4", "DtMH5", "DtML1", "DtML2",
                                                   "DtML3", "DtML4", "DtML5"};
    // The array order matches the enum order, so the enum value is the index.
    return QString::fromLatin1(names[std::size_t(f)]);
}

namespace {

AdviceLine field(AdviceField f)
{
    return {AdviceLine::Field, f, {}};
}
AdviceLine text(const QString& t)
{
    // For a Text line the field is not read, but operator== still compares it, so it is fixed to
    // DtMA1.
    return {AdviceLine::Text, AdviceField::DtMA1, t};
}
AdviceLine blank()
{
    return {};
}

} // namespace

std::vector<AdvicePaneContent> adviceFor(FindingListKind list, const FindingEntry& e)
{
    using F = AdviceField;
    const bool excess = e.state > 0;
    const bool deficient = e.state < 0;
    switch (list) {
    case FindingListKind::Findings: {
        AdvicePaneContent upper{AdvicePane::FindingUpper, {}};
        AdvicePaneContent lower{AdvicePane::FindingLower, {}};
        auto& u = upper.lines;
        if (e.isWholeBody()) {
            u.push_back(field(F::DtMA1));
            u.push_back(blank());
            // Class 0 shows DtMA2; a positive class shows DtMH1 and a negative class DtML1.
            u.push_back(field(e.state == 0 ? F::DtMA2 : (excess ? F::DtMH1 : F::DtML1)));
            if (e.code == FindingBodyEnergy && e.state == -3) {
                u.push_back(blank());
                u.push_back(text(lowEnergyWarning()));
            }
        } else {
            // An entry with state 0 ends after this trailing blank line and leaves the lower pane
            // empty; the lower pane is still returned so that it is cleared.
            u = {text(e.text), blank(), field(F::DtMA2), blank(), field(F::DtMA1), blank()};
            if (excess) {
                u.push_back(field(F::DtMH1));
                lower.lines.push_back(field(F::DtMH5));
            } else if (deficient) {
                u.push_back(field(F::DtML1));
                lower.lines.push_back(field(F::DtML5));
            }
        }
        return {upper, lower};
    }
    case FindingListKind::Diet: {
        AdvicePaneContent pane{AdvicePane::Diet, {field(F::DtMA3), blank()}};
        if (excess)
            pane.lines.push_back(field(F::DtMH4));
        else if (deficient)
            pane.lines.push_back(field(F::DtML4));
        return {pane};
    }
    case FindingListKind::Prescriptions: {
        // State 0 gives an empty pane. FillFindingLists puts no such entries in this list.
        AdvicePaneContent pane{AdvicePane::Prescription, {}};
        if (excess)
            pane.lines = {field(F::DtMH3), blank(), field(F::DtMH2)};
        else if (deficient)
            pane.lines = {field(F::DtML3), blank(), field(F::DtML2)};
        return {pane};
    }
    }
    return {};
}

QString renderAdvice(const std::vector<AdviceLine>& lines,
                     const std::function<QString(AdviceField)>& fieldText)
{
    QStringList out;
    for (const AdviceLine& l : lines) {
        switch (l.kind) {
        case AdviceLine::Field:
            // Without a fieldText function, each field becomes an empty line rather than stopping
            // the render.
            out << (fieldText ? fieldText(l.field) : QString());
            break;
        case AdviceLine::Text:
            out << l.text;
            break;
        case AdviceLine::Blank:
            out << QString();
            break;
        }
    }
    // The lines are joined with no trailing line break, so a final Blank line ends the text with
    // "\n".
    return out.join(QLatin1Char('\n'));
}

} // namespace vyra
