#include "analysis/widgets/tekany.h"

#include "analysis/widgets/analysisparts.h"
#include "analysis/widgets/analysisrecords.h"
#include "analysis/widgets/chartcanvas.h"
#include "core/daynumber.h"
#include "core/formats.h"
#include "device/instrumentlink.h"
#include "practice/widgets/messagedialog.h"
#include "programs/matching.h"
#include "store/qualityscore.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vyra {

namespace {

const QColor ScoreGreen(53, 210, 45);
const QColor BarYellow(251, 214, 4);
const QColor Olive(128, 128, 0);
const QColor RowLabelOrange(238, 149, 21);

QLabel* label(const QString& text, QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    return l;
}

void setColour(QLabel* l, const QColor& c, bool bold = false)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
}

QString oneDecimal(double v)
{
    return QString::asprintf("%.1f", v);
}

// Colour of a bar or value by class: 0 green, +-3 red, otherwise yellow.
QColor indexColour(int cls)
{
    if (cls == 0)
        return ScoreGreen;
    if (std::abs(cls) >= 3)
        return Qt::red;
    return BarYellow;
}

QColor autonomicColour(int cls)
{
    if (cls == 0)
        return ScoreGreen;
    if (cls >= 3)
        return Qt::red;
    return BarYellow;
}

struct ChoiceText
{
    const char* status;
};

// The first status-bar text of a chart choice.
QString chartStatus(int group, int choice)
{
    switch (group) {
    case 1: {
        static const char* const t[] = {"五大辨證系數的平衡狀態分析", "身體能量評分系統",
                                         "本圖比較身體自律神經平衡度", "檢測品質分析"};
        return choice >= 1 && choice <= 4 ? QString::fromUtf8(t[choice - 1]) : QString();
    }
    case 2: return QStringLiteral("【平均體能】為基準中線的數據,每一受測者均不相同");
    case 3:
        return choice <= 2 ? QStringLiteral("本圖為比較陰臟與陽腑間的氣血平衡狀態，兩點之間差距越小越好")
                           : QStringLiteral("本圖為比較陰臟與陽腑間的氣血平衡狀態");
    case 4:
        return choice <= 2
                   ? QStringLiteral("本圖為比較身體左側與右側表裡經絡的氣血平衡狀態，兩點之間差距越小越好")
                   : QStringLiteral("本圖為比較身體左側與右側表裡經絡的氣血平衡狀態");
    case 5: {
        static const char* const t[] = {"本圖為比較十二經絡之五行能量狀態", "本圖為比較陰臟之五行能量狀態",
                                         "本圖為比較陽腑之五行能量狀態"};
        return choice >= 1 && choice <= 3 ? QString::fromUtf8(t[choice - 1]) : QString();
    }
    case 6: return QStringLiteral("依照子午流注時間分析經絡狀態");
    }
    return {};
}

const char* const GroupHints[6] = {"整合分析圖", "經絡分析圖", "陰陽分析圖",
                                   "氣血分析圖", "五行分析圖", "循環分析圖"};

// Print option positions that are plain check boxes, with their captions.
struct PrintCheck
{
    int position;
    const char* caption;
};
const PrintCheck PrintChecks[] = {
    {2, "經絡測量數據資料"}, {41, "補償後數據值"}, {4, "身體能量狀態分析"},
    {5, "單經絡能量辨證"}, {15, "良導絡辨證"}, {14, "醫方建議-經絡配穴"},
    {16, "單方/複方建議"}, {6, "養生食療建議"}, {7, "專家療程建議"}, {11, "處置記錄"},
    {3, "經絡虛實分析圖-長條"}, {8, "經絡虛實分析圖-斜率曲線"}, {17, "良導絡分析圖"},
    {9, "經絡陰陽平衡圖(A)"}, {12, "經絡陰陽平衡圖(B)"}, {25, "陰陽虛實分析圖(A)"},
    {22, "陰陽虛實分析圖(B)"}, {10, "經絡氣血平衡圖(A)"}, {13, "經絡氣血平衡圖(B)"},
    {24, "氣血虛實分析圖(A)"}, {21, "氣血虛實分析圖(B)"}, {19, "能量平衡分析圖"},
    {26, "能量組合指標分析圖  - E.C.I."}, {18, "自律神經平衡圖"}, {27, "測量品質分析圖"},
    {23, "能量循環分析圖(A) - 子午流注"}, {20, "能量循環分析圖(B) - 子午流注"},
    {28, "五行分析圖 (整合)"}, {29, "五行分析圖 (陰臟)"}, {30, "五行分析圖 (陽腑)"},
    {33, "頁首空間"}, {39, "報表抬頭"}, {40, "受測者資料"}, {43, "頁碼"},
};

QPlainTextEdit* pane()
{
    auto* e = new QPlainTextEdit;
    e->setReadOnly(true);
    return e;
}

} // namespace

// ---------------------------------------------------------------------------

