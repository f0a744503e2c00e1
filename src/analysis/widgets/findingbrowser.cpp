/*
 * Builds and drives the finding lists and text panes that three advice pages share. The
 * constructor creates the three single-meridian lists, the multi-meridian list in its own box,
 * four read-only panes and two rows of exclusive library-text buttons; fill() reloads all of them
 * from the state's finding lists. A selection in a single-meridian list goes through showFinding,
 * which renders that entry's advice into the panes and, while listSync_ is set, chooses the entry
 * with the same code in the other two lists. A selection in the multi-meridian list goes through
 * showLibraryFinding, which finds the library program by name and enables the buttons that switch
 * between its texts. Selections made by code go through setChosenRow, so no selection signal
 * re-enters these handlers.
 */
#include "analysis/widgets/findingbrowser.h"

#include "analysis/widgets/analysisrecords.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vyra {

using namespace analysislook;

namespace {

// Read-only so the advice can be selected and copied but not edited; the object name lets the pane
// be found by name.
QPlainTextEdit* pane(const char* name)
{
    auto* e = new QPlainTextEdit;
    e->setReadOnly(true);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Single selection, so the first selected item that selectedRow reads is the only one.
QListWidget* namedList(const char* name)
{
    auto* l = new QListWidget;
    l->setObjectName(QString::fromLatin1(name));
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    return l;
}

// Gives -1 when nothing is selected; the selection handlers ignore that case, so clearing a list
// shows nothing new.
int selectedRow(const QListWidget* list)
{
    const QList<QListWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.first());
}

// Makes `row` the chosen entry of `list` (none for -1) without a signal.
void setChosenRow(QListWidget* list, int row)
{
    const QSignalBlocker block(list);
    // Both the selection and the current row go, so selectedRow then reports -1 for this list.
    if (row < 0) {
        list->clearSelection();
        list->setCurrentRow(-1);
    } else {
        // ClearAndSelect drops any earlier selection, so the row becomes both the current and the
        // only selected one.
        list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
}

} // namespace

// The column is 260 pixels wide; the list and the slot both have stretch 1, so they split the
// height once the multi-meridian box is placed. `multiSlot` is filled with a new layout owned by
// the column, which the page keeps for placeMultiList.
QWidget* findingListColumn(const QString& caption, QListWidget* list, QVBoxLayout*& multiSlot)
{
    auto* w = new QWidget;
    w->setFixedWidth(260);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(caption));
    l->addWidget(list, 1);
    multiSlot = new QVBoxLayout;
    l->addLayout(multiSlot, 1);
    return w;
}

