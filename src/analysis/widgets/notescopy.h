#pragma once

// "全選" and "貼上" of an advice page: select the text of the page's panes and
// copy the selection into the treatment notes.

#include <QWidget>

#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace vyra {

struct AnalysisState;

class NotesCopyButtons final : public QWidget
{
    Q_OBJECT
public:
    // `panes` in the order their selections are copied; the state's
    // appendToNotes takes each non-empty selection.
    NotesCopyButtons(std::vector<QPlainTextEdit*> panes, AnalysisState& state,
                     QWidget* parent = nullptr);

    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* pasteButton() const { return paste_; }

    // "全選": the pane that has the focus, or every pane when none has it.
    void selectAll();
    // "貼上": every non-empty selection into the notes; the selections go.
    void paste();

private:
    void update();

    std::vector<QPlainTextEdit*> panes_;
    AnalysisState& state_;
    QPushButton* selectAll_ = nullptr;
    QPushButton* paste_ = nullptr;
};

} // namespace vyra