TEkany::TEkany(Workspace& workspace, AnalysisRecords& records, QWidget* parent)
    : QDialog(parent)
    , ws_(workspace)
    , records_(records)
{
    setObjectName(QStringLiteral("TEkany"));
    setWindowTitle(QStringLiteral("資料分析"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(992, 713);

    rowsModel_ = new MeasurementRowsModel(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 0);
    outer->setSpacing(2);
    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildConditionPage(), QStringLiteral("體能狀況"));
    PageControl1->addTab(buildChartsPage(), QStringLiteral("分析圖表"));
    PageControl1->addTab(buildMeridiansPage(), QStringLiteral("經絡分析"));
    PageControl1->addTab(buildPrescriptionsPage(), QStringLiteral("醫方資料"));
    PageControl1->addTab(buildLifestylePage(), QStringLiteral("養生建議"));
    PageControl1->addTab(buildProgramsPage(), QStringLiteral("專家療程"));
    PageControl1->addTab(buildNotesPage(), QStringLiteral("處置記錄"));
    PageControl1->addTab(buildPrintPage(), QStringLiteral("資料列印"));
    outer->addWidget(PageControl1, 1);

    auto* bottom = new QHBoxLayout;
    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    statusHint_ = new QLabel;
    statusHint_->setObjectName(QStringLiteral("statusHint"));
    statusNotice_ = new QLabel(
        QStringLiteral("本功能所有資料僅供研究參考，身體不適仍應洽詢專業醫師。"));
    status->addWidget(statusHint_, 1);
    status->addWidget(statusNotice_);
    bottom->addWidget(status, 1);
    closeButton_ = new QPushButton(QStringLiteral("離  開"));
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(closeButton_);
    outer->addLayout(bottom);

    connect(PageControl1, &QTabWidget::currentChanged, this, &TEkany::onPageChanged);

    open();
}

TEkany::~TEkany()
{
    if (blinkTimer_)
        ws_.clock.cancel(blinkTimer_);
}

QString TEkany::pageHint(int page)
{
    static const char* const hints[PageCount] = {
        "【性別】會影響部份辨證,請留意其正確性。",
        "【平均體能】為基準中線的數據,每一受測者均不相同。",
        "請至【辨證項目】中點選需要詳細說明的單經絡辨證項目。",
        "請至【辨證項目】中點選需要詳細說明的醫方建議資料。",
        "請至【食療項目】中點選需要詳細說明的食療資料。",
        "請至【辨證項目】中點選需要詳細說明的專家療程資料。",
        "請將症狀與處置資料詳細紀錄.",
        "當您選擇【開始列印】,系統將會把您在[列印資料選項]中勾選的資料列印出來.",
    };
    return page >= 0 && page < PageCount ? QString::fromUtf8(hints[page]) : QString();
}

QString TEkany::firstStatusText() const
{
    return statusHint_->text();
}

// --- page 0 ------------------------------------------------------------------

QWidget* TEkany::buildConditionPage()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    // Subject and measurement block.
    auto* subject = new QGroupBox(QStringLiteral("受測者資料"));
    auto* sg = new QGridLayout(subject);
    int r = 0;
    const auto addField = [&](const QString& caption, QLabel*& field, int row, int col) {
        sg->addWidget(label(caption), row, col);
        field = new QLabel;
        sg->addWidget(field, row, col + 1);
    };
    addField(QStringLiteral("編號:"), subjectNo_, r, 0);
    addField(QStringLiteral("姓名:"), subjectName_, r, 2);
    addField(QStringLiteral("性別:"), sex_, r++, 4);
    addField(QStringLiteral("生日:"), birthday_, r, 0);
    addField(QStringLiteral("年齡:"), presentAge_, r, 2);
    addField(QStringLiteral("電話:"), telephone_, r++, 4);
    addField(QStringLiteral("檢測日期:"), measuredDate_, r, 0);
    addField(QStringLiteral("時間:"), measuredTime_, r, 2);
    addField(QStringLiteral("受測時年齡:"), measuredAge_, r++, 4);
    sg->addWidget(label(QStringLiteral("測量模式:")), r, 0);
    potential_ = new QLabel;
    sg->addWidget(potential_, r, 1, 1, 2);
    potentialNote_ = new QLabel(QStringLiteral("以高電位能量評分"));
    setColour(potentialNote_, Qt::red);
    sg->addWidget(potentialNote_, r, 3, 1, 2);
    unfinished_ = new QLabel(QStringLiteral("Unfinished"));
    unfinished_->setObjectName(QStringLiteral("unfinished"));
    setColour(unfinished_, Qt::red, true);
    unfinished_->hide();
    sg->addWidget(unfinished_, r, 5);
    grid->addWidget(subject, 0, 0);

    // Measurement list.
    DBAdvGrid1 = new QTableView;
    DBAdvGrid1->setObjectName(QStringLiteral("DBAdvGrid1"));
    DBAdvGrid1->setModel(rowsModel_);
    DBAdvGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBAdvGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBAdvGrid1->verticalHeader()->hide();
    DBAdvGrid1->horizontalHeader()->setStretchLastSection(true);
    DBAdvGrid1->setFixedWidth(230);
    connect(DBAdvGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur, const QModelIndex&) {
                if (cur.isValid())
                    onRowChanged(cur.row());
            });
    DBAdvGrid1->setFixedHeight(150);
    grid->addWidget(DBAdvGrid1, 0, 1);

    // Values grid.
    auto* values = new QWidget;
    auto* vl = new QVBoxLayout(values);
    vl->setContentsMargins(0, 0, 0, 0);
    auto* vh = new QHBoxLayout;
    valuesToggle_ = new QPushButton;
    valuesToggle_->setObjectName(QStringLiteral("valuesToggle"));
    connect(valuesToggle_, &QPushButton::clicked, this, [this] { setValuesMode(!valuesMode_); });
    valuesTitle_ = new QLabel;
    valuesAverage_ = new QLabel;
    vh->addWidget(valuesToggle_);
    vh->addWidget(valuesTitle_, 1);
    vh->addWidget(label(QStringLiteral("Avg:")));
    vh->addWidget(valuesAverage_);
    vl->addLayout(vh);
    AdvStringGrid1 = new QTableWidget(3, 13);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    AdvStringGrid1->horizontalHeader()->hide();
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    AdvStringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AdvStringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AdvStringGrid1->setFixedHeight(3 * 26 + 2 * AdvStringGrid1->frameWidth());
    for (int i = 0; i < 3; ++i)
        AdvStringGrid1->setRowHeight(i, 26);
    vl->addWidget(AdvStringGrid1);
    grid->addWidget(values, 1, 0, 1, 2);

    // Balance grid and index box.
    auto* right = new QVBoxLayout;
    AdvStringGrid2 = new QTableWidget(14, 4);
    AdvStringGrid2->setObjectName(QStringLiteral("AdvStringGrid2"));
    AdvStringGrid2->horizontalHeader()->hide();
    AdvStringGrid2->verticalHeader()->hide();
    AdvStringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AdvStringGrid2->setSelectionMode(QAbstractItemView::NoSelection);
    AdvStringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    AdvStringGrid2->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    AdvStringGrid2->setFixedWidth(240);
    right->addWidget(AdvStringGrid2, 1);
    auto* box = new QGroupBox(QStringLiteral("能量組成平衡指標 E.C.I."));
    auto* bl = new QGridLayout(box);
    indexSelector_ = new QComboBox;
    indexSelector_->setObjectName(QStringLiteral("indexSelector"));
    indexSelector_->addItems({QStringLiteral(" Disable"), QStringLiteral("  E.C.I."),
                              QStringLiteral("Average")});
    connect(indexSelector_, &QComboBox::activated, this, [this](int i) { setIndexDisplay(i); });
    indexCaption_ = new QLabel;
    indexFigure_ = new QLabel;
    indexFigure_->setObjectName(QStringLiteral("indexFigure"));
    QFont ff = indexFigure_->font();
    ff.setPointSize(20);
    ff.setBold(true);
    indexFigure_->setFont(ff);
    setColour(indexFigure_, Qt::blue, true);
    bl->addWidget(indexSelector_, 0, 0);
    bl->addWidget(indexCaption_, 0, 1);
    bl->addWidget(indexFigure_, 1, 0, 1, 2, Qt::AlignCenter);
    right->addWidget(box);
    grid->addLayout(right, 0, 2, 3, 1);

    // Index rows.
    auto* indices = new QGroupBox;
    auto* il = new QGridLayout(indices);
    const QString captions[5] = {QStringLiteral("身體能量:"), QStringLiteral("精神狀態比值:"),
                                 QStringLiteral("左右肌骨系統:"), QStringLiteral("新陳代謝功能:"),
                                 QStringLiteral("自律神經平衡度:")};
    const int parts[5] = {150, 20, 20, 20, 40};
    for (int i = 0; i < 5; ++i) {
        IndexRow& row = indexRows_[i];
        auto* cap = label(captions[i]);
        cap->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        il->addWidget(cap, 2 * i, 0);
        row.figures = new QLabel;
        setColour(row.figures, Qt::blue);
        row.ratio = new QLabel;
        row.ratio->setObjectName(QStringLiteral("indexRatio%1").arg(i));
        row.range = new QLabel;
        setColour(row.range, Qt::blue);
        row.sentence = new QLabel;
        row.sentence->setObjectName(QStringLiteral("indexSentence%1").arg(i));
        row.bar = new PartsBar(parts[i]);
        row.bar->setObjectName(QStringLiteral("indexBar%1").arg(i));
        il->addWidget(row.figures, 2 * i, 1);
        il->addWidget(row.ratio, 2 * i, 2);
        il->addWidget(row.range, 2 * i, 3);
        il->addWidget(row.sentence, 2 * i, 4);
        il->addWidget(row.bar, 2 * i + 1, 1, 1, 4);
    }
    lowEnergyLamp0_ = new QLabel(QStringLiteral("●"));
    lowEnergyLamp0_->setObjectName(QStringLiteral("lowEnergyLamp0"));
    setColour(lowEnergyLamp0_, Qt::red);
    il->addWidget(lowEnergyLamp0_, 0, 5);
    il->setColumnStretch(4, 1);
    grid->addWidget(indices, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
    return page;
}

