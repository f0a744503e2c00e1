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

QPlainTextEdit* pane(const char* name)
{
    auto* e = new QPlainTextEdit;
    e->setReadOnly(true);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QListWidget* namedList(const char* name)
{
    auto* l = new QListWidget;
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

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

    multiBox_ = new QWidget;
    auto* ml = new QVBoxLayout(multiBox_);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(label(QStringLiteral("多經絡分析")));
    multiList_ = namedList("multiMeridianList");
    ml->addWidget(multiList_);

    for (int k = 0; k < 3; ++k)
        connect(lists_[k], &QListWidget::currentRowChanged, this, [this, k](int i) {
            if (i >= 0)
                showFinding(k, i);
        });
    connect(multiList_, &QListWidget::currentRowChanged, this, [this](int i) {
        if (i >= 0)
            showLibraryFinding(i);
    });

    // The buttons of a library program's texts, one pressed in each row.
    auto makeRow = [this](const auto& texts, const char* name) {
        auto* row = new QWidget;
        row->setObjectName(QString::fromLatin1(name));
        auto* hl = new QHBoxLayout(row);
        hl->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(row);
        group->setExclusive(true);
        for (LibraryText t : texts) {
            auto* b = new QPushButton(libraryTextCaption(t), row);
            b->setObjectName(QStringLiteral("libraryButton%1").arg(int(t) + 1));
            b->setCheckable(true);
            b->setEnabled(false);
            group->addButton(b);
            hl->addWidget(b);
            libraryButtons_[std::size_t(t)] = b;
            connect(b, &QPushButton::clicked, this, [this, t] { showLibraryText(t); });
        }
        hl->addStretch(1);
        return row;
    };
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

void FindingBrowser::showLibraryText(LibraryText t)
{
    if (!libraryFindingShown_ || libraryProgram_ < 0 ||
        libraryProgram_ >= int(state_.libraryPrograms.size()))
        return;
    const ExpertProgram& program = state_.libraryPrograms[std::size_t(libraryProgram_)];
    const bool prescription = int(t) < int(PrescriptionTexts.size());
    (prescription ? prescriptionPane_ : dietPane_)->setPlainText(libraryText(program, t));
    libraryButtons_[std::size_t(t)]->setChecked(true);
}

void FindingBrowser::placeMultiList(QVBoxLayout* slot)
{
    slot->addWidget(multiBox_);
    multiBox_->show();
}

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
    listSync_ = false;
    clearAll();
    libraryFindingShown_ = false;
    libraryProgram_ = -1;
    setLibraryButtonsEnabled(false);
    const FindingLists& lists = state_.lists;
    for (const FindingEntry& e : lists.findings)
        lists_[Findings]->addItem(e.text);
    for (const FindingEntry& e : lists.diet)
        lists_[Diet]->addItem(e.text);
    for (const FindingEntry& e : lists.prescriptions)
        lists_[Prescriptions]->addItem(e.text);
    for (const MatchedProgram& m : lists.multiMeridian)
        multiList_->addItem(m.ProName.trimmed());

    // The first entry of each single-meridian list, without the lists
    // following one another.
    for (QListWidget* l : lists_)
        if (l->count() > 0)
            l->setCurrentRow(0);
    listSync_ = true;
}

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
        return {};
    }));
}

void FindingBrowser::showFinding(int listKind, int index)
{
    const std::vector<FindingEntry>* entries[3] = {&state_.lists.findings, &state_.lists.diet,
                                                   &state_.lists.prescriptions};
    const FindingListKind kinds[3] = {FindingListKind::Findings, FindingListKind::Diet,
                                      FindingListKind::Prescriptions};
    if (listKind < 0 || listKind > 2 || index < 0 || index >= int(entries[listKind]->size()))
        return;
    const FindingEntry& entry = (*entries[listKind])[std::size_t(index)];
    libraryFindingShown_ = false;
    setLibraryButtonsEnabled(false);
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
    {
        const QSignalBlocker block(multiList_);
        multiList_->clearSelection();
        multiList_->setCurrentRow(-1);
    }
    if (!listSync_ || entry.isWholeBody())
        return;
    // The partner lists follow to the same meridian; a list without it shows
    // nothing.
    listSync_ = false;
    QListWidget* const* lists = lists_;
    QPlainTextEdit* panes[3] = {nullptr, dietPane_, prescriptionPane_};
    for (int k = 0; k < 3; ++k) {
        if (k == listKind)
            continue;
        int partner = -1;
        for (int i = 0; i < int(entries[k]->size()); ++i)
            if ((*entries[k])[std::size_t(i)].code == entry.code)
                partner = i;
        if (partner >= 0) {
            if (lists[k]->currentRow() == partner)
                showFinding(k, partner);
            else
                lists[k]->setCurrentRow(partner);
        } else {
            const QSignalBlocker block(lists[k]);
            lists[k]->setCurrentRow(-1);
            lists[k]->clearSelection();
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
    for (int i = 0; i < int(state_.libraryPrograms.size()) && libraryProgram_ < 0; ++i)
        if (state_.libraryPrograms[std::size_t(i)].ProName.trimmed() == m.ProName.trimmed())
            libraryProgram_ = i;
    findingUpper_->clear();
    findingLower_->clear();
    prescriptionPane_->clear();
    dietPane_->clear();
    if (libraryProgram_ >= 0) {
        const ExpertProgram& program = state_.libraryPrograms[std::size_t(libraryProgram_)];
        findingUpper_->setPlainText(paneText(program.ProData));
        prescriptionPane_->setPlainText(libraryText(program, LibraryText::Acupuncture));
        dietPane_->setPlainText(libraryText(program, LibraryText::Nutrients));
    }
    libraryButtons_[std::size_t(LibraryText::Acupuncture)]->setChecked(true);
    libraryButtons_[std::size_t(LibraryText::Nutrients)]->setChecked(true);
    for (QListWidget* l : lists_) {
        const QSignalBlocker block(l);
        l->setCurrentRow(-1);
        l->clearSelection();
    }
    libraryFindingShown_ = libraryProgram_ >= 0;
    setLibraryButtonsEnabled(libraryFindingShown_);
}

} // namespace vyra
