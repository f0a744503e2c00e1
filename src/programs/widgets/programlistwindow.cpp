/*
 * Shows the expert programs from the database in one grid and the conditions of the selected
 * program in a second grid, with the selected condition spread over rows of check boxes, an energy
 * comparison, age limits and a sex choice. While browsing, data flows one way: reload fills
 * programs_ and the program grid, showProgram fills the condition grid, description, photo and
 * launch buttons, and showCondition turns the current condition record into boxes through
 * ShowCondition. Editing a condition switches mode_, which locks both grids and every command but
 * confirm and drop; confirm reads the boxes back through EncodeCondition and stores them. The
 * shared filling_ flag marks programmatic updates so that the selection and spin box handlers
 * ignore them.
 */
#include "programs/widgets/programlistwindow.h"

#include "core/formats.h"
#include "core/widgets/icons.h"
#include "core/widgets/launch.h"
#include "core/widgets/messagedialog.h"
#include "programs/programphoto.h"
#include "programs/widgets/programeditwindow.h"
#include "programs/widgets/programfiles.h"
#include "programs/widgets/programgroupwindow.h"
#include "store/programstore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vyra {

namespace {

// Status line text for browse mode; setMode puts it back whenever the window returns to browsing.
const QString browseStatus = QStringLiteral("【查詢療程模式】");
// File dialog filter used by loadPhoto: the picture patterns come first, then any file.
const QString pictureFilter =
    QStringLiteral("圖片 (*.bmp *.png *.jpg *.jpeg *.gif);;All Files (*)");

// Builds a read-only table that selects one whole row at a time, with one column per heading, no
// row numbers, 20-pixel rows and a last column that stretches to the table's width.
QTableWidget* grid(const QString& name, const QStringList& headings)
{
    auto* g = new QTableWidget(0, int(headings.size()));
    g->setObjectName(name);
    g->setHorizontalHeaderLabels(headings);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Each call makes a new item, and the table that receives it through setItem takes ownership.
QTableWidgetItem* cell(const QString& text)
{
    return new QTableWidgetItem(text);
}

// The second box of a row ("亢奮", "實證" ...); rows 3 and 5 have one box.
QString secondBoxText(int p)
{
    if (p == 1 || p == 2)
        return QStringLiteral("亢奮");
    if (p == 4)
        return QStringLiteral("增強");
    if (p == 3 || p == 5)
        return {};
    return QStringLiteral("實證");
}

// The label of a row's first box. Rows 1 to 5 have their own words, and every later row, such as 6
// to 22 in the meridian and five-element groups, gets the default text.
QString firstBoxText(int p)
{
    switch (p) {
    case 1:
        return QStringLiteral("虛弱");
    case 2:
        return QStringLiteral("衰弱");
    case 3:
    case 5:
        return QStringLiteral("異常");
    case 4:
        return QStringLiteral("減弱");
    default:
        return QStringLiteral("虛證");
    }
}

} // namespace

// Builds the toolbar, the left column of grids, the condition editor on the right and the status
// line, then connects the signals and loads the data. setMode sets the browse status text and
// enables the grids before reload fills them. Because reload is given an empty number, it selects
// the first program, if there is one.
ProgramListWindow::ProgramListWindow(QSqlDatabase db, std::function<void(int)> playSoundCue,
                                     QWidget* parent)
    : QDialog(parent), db_(std::move(db)), playSoundCue_(std::move(playSoundCue))
{
    setObjectName(QStringLiteral("ProgramListWindow"));
    setWindowTitle(QStringLiteral("自訂專家療程"));
    resize(1010, 720);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    buildToolBar(v);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(new QLabel(QStringLiteral("群組名稱:")));
    groupLabel_ = new QLabel;
    groupLabel_->setObjectName(QStringLiteral("groupName"));
    groupRow->addWidget(groupLabel_, 1);
    left->addLayout(groupRow);
    programGrid_ =
        grid(QStringLiteral("programGrid"),
             {QStringLiteral("Index"), QStringLiteral("療程編號"), QStringLiteral("療程名稱")});
    programGrid_->setColumnWidth(0, 44);
    programGrid_->setColumnWidth(1, 100);
    left->addWidget(programGrid_, 3);
    countLabel_ = new QLabel;
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    left->addWidget(countLabel_);
    conditionGrid_ =
        grid(QStringLiteral("conditionGrid"), {QStringLiteral("Index"), QStringLiteral("必須"),
                                               QStringLiteral("條件名稱"), QStringLiteral("說明")});
    conditionGrid_->setColumnWidth(0, 44);
    conditionGrid_->setColumnWidth(1, 36);
    conditionGrid_->setColumnWidth(2, 110);
    left->addWidget(conditionGrid_, 2);
    auto* leftBox = new QWidget;
    leftBox->setLayout(left);
    leftBox->setFixedWidth(340);
    body->addWidget(leftBox);

    auto* right = new QVBoxLayout;
    conditionData_ = new QGroupBox(QStringLiteral("條件資料"));
    auto* cd = new QGridLayout(conditionData_);
    cd->addWidget(new QLabel(QStringLiteral("條件名稱")), 0, 0);
    subNameBox_ = new QLineEdit;
    subNameBox_->setMaxLength(24);
    subNameBox_->setObjectName(QStringLiteral("subNameBox"));
    cd->addWidget(subNameBox_, 0, 1);
    requiredBox_ = new QCheckBox(QStringLiteral("必須條件"));
    requiredBox_->setObjectName(QStringLiteral("requiredBox"));
    cd->addWidget(requiredBox_, 0, 2);
    cd->addWidget(new QLabel(QStringLiteral("條件說明")), 1, 0);
    noteBox_ = new QLineEdit;
    noteBox_->setMaxLength(50);
    noteBox_->setObjectName(QStringLiteral("noteBox"));
    cd->addWidget(noteBox_, 1, 1, 1, 2);
    right->addWidget(conditionData_);
    right->addWidget(buildConditionBoxes());

    auto* lower = new QHBoxLayout;
    description_ = new QPlainTextEdit;
    description_->setReadOnly(true);
    description_->setObjectName(QStringLiteral("description"));
    lower->addWidget(description_, 1);
    auto* photoBox = new QVBoxLayout;
    photoView_ = new ProgramPhotoView;
    photoView_->setFixedSize(170, 130);
    photoBox->addWidget(photoView_);
    auto* photoButtons = new QHBoxLayout;
    photoLoad_ = new QPushButton(QStringLiteral("異動"));
    photoLoad_->setObjectName(QStringLiteral("loadPhotoButton"));
    photoClear_ = new QPushButton(QStringLiteral("X"));
    photoClear_->setObjectName(QStringLiteral("clearPhotoButton"));
    scaleBox_ = new QCheckBox(QStringLiteral("1:1"));
    scaleBox_->setObjectName(QStringLiteral("scaleBox"));
    scaleBox_->setToolTip(QStringLiteral("Scaled  1 : 1"));
    photoButtons->addWidget(photoLoad_);
    photoButtons->addWidget(photoClear_);
    photoButtons->addWidget(scaleBox_);
    photoBox->addLayout(photoButtons);
    lower->addLayout(photoBox);
    right->addLayout(lower, 1);
    auto* launchRow = new QHBoxLayout;
    launchRow->addWidget(new QLabel(QStringLiteral("自訂功能鍵：")));
    // Adds four launch buttons numbered 1 to 4. Each click passes its zero-based index k to
    // launch, which checks the same ProFN flag that showProgram uses to enable the button.
    for (int k = 0; k < 4; ++k) {
        auto* b = new QPushButton(QString::number(k + 1));
        b->setObjectName(QStringLiteral("launchButton%1").arg(k + 1));
        b->setFixedWidth(60);
        launchRow->addWidget(b);
        launchButtons_[size_t(k)] = b;
        connect(b, &QPushButton::clicked, this, [this, k] { launch(k); });
    }
    launchRow->addStretch();
    right->addLayout(launchRow);
    body->addLayout(right, 1);
    v->addLayout(body, 1);

    statusLabel_ = new QLabel;
    statusLabel_->setObjectName(QStringLiteral("statusLine"));
    statusLabel_->setFrameShape(QFrame::Panel);
    statusLabel_->setFrameShadow(QFrame::Sunken);
    v->addWidget(statusLabel_);

    connect(photoLoad_, &QPushButton::clicked, this, &ProgramListWindow::loadPhoto);
    connect(photoClear_, &QPushButton::clicked, this, &ProgramListWindow::clearPhoto);
    connect(scaleBox_, &QCheckBox::toggled, photoView_, &ProgramPhotoView::setOwnSize);
    // Programmatic fills set filling_, so each setCurrentCell during reload or showProgram does
    // not redraw the program, while a click on a new row does show it. The condition grid handler
    // also skips the edit modes, so a selection change never overwrites the boxes being edited.
    connect(programGrid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                if (!filling_ && row != previous)
                    showProgram();
            });
    connect(conditionGrid_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                if (!filling_ && row != previous && mode_ == Mode::Browse)
                    showCondition();
            });
    // eventFilter catches focus-in on either grid and uses it to decide which set of commands the
    // toolbar enables.
    programGrid_->installEventFilter(this);
    conditionGrid_->installEventFilter(this);

    // group_ indexes groups_. It is -1 when no group exists, which leaves the group label empty.
    groups_ = loadProgramGroups(db_);
    group_ = groups_.empty() ? -1 : 0;
    groupLabel_->setText(group_ >= 0 ? groups_.front().ProName.trimmed() : QString());
    setMode(Mode::Browse);
    reload(QString());
    enterGrid(Grid::Programs);
}