// --- page 1 ------------------------------------------------------------------

QWidget* TEkany::buildChartsPage()
{
    auto* page = new QWidget;
    auto* vl = new QVBoxLayout(page);
    vl->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    auto* groups = new QButtonGroup(page);
    for (int g = 1; g <= 6; ++g) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("groupButton%1").arg(g));
        b->setText(QString::number(g));
        b->setToolTip(QString::fromUtf8(GroupHints[g - 1]));
        b->setCheckable(true);
        groups->addButton(b, g);
        connect(b, &QToolButton::clicked, this, [this, g] { chooseChartGroup(g); });
        bar->addWidget(b);
        groupButtons_[g - 1] = b;
    }
    bar->addSpacing(16);
    auto* choices = new QButtonGroup(page);
    for (int c = 1; c <= 4; ++c) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("choiceButton%1").arg(c));
        b->setCheckable(true);
        choices->addButton(b, c);
        connect(b, &QToolButton::clicked, this, [this, c] { chooseChart(c); });
        bar->addWidget(b);
        choiceButtons_[c - 1] = b;
    }
    bar->addSpacing(16);
    chartCaption_ = new QLabel;
    chartCaption_->setObjectName(QStringLiteral("chartCaption"));
    QFont cf = chartCaption_->font();
    cf.setBold(true);
    chartCaption_->setFont(cf);
    setColour(chartCaption_, Qt::blue, true);
    bar->addWidget(chartCaption_, 1);
    lowEnergyLamp1_ = new QLabel(QStringLiteral("●"));
    setColour(lowEnergyLamp1_, Qt::red);
    lowEnergyLabel_ = new QLabel(QStringLiteral("平均能量過低"));
    lowEnergyLabel_->setObjectName(QStringLiteral("lowEnergyLabel"));
    setColour(lowEnergyLabel_, Qt::red, true);
    bar->addWidget(lowEnergyLamp1_);
    bar->addWidget(lowEnergyLabel_);
    loadRecordsButton_ = new QToolButton;
    loadRecordsButton_->setObjectName(QStringLiteral("loadRecordsButton"));
    loadRecordsButton_->setText(QStringLiteral("▤"));
    loadRecordsButton_->setToolTip(QStringLiteral("載入分析紀錄"));
    bar->addWidget(loadRecordsButton_);
    vl->addLayout(bar);

    auto* frame = new QWidget;
    frame->setFixedSize(ChartCanvas::CanvasWidth + 4, ChartCanvas::CanvasHeight + 4);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Qt::black);
    frame->setPalette(pal);
    canvas_ = new ChartCanvas(frame);
    canvas_->setObjectName(QStringLiteral("chartCanvas"));
    canvas_->move(2, 2);
    DBAdvGrid2 = new QTableView(frame);
    DBAdvGrid2->setObjectName(QStringLiteral("DBAdvGrid2"));
    DBAdvGrid2->setModel(rowsModel_);
    DBAdvGrid2->setSelectionModel(DBAdvGrid1->selectionModel());
    DBAdvGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBAdvGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    DBAdvGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBAdvGrid2->verticalHeader()->hide();
    DBAdvGrid2->horizontalHeader()->setStretchLastSection(true);
    DBAdvGrid2->setGeometry(ChartCanvas::CanvasWidth - 250, 2, 250, 300);
    DBAdvGrid2->hide();
    connect(loadRecordsButton_, &QToolButton::clicked, this,
            [this] { DBAdvGrid2->setVisible(!DBAdvGrid2->isVisible()); });
    connect(canvas_, &ChartCanvas::clicked, this, [this] { DBAdvGrid2->hide(); });
    vl->addWidget(frame, 0, Qt::AlignHCenter);
    vl->addStretch(1);
    return page;
}

// --- pages 2 to 5 --------------------------------------------------------------

namespace {

QWidget* listColumn(const QString& caption, QListWidget*& list, QVBoxLayout*& multiSlot)
{
    auto* w = new QWidget;
    w->setFixedWidth(260);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(label(caption));
    list = new QListWidget;
    l->addWidget(list, 1);
    multiSlot = new QVBoxLayout;
    l->addLayout(multiSlot, 1);
    return w;
}

} // namespace

QWidget* TEkany::buildMeridiansPage()
{
    auto* page = new QWidget;
    auto* hl = new QHBoxLayout(page);
    hl->addWidget(listColumn(QStringLiteral("單經絡分析"), findingList_, multiSlots_[0]));
    findingList_->setObjectName(QStringLiteral("findingList"));
    // The multi-meridian list moves to whichever advice page is shown.
    auto* multiBox = new QWidget;
    auto* ml = new QVBoxLayout(multiBox);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(label(QStringLiteral("多經絡分析")));
    multiList_ = new QListWidget;
    multiList_->setObjectName(QStringLiteral("multiMeridianList"));
    ml->addWidget(multiList_);
    multiSlots_[0]->addWidget(multiBox);
    auto* panes = new QVBoxLayout;
    panes->addWidget(label(QStringLiteral("詳細說明")));
    findingUpper_ = pane();
    findingUpper_->setObjectName(QStringLiteral("findingUpper"));
    panes->addWidget(findingUpper_, 3);
    panes->addWidget(label(QStringLiteral("良導絡辨症")));
    findingLower_ = pane();
    findingLower_->setObjectName(QStringLiteral("findingLower"));
    panes->addWidget(findingLower_, 1);
    hl->addLayout(panes, 1);
    connect(findingList_, &QListWidget::currentRowChanged, this, [this](int i) {
        if (i >= 0)
            showFinding(0, i);
    });
    connect(multiList_, &QListWidget::currentRowChanged, this, [this](int i) {
        if (i >= 0)
            showLibraryFinding(i);
    });
    return page;
}

