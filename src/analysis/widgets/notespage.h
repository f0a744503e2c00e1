#pragma once

// Page "處置記錄": the treatment notes of the analysed measurement.

#include "analysis/widgets/analysispage.h"

class QPlainTextEdit;

namespace vyra {

class NotesPage final : public AnalysisPage
{
    Q_OBJECT
public:
    explicit NotesPage(AnalysisState& state, QWidget* parent = nullptr);

    QString caption() const override { return QStringLiteral("處置記錄"); }
    QString hint() const override { return QStringLiteral("請將症狀與處置資料詳細紀錄."); }

    QString notes() const;
    // As if typed: the notes count as changed.
    void setNotes(const QString& text);
    // The notes of a measurement as read: nothing has changed yet.
    void loadNotes(const QString& text);
    bool notesChanged() const { return changed_; }
    void markSaved() { changed_ = false; }

private:
    QPlainTextEdit* edit_ = nullptr;
    bool changed_ = false;
};

} // namespace vyra