// Creates the ten tool buttons in the order of the Tool enum, so tools_[size_t(Tool::X)] finds
// each button. The tiles array and the tools array must keep that same order and length.
void ProgramListWindow::buildToolBar(QVBoxLayout* v)
{
    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("toolBar"));
    Icons::styleToolBar(bar);
    // The character and colour of each command's tile, in the order below.
    const std::array<std::pair<const char*, QColor>, 10> tiles{{
        {"群", QColor(90, 110, 180)},
        {"增", QColor(40, 140, 80)},
        {"修", QColor(40, 120, 200)},
        {"刪", QColor(200, 70, 60)},
        {"增", QColor(40, 140, 80)},
        {"修", QColor(40, 120, 200)},
        {"刪", QColor(200, 70, 60)},
        {"確", QColor(40, 120, 200)},
        {"棄", QColor(220, 130, 40)},
        {"離", QColor(200, 90, 60)},
    }};
    const std::array<std::tuple<const char*, QString, QString>, 10> tools{{
        {"groupsButton", QStringLiteral("群組資料"), QStringLiteral("編輯專家療程群組資料")},
        {"addProgramButton", QStringLiteral("新增療程"), QStringLiteral("新增專家療程")},
        {"changeProgramButton", QStringLiteral("修改療程"), QStringLiteral("修改專家療程")},
        {"deleteProgramButton", QStringLiteral("刪除療程"), QStringLiteral("刪除一筆專家療程")},
        {"addConditionButton", QStringLiteral("新增條件"),
         QStringLiteral("新增一筆療程判斷條件判斷條件")},
        {"changeConditionButton", QStringLiteral("修改條件"),
         QStringLiteral("修改療程判斷條件內容")},
        {"deleteConditionButton", QStringLiteral("刪除條件"),
         QStringLiteral("刪除一筆療程判斷條件")},
        {"confirmButton", QStringLiteral("確認異動"), QStringLiteral("確認異動資料")},
        {"dropButton", QStringLiteral("放  棄"), QStringLiteral("放棄資料的異動")},
        {"leaveButton", QStringLiteral("離  開"), QStringLiteral("離開本系統")},
    }};
    for (size_t i = 0; i < tools.size(); ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(std::get<0>(tools[i])));
        b->setText(std::get<1>(tools[i]));
        b->setToolTip(std::get<2>(tools[i]));
        Icons::setToolTile(b, QString::fromUtf8(tiles[i].first), tiles[i].second);
        b->setMinimumWidth(72);
        bar->addWidget(b);
        tools_[i] = b;
    }
    v->addWidget(bar);
    connect(tools_[size_t(Tool::Groups)], &QToolButton::clicked, this,
            &ProgramListWindow::openGroups);
    connect(tools_[size_t(Tool::AddProgram)], &QToolButton::clicked, this,
            &ProgramListWindow::addProgram);
    connect(tools_[size_t(Tool::ChangeProgram)], &QToolButton::clicked, this,
            &ProgramListWindow::changeProgram);
    connect(tools_[size_t(Tool::DeleteProgram)], &QToolButton::clicked, this,
            &ProgramListWindow::deleteProgram);
    connect(tools_[size_t(Tool::AddCondition)], &QToolButton::clicked, this,
            &ProgramListWindow::addCondition);
    connect(tools_[size_t(Tool::ChangeCondition)], &QToolButton::clicked, this,
            &ProgramListWindow::changeCondition);
    connect(tools_[size_t(Tool::DeleteCondition)], &QToolButton::clicked, this,
            &ProgramListWindow::deleteCondition);
    connect(tools_[size_t(Tool::Confirm)], &QToolButton::clicked, this, [this] { confirm(); });
    connect(tools_[size_t(Tool::Drop)], &QToolButton::clicked, this, &ProgramListWindow::drop);
    // Leave accepts the dialog and so bypasses the reject override; refreshTools enables it only
    // in browse mode.
    connect(tools_[size_t(Tool::Leave)], &QToolButton::clicked, this, &QDialog::accept);
}