QWidget* TEkany::buildPrescriptionsPage()
{
    auto* page = new QWidget;
    auto* hl = new QHBoxLayout(page);
    hl->addWidget(listColumn(QStringLiteral("單經絡分析"), prescriptionList_, multiSlots_[1]));
    prescriptionList_->setObjectName(QStringLiteral("prescriptionList"));
    auto* panes = new QVBoxLayout;
    panes->addWidget(label(QStringLiteral("詳細說明")));
    prescriptionPane_ = pane();
    prescriptionPane_->setObjectName(QStringLiteral("prescriptionPane"));
    panes->addWidget(prescriptionPane_, 1);
    hl->addLayout(panes, 1);
    connect(prescriptionList_, &QListWidget::currentRowChanged, this, [this](int i) {
        if (i >= 0)
            showFinding(2, i);
    });
    return page;
}

QWidget* TEkany::buildLifestylePage()
{
    auto* page = new QWidget;
    auto* hl = new QHBoxLayout(page);
    hl->addWidget(listColumn(QStringLiteral("單經絡分析"), dietList_, multiSlots_[2]));
    dietList_->setObjectName(QStringLiteral("dietList"));
    auto* panes = new QVBoxLayout;
    panes->addWidget(label(QStringLiteral("食物療法表列")));
    dietPane_ = pane();
    dietPane_->setObjectName(QStringLiteral("dietPane"));
    panes->addWidget(dietPane_, 1);
    hl->addLayout(panes, 1);
    connect(dietList_, &QListWidget::currentRowChanged, this, [this](int i) {
        if (i >= 0)
            showFinding(1, i);
    });
    return page;
}

QWidget* TEkany::buildProgramsPage()
{
    auto* page = new QWidget;
    auto* hl = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(label(QStringLiteral("專家療程")));
    programList_ = new QListWidget;
    programList_->setObjectName(QStringLiteral("programList"));
    programList_->setFixedWidth(260);
    left->addWidget(programList_, 1);
    hl->addLayout(left);
    auto* panes = new QVBoxLayout;
    panes->addWidget(label(QStringLiteral("詳細說明")));
    programPane_ = pane();
    programPane_->setObjectName(QStringLiteral("programPane"));
    panes->addWidget(programPane_, 1);
    hl->addLayout(panes, 1);
    connect(programList_, &QListWidget::currentRowChanged, this, &TEkany::showProgram);
    return page;
}

// --- page 6 ------------------------------------------------------------------

QWidget* TEkany::buildNotesPage()
{
    auto* page = new QWidget;
    auto* vl = new QVBoxLayout(page);
    vl->addWidget(label(QStringLiteral("症狀描述與處置")));
    notesEdit_ = new QPlainTextEdit;
    notesEdit_->setObjectName(QStringLiteral("notesEdit"));
    vl->addWidget(notesEdit_, 1);
    connect(notesEdit_, &QPlainTextEdit::textChanged, this, [this] {
        if (!settingNotes_)
            notesChanged_ = true;
    });
    return page;
}

// --- page 7 ------------------------------------------------------------------

QWidget* TEkany::buildPrintPage()
{
    auto* page = new QWidget;
    auto* hl = new QHBoxLayout(page);

    auto* content = new QGroupBox(QStringLiteral("列印資料選項"));
    auto* cg = new QGridLayout(content);
    int i = 0;
    for (const PrintCheck& pc : PrintChecks) {
        auto* cb = new QCheckBox(QString::fromUtf8(pc.caption));
        cb->setObjectName(QStringLiteral("printOption%1").arg(pc.position));
        printChecks_[pc.position] = cb;
        connect(cb, &QCheckBox::toggled, this, [this] { updatePrintDependencies(); });
        if (pc.position == 33 || pc.position == 39 || pc.position == 40 || pc.position == 43)
            continue; // placed with the form options
        const bool indent = pc.position == 41 || pc.position == 15 || pc.position == 16;
        auto* holder = new QWidget;
        auto* hh = new QHBoxLayout(holder);
        hh->setContentsMargins(indent ? 20 : 0, 0, 0, 0);
        hh->addWidget(cb);
        cg->addWidget(holder, i % 15, i / 15);
        ++i;
    }
    hl->addWidget(content, 1);

    auto* form = new QVBoxLayout;
    const auto pair = [&](const QString& title, const QString& a, const QString& b,
                          QRadioButton*& ra, QRadioButton*& rb) {
        auto* g = new QGroupBox(title);
        auto* l = new QHBoxLayout(g);
        ra = new QRadioButton(a);
        rb = new QRadioButton(b);
        auto* group = new QButtonGroup(g);
        group->addButton(ra);
        group->addButton(rb);
        l->addWidget(ra);
        l->addWidget(rb);
        form->addWidget(g);
        return g;
    };
    pair(QStringLiteral("資料列印型式"), QStringLiteral("詳細資料"), QStringLiteral("精簡資料"),
         detailed_, brief_);
    pair(QStringLiteral("列印模式"), QStringLiteral("彩色"), QStringLiteral("單色"), colourMode_,
         monoMode_);
    pair(QStringLiteral("列印字形大小"), QStringLiteral("小型"), QStringLiteral("正常"),
         smallPrint_, normalPrint_);

    auto* header = new QGroupBox;
    auto* hg = new QGridLayout(header);
    hg->addWidget(printChecks_[33], 0, 0, 1, 3);
    firstPageOnly_ = new QRadioButton(QStringLiteral("第一頁"));
    everyPage_ = new QRadioButton(QStringLiteral("每一頁"));
    auto* pages = new QButtonGroup(header);
    pages->addButton(firstPageOnly_);
    pages->addButton(everyPage_);
    hg->addWidget(firstPageOnly_, 1, 0);
    hg->addWidget(everyPage_, 1, 1);
    centimetres_ = new QRadioButton(QStringLiteral("公分"));
    inches_ = new QRadioButton(QStringLiteral("英吋"));
    auto* units = new QButtonGroup(header);
    units->addButton(centimetres_);
    units->addButton(inches_);
    hg->addWidget(centimetres_, 2, 0);
    hg->addWidget(inches_, 2, 1);
    headerDisplay_ = new QLabel;
    headerDisplay_->setObjectName(QStringLiteral("headerSpaceDisplay"));
    headerSpin_ = new QSpinBox;
    headerSpin_->setObjectName(QStringLiteral("headerSpaceSpin"));
    headerSpin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    hg->addWidget(headerDisplay_, 3, 0);
    hg->addWidget(headerSpin_, 3, 1);
    connect(centimetres_, &QRadioButton::toggled, this, [this] { updateHeaderSpaceDisplay(); });
    connect(headerSpin_, &QSpinBox::valueChanged, this, [this](int pos) {
        if (headerSpin_->signalsBlocked())
            return;
        headerSpaceMm_ = inches_->isChecked() ? pos * 2.54 : double(pos);
        // The inch steps are kept exactly as shown.
        headerDisplay_->setText(inches_->isChecked() ? oneDecimal(pos * 2.54 / 25.4)
                                                     : oneDecimal(pos / 10.0));
    });
    form->addWidget(header);
    form->addWidget(printChecks_[39]);
    form->addWidget(printChecks_[40]);
    pair(QString(), QStringLiteral("完整"), QStringLiteral("簡易"), fullSubject_, shortSubject_);
    form->addWidget(printChecks_[43]);
    auto* printButton = new QPushButton(QStringLiteral("列  印"));
    printButton->setToolTip(QStringLiteral("開始資料列印"));
    printButton->setEnabled(false);
    auto* setupButton = new QPushButton(QStringLiteral("列印設定"));
    setupButton->setToolTip(QStringLiteral("印表機與格式設定"));
    setupButton->setEnabled(false);
    form->addWidget(printButton);
    form->addWidget(setupButton);
    form->addStretch(1);
    hl->addLayout(form);
    return page;
}