FindingBrowser::FindingBrowser(AnalysisState& state, QObject* parent)
    : QObject(parent), state_(state)
{
    lists_[Findings] = namedList("findingList");
    lists_[Diet] = namedList("dietList");
    lists_[Prescriptions] = namedList("prescriptionList");
    findingUpper_ = pane("findingUpper");
    findingLower_ = pane("findingLower");
    dietPane_ = pane("dietPane");
    prescriptionPane_ = pane("prescriptionPane");

    // The box has no parent until placeMultiList adds it to a page's slot; the destructor deletes
    // it if that never happened.
    multiBox_ = new QWidget;
    auto* ml = new QVBoxLayout(multiBox_);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(label(QStringLiteral("多經絡分析")));
    multiList_ = namedList("multiMeridianList");
    ml->addWidget(multiList_);

    // An entry is shown when the user selects it. A list that only becomes
    // current (it takes the focus as its page is shown, and makes its first
    // row the current one) changes nothing: the finding in force stays.
    for (int k = 0; k < 3; ++k)
        connect(lists_[k], &QListWidget::itemSelectionChanged, this, [this, k] {
            // `k` is captured by value, so each list reports its own kind to showFinding.
            const int i = selectedRow(lists_[k]);
            if (i >= 0)
                showFinding(k, i);
        });
    connect(multiList_, &QListWidget::itemSelectionChanged, this, [this] {
        const int i = selectedRow(multiList_);
        if (i >= 0)
            showLibraryFinding(i);
    });

    // The buttons of a library program's texts, one pressed in each row.
    auto makeRow = [this](const auto& texts, const char* name) {
        auto* row = new QWidget;
        row->setObjectName(QString::fromLatin1(name));
        auto* hl = new QHBoxLayout(row);
        hl->setContentsMargins(0, 0, 0, 0);
        // The group is parented to the row and dies with it; buttonGroups_ keeps it so
        // releaseLibraryButtons can reach every group.
        auto* group = new QButtonGroup(row);
        group->setExclusive(true);
        buttonGroups_.push_back(group);
        for (LibraryText t : texts) {
            auto* b = new QPushButton(libraryTextCaption(t), row);
            // Object names count from 1 by the LibraryText value.
            b->setObjectName(QStringLiteral("libraryButton%1").arg(int(t) + 1));
            b->setCheckable(true);
            // Disabled until a library program is shown; showLibraryFinding and pageChanged enable
            // them.
            b->setEnabled(false);
            group->addButton(b);
            hl->addWidget(b);
            // Slots are indexed by the enum value, so a value listed in both rows would leave only
            // its last button in the array.
            libraryButtons_[std::size_t(t)] = b;
            connect(b, &QPushButton::clicked, this, [this, t] { showLibraryText(t); });
        }
        hl->addStretch(1);
        return row;
    };
    // Row 0 holds the prescription texts, which is the row libraryButtonRow(true) returns.
    buttonRows_[0] = makeRow(PrescriptionTexts, "prescriptionTextButtons");
    buttonRows_[1] = makeRow(LifestyleTexts, "lifestyleTextButtons");
    // The massage of the prescriptions has its button, but it is not shown.
    libraryButtons_[std::size_t(LibraryText::MedicalMassage)]->setVisible(false);
}

FindingBrowser::~FindingBrowser()
{
    // The widgets belong to the pages they were placed on; the one that
    // was never placed goes with the browser.
    if (!multiBox_->parent())
        delete multiBox_;
    // The button rows likewise are deleted only if no page took them.
    for (QWidget* row : buttonRows_)
        if (!row->parent())
            delete row;
}

void FindingBrowser::setLibraryButtonsEnabled(bool enabled)
{
    for (QPushButton* b : libraryButtons_)
        b->setEnabled(enabled);
}

void FindingBrowser::pageChanged()
{
    setLibraryButtonsEnabled(libraryFindingShown_);
}