// Builds the four condition group boxes: the state group with items 1 to 5 plus the energy range
// row, the age and sex group, twelve meridian items (6 to 17) and five five-element items (18 to
// 22). Item p always lives at index p - 1 of nameBoxes_, firstBoxes_ and secondBoxes_.
QWidget* ProgramListWindow::buildConditionBoxes()
{
    auto* w = new QWidget;
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    // Adds item p at grid row r. secondBoxes_ stays null for items 3 and 5, and boxes and setBoxes
    // both check for that null.
    const auto addRow = [this](QGridLayout* g, int p, int r) {
        const auto i = size_t(p - 1);
        nameBoxes_[i] = new QCheckBox(conditionItemLabel(p));
        nameBoxes_[i]->setObjectName(QStringLiteral("itemBox%1").arg(p));
        firstBoxes_[i] = new QCheckBox(firstBoxText(p));
        firstBoxes_[i]->setObjectName(QStringLiteral("firstBox%1").arg(p));
        g->addWidget(nameBoxes_[i], r, 0);
        g->addWidget(firstBoxes_[i], r, 1);
        if (const QString second = secondBoxText(p); !second.isEmpty()) {
            secondBoxes_[i] = new QCheckBox(second);
            secondBoxes_[i]->setObjectName(QStringLiteral("secondBox%1").arg(p));
            g->addWidget(secondBoxes_[i], r, 2);
        }
    };
    // Returns the new group box together with its grid layout, so callers can add rows and then
    // place the box.
    const auto box = [](const QString& title) {
        auto* b = new QGroupBox(title);
        auto* g = new QGridLayout(b);
        g->setVerticalSpacing(1);
        g->setContentsMargins(4, 2, 4, 2);
        return std::pair{b, g};
    };

    auto* leftColumn = new QVBoxLayout;
    auto [stateBox, sg] = box(QStringLiteral("體能精神狀態條件"));
    for (int p = 1; p <= 5; ++p)
        addRow(sg, p, p - 1);
    rangeBox_ = new QCheckBox(QStringLiteral("範圍"));
    rangeBox_->setObjectName(QStringLiteral("rangeBox"));
    comparison_ = new QComboBox;
    comparison_->setObjectName(QStringLiteral("comparison"));
    comparison_->addItems(
        {QStringLiteral("等於 ="), QStringLiteral("大於 >"), QStringLiteral("小於 <")});
    // No comparison is chosen until range mode is turned on; the rangeBox_ handler then picks the
    // first entry.
    comparison_->setCurrentIndex(-1);
    energy_ = new QSpinBox;
    energy_->setObjectName(QStringLiteral("energyControl"));
    energy_->setRange(0, 200);
    sg->addWidget(rangeBox_, 5, 0);
    sg->addWidget(comparison_, 5, 1);
    sg->addWidget(energy_, 5, 2);
    leftColumn->addWidget(stateBox);

    auto [ageBox, ag] = box(QStringLiteral("年齡條件"));
    ageAtLeast_ = new QCheckBox(QStringLiteral("大於等於"));
    ageAtLeast_->setObjectName(QStringLiteral("ageAtLeastBox"));
    ageAtMost_ = new QCheckBox(QStringLiteral("小於等於"));
    ageAtMost_->setObjectName(QStringLiteral("ageAtMostBox"));
    ageLow_ = new QSpinBox;
    ageLow_->setObjectName(QStringLiteral("ageLowControl"));
    ageLow_->setRange(0, 100);
    ageHigh_ = new QSpinBox;
    ageHigh_->setObjectName(QStringLiteral("ageHighControl"));
    ageHigh_->setRange(0, 100);
    sexBox_ = new QCheckBox(QStringLiteral("性別條件"));
    sexBox_->setObjectName(QStringLiteral("sexBox"));
    male_ = new QRadioButton(QStringLiteral("男性"));
    male_->setObjectName(QStringLiteral("maleButton"));
    female_ = new QRadioButton(QStringLiteral("女性"));
    female_->setObjectName(QStringLiteral("femaleButton"));
    male_->setChecked(true);
    ag->addWidget(ageAtLeast_, 0, 0);
    ag->addWidget(ageLow_, 0, 1);
    ag->addWidget(ageAtMost_, 1, 0);
    ag->addWidget(ageHigh_, 1, 1);
    ag->addWidget(sexBox_, 2, 0);
    auto* sexRow = new QHBoxLayout;
    sexRow->addWidget(male_);
    sexRow->addWidget(female_);
    ag->addLayout(sexRow, 2, 1);
    leftColumn->addWidget(ageBox);
    leftColumn->addStretch();
    h->addLayout(leftColumn);

    auto [meridianBox, mg] = box(QStringLiteral("個別經絡條件"));
    for (int p = 6; p <= 17; ++p)
        addRow(mg, p, p - 6);
    h->addWidget(meridianBox, 0, Qt::AlignTop);
    auto [elementBox, eg] = box(QStringLiteral("五行條件"));
    for (int p = 18; p <= 22; ++p)
        addRow(eg, p, p - 18);
    h->addWidget(elementBox, 0, Qt::AlignTop);
    conditionGroups_ = {stateBox, ageBox, meridianBox, elementBox};

    // Turning the range on with no comparison selects "等於 =", so a range condition never keeps an
    // index of -1. Turning it off leaves the index as it is.
    connect(rangeBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (on && comparison_->currentIndex() < 0)
            comparison_->setCurrentIndex(0);
        refreshControls();
    });
    // refreshControls enables the spin box or radio buttons that belong to each checked box.
    connect(ageAtLeast_, &QCheckBox::toggled, this, &ProgramListWindow::refreshControls);
    connect(ageAtMost_, &QCheckBox::toggled, this, &ProgramListWindow::refreshControls);
    connect(sexBox_, &QCheckBox::toggled, this, &ProgramListWindow::refreshControls);
    // Moving the low age runs the current boxes through ConditionBoxes::setAgeLow and writes back
    // whatever high age it leaves. Setting ageHigh_ fires the other handler in turn, and the
    // exchange stops once no value changes, since QSpinBox signals only real changes. filling_
    // skips all this while setBoxes loads both values, so stored pairs appear as they are.
    connect(ageLow_, &QSpinBox::valueChanged, this, [this](int value) {
        if (filling_)
            return;
        ConditionBoxes b = boxes();
        b.setAgeLow(value);
        ageHigh_->setValue(b.ageHigh);
    });
    connect(ageHigh_, &QSpinBox::valueChanged, this, [this](int value) {
        if (filling_)
            return;
        ConditionBoxes b = boxes();
        b.setAgeHigh(value);
        ageLow_->setValue(b.ageLow);
    });
    return w;
}

