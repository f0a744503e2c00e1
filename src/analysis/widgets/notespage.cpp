/*
 * Wraps a plain-text editor for the treatment notes and tracks whether they differ from what was
 * loaded or last saved. Any edit and setNotes set changed_; loadNotes and markSaved clear it.
 */
#include "analysis/widgets/notespage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vyra {

NotesPage::NotesPage(AnalysisState& state, QWidget* parent) : AnalysisPage(state, parent)
{
    setObjectName(QStringLiteral("notesPage"));
    auto* vl = new QVBoxLayout(this);
    vl->addWidget(analysislook::label(QStringLiteral("症狀描述與處置")));
    edit_ = new QPlainTextEdit;
    edit_->setObjectName(QStringLiteral("notesEdit"));
    vl->addWidget(edit_, 1);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { changed_ = true; });
}

QString NotesPage::notes() const
{
    return edit_->toPlainText();
}

void NotesPage::setNotes(const QString& text)
{
    edit_->setPlainText(text);
    changed_ = true;
}

void NotesPage::loadNotes(const QString& text)
{
    edit_->setPlainText(text);
    // setPlainText emits textChanged, which sets changed_, so the flag is reset only after it.
    changed_ = false;
}

} // namespace vyra
