/*
 * Declares the diet advice page, which shows the FindingBrowser's diet list and pane and takes the
 * shared multi-meridian list each time it is entered.
 */
#pragma once

// Page "養生建議": the diet advice of each finding.

#include "analysis/widgets/analysispage.h"

class QVBoxLayout;

namespace vyra {

class FindingBrowser;

class LifestylePage final : public AnalysisPage
{
    Q_OBJECT
public:
    LifestylePage(AnalysisState& state, FindingBrowser& browser, QWidget* parent = nullptr);

    QString caption() const override { return QStringLiteral("養生建議"); }
    QString hint() const override
    {
        return QStringLiteral("請至【食療項目】中點選需要詳細說明的食療資料。");
    }
    void entered() override;

private:
    FindingBrowser& browser_;
    QVBoxLayout* multiSlot_ = nullptr;
};

} // namespace vyra