// Only focus is watched, and the event is passed on unchanged so the grids still receive it.
bool ProgramListWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == programGrid_)
            enterGrid(Grid::Programs);
        else if (watched == conditionGrid_)
            enterGrid(Grid::Conditions);
    }
    return QDialog::eventFilter(watched, event);
}

// Closes only while browsing, so Escape is ignored during a condition edit and confirm or drop
// must end it.
void ProgramListWindow::reject()
{
    // A pending change is confirmed or dropped first.
    if (mode_ == Mode::Browse)
        QDialog::reject();
}

QString ProgramListWindow::statusText() const
{
    return status_;
}
QString ProgramListWindow::countText() const
{
    return countLabel_->text();
}
QString ProgramListWindow::groupName() const
{
    return groupLabel_->text();
}

// Returns a pointer into programs_. After the next reload replaces the vector, the pointer may no
// longer refer to the same program, so callers copy what they need first.
const ExpertProgram* ProgramListWindow::program() const
{
    const int r = currentProgram();
    return r >= 0 ? &programs_[size_t(r)] : nullptr;
}

// The grid row equals the index in programs_ because reload writes one row per program, in order.
// A row outside programs_ counts as none.
int ProgramListWindow::currentProgram() const
{
    const int r = programGrid_->currentRow();
    return r >= 0 && r < int(programs_.size()) ? r : -1;
}

