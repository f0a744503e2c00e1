/*
 * Declares the prescriptions page, which shows the FindingBrowser's prescription list, buttons and
 * pane, and takes the shared multi-meridian list each time it is entered.
 */
#pragma once

// Page "醫方資料": the prescriptions (points, formulas) of each finding.

#include "analysis/widgets/analysispage.h"

class QVBoxLayout;

namespace vyra {

class FindingBrowser;

class PrescriptionsPage final : public AnalysisPage
{
    Q_OBJECT
public:
    PrescriptionsPage(AnalysisState& state, FindingBrowser& browser, QWidget* parent = nullptr);

    QString caption() const override { return QStringLiteral("醫方資料"); }
    QString hint() const override
    {
        return QStringLiteral("請至【辨證項目】中點選需要詳細說明的醫方建議資料。");
    }
    void entered() override;

private:
    FindingBrowser& browser_;
    QVBoxLayout* multiSlot_ = nullptr;
};

} // namespace vyra
