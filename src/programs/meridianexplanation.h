#pragma once

// What the meridian explanation window shows for one meridian: its
// attributes, its three points, its drawing and every advice text of its row,
// arranged in the panes of the window's five pages. No measurement is
// involved.

#include "core/records.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vyra {

struct MeridianExplanation
{
    bool found = false; // the advice row exists
    // "表裡屬性:" "表裡經絡:" "天干屬性:" "五行屬性:" "子午流注:"
    std::array<QString, 5> attributes;
    // "測 定 點:" "抑 制 點:" "興 奮 點:"
    std::array<QString, 3> points;
    QByteArray picture; // "經絡圖例"

    // "經絡資料": general text, excess, deficiency.
    QString general, excess, deficiency;
    // "良導絡資料": excess, deficiency.
    QString ryodorakuExcess, ryodorakuDeficiency;
    // "醫方資料": first prescription, an empty line, second prescription.
    QString prescriptionExcess, prescriptionDeficiency;
    // "養生資料": general diet, an empty line, excess diet; deficiency diet.
    QString dietExcess, dietDeficiency;
};

// The row of meridian m (1..12), or nothing when the advice table has none:
// then every field and pane is empty.
MeridianExplanation explainMeridian(const std::optional<AdviceRow>& row);

// The list entry of meridian m: " 1. 手太陰  肺經".
QString meridianListEntry(int m);

const std::array<QString, 5>& attributeLabels();
const std::array<QString, 3>& pointLabels();
// The five pages in their order.
const std::array<QString, 5>& explanationPages();

// The status line on opening, and when a meridian has no advice row.
QString explanationStatusText();
QString missingExplanationText(int m);

} // namespace vyra