// --- opening and analysing ------------------------------------------------------

void TEkany::open()
{
    const CurrentMeasurement& m = ws_.measurement;
    input_ = AnalysisInput();
    input_.values = m.values;
    input_.quality = m.quality;
    input_.measuredAt = m.date;
    input_.highPotential = m.highPotential;
    input_.measurementKey = m.key;
    input_.male = ws_.subject.male;
    input_.birthday = ws_.subject.birthday;
    input_.meridianFactor = {};
    for (int k = 1; k <= MeridianCount; ++k)
        input_.meridianFactor[std::size_t(k - 1)] = ws_.settings.tables().MeridianFactor(k);
    setNotes(m.notes);
    notesChanged_ = false;

    practicePrograms_ = records_.practicePrograms();
    libraryPrograms_ = records_.libraryPrograms();

    // An incomplete measurement is not analysed: the window opens marked
    // "Unfinished" with empty pages, and a stored row can still be chosen.
    analyse();

    if (!ws_.subject.number.trimmed().isEmpty())
        rows_ = records_.measurementsOf(ws_.subject.number);
    rowsModel_->setRows(&rows_);
    const bool haveRows = !rows_.empty();
    DBAdvGrid1->setEnabled(haveRows);
    DBAdvGrid2->setEnabled(haveRows);
    loadRecordsButton_->setEnabled(haveRows);
    {
        const QSignalBlocker block(DBAdvGrid1->selectionModel());
        for (int i = 0; i < int(rows_.size()); ++i)
            if (input_.measurementKey > 0 && rows_[std::size_t(i)].MKEY == input_.measurementKey) {
                DBAdvGrid1->selectionModel()->setCurrentIndex(
                    rowsModel_->index(i, 0),
                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                currentRow_ = i;
            }
    }

    valuesMode_ = true;
    refreshAll();

    // Print options and the balance index shown.
    loadPrintOptions();
    const int shown = ws_.settings.integer(Settings::IndexDisplay);
    indexSelector_->setCurrentIndex(shown >= 0 && shown <= 2 ? shown : 1);
    fillIndexBox();

    const int page = ws_.analysisView.lastPage;
    showPage(page >= 0 && page < PageCount ? page : 0);
    onPageChanged(PageControl1->currentIndex());
    updateChartButtons();
}

void TEkany::analyse()
{
    result_ = AnalyseMeasurement(input_);
    if (result_) {
        double sum = 0;
        for (double s : result_->pointScore)
            sum += s;
        result_->meridianBalanceIndex = sum / PointCount;
    }
    unfinished_->setVisible(!result_);
}

void TEkany::refreshAll()
{
    redrawChart();
    fillConditionPage();
    fillFindings();
    updateLowEnergy();
}

QString TEkany::notes() const
{
    return notesEdit_->toPlainText();
}

void TEkany::setNotes(const QString& text)
{
    notesEdit_->setPlainText(text);
}

bool TEkany::unfinishedShown() const
{
    return !unfinished_->isHidden();
}

void TEkany::showPage(int page)
{
    PageControl1->setCurrentIndex(page);
}

// --- page 0 contents -----------------------------------------------------------------

void TEkany::fillConditionPage()
{
    const CurrentSubject& s = ws_.subject;
    subjectNo_->setText(s.number);
    subjectName_->setText(s.name);
    telephone_->setText(s.telephone);
    const bool knownBirthday = DayNumber::isKnown(s.birthday);
    birthday_->setText(knownBirthday ? Format::shortDate(s.birthday) : QString());
    presentAge_->setText(knownBirthday ? oneDecimal((DayNumber::today() - s.birthday) / 365)
                                       : QString());
    sex_->setText(s.male ? QStringLiteral("男  性") : QStringLiteral("女  性"));
    setColour(sex_, s.male ? QColor(Qt::darkGreen) : QColor(Qt::red));
    potential_->setText(input_.highPotential ? QStringLiteral("高電位(擴大)")
                                             : QStringLiteral("標準電位(正常)"));
    setColour(potential_, input_.highPotential ? QColor(Qt::red) : QColor(Qt::darkGreen));
    potentialNote_->setVisible(input_.highPotential);
    const bool dated = input_.measuredAt != 0;
    measuredDate_->setText(dated ? Format::shortDate(input_.measuredAt) : QString());
    measuredTime_->setText(dated ? DayNumber::toDateTime(input_.measuredAt)
                                       .time()
                                       .toString(QLatin1String(Format::LongTime))
                                 : QString());
    measuredAge_->setText(knownBirthday && dated
                              ? oneDecimal((input_.measuredAt - s.birthday) / 365)
                              : QString());
    fillValuesGrid();
    fillBalanceGrid();
    fillIndexRows();
    fillIndexBox();
}

void TEkany::setValuesMode(bool energy)
{
    valuesMode_ = energy;
    fillValuesGrid();
}

void TEkany::fillValuesGrid()
{
    valuesToggle_->setText(valuesMode_ ? QStringLiteral("經絡能量測定值")
                                       : QStringLiteral("測量檢定值"));
    valuesTitle_->setText(valuesMode_ ? QStringLiteral("Meridian Energy Values")
                                      : QStringLiteral("Data Quality Score"));
    const PointTables& t = ws_.settings.tables();
    const auto cell = [&](int row, int col, const QString& text, const QColor& colour) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(colour);
        AdvStringGrid1->setItem(row, col, item);
    };
    cell(0, 0, QString(), Qt::black);
    cell(1, 0, QStringLiteral("左  側"), Qt::black);
    cell(2, 0, QStringLiteral("右  側"), Qt::black);
    for (int c = 1; c <= 12; ++c) {
        cell(0, c, MeridianTable(t.ColumnOrder(c)).Name, Qt::black);
        const int points[2] = {t.ColumnLeftPoint(c), t.ColumnRightPoint(c)};
        for (int side = 0; side < 2; ++side) {
            const std::size_t p = std::size_t(points[side] - 1);
            if (valuesMode_) {
                const double v = input_.values[p];
                QColor colour = Qt::black;
                if (result_) {
                    const int cls = std::abs(result_->pointClass[p]);
                    colour = cls == 0 ? ScoreGreen : cls == 1 ? Olive : QColor(Qt::red);
                }
                cell(1 + side, c, v > 0 ? Format::f3_1(v).trimmed() : QString(), colour);
            } else {
                const ScoreCell sc = qualityScoreCell(input_.quality[p]);
                cell(1 + side, c, sc.text, sc.colour);
            }
        }
    }
    double avg = 0;
    if (result_)
        avg = valuesMode_ ? result_->averageEnergy : result_->averageQuality;
    valuesAverage_->setText(result_ ? Format::f3_1(avg).trimmed() : QString());
}