// Returns -1 when no program is selected, even if the condition grid still shows a row.
int ProgramListWindow::currentCondition() const
{
    const ExpertProgram* p = program();
    const int r = conditionGrid_->currentRow();
    return p && r >= 0 && r < int(p->conditions.size()) ? r : -1;
}

// Out-of-range rows, such as -1, are ignored; column 1 holds the program number.
void ProgramListWindow::selectProgram(int row)
{
    if (row >= 0 && row < programGrid_->rowCount())
        programGrid_->setCurrentCell(row, 1);
}

// Selects column 2, the condition name. In browse mode this fires the grid signal and shows the
// condition in the boxes; out-of-range rows such as -1 are ignored.
void ProgramListWindow::selectCondition(int row)
{
    if (row >= 0 && row < conditionGrid_->rowCount())
        conditionGrid_->setCurrentCell(row, 2);
}

// Reloads every program from the database and rebuilds the program grid. It then selects the
// program whose trimmed number matches proNo regardless of case, falling back to the first row;
// for example, proNo " a01" selects a row listing "A01". If several rows match, the last one wins.
// A conditionMkey of 0 leaves the first condition selected; any other value selects the condition
// with that MKEY.
void ProgramListWindow::reload(const QString& proNo, int conditionMkey)
{
    programs_ = loadPrograms(db_);
    // With filling_ set, the setCurrentCell below does not trigger showProgram. showProgram is
    // called once, explicitly, after the grid is complete.
    filling_ = true;
    programGrid_->setRowCount(int(programs_.size()));
    int row = programs_.empty() ? -1 : 0;
    for (int r = 0; r < int(programs_.size()); ++r) {
        const ExpertProgram& p = programs_[size_t(r)];
        programGrid_->setItem(r, 0, cell(QString::number(r + 1)));
        programGrid_->setItem(r, 1, cell(p.ProNo.trimmed()));
        programGrid_->setItem(r, 2, cell(p.ProName.trimmed()));
        if (!proNo.isEmpty() &&
            p.ProNo.trimmed().compare(proNo.trimmed(), Qt::CaseInsensitive) == 0)
            row = r;
    }
    if (row >= 0)
        programGrid_->setCurrentCell(row, 1);
    filling_ = false;
    showProgram();
    // selectCondition runs after filling_ is cleared, so the selection change reaches
    // showCondition as long as mode_ is Browse.
    if (const ExpertProgram* p = program(); p && conditionMkey != 0)
        for (int r = 0; r < int(p->conditions.size()); ++r)
            if (p->conditions[size_t(r)].MKEY == conditionMkey)
                selectCondition(r);
}

// Refreshes everything that depends on the current program: the condition grid (with its first row
// selected), description, scale box, photo, launch buttons, condition boxes, count line and
// toolbar. With no program, all of these are emptied.
void ProgramListWindow::showProgram()
{
    const ExpertProgram* p = program();
    filling_ = true;
    const int n = p ? int(p->conditions.size()) : 0;
    conditionGrid_->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        const ProgramCondition& c = p->conditions[size_t(r)];
        conditionGrid_->setItem(r, 0, cell(QString::number(r + 1)));
        conditionGrid_->setItem(r, 1, cell(c.ProFlg ? QStringLiteral("X") : QString()));
        conditionGrid_->setItem(r, 2, cell(c.ProSubN.trimmed()));
        conditionGrid_->setItem(r, 3, cell(c.ProNote.trimmed()));
    }
    if (n > 0)
        conditionGrid_->setCurrentCell(0, 2);
    filling_ = false;
    description_->setPlainText(p ? p->ProData : QString());
    filling_ = true;
    scaleBox_->setChecked(p && p->ProScal);
    filling_ = false;
    showPhoto(p ? p->ProPict : QByteArray(), p && p->ProScal);
    // Button k is enabled when character k of ProFN is "1". With ProFN "1010", buttons 1 and 3 are
    // enabled, and a ProFN shorter than k+1 characters gives an empty mid, which disables the
    // button.
    for (int k = 0; k < 4; ++k) {
        QPushButton* b = launchButtons_[size_t(k)];
        b->setEnabled(p && p->ProFN.mid(k, 1) == QLatin1String("1"));
        b->setToolTip(p ? p->ProScrp[size_t(k)] : QString());
    }
    showCondition();
    refreshCounts();
    refreshTools();
}

