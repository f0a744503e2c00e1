/*
 * Turns a meridian's advice row into the texts of the explanation window's five pages, and
 * provides the window's fixed labels and status lines. Every stored text passes through paneText,
 * so the panes show plain line breaks. The drawing is copied as raw bytes.
 */
#include "programs/meridianexplanation.h"

#include "core/meridian.h"
#include "programs/adviceactions.h"

namespace vyra {

namespace {

// Stored texts keep the CR LF of their lines; a pane takes plain line breaks.
QString plain(const QString& stored)
{
    return paneText(stored);
}

QString withBlankLine(const QString& first, const QString& second)
{
    return plain(first) + QStringLiteral("\n\n") + plain(second);
}

} // namespace

MeridianExplanation explainMeridian(const std::optional<AdviceRow>& row)
{
    MeridianExplanation e;
    // With no row, found stays false and every text and the picture stay empty.
    if (!row)
        return e;
    e.found = true;
    for (size_t i = 0; i < e.attributes.size(); ++i)
        e.attributes[i] = plain(row->DtEA[i]);
    for (size_t i = 0; i < e.points.size(); ++i)
        e.points[i] = plain(row->DtPot[i]);
    e.picture = row->DtGpM;
    e.general = plain(row->DtMA[0]);
    e.excess = plain(row->DtMH[0]);
    e.deficiency = plain(row->DtML[0]);
    e.ryodorakuExcess = plain(row->DtMH[4]);
    e.ryodorakuDeficiency = plain(row->DtML[4]);
    // The third stored text comes first, then a blank line, then the second. For example,
    // prescriptionExcess is DtMH[2], then "\n\n", then DtMH[1].
    e.prescriptionExcess = withBlankLine(row->DtMH[2], row->DtMH[1]);
    e.prescriptionDeficiency = withBlankLine(row->DtML[2], row->DtML[1]);
    e.dietExcess = withBlankLine(row->DtMA[2], row->DtMH[3]);
    // The deficiency diet, unlike the excess one, has no general DtMA[2] text before it.
    e.dietDeficiency = plain(row->DtML[3]);
    return e;
}

QString meridianListEntry(int m)
{
    const MeridianRecord& r = MeridianTable(m);
    // The number is padded to width 2, so meridian 1 starts " 1. " and meridian 12 starts "12. ".
    return QStringLiteral("%1. ").arg(m, 2) + r.Channel + QStringLiteral("  ") + r.Name;
}

const std::array<QString, 5>& attributeLabels()
{
    static const std::array<QString, 5> labels{
        QStringLiteral("表裡屬性:"), QStringLiteral("表裡經絡:"), QStringLiteral("天干屬性:"),
        QStringLiteral("五行屬性:"), QStringLiteral("子午流注:")};
    return labels;
}

const std::array<QString, 3>& pointLabels()
{
    static const std::array<QString, 3> labels{
        QStringLiteral("測 定 點:"), QStringLiteral("抑 制 點:"), QStringLiteral("興 奮 點:")};
    return labels;
}

const std::array<QString, 5>& explanationPages()
{
    static const std::array<QString, 5> pages{
        QStringLiteral("經絡圖例"), QStringLiteral("經絡資料"), QStringLiteral("良導絡資料"),
        QStringLiteral("醫方資料"), QStringLiteral("養生資料")};
    return pages;
}

QString explanationStatusText()
{
    return QStringLiteral("請至 [經絡名稱] 欄中,點選需要查詢的經絡資料");
}

QString missingExplanationText(int m)
{
    return QStringLiteral("%1 沒有解說資料").arg(MeridianTable(m).Name);
}

} // namespace vyra