void TEkany::fillBalanceGrid()
{
    const auto cell = [&](int row, int col, const QString& text, const QColor& colour,
                          bool bold = false) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(colour);
        if (bold) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        AdvStringGrid2->setItem(row, col, item);
    };
    const auto score = [&](int row, int col, double v, bool bold) {
        const ScoreCell sc = balanceScoreCell(v);
        cell(row, col, sc.text, sc.colour, bold);
    };
    cell(0, 0, QString(), Qt::black);
    cell(0, 1, QStringLiteral("左 側"), Qt::black);
    cell(0, 2, QStringLiteral("右 側"), Qt::black);
    cell(0, 3, QStringLiteral("合 併"), Qt::black);
    const PointTables& t = ws_.settings.tables();
    double sumL = 0, sumR = 0;
    for (int c = 1; c <= 12; ++c) {
        cell(c, 0, MeridianTable(t.ColumnOrder(c)).Name, Qt::black);
        if (!result_) {
            for (int k = 1; k <= 3; ++k)
                cell(c, k, QString(), Qt::black);
            continue;
        }
        const double l = result_->pointScore[std::size_t(t.ColumnLeftPoint(c) - 1)];
        const double r = result_->pointScore[std::size_t(t.ColumnRightPoint(c) - 1)];
        sumL += l;
        sumR += r;
        score(c, 1, l, false);
        score(c, 2, r, false);
        score(c, 3, (l + r) / 2, false);
    }
    cell(13, 0, QStringLiteral("平均"), RowLabelOrange, true);
    if (result_) {
        score(13, 1, sumL / 12, true);
        score(13, 2, sumR / 12, true);
        score(13, 3, result_->meridianBalanceIndex, true);
    } else {
        for (int k = 1; k <= 3; ++k)
            cell(13, k, QString(), Qt::black);
    }
}

void TEkany::setIndexDisplay(int mode)
{
    if (mode < 0 || mode > 2)
        return;
    indexSelector_->setCurrentIndex(mode);
    ws_.settings.setInteger(Settings::IndexDisplay, mode);
    fillIndexBox();
}

void TEkany::fillIndexBox()
{
    const int mode = indexSelector_->currentIndex();
    indexCaption_->setText(mode == 1   ? QStringLiteral("整體平衡指標")
                           : mode == 2 ? QStringLiteral("經絡平衡指標")
                                       : QString());
    if (!result_ || mode == 0)
        indexFigure_->clear();
    else
        indexFigure_->setText(
            Format::f3_1(mode == 1 ? result_->eci : result_->meridianBalanceIndex).trimmed());
}

void TEkany::fillIndexRows()
{
    if (!result_) {
        for (IndexRow& row : indexRows_) {
            row.figures->clear();
            row.ratio->clear();
            row.range->clear();
            row.sentence->clear();
            row.bar->setValue(0, Qt::gray);
        }
        return;
    }
    const AnalysisResult& r = *result_;
    const bool male = input_.male;
    const auto f61 = [](double v) { return Format::fixed(v, 6, 1); };
    const auto setRow = [&](int i, const QString& figures, const QString& ratio, const QString& range,
                            const QString& sentence, int filled, const QColor& colour) {
        IndexRow& row = indexRows_[i];
        row.figures->setText(figures);
        row.ratio->setText(ratio);
        setColour(row.ratio, colour, true);
        row.range->setText(range);
        row.sentence->setText(sentence);
        row.bar->setValue(filled, colour);
    };
    setRow(0, QStringLiteral("經絡平均能量="), Format::f5_1(r.averageEnergy), energyRangeText(male),
           r.energyText, int(roundHalfEven(r.averageEnergy)), indexColour(r.energyClass));
    const double ul = r.upperLowerRatio(), lr = r.leftRightRatio(), yy = r.yinYangRatio();
    const double au = r.groupHigh == 0 ? 1.0 : r.autonomicRatio();
    const auto ratioText = [](double v) { return Format::fixed(v, 5, 2); };
    setRow(1, QStringLiteral("上") + f61(r.upperAverage) + QStringLiteral(" / 下") + f61(r.lowerAverage) + QStringLiteral(" ="),
           ratioText(ul), upperLowerRangeText(male), r.upperLowerText, int(roundHalfEven(ul * 10)),
           indexColour(r.upperLowerClass));
    setRow(2, QStringLiteral("左") + f61(r.leftAverage) + QStringLiteral(" / 右") + f61(r.rightAverage) + QStringLiteral(" ="),
           ratioText(lr), QStringLiteral("(0.88-1.14)"), r.leftRightText, int(roundHalfEven(lr * 10)),
           indexColour(r.leftRightClass));
    setRow(3, QStringLiteral("陰") + f61(r.yinAverage) + QStringLiteral(" / 陽") + f61(r.yangAverage) + QStringLiteral(" ="),
           ratioText(yy), QStringLiteral("(0.82-1.24)"), r.yinYangText, int(roundHalfEven(yy * 10)),
           indexColour(r.yinYangClass));
    setRow(4, QStringLiteral("高") + f61(r.groupHigh == 0 ? 1.0 : r.groupHigh) + QStringLiteral(" / 低") + f61(r.groupLow) + QStringLiteral(" ="),
           ratioText(au), QStringLiteral("(1.0-1.5)"), r.autonomicText, int(roundHalfEven(au * 10)),
           autonomicColour(r.autonomicClass));
}

void TEkany::updateLowEnergy()
{
    const bool low = result_ && result_->lowEnergy;
    lowEnergyLamp0_->setVisible(low);
    lowEnergyLamp1_->setVisible(low);
    lowEnergyLabel_->setVisible(low);
    if (low && !blinkTimer_) {
        blinkOn_ = true;
        blinkTimer_ = ws_.clock.schedule(500, [this] { blink(); });
    }
}

void TEkany::blink()
{
    blinkTimer_ = 0;
    if (!result_ || !result_->lowEnergy)
        return;
    blinkOn_ = !blinkOn_;
    // The label keeps its place while it blinks.
    QPalette pal = lowEnergyLabel_->palette();
    pal.setColor(QPalette::WindowText, blinkOn_ ? QColor(Qt::red) : palette().color(QPalette::Window));
    lowEnergyLabel_->setPalette(pal);
    blinkTimer_ = ws_.clock.schedule(500, [this] { blink(); });
}

// --- charts ------------------------------------------------------------------

ChartId TEkany::currentChart() const
{
    const AnalysisViewState& v = ws_.analysisView;
    return chartOf(v.chartGroup, v.chartChoice[std::size_t(std::clamp(v.chartGroup, 1, 6))]);
}

void TEkany::chooseChartGroup(int group)
{
    if (group < 1 || group > 6)
        return;
    ws_.analysisView.chartGroup = group;
    DBAdvGrid2->hide();
    updateChartButtons();
    redrawChart();
}