// With no current condition, a default-constructed record is shown, which clears the boxes and the
// texts.
void ProgramListWindow::showCondition()
{
    const ExpertProgram* p = program();
    const int r = currentCondition();
    const ProgramCondition c = r >= 0 ? p->conditions[size_t(r)] : ProgramCondition{};
    setBoxes(ShowCondition(c));
    setConditionTexts(c.ProSubN, c.ProNote, c.ProFlg);
}

void ProgramListWindow::setConditionTexts(const QString& name, const QString& note, bool required)
{
    subNameBox_->setText(name);
    noteBox_->setText(note);
    requiredBox_->setChecked(required);
}

void ProgramListWindow::showPhoto(const QByteArray& bytes, bool ownSize)
{
    photoView_->setPhoto(programPhoto(bytes));
    photoView_->setOwnSize(ownSize);
}

// Builds the count line from the number of programs, formatted by Format::integer with 6, and the
// current program's condition count. For a program with 3 conditions, the bracket reads "[ 3 ]".
void ProgramListWindow::refreshCounts()
{
    const ExpertProgram* p = program();
    countLabel_->setText(QStringLiteral("療程總計:") +
                         Format::integer(qint64(programs_.size()), 6) + QStringLiteral("  -  [ ") +
                         QString::number(p ? p->conditions.size() : 0) + QStringLiteral(" ]"));
}

// Reads every widget into a ConditionBoxes; items without a second box read as unchecked.
ConditionBoxes ProgramListWindow::boxes() const
{
    ConditionBoxes b;
    for (size_t i = 0; i < size_t(ConditionItemCount); ++i) {
        b.mandatory[i] = nameBoxes_[i]->isChecked();
        b.first[i] = firstBoxes_[i]->isChecked();
        b.second[i] = secondBoxes_[i] && secondBoxes_[i]->isChecked();
    }
    b.rangeMode = rangeBox_->isChecked();
    b.comparison = comparison_->currentIndex();
    b.energy = energy_->value();
    b.ageAtLeast = ageAtLeast_->isChecked();
    b.ageAtMost = ageAtMost_->isChecked();
    b.ageLow = ageLow_->value();
    b.ageHigh = ageHigh_->value();
    b.sexCondition = sexBox_->isChecked();
    b.female = female_->isChecked();
    return b;
}

// Writes b into the widgets with filling_ set, so the age handlers do not adjust the pair, then
// refreshes which controls are enabled.
void ProgramListWindow::setBoxes(const ConditionBoxes& b)
{
    filling_ = true;
    for (size_t i = 0; i < size_t(ConditionItemCount); ++i) {
        nameBoxes_[i]->setChecked(b.mandatory[i]);
        firstBoxes_[i]->setChecked(b.first[i]);
        if (secondBoxes_[i])
            secondBoxes_[i]->setChecked(b.second[i]);
    }
    rangeBox_->setChecked(b.rangeMode);
    // In range mode, a missing comparison (-1) is shown as index 0; outside range mode, -1 leaves
    // the combo empty.
    comparison_->setCurrentIndex(b.rangeMode ? std::max(0, b.comparison) : b.comparison);
    energy_->setValue(b.energy);
    ageAtLeast_->setChecked(b.ageAtLeast);
    ageAtMost_->setChecked(b.ageAtMost);
    ageLow_->setValue(b.ageLow);
    ageHigh_->setValue(b.ageHigh);
    sexBox_->setChecked(b.sexCondition);
    (b.female ? female_ : male_)->setChecked(true);
    filling_ = false;
    refreshControls();
}

// In browse mode all editing groups and photo buttons are disabled. Inside them, each dependent
// control follows its check box; for example, with the range box checked, item 1's first and
// second boxes are disabled while the comparison and energy controls are enabled.
void ProgramListWindow::refreshControls()
{
    const bool editing = mode_ != Mode::Browse;
    conditionData_->setEnabled(editing);
    for (QGroupBox* g : conditionGroups_)
        g->setEnabled(editing);
    photoLoad_->setEnabled(editing);
    photoClear_->setEnabled(editing);
    scaleBox_->setEnabled(editing);
    firstBoxes_[0]->setEnabled(!rangeBox_->isChecked());
    secondBoxes_[0]->setEnabled(!rangeBox_->isChecked());
    comparison_->setEnabled(rangeBox_->isChecked());
    energy_->setEnabled(rangeBox_->isChecked());
    ageLow_->setEnabled(ageAtLeast_->isChecked());
    ageHigh_->setEnabled(ageAtMost_->isChecked());
    male_->setEnabled(sexBox_->isChecked());
    female_->setEnabled(sexBox_->isChecked());
}

// Locks both grids outside browse mode, so the selection cannot move away from the condition being
// edited.
void ProgramListWindow::setMode(Mode mode)
{
    mode_ = mode;
    switch (mode) {
    case Mode::Browse:
        status_ = browseStatus;
        break;
    case Mode::AddCondition:
        status_ = QStringLiteral("【新增條件模式】");
        break;
    case Mode::ChangeCondition:
        status_ = QStringLiteral("【修改療程模式】");
        break;
    }
    statusLabel_->setText(status_);
    programGrid_->setEnabled(mode == Mode::Browse);
    conditionGrid_->setEnabled(mode == Mode::Browse);
    refreshControls();
    refreshTools();
}

