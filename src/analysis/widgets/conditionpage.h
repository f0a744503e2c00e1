#pragma once

// Page "體能狀況": the subject and measurement block, the list of the
// subject's measurements, the values grid (energy or quality), the balance
// score grid with the balance index box, and the five index rows.

#include "analysis/widgets/analysispage.h"

class QComboBox;
class QPushButton;
class QTableView;
class QTableWidget;

namespace vyra {

class PartsBar;

class ConditionPage final : public AnalysisPage
{
    Q_OBJECT
public:
    explicit ConditionPage(AnalysisState& state, QWidget* parent = nullptr);

    QString caption() const override { return QStringLiteral("體能狀況"); }
    QString hint() const override;
    void refresh() override;
    void closing() override;

    // Energy values (true) or quality scores in the values grid.
    void setValuesMode(bool energy);
    // 0 nothing, 1 E.C.I., 2 the meridian balance index; kept in the settings.
    void setIndexDisplay(int mode);
    // "Unfinished" marks a chosen row whose measurement is incomplete.
    void setUnfinished(bool shown);
    bool unfinishedShown() const;
    QTableView* measurementRows() const { return measurementRows_; }

private:
    void fillSubject();
    void fillValuesGrid();
    void fillBalanceGrid();
    void fillIndexRows();
    void fillIndexBox();

    bool valuesMode_ = true;

    QLabel* subjectNo_ = nullptr;
    QLabel* subjectName_ = nullptr;
    QLabel* birthday_ = nullptr;
    QLabel* presentAge_ = nullptr;
    QLabel* telephone_ = nullptr;
    QLabel* potential_ = nullptr;
    QLabel* potentialNote_ = nullptr;
    QLabel* sex_ = nullptr;
    QLabel* measuredDate_ = nullptr;
    QLabel* measuredTime_ = nullptr;
    QLabel* measuredAge_ = nullptr;
    QLabel* unfinished_ = nullptr;
    QTableView* measurementRows_ = nullptr;
    QPushButton* valuesToggle_ = nullptr;
    QLabel* valuesTitle_ = nullptr;
    QLabel* valuesAverage_ = nullptr;
    QTableWidget* valuesGrid_ = nullptr;
    QTableWidget* balanceGrid_ = nullptr;
    QComboBox* indexSelector_ = nullptr;
    QLabel* indexCaption_ = nullptr;
    QLabel* indexFigure_ = nullptr;
    QLabel* lowEnergyLamp_ = nullptr;
    struct IndexRow
    {
        QLabel* figures = nullptr;
        QLabel* ratio = nullptr;
        QLabel* range = nullptr;
        QLabel* sentence = nullptr;
        PartsBar* bar = nullptr;
    };
    IndexRow indexRows_[5];
};

} // namespace vyra
