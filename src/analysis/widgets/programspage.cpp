#include "analysis/widgets/programspage.h"

#include "analysis/widgets/notescopy.h"
#include "programs/adviceactions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vyra {

using namespace analysislook;

ProgramsPage::ProgramsPage(AnalysisState& state, QWidget* parent) : AnalysisPage(state, parent)
{
    setObjectName(QStringLiteral("programsPage"));
    auto* hl = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(label(QStringLiteral("療程項目")));
    programList_ = new QListWidget;
    programList_->setObjectName(QStringLiteral("programList"));
    programList_->setFixedWidth(260);
    left->addWidget(programList_, 1);
    hl->addLayout(left);
    auto* panes = new QVBoxLayout;
    panes->addWidget(label(QStringLiteral("療程說明")));
    programPane_ = new QPlainTextEdit;
    programPane_->setReadOnly(true);
    programPane_->setObjectName(QStringLiteral("programPane"));
    panes->addWidget(programPane_, 1);
    panes->addWidget(new NotesCopyButtons({programPane_}, state));
    hl->addLayout(panes, 1);
    connect(programList_, &QListWidget::currentRowChanged, this, &ProgramsPage::showProgram);
}

void ProgramsPage::refresh()
{
    programList_->clear();
    programPane_->clear();
    for (const MatchedProgram& m : state_.practiceMatches)
        programList_->addItem(m.ProName.trimmed());
    if (programList_->count() > 0)
        programList_->setCurrentRow(0);
}

void ProgramsPage::showProgram(int index)
{
    programPane_->clear();
    if (index < 0 || index >= int(state_.practiceMatches.size()))
        return;
    const MatchedProgram& m = state_.practiceMatches[std::size_t(index)];
    if (m.index >= 0 && m.index < int(state_.practicePrograms.size()))
        programPane_->setPlainText(paneText(state_.practicePrograms[std::size_t(m.index)].ProData));
}

} // namespace vyra
