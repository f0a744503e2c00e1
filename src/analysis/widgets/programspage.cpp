/*
 * Builds the page that lists the expert programs the analysis matched, and shows the chosen one's
 * text, photo and four launch buttons. refresh rebuilds the list from the shared AnalysisState.
 * The list's currentRowChanged signal drives showProgram, which stores the row in shown_. Both
 * showProgram and launch find the program again through shownProgram, by matching the row's MKEY
 * against state_.practicePrograms, so the page keeps no pointer into the state between calls.
 */
#include "analysis/widgets/programspage.h"

#include "analysis/widgets/notescopy.h"
#include "core/widgets/launch.h"
#include "programs/adviceactions.h"
#include "programs/programphoto.h"
#include "programs/widgets/programfiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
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
    photo_ = new ProgramPhotoView;
    photo_->setObjectName(QStringLiteral("programPhoto"));
    photo_->setFixedSize(260, 200);
    photo_->hide();
    left->addWidget(photo_);
    hl->addLayout(left);
    auto* panes = new QVBoxLayout;
    auto* heading = new QHBoxLayout;
    heading->addWidget(label(QStringLiteral("療程說明")));
    heading->addStretch();
    scaleLabel_ = label(QStringLiteral("Fit"));
    scaleLabel_->setObjectName(QStringLiteral("scaleLabel"));
    heading->addWidget(scaleLabel_);
    panes->addLayout(heading);
    programPane_ = new QPlainTextEdit;
    programPane_->setReadOnly(true);
    programPane_->setObjectName(QStringLiteral("programPane"));
    panes->addWidget(programPane_, 1);
    auto* launchRow = new QHBoxLayout;
    // Each lambda captures its own k, so button k calls launch(k), and k indexes ProFN, ProPrg,
    // ProParm and ProScrp alike; the buttons start disabled until a program enables them.
    for (int k = 0; k < 4; ++k) {
        auto* b = new QPushButton(QStringLiteral("功能 %1").arg(k + 1));
        b->setObjectName(QStringLiteral("launchButton%1").arg(k + 1));
        b->setEnabled(false);
        launchRow->addWidget(b);
        launchButtons_[size_t(k)] = b;
        connect(b, &QPushButton::clicked, this, [this, k] { launch(k); });
    }
    launchRow->addStretch();
    panes->addLayout(launchRow);
    panes->addWidget(new NotesCopyButtons({programPane_}, state));
    hl->addLayout(panes, 1);
    connect(programList_, &QListWidget::currentRowChanged, this, &ProgramsPage::showProgram);
}

void ProgramsPage::refresh()
{
    // Reset before the list is rebuilt, so no row index from the old match list is still taken as
    // shown.
    shown_ = -1;
    programList_->clear();
    programPane_->clear();
    for (const MatchedProgram& m : state_.practiceMatches)
        programList_->addItem(m.ProName.trimmed());
    if (programList_->count() > 0) {
        // After clear the current row is -1, so moving to row 0 emits currentRowChanged and
        // showProgram fills the pane for the first match.
        programList_->setCurrentRow(0);
        photo_->show();
    } else {
        // Nothing matched: no photo, and no function of an earlier program.
        photo_->hide();
        photo_->setPhoto({});
        for (QPushButton* b : launchButtons_) {
            b->setEnabled(false);
            b->setToolTip({});
        }
    }
}

const ExpertProgram* ProgramsPage::shownProgram() const
{
    // Guards the -1 of an emptied list and any row beyond the matches.
    if (shown_ < 0 || shown_ >= int(state_.practiceMatches.size()))
        return nullptr;
    const MatchedProgram& m = state_.practiceMatches[std::size_t(shown_)];
    // The program is found again by its key.
    for (const ExpertProgram& p : state_.practicePrograms)
        if (p.MKEY == m.MKEY)
            return &p;
    return nullptr;
}

void ProgramsPage::showProgram(int index)
{
    shown_ = index;
    programPane_->clear();
    const ExpertProgram* p = shownProgram();
    // A row whose MKEY has no program leaves the pane empty, while the photo, scale label and
    // buttons keep what they showed before.
    if (!p)
        return;
    programPane_->setPlainText(paneText(p->ProData));
    photo_->setPhoto(programPhoto(p->ProPict));
    photo_->setOwnSize(p->ProScal);
    scaleLabel_->setText(p->ProScal ? QStringLiteral("Scale") : QStringLiteral("Fit"));
    for (int k = 0; k < 4; ++k) {
        QPushButton* b = launchButtons_[size_t(k)];
        // ProFN holds one flag character per function: for "1010", buttons 1 and 3 (k = 0 and 2)
        // are enabled. A shorter ProFN gives mid() an empty string, so those buttons stay
        // disabled.
        b->setEnabled(p->ProFN.mid(k, 1) == QLatin1String("1"));
        b->setToolTip(p->ProScrp[size_t(k)]);
    }
}

void ProgramsPage::launch(int k)
{
    const ExpertProgram* p = shownProgram();
    // launch is public, so the flag is checked again: a direct call for a function the program
    // doesn't have does nothing.
    if (!p || p->ProFN.mid(k, 1) != QLatin1String("1"))
        return;
    LaunchExternalFrom(this, p->ProPrg[size_t(k)].trimmed(), p->ProParm[size_t(k)].trimmed());
}

} // namespace vyra
