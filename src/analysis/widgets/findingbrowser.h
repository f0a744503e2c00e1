#pragma once

// The finding lists of the pages "經絡分析", "醫方資料" and "養生建議" and
// their text panes. The three single-meridian lists follow one another: a
// finding chosen in one list chooses the same meridian in the others. The
// multi-meridian list is one list that moves to whichever of the three pages
// is shown. A library program chosen there fills the panes with its texts;
// eight buttons on "醫方資料" and "養生建議" switch between them while it is
// shown.

#include "analysis/widgets/analysispage.h"
#include "programs/adviceactions.h"
#include "programs/findings.h"

#include <QObject>

#include <array>
#include <vector>

class QButtonGroup;
class QListWidget;
class QPushButton;
class QPlainTextEdit;
class QVBoxLayout;

namespace vyra {

class FindingBrowser final : public QObject
{
    Q_OBJECT
public:
    enum ListKind
    {
        Findings = 0,
        Diet = 1,
        Prescriptions = 2,
    };

    explicit FindingBrowser(AnalysisState& state, QObject* parent = nullptr);
    ~FindingBrowser() override;

    // Fills every list from the state's finding lists and shows the first
    // entry of each.
    void fill();
    // Puts the multi-meridian list into `slot` (a page's list column).
    void placeMultiList(QVBoxLayout* slot);

    QListWidget* list(ListKind kind) const { return lists_[kind]; }
    QListWidget* multiList() const { return multiList_; }
    QWidget* multiBox() const { return multiBox_; }
    QPlainTextEdit* findingUpper() const { return findingUpper_; }
    QPlainTextEdit* findingLower() const { return findingLower_; }
    QPlainTextEdit* dietPane() const { return dietPane_; }
    QPlainTextEdit* prescriptionPane() const { return prescriptionPane_; }

    // The buttons of a library program's texts: the row of "醫方資料"
    // (prescriptions) or of "養生建議".
    QWidget* libraryButtonRow(bool prescriptions) const
    {
        return buttonRows_[prescriptions ? 0 : 1];
    }
    QPushButton* libraryButton(LibraryText t) const { return libraryButtons_[std::size_t(t)]; }
    // The panes show a library program's texts.
    bool libraryFindingShown() const { return libraryFindingShown_; }
    // Another page is shown: the buttons are usable exactly while a library
    // program is shown.
    void pageChanged();

private:
    void showLibraryText(LibraryText t);
    // No button of a library program's texts shows pressed.
    void releaseLibraryButtons();
    // `t` shows pressed, the other button of its row released.
    void pressLibraryButton(LibraryText t);
    void setLibraryButtonsEnabled(bool enabled);
    void showFinding(int listKind, int index);
    void showLibraryFinding(int index);
    QString adviceText(const std::vector<AdviceLine>& lines, int code);
    void clearAll();

    AnalysisState& state_;
    bool listSync_ = false;
    QListWidget* lists_[3] = {};
    QListWidget* multiList_ = nullptr;
    QWidget* multiBox_ = nullptr;
    QPlainTextEdit* findingUpper_ = nullptr;
    QPlainTextEdit* findingLower_ = nullptr;
    QPlainTextEdit* dietPane_ = nullptr;
    QPlainTextEdit* prescriptionPane_ = nullptr;
    std::array<QWidget*, 2> buttonRows_{};
    std::array<QPushButton*, LibraryTextCount> libraryButtons_{};
    std::vector<QButtonGroup*> buttonGroups_;
    bool libraryFindingShown_ = false;
    int libraryProgram_ = -1; // index into the state's library programs
};

// A page's list column: its caption, `list` and the slot that receives the
// multi-meridian list.
QWidget* findingListColumn(const QString& caption, QListWidget* list, QVBoxLayout*& multiSlot);

} // namespace vyra
