#pragma once

// Page "資料列印": what the printed report holds and how it is laid out. The
// options are read from the settings when the window opens and written back
// when it closes.

#include "analysis/widgets/analysispage.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;

namespace vyra {

class PrintPage final : public AnalysisPage
{
    Q_OBJECT
public:
    explicit PrintPage(AnalysisState& state, QWidget* parent = nullptr);

    QString caption() const override { return QStringLiteral("資料列印"); }
    QString hint() const override
    {
        return QStringLiteral("當您選擇【開始列印】,系統將會把您在[列印資料選項]中勾選的資料列印出來.");
    }
    void closing() override;

    // The header space, in millimetres.
    double headerSpaceMm() const { return headerSpaceMm_; }

private:
    void loadPrintOptions();
    void storePrintOptions();
    void updatePrintDependencies();
    void updateHeaderSpaceDisplay();

    double headerSpaceMm_ = 20;
    QCheckBox* printChecks_[44] = {};
    QRadioButton* detailed_ = nullptr;
    QRadioButton* brief_ = nullptr;
    QRadioButton* colourMode_ = nullptr;
    QRadioButton* monoMode_ = nullptr;
    QRadioButton* smallPrint_ = nullptr;
    QRadioButton* normalPrint_ = nullptr;
    QRadioButton* firstPageOnly_ = nullptr;
    QRadioButton* everyPage_ = nullptr;
    QRadioButton* centimetres_ = nullptr;
    QRadioButton* inches_ = nullptr;
    QRadioButton* fullSubject_ = nullptr;
    QRadioButton* shortSubject_ = nullptr;
    QSpinBox* headerSpin_ = nullptr;
    QLabel* headerDisplay_ = nullptr;
};

} // namespace vyra