void TEkany::chooseChart(int choice)
{
    if (choice < 1 || choice > 4)
        return;
    ws_.analysisView.chartChoice[std::size_t(std::clamp(ws_.analysisView.chartGroup, 1, 6))] = choice;
    DBAdvGrid2->hide();
    updateChartButtons();
    redrawChart();
}

void TEkany::updateChartButtons()
{
    const int group = std::clamp(ws_.analysisView.chartGroup, 1, 6);
    const int choice = ws_.analysisView.chartChoice[std::size_t(group)];
    for (int g = 1; g <= 6; ++g)
        groupButtons_[g - 1]->setChecked(g == group);
    for (int c = 1; c <= 4; ++c) {
        const ChartId id = chartOf(group, c);
        QToolButton* b = choiceButtons_[c - 1];
        b->setVisible(id != ChartId::None);
        b->setText(QString::number(c));
        b->setToolTip(chartCaption(id));
        b->setChecked(c == choice);
    }
}

void TEkany::redrawChart()
{
    const ChartId id = currentChart();
    ChartInput in;
    in.result = result_ ? &*result_ : nullptr;
    in.tables = ws_.settings.tables();
    in.male = input_.male;
    in.measuredAt = input_.measuredAt;
    in.fiveElementMode = std::max(1, fiveElementModeOf(id));
    in.pictureFolder = ws_.folder.path() + QStringLiteral("/DATA");
    canvas_->setChart(id, in);
    chartCaption_->setText(chartCaption(id));
    if (PageControl1->currentIndex() == PageCharts) {
        const int group = std::clamp(ws_.analysisView.chartGroup, 1, 6);
        QString text = chartStatus(group, ws_.analysisView.chartChoice[std::size_t(group)]);
        if (id != ChartId::None && !canDrawChart(id))
            text = QStringLiteral("「%1」尚未提供，將於後續版本加入。").arg(chartCaption(id));
        else if (id == ChartId::None)
            text = pageHint(PageCharts);
        statusHint_->setText(text);
    }
}

// --- measurement list ------------------------------------------------------------------

