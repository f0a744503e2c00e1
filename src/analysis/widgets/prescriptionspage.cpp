/*
 * Lays out the prescriptions page from the shared FindingBrowser: the prescriptions list column,
 * the prescription text buttons, the prescription pane and copy buttons for it. entered() moves
 * the shared multi-meridian list into this page's slot.
 */
#include "analysis/widgets/prescriptionspage.h"

#include "analysis/widgets/findingbrowser.h"
#include "analysis/widgets/notescopy.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vyra {

using namespace analysislook;

PrescriptionsPage::PrescriptionsPage(AnalysisState& state, FindingBrowser& browser, QWidget* parent)
    : AnalysisPage(state, parent), browser_(browser)
{
    setObjectName(QStringLiteral("prescriptionsPage"));
    auto* hl = new QHBoxLayout(this);
    hl->addWidget(findingListColumn(QStringLiteral("單經絡分析"),
                                    browser.list(FindingBrowser::Prescriptions), multiSlot_));
    auto* panes = new QVBoxLayout;
    panes->addWidget(label(QStringLiteral("詳細說明")));
    panes->addWidget(browser.libraryButtonRow(true));
    panes->addWidget(browser.prescriptionPane(), 1);
    panes->addWidget(new NotesCopyButtons({browser.prescriptionPane()}, state));
    hl->addLayout(panes, 1);
}

void PrescriptionsPage::entered()
{
    browser_.placeMultiList(multiSlot_);
}

} // namespace vyra
