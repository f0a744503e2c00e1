/*
 * Implements the select-all and paste buttons for a set of read-only panes. The paste button is
 * enabled only while some pane has a selection; update() checks that again on every selection or
 * text change in any pane. Pasting hands each pane's selection, in pane order, to the state's
 * appendToNotes callback and then clears every selection.
 */
#include "analysis/widgets/notescopy.h"

#include "analysis/widgets/analysispage.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace vyra {

namespace {

// Qt puts U+2029 (and U+2028) into selected text where lines break; both become '\n' so the notes
// get plain line breaks.
QString selectionOf(const QPlainTextEdit* pane)
{
    QString t = pane->textCursor().selectedText();
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    t.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return t;
}

} // namespace

NotesCopyButtons::NotesCopyButtons(std::vector<QPlainTextEdit*> panes, AnalysisState& state,
                                   QWidget* parent)
    : QWidget(parent), panes_(std::move(panes)), state_(state)
{
    auto* hl = new QHBoxLayout(this);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addStretch(1);
    selectAll_ = new QPushButton(QStringLiteral("全選"), this);
    selectAll_->setObjectName(QStringLiteral("selectAllButton"));
    selectAll_->setToolTip(QStringLiteral("將全部資料選取為剪貼的資料"));
    paste_ = new QPushButton(QStringLiteral("貼上"), this);
    paste_->setObjectName(QStringLiteral("pasteButton"));
    paste_->setToolTip(QStringLiteral("將選取的資料貼入處置記錄"));
    // The buttons leave the focus where it is: "全選" asks which pane has it.
    for (QPushButton* b : {selectAll_, paste_}) {
        b->setFocusPolicy(Qt::NoFocus);
        hl->addWidget(b);
    }
    // Starts disabled because no pane has a selection yet.
    paste_->setEnabled(false);
    connect(selectAll_, &QPushButton::clicked, this, &NotesCopyButtons::selectAll);
    connect(paste_, &QPushButton::clicked, this, &NotesCopyButtons::paste);
    for (QPlainTextEdit* p : panes_) {
        connect(p, &QPlainTextEdit::selectionChanged, this, &NotesCopyButtons::update);
        connect(p, &QPlainTextEdit::textChanged, this, &NotesCopyButtons::update);
    }
}

void NotesCopyButtons::update()
{
    bool any = false;
    for (const QPlainTextEdit* p : panes_)
        any = any || p->textCursor().hasSelection();
    paste_->setEnabled(any);
}

void NotesCopyButtons::selectAll()
{
    bool focused = false;
    for (QPlainTextEdit* p : panes_)
        if (p->hasFocus()) {
            p->selectAll();
            focused = true;
        }
    // Since the buttons take no focus, a pane clicked before pressing keeps it and alone is
    // selected; otherwise every pane is.
    if (!focused)
        for (QPlainTextEdit* p : panes_)
            p->selectAll();
    update();
}

void NotesCopyButtons::paste()
{
    for (QPlainTextEdit* p : panes_) {
        const QString text = selectionOf(p);
        // With no appendToNotes callback nothing is copied, yet the selections below are still
        // cleared.
        if (!text.isEmpty() && state_.appendToNotes)
            state_.appendToNotes(text);
    }
    for (QPlainTextEdit* p : panes_) {
        QTextCursor c = p->textCursor();
        c.clearSelection();
        p->setTextCursor(c);
    }
    update();
}

} // namespace vyra
