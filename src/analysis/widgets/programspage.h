#pragma once

// Page "專家療程": the practice's expert programs that the analysis meets,
// with the description of the chosen one.

#include "analysis/widgets/analysispage.h"

class QListWidget;
class QPlainTextEdit;

namespace vyra {

class ProgramsPage final : public AnalysisPage
{
    Q_OBJECT
public:
    explicit ProgramsPage(AnalysisState& state, QWidget* parent = nullptr);

    QString caption() const override { return QStringLiteral("專家療程"); }
    QString hint() const override { return QStringLiteral("請至【辨證項目】中點選需要詳細說明的專家療程資料。"); }
    void refresh() override;

private:
    void showProgram(int index);

    QListWidget* programList_ = nullptr;
    QPlainTextEdit* programPane_ = nullptr;
};

} // namespace vyra
