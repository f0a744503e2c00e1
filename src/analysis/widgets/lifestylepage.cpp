/*
 * Lays out the diet page from the shared FindingBrowser: the diet list column, the lifestyle text
 * buttons, the diet pane and copy buttons for it. Adding the browser's widgets to these layouts
 * reparents them to this page.
 */
#include "analysis/widgets/lifestylepage.h"

#include "analysis/widgets/findingbrowser.h"
#include "analysis/widgets/notescopy.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vyra {

using namespace analysislook;

LifestylePage::LifestylePage(AnalysisState& state, FindingBrowser& browser, QWidget* parent)
    : AnalysisPage(state, parent), browser_(browser)
{
    setObjectName(QStringLiteral("lifestylePage"));
    auto* hl = new QHBoxLayout(this);
    hl->addWidget(findingListColumn(QStringLiteral("單經絡分析"),
                                    browser.list(FindingBrowser::Diet), multiSlot_));
    auto* panes = new QVBoxLayout;
    panes->addWidget(label(QStringLiteral("食物療法表列")));
    panes->addWidget(browser.libraryButtonRow(false));
    panes->addWidget(browser.dietPane(), 1);
    panes->addWidget(new NotesCopyButtons({browser.dietPane()}, state));
    hl->addLayout(panes, 1);
}

void LifestylePage::entered()
{
    // The multi-meridian list has only one widget, so each entered page moves it into its own
    // slot.
    browser_.placeMultiList(multiSlot_);
}

} // namespace vyra