// Marks the entered grid by colouring its header, then refreshes the toolbar, because refreshTools
// picks program or condition commands by this choice.
void ProgramListWindow::enterGrid(Grid g)
{
    entered_ = g;
    const QString active =
        QStringLiteral("QHeaderView::section { background-color: rgb(255,176,128); }");
    programGrid_->horizontalHeader()->setStyleSheet(g == Grid::Programs ? active : QString());
    conditionGrid_->horizontalHeader()->setStyleSheet(g == Grid::Conditions ? active : QString());
    refreshTools();
}

// Outside browse mode, only confirm and drop stay enabled. In browse mode, the program commands
// follow the program grid and the condition commands follow the condition grid. Change and delete
// also need a program, and for conditions a program with at least one condition.
void ProgramListWindow::refreshTools()
{
    const auto set = [this](Tool t, bool on) { tools_[size_t(t)]->setEnabled(on); };
    if (mode_ != Mode::Browse) {
        for (QToolButton* b : tools_)
            b->setEnabled(false);
        set(Tool::Confirm, true);
        set(Tool::Drop, true);
        return;
    }
    const ExpertProgram* p = program();
    const bool programs = entered_ == Grid::Programs;
    const bool hasCondition = p && !p->conditions.empty();
    set(Tool::Groups, true);
    set(Tool::AddProgram, programs);
    set(Tool::ChangeProgram, programs && p);
    set(Tool::DeleteProgram, programs && p);
    set(Tool::AddCondition, !programs && p);
    set(Tool::ChangeCondition, !programs && hasCondition);
    set(Tool::DeleteCondition, !programs && hasCondition);
    set(Tool::Confirm, false);
    set(Tool::Drop, false);
    set(Tool::Leave, true);
}

// Hides this dialog while the group window runs modally, then shows it again. The group label is
// re-read from the returned index, and an out-of-range value gives an empty label.
void ProgramListWindow::openGroups()
{
    if (mode_ != Mode::Browse)
        return;
    QWidget::setVisible(false); // hidden without ending this window's own loop
    ProgramGroupWindow w(groups_, group_, this);
    w.exec();
    QWidget::setVisible(true);
    group_ = w.currentGroup();
    groupLabel_->setText(group_ >= 0 && group_ < int(groups_.size())
                             ? groups_[size_t(group_)].ProName.trimmed()
                             : QString());
}

// Opens the program edit window for a new program or for a copy of the current one. Afterwards the
// program grid is reloaded and selects the program number the window returned on acceptance, or
// the previous program if the window was cancelled.
void ProgramListWindow::openEditWindow(bool add)
{
    if (mode_ != Mode::Browse || (!add && !program()))
        return;
    const QString remembered = program() ? program()->ProNo : QString();
    QWidget::setVisible(false); // hidden without ending this window's own loop
    QString proNo = remembered;
    {
        ProgramEditWindow w(db_,
                            add ? ProgramEditWindow::Mode::New : ProgramEditWindow::Mode::Change,
                            program() ? *program() : ExpertProgram{}, playSoundCue_, this);
        if (w.exec() == QDialog::Accepted)
            proNo = w.programNo();
    }
    QWidget::setVisible(true);
    reload(proNo);
}

void ProgramListWindow::addProgram()
{
    openEditWindow(true);
}
void ProgramListWindow::changeProgram()
{
    openEditWindow(false);
}

// Asks before deleting the current program, then reloads and keeps a nearby selection. The program
// is copied into doomed because reload replaces programs_, which p points into.
void ProgramListWindow::deleteProgram()
{
    const ExpertProgram* p = program();
    if (mode_ != Mode::Browse || !p)
        return;
    if (playSoundCue_)
        playSoundCue_(1);
    status_ = QStringLiteral("【刪除療程模式】");
    statusLabel_->setText(status_);
    const int row = currentProgram();
    const ExpertProgram doomed = *p;
    if (ShowMessageDialog(MessageKind::WarningQuestion,
                          QStringLiteral("您確定要刪除【") + doomed.ProName.trimmed() +
                              QStringLiteral("】這筆療程群組嗎 ?"),
                          this, DefaultAnswer::No)) {
        const StoreStatus st = vyra::deleteProgram(db_, doomed.MKEY);
        if (!st)
            ShowMessageDialog(MessageKind::Error, QStringLiteral("療程無法刪除：") + st.message,
                              this);
    }
    // The row after the deleted one takes its place.
    QString next;
    // Picks the neighbouring program to select. For 5 programs, deleting row 4 picks row 3 and
    // deleting row 1 picks row 2; deleting the only program leaves next empty.
    if (row + 1 < int(programs_.size()))
        next = programs_[size_t(row + 1)].ProNo;
    else if (row > 0)
        next = programs_[size_t(row - 1)].ProNo;
    setMode(Mode::Browse);
    // If loadProgram still finds the MKEY, because the answer was No or the delete failed, the
    // same program stays selected; otherwise the neighbour chosen above is. setMode runs first so
    // the browse status text replaces the delete text.
    reload(loadProgram(db_, doomed.MKEY) ? doomed.ProNo : next);
}

