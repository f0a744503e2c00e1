#pragma once

// Page "經絡分析": the single-meridian findings with their explanation and
// Ryodoraku reading, and the multi-meridian patterns of the program library.

#include "analysis/widgets/analysispage.h"

class QVBoxLayout;

namespace vyra {

class FindingBrowser;

class MeridiansPage final : public AnalysisPage
{
    Q_OBJECT
public:
    MeridiansPage(AnalysisState& state, FindingBrowser& browser, QWidget* parent = nullptr);

    QString caption() const override { return QStringLiteral("經絡分析"); }
    QString hint() const override
    {
        return QStringLiteral("請至【辨證項目】中點選需要詳細說明的單經絡辨證項目。");
    }
    void entered() override;

private:
    FindingBrowser& browser_;
    QVBoxLayout* multiSlot_ = nullptr;
};

} // namespace vyra