void TEkany::selectMeasurementRow(int row)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    DBAdvGrid1->selectionModel()->setCurrentIndex(
        rowsModel_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TEkany::onRowChanged(int row)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    if (!saveNotesLeaving()) {
        // The notes could not be written: stay on their row so that they
        // are not lost.
        const QSignalBlocker block(DBAdvGrid1->selectionModel());
        if (currentRow_ >= 0)
            DBAdvGrid1->selectionModel()->setCurrentIndex(
                rowsModel_->index(currentRow_, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        else
            DBAdvGrid1->selectionModel()->clear();
        return;
    }
    currentRow_ = row;
    const MeasurementRecord& m = rows_[std::size_t(row)];
    const QColor highlight = m.isComplete() ? QColor(Qt::blue) : QColor(Qt::red);
    for (QTableView* v : {DBAdvGrid1, DBAdvGrid2}) {
        QPalette pal = v->palette();
        pal.setColor(QPalette::Highlight, highlight);
        pal.setColor(QPalette::HighlightedText, Qt::white);
        v->setPalette(pal);
    }
    if (!m.isComplete()) {
        unfinished_->show();
        return;
    }
    unfinished_->hide();
    input_.measuredAt = m.EkDate;
    input_.highPotential = m.EkVota;
    input_.values = m.EK;
    input_.quality = QualityScoreText::decode(m.STD);
    input_.measurementKey = m.MKEY;
    setNotes(m.MEMO1);
    notesChanged_ = false;
    analyse();
    valuesMode_ = true;
    refreshAll();
    onPageChanged(PageControl1->currentIndex());
}

bool TEkany::saveNotesLeaving()
{
    if (!notesChanged_)
        return true;
    const QString text = notes();
    const int key = input_.measurementKey;
    if (key == 0 || ws_.measurement.key == key)
        ws_.measurement.notes = text;
    if (key > 0 && !records_.saveNotes(key, text)) {
        ShowMessageDialog(5, QStringLiteral("處置記錄無法儲存，請稍後再試。"), this);
        return false;
    }
    notesChanged_ = false;
    return true;
}

void TEkany::saveNotesClosing()
{
    // The same rule as leaving a row: the measurement window's notes take the
    // text only when they belong to the analysed measurement.
    saveNotesLeaving();
}

// --- pages ------------------------------------------------------------------

void TEkany::onPageChanged(int page)
{
    if (page == PageCharts)
        redrawChart();
    else
        statusHint_->setText(pageHint(page));
    DBAdvGrid2->hide();
    const bool advicePage = page >= PageMeridians && page <= PageLifestyle;
    QWidget* multiBox = multiList_->parentWidget();
    if (advicePage) {
        multiSlots_[page - PageMeridians]->addWidget(multiBox);
        multiBox->show();
    }
}

void TEkany::fillFindings()
{
    listSync_ = false;
    findingList_->clear();
    dietList_->clear();
    prescriptionList_->clear();
    multiList_->clear();
    programList_->clear();
    findingUpper_->clear();
    findingLower_->clear();
    prescriptionPane_->clear();
    dietPane_->clear();
    programPane_->clear();
    lists_ = FindingLists();
    practiceMatches_.clear();
    if (!result_)
        return;
    lists_ = FillFindingLists(*result_);
    const MatchFacts facts = matchFactsOf(*result_, input_.male, input_.birthday, QDate::currentDate());
    lists_.multiMeridian = MatchPrograms(libraryPrograms_, facts);
    practiceMatches_ = MatchPrograms(practicePrograms_, facts);
    for (const FindingEntry& e : lists_.findings)
        findingList_->addItem(e.text);
    for (const FindingEntry& e : lists_.diet)
        dietList_->addItem(e.text);
    for (const FindingEntry& e : lists_.prescriptions)
        prescriptionList_->addItem(e.text);
    for (const MatchedProgram& m : lists_.multiMeridian)
        multiList_->addItem(m.ProName.trimmed());
    for (const MatchedProgram& m : practiceMatches_)
        programList_->addItem(m.ProName.trimmed());

    // The first entry of each single-meridian list, without the lists
    // following one another.
    if (findingList_->count() > 0)
        findingList_->setCurrentRow(0);
    if (dietList_->count() > 0)
        dietList_->setCurrentRow(0);
    if (prescriptionList_->count() > 0)
        prescriptionList_->setCurrentRow(0);
    if (programList_->count() > 0)
        programList_->setCurrentRow(0);
    listSync_ = true;
}

QString TEkany::adviceText(const std::vector<AdviceLine>& lines, int code)
{
    const std::optional<AdviceRow> row = records_.advice(code);
    return renderAdvice(lines, [&](AdviceField f) -> QString {
        if (!row)
            return {};
        switch (f) {
        case AdviceField::DtMA1: return row->DtMA[0];
        case AdviceField::DtMA2: return row->DtMA[1];
        case AdviceField::DtMA3: return row->DtMA[2];
        case AdviceField::DtMH1: return row->DtMH[0];
        case AdviceField::DtMH2: return row->DtMH[1];
        case AdviceField::DtMH3: return row->DtMH[2];
        case AdviceField::DtMH4: return row->DtMH[3];
        case AdviceField::DtMH5: return row->DtMH[4];
        case AdviceField::DtML1: return row->DtML[0];
        case AdviceField::DtML2: return row->DtML[1];
        case AdviceField::DtML3: return row->DtML[2];
        case AdviceField::DtML4: return row->DtML[3];
        case AdviceField::DtML5: return row->DtML[4];
        }
        return {};
    });
}

void TEkany::showFinding(int listKind, int index)
{
    const std::vector<FindingEntry>* entries[3] = {&lists_.findings, &lists_.diet,
                                                   &lists_.prescriptions};
    const FindingListKind kinds[3] = {FindingListKind::Findings, FindingListKind::Diet,
                                      FindingListKind::Prescriptions};
    if (listKind < 0 || listKind > 2 || index < 0 || index >= int(entries[listKind]->size()))
        return;
    const FindingEntry& entry = (*entries[listKind])[std::size_t(index)];
    for (const AdvicePaneContent& pane : adviceFor(kinds[listKind], entry)) {
        const QString text = adviceText(pane.lines, entry.code);
        switch (pane.pane) {
        case AdvicePane::FindingUpper: findingUpper_->setPlainText(text); break;
        case AdvicePane::FindingLower: findingLower_->setPlainText(text); break;
        case AdvicePane::Diet: dietPane_->setPlainText(text); break;
        case AdvicePane::Prescription: prescriptionPane_->setPlainText(text); break;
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
    QListWidget* lists[3] = {findingList_, dietList_, prescriptionList_};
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

void TEkany::showLibraryFinding(int index)
{
    if (index < 0 || index >= int(lists_.multiMeridian.size()))
        return;
    const MatchedProgram& m = lists_.multiMeridian[std::size_t(index)];
    const ExpertProgram* program = nullptr;
    for (const ExpertProgram& p : libraryPrograms_)
        if (p.ProName.trimmed() == m.ProName.trimmed())
            program = &p;
    findingUpper_->clear();
    findingLower_->clear();
    prescriptionPane_->clear();
    dietPane_->clear();
    if (program) {
        findingUpper_->setPlainText(program->ProData);
        prescriptionPane_->setPlainText(program->ProMed[0]);
        dietPane_->setPlainText(program->ProHel[0]);
    }
    for (QListWidget* l : {findingList_, dietList_, prescriptionList_}) {
        const QSignalBlocker block(l);
        l->setCurrentRow(-1);
        l->clearSelection();
    }
}

void TEkany::showProgram(int index)
{
    programPane_->clear();
    if (index < 0 || index >= int(practiceMatches_.size()))
        return;
    const MatchedProgram& m = practiceMatches_[std::size_t(index)];
    if (m.index >= 0 && m.index < int(practicePrograms_.size()))
        programPane_->setPlainText(practicePrograms_[std::size_t(m.index)].ProData);
}

// --- print options -----------------------------------------------------------

void TEkany::loadPrintOptions()
{
    const Settings& s = ws_.settings;
    for (const PrintCheck& pc : PrintChecks)
        printChecks_[pc.position]->setChecked(s.printOption(pc.position));
    (s.printOption(1) ? detailed_ : brief_)->setChecked(true);
    (s.printOption(31) ? colourMode_ : monoMode_)->setChecked(true);
    (s.printOption(32) ? smallPrint_ : normalPrint_)->setChecked(true);
    (s.printOption(34) ? firstPageOnly_ : everyPage_)->setChecked(true);
    (s.printOption(42) ? fullSubject_ : shortSubject_)->setChecked(true);
    bool ok = false;
    const int mm = s.value(Settings::PrintOptions).mid(35, 3).trimmed().toInt(&ok);
    headerSpaceMm_ = ok ? std::clamp(mm, 0, 999) : 20;
    {
        const QSignalBlocker block(centimetres_);
        (s.printOption(35) ? inches_ : centimetres_)->setChecked(true);
    }
    updateHeaderSpaceDisplay();
    updatePrintDependencies();
}

void TEkany::storePrintOptions()
{
    Settings& s = ws_.settings;
    for (const PrintCheck& pc : PrintChecks)
        s.setPrintOption(pc.position, printChecks_[pc.position]->isChecked());
    s.setPrintOption(1, detailed_->isChecked());
    s.setPrintOption(31, colourMode_->isChecked());
    s.setPrintOption(32, smallPrint_->isChecked());
    s.setPrintOption(34, firstPageOnly_->isChecked());
    s.setPrintOption(35, inches_->isChecked());
    s.setPrintOption(42, fullSubject_->isChecked());
    const QString mm = QString::asprintf("%3.0f", headerSpaceMm_).right(3);
    for (int i = 0; i < 3; ++i)
        s.setPrintOptionChar(36 + i, mm[i]);
}

void TEkany::updatePrintDependencies()
{
    const auto on = [&](int pos) { return printChecks_[pos] && printChecks_[pos]->isChecked(); };
    printChecks_[41]->setEnabled(on(2));
    printChecks_[15]->setEnabled(on(5));
    printChecks_[16]->setEnabled(on(14));
    fullSubject_->setEnabled(on(40));
    shortSubject_->setEnabled(on(40));
    const bool header = on(33);
    for (QWidget* w : {static_cast<QWidget*>(firstPageOnly_), static_cast<QWidget*>(everyPage_),
                       static_cast<QWidget*>(centimetres_), static_cast<QWidget*>(inches_),
                       static_cast<QWidget*>(headerSpin_), static_cast<QWidget*>(headerDisplay_)})
        w->setEnabled(header);
}

void TEkany::updateHeaderSpaceDisplay()
{
    const QSignalBlocker block(headerSpin_);
    if (inches_->isChecked()) {
        headerSpin_->setRange(0, 40);
        headerSpin_->setValue(int(roundHalfEven(headerSpaceMm_ / 2.54)));
        headerDisplay_->setText(oneDecimal(headerSpaceMm_ / 25.4));
    } else {
        headerSpin_->setRange(0, 102);
        headerSpin_->setValue(std::min(int(roundHalfEven(headerSpaceMm_)), 102));
        headerDisplay_->setText(oneDecimal(headerSpaceMm_ / 10.0));
    }
}

// --- closing ------------------------------------------------------------------

void TEkany::done(int r)
{
    ws_.analysisView.lastPage = PageControl1->currentIndex();
    storePrintOptions();
    ws_.settings.setInteger(Settings::IndexDisplay, indexSelector_->currentIndex());
    ws_.saveSettings();
    saveNotesClosing();
    QDialog::done(r);
}

void RunEnergyAnalysis(Workspace& workspace, AnalysisRecords& records, QWidget* measurementWindow)
{
    if (measurementWindow)
        measurementWindow->hide();
    {
        TEkany window(workspace, records, measurementWindow);
        window.exec();
    }
    if (measurementWindow)
        measurementWindow->show();
    if (workspace.measurement.pointsMeasured > 11) {
        if (workspace.link)
            workspace.link->IncrementUsageCounter();
        workspace.measurement.pointsMeasured = 0;
    }
}

} // namespace vyra