void FindingBrowser::releaseLibraryButtons()
{
    // An exclusive group keeps one button down: let go of that for a moment.
    for (QButtonGroup* group : buttonGroups_) {
        // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is off
        // while the buttons are released and restored afterwards.
        group->setExclusive(false);
        for (QAbstractButton* b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
    }
}

void FindingBrowser::pressLibraryButton(LibraryText t)
{
    // In an exclusive group, checking this button unchecks the other button of its row.
    libraryButtons_[std::size_t(t)]->setChecked(true);
}

void FindingBrowser::showLibraryText(LibraryText t)
{
    // A click with no library program shown, or with an index outside the state's programs, does
    // nothing.
    if (!libraryFindingShown_ || libraryProgram_ < 0 ||
        libraryProgram_ >= int(state_.libraryPrograms.size()))
        return;
    const ExpertProgram& program = state_.libraryPrograms[std::size_t(libraryProgram_)];
    // The prescription texts are taken to be the lowest LibraryText values: a value below the
    // count of PrescriptionTexts goes to the prescription pane, any other to the diet pane.
    const bool prescription = int(t) < int(PrescriptionTexts.size());
    (prescription ? prescriptionPane_ : dietPane_)->setPlainText(libraryText(program, t));
    pressLibraryButton(t);
}

void FindingBrowser::placeMultiList(QVBoxLayout* slot)
{
    // Adding the box to another page's layout reparents it, so it moves from the page that held
    // it; show() is needed because a widget added to an already shown parent stays hidden.
    slot->addWidget(multiBox_);
    multiBox_->show();
}

// Only the text goes; fill and the show methods reset the flags and buttons themselves.
void FindingBrowser::clearAll()
{
    for (QListWidget* l : lists_)
        l->clear();
    multiList_->clear();
    findingUpper_->clear();
    findingLower_->clear();
    prescriptionPane_->clear();
    dietPane_->clear();
}

void FindingBrowser::fill()
{
    // Sync is off while filling, so showing each list's first entry does not choose entries in the
    // other lists.
    listSync_ = false;
    clearAll();
    libraryFindingShown_ = false;
    libraryProgram_ = -1;
    setLibraryButtonsEnabled(false);
    releaseLibraryButtons();
    const FindingLists& lists = state_.lists;
    for (const FindingEntry& e : lists.findings)
        lists_[Findings]->addItem(e.text);
    for (const FindingEntry& e : lists.diet)
        lists_[Diet]->addItem(e.text);
    for (const FindingEntry& e : lists.prescriptions)
        lists_[Prescriptions]->addItem(e.text);
    // Names are trimmed, matching the trimmed comparison in showLibraryFinding.
    for (const MatchedProgram& m : lists.multiMeridian)
        multiList_->addItem(m.ProName.trimmed());

    // The first entry of each single-meridian list, without the lists
    // following one another.
    for (int k = 0; k < 3; ++k)
        if (lists_[k]->count() > 0) {
            setChosenRow(lists_[k], 0);
            showFinding(k, 0);
        }
    listSync_ = true;
}

// Looks up the advice record of `code` and lets renderAdvice pull each field through the callback;
// with no record every field renders empty. The switch maps each enum value to an array slot, e.g.
// DtMH1 to DtMH[0] and DtMH5 to DtMH[4].
QString FindingBrowser::adviceText(const std::vector<AdviceLine>& lines, int code)
{
    const std::optional<AdviceRow> row = state_.records.advice(code);
    return paneText(renderAdvice(lines, [&](AdviceField f) -> QString {
        if (!row)
            return {};
        switch (f) {
        case AdviceField::DtMA1:
            return row->DtMA[0];
        case AdviceField::DtMA2:
            return row->DtMA[1];
        case AdviceField::DtMA3:
            return row->DtMA[2];
        case AdviceField::DtMH1:
            return row->DtMH[0];
        case AdviceField::DtMH2:
            return row->DtMH[1];
        case AdviceField::DtMH3:
            return row->DtMH[2];
        case AdviceField::DtMH4:
            return row->DtMH[3];
        case AdviceField::DtMH5:
            return row->DtMH[4];
        case AdviceField::DtML1:
            return row->DtML[0];
        case AdviceField::DtML2:
            return row->DtML[1];
        case AdviceField::DtML3:
            return row->DtML[2];
        case AdviceField::DtML4:
            return row->DtML[3];
        case AdviceField::DtML5:
            return row->DtML[4];
        }
        // Reached for any field value the switch does not list.
        return {};
    }));
}

void FindingBrowser::showFinding(int listKind, int index)
{
    const std::vector<FindingEntry>* entries[3] = {&state_.lists.findings, &state_.lists.diet,
                                                   &state_.lists.prescriptions};
    const FindingListKind kinds[3] = {FindingListKind::Findings, FindingListKind::Diet,
                                      FindingListKind::Prescriptions};
    // An unknown list kind or an index outside that list's entries shows nothing.
    if (listKind < 0 || listKind > 2 || index < 0 || index >= int(entries[listKind]->size()))
        return;
    const FindingEntry& entry = (*entries[listKind])[std::size_t(index)];
    // A single-meridian finding replaces any library program, so its buttons are disabled and
    // released.
    libraryFindingShown_ = false;
    setLibraryButtonsEnabled(false);
    releaseLibraryButtons();
    // Only the panes named by adviceFor are overwritten; any other pane keeps its text.
    for (const AdvicePaneContent& pane : adviceFor(kinds[listKind], entry)) {
        const QString text = adviceText(pane.lines, entry.code);
        switch (pane.pane) {
        case AdvicePane::FindingUpper:
            findingUpper_->setPlainText(text);
            break;
        case AdvicePane::FindingLower:
            findingLower_->setPlainText(text);
            break;
        case AdvicePane::Diet:
            dietPane_->setPlainText(text);
            break;
        case AdvicePane::Prescription:
            prescriptionPane_->setPlainText(text);
            break;
        }
    }
    // Signals are blocked here, so clearing the multi-meridian choice does not run
    // showLibraryFinding.
    setChosenRow(multiList_, -1);
    // Whole-body entries choose nothing in the other lists. The recursive calls below run with
    // listSync_ off, so a partner does not sync back to the list that started the chain.
    if (!listSync_ || entry.isWholeBody())
        return;
    // The partner lists follow to the same meridian; a list without it shows
    // nothing.
    listSync_ = false;
    QListWidget* const* lists = lists_;
    // The findings list has two panes, so it has no single entry here; the k == 0 branch clears
    // both.
    QPlainTextEdit* panes[3] = {nullptr, dietPane_, prescriptionPane_};
    for (int k = 0; k < 3; ++k) {
        if (k == listKind)
            continue;
        int partner = -1;
        // The loop does not stop at a match, so the last one wins: a code at rows 2 and 5 chooses
        // row 5.
        for (int i = 0; i < int(entries[k]->size()); ++i)
            if ((*entries[k])[std::size_t(i)].code == entry.code)
                partner = i;
        setChosenRow(lists[k], partner);
        if (partner >= 0) {
            // With listSync_ off, this call only renders the partner entry into its panes.
            showFinding(k, partner);
        } else {
            if (panes[k])
                panes[k]->clear();
            if (k == 0) {
                findingUpper_->clear();
                findingLower_->clear();
            }
        }
    }
    listSync_ = true;
}

void FindingBrowser::showLibraryFinding(int index)
{
    if (index < 0 || index >= int(state_.lists.multiMeridian.size()))
        return;
    const MatchedProgram& m = state_.lists.multiMeridian[std::size_t(index)];
    // The first library program of that name.
    libraryProgram_ = -1;
    // The loop stops at the first program whose trimmed name matches.
    for (int i = 0; i < int(state_.libraryPrograms.size()) && libraryProgram_ < 0; ++i)
        if (state_.libraryPrograms[std::size_t(i)].ProName.trimmed() == m.ProName.trimmed())
            libraryProgram_ = i;
    // All four panes are cleared first, so a name with no program leaves them empty.
    findingUpper_->clear();
    findingLower_->clear();
    prescriptionPane_->clear();
    dietPane_->clear();
    if (libraryProgram_ >= 0) {
        const ExpertProgram& program = state_.libraryPrograms[std::size_t(libraryProgram_)];
        // The program's description goes to the upper pane; the lower pane stays empty.
        findingUpper_->setPlainText(paneText(program.ProData));
        prescriptionPane_->setPlainText(libraryText(program, LibraryText::Acupuncture));
        dietPane_->setPlainText(libraryText(program, LibraryText::Nutrients));
    }
    // Releasing first leaves only the default texts pressed: Acupuncture in the prescription row
    // and Nutrients in the diet row.
    releaseLibraryButtons();
    if (libraryProgram_ >= 0) {
        pressLibraryButton(LibraryText::Acupuncture);
        pressLibraryButton(LibraryText::Nutrients);
    }
    // Signals are blocked, so deselecting the single-meridian lists does not run showFinding.
    for (QListWidget* l : lists_)
        setChosenRow(l, -1);
    libraryFindingShown_ = libraryProgram_ >= 0;
    setLibraryButtonsEnabled(libraryFindingShown_);
}

} // namespace vyra
