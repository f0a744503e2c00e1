/*
 * Lays out the findings page from the shared FindingBrowser: the findings list column, the upper
 * and lower finding panes in a 3:1 height split, and copy buttons that cover both panes.
 */
#include "analysis/widgets/meridianspage.h"

#include "analysis/widgets/findingbrowser.h"
#include "analysis/widgets/notescopy.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vyra {

using namespace analysislook;

MeridiansPage::MeridiansPage(AnalysisState& state, FindingBrowser& browser, QWidget* parent)
    : AnalysisPage(state, parent), browser_(browser)
{
    setObjectName(QStringLiteral("meridiansPage"));
    auto* hl = new QHBoxLayout(this);
    hl->addWidget(findingListColumn(QStringLiteral("單經絡分析"),
                                    browser.list(FindingBrowser::Findings), multiSlot_));
    auto* panes = new QVBoxLayout;
    panes->addWidget(label(QStringLiteral("詳細說明")));
    panes->addWidget(browser.findingUpper(), 3);
    panes->addWidget(label(QStringLiteral("良導絡辨症")));
    panes->addWidget(browser.findingLower(), 1);
    panes->addWidget(new NotesCopyButtons({browser.findingUpper(), browser.findingLower()}, state));
    hl->addLayout(panes, 1);
    // This page places the multi-meridian list at once, so the list sits on a page before any page
    // is entered.
    browser.placeMultiList(multiSlot_);
}

void MeridiansPage::entered()
{
    browser_.placeMultiList(multiSlot_);
}

} // namespace vyra