// Starts editing by copying the condition, or a new one tied to the program number and not
// required, into editing_. The program's photo goes into editPhoto_, so confirm passes the
// existing photo when it was not touched. setBoxes runs after setMode, so its refreshControls sees
// edit mode.
void ProgramListWindow::editCondition(bool add)
{
    const ExpertProgram* p = program();
    if (mode_ != Mode::Browse || !p || (!add && currentCondition() < 0))
        return;
    if (add) {
        editing_ = ProgramCondition{};
        editing_.ProNo = p->ProNo;
        editing_.ProFlg = false;
    } else {
        editing_ = p->conditions[size_t(currentCondition())];
    }
    editPhoto_ = p->ProPict;
    setMode(add ? Mode::AddCondition : Mode::ChangeCondition);
    setBoxes(ShowCondition(editing_));
    setConditionTexts(editing_.ProSubN, editing_.ProNote, editing_.ProFlg);
    subNameBox_->setFocus();
}

void ProgramListWindow::addCondition()
{
    editCondition(true);
}
void ProgramListWindow::changeCondition()
{
    editCondition(false);
}

// Stores the edited condition and returns true, or shows the store error and returns false while
// staying in edit mode. editing_ supplies the fields the boxes don't cover, such as the MKEY of a
// changed condition. EncodeCondition fills in the box values, and the texts and program number are
// set last.
bool ProgramListWindow::confirm()
{
    const ExpertProgram* p = program();
    if (mode_ == Mode::Browse || !p)
        return false;
    ProgramCondition c = editing_;
    EncodeCondition(boxes(), c);
    c.ProSubN = subNameBox_->text();
    c.ProNote = noteBox_->text();
    c.ProFlg = requiredBox_->isChecked();
    c.ProNo = p->ProNo;
    const StoreStatus st =
        storeConditionAndPhoto(db_, c, p->MKEY, scaleBox_->isChecked(), editPhoto_);
    if (!st) {
        ShowMessageDialog(MessageKind::Error, QStringLiteral("條件資料無法儲存：") + st.message,
                          this);
        return false;
    }
    // Copied before setMode and reload, because p points into programs_, which reload replaces.
    const QString proNo = p->ProNo;
    setMode(Mode::Browse);
    // Reselects the program and the condition whose MKEY equals c.MKEY as it stands after the
    // store call.
    reload(proNo, c.MKEY);
    enterGrid(Grid::Conditions);
    return true;
}

// Discards the edit without touching the database. programs_ still holds the stored values, so
// showProgram redraws them, photo included. The previous condition row is then reselected; -1,
// from adding to a program with no conditions, is ignored by selectCondition.
void ProgramListWindow::drop()
{
    if (mode_ == Mode::Browse)
        return;
    const int row = currentCondition();
    setMode(Mode::Browse);
    showProgram();
    selectCondition(row);
    enterGrid(Grid::Conditions);
}

// Copies the condition and program number before reload replaces programs_. Whatever the answer to
// the question, the program is reloaded and the condition grid starts again at its first row.
void ProgramListWindow::deleteCondition()
{
    const int r = currentCondition();
    if (mode_ != Mode::Browse || r < 0)
        return;
    const ProgramCondition c = program()->conditions[size_t(r)];
    const QString proNo = program()->ProNo;
    if (playSoundCue_)
        playSoundCue_(1);
    status_ = QStringLiteral("【刪除條件模式】");
    statusLabel_->setText(status_);
    if (ShowMessageDialog(MessageKind::WarningQuestion,
                          QStringLiteral("您確定要刪除【") + c.ProSubN.trimmed() +
                              QStringLiteral("】這筆條件嗎 ?"),
                          this, DefaultAnswer::No)) {
        const StoreStatus st = vyra::deleteCondition(db_, c.MKEY);
        if (!st)
            ShowMessageDialog(MessageKind::Error, QStringLiteral("條件無法刪除：") + st.message,
                              this);
    }
    setMode(Mode::Browse);
    reload(proNo);
    enterGrid(Grid::Conditions);
}

// Replaces editPhoto_ only after a chosen file is read successfully. A cancelled dialog returns an
// empty name and changes nothing; a read failure shows the message readPictureFile put into
// failure.
void ProgramListWindow::loadPhoto()
{
    if (mode_ == Mode::Browse)
        return;
    const QString name = chooseProgramFile(this, QStringLiteral("照片"), pictureFilter);
    if (name.isEmpty())
        return;
    QString failure;
    if (const auto bytes = readPictureFile(name, &failure)) {
        editPhoto_ = *bytes;
        showPhoto(editPhoto_, scaleBox_->isChecked());
    } else {
        ShowMessageDialog(MessageKind::Warning, failure, this);
    }
}

// Empties editPhoto_, so confirm passes an empty photo to the store.
void ProgramListWindow::clearPhoto()
{
    if (mode_ == Mode::Browse)
        return;
    editPhoto_.clear();
    showPhoto(editPhoto_, scaleBox_->isChecked());
}

// Re-checks the ProFN flag, so a direct call for a disabled slot does nothing. The program path
// and parameters are trimmed before launching.
void ProgramListWindow::launch(int k)
{
    const ExpertProgram* p = program();
    if (!p || p->ProFN.mid(k, 1) != QLatin1String("1"))
        return;
    LaunchExternalFrom(this, p->ProPrg[size_t(k)].trimmed(), p->ProParm[size_t(k)].trimmed());
}

} // namespace vyra
