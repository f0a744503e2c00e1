#pragma once

// Page "專家療程": the practice's expert programs that the analysis meets,
// with the description, photo and linked functions of the chosen one.

#include "analysis/widgets/analysispage.h"

#include <array>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vyra {

class ProgramPhotoView;

class ProgramsPage final : public AnalysisPage
{
    Q_OBJECT
public:
    explicit ProgramsPage(AnalysisState& state, QWidget* parent = nullptr);

    QString caption() const override { return QStringLiteral("專家療程"); }
    QString hint() const override
    {
        return QStringLiteral("請至【辨證項目】中點選需要詳細說明的專家療程資料。");
    }
    void refresh() override;

    // Starts linked function k (0..3) of the program shown.
    void launch(int k);

private:
    void showProgram(int index);
    const ExpertProgram* shownProgram() const;

    int shown_ = -1;
    QListWidget* programList_ = nullptr;
    QPlainTextEdit* programPane_ = nullptr;
    ProgramPhotoView* photo_ = nullptr;
    QLabel* scaleLabel_ = nullptr;
    std::array<QPushButton*, 4> launchButtons_{};
};

} // namespace vyra
