#pragma once

#include "core/records.h"
#include "programs/condition.h"

#include <QDialog>
#include <QSqlDatabase>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QVBoxLayout;
class QToolButton;

namespace vyra {

class ProgramPhotoView;

// "自訂專家療程": the practice's expert programs with their conditions.
// Programs are added and changed in the program edit window; a condition is
// added or changed here, in the condition boxes, and then confirmed or
// dropped. While a condition is being edited only those two commands work.
class ProgramListWindow final : public QDialog
{
    Q_OBJECT
public:
    enum class Tool
    {
        Groups,          // "群組資料"
        AddProgram,      // "新增療程"
        ChangeProgram,   // "修改療程"
        DeleteProgram,   // "刪除療程"
        AddCondition,    // "新增條件"
        ChangeCondition, // "修改條件"
        DeleteCondition, // "刪除條件"
        Confirm,         // "確認異動"
        Drop,            // "放  棄"
        Leave,           // "離  開"
    };
    enum class Mode
    {
        Browse,
        AddCondition,
        ChangeCondition
    };
    enum class Grid
    {
        Programs,
        Conditions
    };

    ProgramListWindow(QSqlDatabase db, std::function<void(int cue)> playSoundCue,
                      QWidget* parent = nullptr);

    QToolButton* toolButton(Tool t) const { return tools_[size_t(t)]; }
    Mode mode() const { return mode_; }
    QString statusText() const;
    QString countText() const;
    QString groupName() const;
    Grid enteredGrid() const { return entered_; }

    // The programs as listed and the current one (-1: none).
    const std::vector<ExpertProgram>& programs() const { return programs_; }
    int currentProgram() const;
    int currentCondition() const;
    void selectProgram(int row);
    void selectCondition(int row);
    // Entering a grid switches the commands between programs and conditions.
    void enterGrid(Grid grid);

    // The condition boxes as they stand, and setting them (ShowCondition).
    ConditionBoxes boxes() const;
    void setBoxes(const ConditionBoxes& boxes);
    // The controls behind the boxes, for the operator's hand in tests.
    QSpinBox* ageLowControl() const { return ageLow_; }
    QSpinBox* ageHighControl() const { return ageHigh_; }

    // The commands.
    void openGroups();
    void addProgram();
    void changeProgram();
    void deleteProgram();
    void addCondition();
    void changeCondition();
    void deleteCondition();
    bool confirm();
    void drop();
    // "異動" and "X" of the photo while a condition is edited.
    void loadPhoto();
    void clearPhoto();
    void launch(int k);

    void setConditionTexts(const QString& name, const QString& note, bool required);

public Q_SLOTS:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar(QVBoxLayout* v);
    QWidget* buildConditionBoxes();
    void reload(const QString& proNo, int conditionMkey = 0);
    void showProgram();
    void showCondition();
    void showPhoto(const QByteArray& bytes, bool ownSize);
    void setMode(Mode mode);
    void refreshTools();
    void refreshControls();
    void refreshCounts();
    void editCondition(bool add);
    void openEditWindow(bool add);
    const ExpertProgram* program() const;

    QSqlDatabase db_;
    std::function<void(int)> playSoundCue_;
    std::vector<ExpertProgram> programs_;
    std::vector<ProgramGroup> groups_;
    int group_ = -1;
    Mode mode_ = Mode::Browse;
    Grid entered_ = Grid::Programs;
    QString status_;
    ProgramCondition editing_;
    QByteArray editPhoto_;
    bool filling_ = false;

    std::array<QToolButton*, 10> tools_{};
    QLabel* groupLabel_ = nullptr;
    QTableWidget* programGrid_ = nullptr;
    QTableWidget* conditionGrid_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QGroupBox* conditionData_ = nullptr;
    QLineEdit* subNameBox_ = nullptr;
    QLineEdit* noteBox_ = nullptr;
    QCheckBox* requiredBox_ = nullptr;
    std::array<QGroupBox*, 4> conditionGroups_{};
    std::array<QCheckBox*, ConditionItemCount> nameBoxes_{};
    std::array<QCheckBox*, ConditionItemCount> firstBoxes_{};
    std::array<QCheckBox*, ConditionItemCount> secondBoxes_{};
    QCheckBox* rangeBox_ = nullptr;
    QComboBox* comparison_ = nullptr;
    QSpinBox* energy_ = nullptr;
    QCheckBox* ageAtLeast_ = nullptr;
    QCheckBox* ageAtMost_ = nullptr;
    QSpinBox* ageLow_ = nullptr;
    QSpinBox* ageHigh_ = nullptr;
    QCheckBox* sexBox_ = nullptr;
    QRadioButton* male_ = nullptr;
    QRadioButton* female_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    ProgramPhotoView* photoView_ = nullptr;
    QPushButton* photoLoad_ = nullptr;
    QPushButton* photoClear_ = nullptr;
    QCheckBox* scaleBox_ = nullptr;
    std::array<QPushButton*, 4> launchButtons_{};
    QLabel* statusLabel_ = nullptr;
};

} // namespace vyra
