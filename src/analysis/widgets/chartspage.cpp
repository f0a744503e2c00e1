/*
 * Builds the charts page: a bar of six group buttons, four choice buttons, the chart caption, the
 * low-energy notice and the records and copy buttons, above a fixed black frame that holds the
 * ChartCanvas and a hidden measurement table laid over it. The chosen group and the per-group
 * choice live in state_.ws.analysisView, so every choice writes that state first and then
 * updateChartButtons and redrawChart read it back. redrawChart packs the analysis state and
 * settings into a ChartInput for the canvas and emits the matching status text. The low-energy
 * label blinks through a clock timer that reschedules itself every 500 ms, and the destructor
 * cancels any pending tick.
 */
#include "analysis/widgets/chartspage.h"

#include "analysis/widgets/analysisparts.h"
#include "analysis/widgets/chartcanvas.h"
#include "store/startupcheck.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vyra {

using namespace analysislook;

namespace {

// The first status-bar text of a chart choice.
QString chartStatus(int group, int choice)
{
    // A group outside 1..6 falls through to an empty string.
    switch (group) {
    case 1: {
        static const char* const t[] = {"五大辨證系數的平衡狀態分析", "身體能量評分系統",
                                        "本圖比較身體自律神經平衡度", "檢測品質分析"};
        // The choice is 1-based, so choice 3 picks t[2]; 0 or 5 yields an empty string instead of
        // reading outside the table.
        return choice >= 1 && choice <= 4 ? QString::fromUtf8(t[choice - 1]) : QString();
    }
    case 2:
        // Groups 2 and 6 give the same text for every choice.
        return QStringLiteral("【平均體能】為基準中線的數據,每一受測者均不相同");
    case 3:
        // Choices 1 and 2 get the longer text; every other value, including 0 or a negative one,
        // gets the shorter text.
        return choice <= 2
                   ? QStringLiteral("本圖為比較陰臟與陽腑間的氣血平衡狀態，兩點之間差距越小越好")
                   : QStringLiteral("本圖為比較陰臟與陽腑間的氣血平衡狀態");
    case 4:
        return choice <= 2
                   ? QStringLiteral(
                         "本圖為比較身體左側與右側表裡經絡的氣血平衡狀態，兩點之間差距越小越好")
                   : QStringLiteral("本圖為比較身體左側與右側表裡經絡的氣血平衡狀態");
    case 5: {
        static const char* const t[] = {"本圖為比較十二經絡之五行能量狀態",
                                        "本圖為比較陰臟之五行能量狀態",
                                        "本圖為比較陽腑之五行能量狀態"};
        return choice >= 1 && choice <= 3 ? QString::fromUtf8(t[choice - 1]) : QString();
    }
    case 6:
        return QStringLiteral("依照子午流注時間分析經絡狀態");
    }
    return {};
}

// Tooltips of the group buttons, indexed by group number minus one.
const char* const GroupHints[6] = {"整合分析圖", "經絡分析圖", "陰陽分析圖",
                                   "氣血分析圖", "五行分析圖", "循環分析圖"};

// The hint of a choice button: the name of the choice, which for the yin and
// yang and the qi and blood groups is not the title the chart draws.
QString choiceHint(int group, int choice, ChartId id)
{
    // Both tables are indexed by choice minus one.
    static const char* const yinYang[] = {"陰陽平衡圖(A)", "陰陽平衡圖(B)", "陰陽虛實分析圖(A)",
                                          "陰陽虛實分析圖(B)"};
    static const char* const qiBlood[] = {"氣血平衡圖(A)", "氣血平衡圖(B)", "氣血虛實分析圖(A)",
                                          "氣血虛實分析圖(B)"};
    // Every other group, or a choice outside 1..4, uses the chart's own caption.
    if ((group == 3 || group == 4) && choice >= 1 && choice <= 4)
        return QString::fromUtf8((group == 3 ? yinYang : qiBlood)[choice - 1]);
    return chartCaption(id);
}

// Shared by hint() and by redrawChart when no chart is chosen.
const QString PageHint = QStringLiteral("【平均體能】為基準中線的數據,每一受測者均不相同。");

} // namespace

ChartsPage::ChartsPage(AnalysisState& state, QWidget* parent) : AnalysisPage(state, parent)
{
    setObjectName(QStringLiteral("chartsPage"));
    auto* vl = new QVBoxLayout(this);
    vl->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QHBoxLayout;
    // The ids 1..6 equal the group numbers, and the exclusive button group keeps only one of them
    // checked.
    auto* groups = new QButtonGroup(this);
    for (int g = 1; g <= 6; ++g) {
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("groupButton%1").arg(g));
        b->setText(QString::number(g));
        b->setToolTip(QString::fromUtf8(GroupHints[g - 1]));
        b->setCheckable(true);
        groups->addButton(b, g);
        // The lambda captures the 1-based group, so the click stores it, redraws and refreshes the
        // buttons.
        connect(b, &QToolButton::clicked, this, [this, g] { chooseChartGroup(g); });
        bar->addWidget(b);
        groupButtons_[g - 1] = b;
    }
    bar->addSpacing(16);
    auto* choices = new QButtonGroup(this);
    // The same four choice buttons serve every group; updateChartButtons resets their text,
    // tooltip and visibility for the current group.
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
    // Stretch 1 lets the caption take the spare width and pushes the notice and buttons to the
    // right.
    bar->addWidget(chartCaption_, 1);
    lowEnergyLamp_ = new QLabel(QStringLiteral("●"));
    setColour(lowEnergyLamp_, Qt::red);
    lowEnergyLabel_ = new QLabel(QStringLiteral("平均能量過低"));
    lowEnergyLabel_->setObjectName(QStringLiteral("lowEnergyLabel"));
    setColour(lowEnergyLabel_, Qt::red, true);
    bar->addWidget(lowEnergyLamp_);
    bar->addWidget(lowEnergyLabel_);
    loadRecordsButton_ = new QToolButton;
    loadRecordsButton_->setObjectName(QStringLiteral("loadRecordsButton"));
    loadRecordsButton_->setText(QStringLiteral("▤"));
    loadRecordsButton_->setToolTip(QStringLiteral("載入分析紀錄"));
    bar->addWidget(loadRecordsButton_);
    copyButton_ = new QToolButton;
    copyButton_->setObjectName(QStringLiteral("copyChartButton"));
    copyButton_->setText(QStringLiteral("複製圖表"));
    copyButton_->setToolTip(QStringLiteral("將圖表以圖片複製到剪貼簿"));
    connect(copyButton_, &QToolButton::clicked, this, &ChartsPage::copyChart);
    bar->addWidget(copyButton_);
    vl->addLayout(bar);
    // With no delivered folder found, installedPictures_ stays empty and is passed to the canvas
    // that way.
    const QString delivered = findDeliveredFolder();
    if (!delivered.isEmpty())
        installedPictures_ = delivered + QStringLiteral("/Data");

    auto* frame = new QWidget;
    // The frame is 4 pixels larger than the canvas, and the canvas sits at (2,2), which leaves a
    // 2-pixel black border.
    frame->setFixedSize(ChartCanvas::CanvasWidth + 4, ChartCanvas::CanvasHeight + 4);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Qt::black);
    frame->setPalette(pal);
    canvas_ = new ChartCanvas(frame);
    canvas_->setObjectName(QStringLiteral("chartCanvas"));
    canvas_->move(2, 2);
    // A child of the frame rather than of a layout, so it floats over the canvas; it shares the
    // rows model and selection, so a row picked here is the row selected on the other pages too.
    measurementRows_ = new QTableView(frame);
    measurementRows_->setObjectName(QStringLiteral("chartMeasurementRows"));
    measurementRows_->setModel(state.rowsModel);
    measurementRows_->setSelectionModel(state.rowSelection);
    measurementRows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    measurementRows_->setSelectionMode(QAbstractItemView::SingleSelection);
    measurementRows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    measurementRows_->verticalHeader()->hide();
    measurementRows_->horizontalHeader()->setStretchLastSection(true);
    measurementRows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A starting geometry only; fitMeasurementList recomputes it before every showing.
    measurementRows_->setGeometry(ChartCanvas::CanvasWidth - 250, 2, 250, 300);
    measurementRows_->hide();
    connect(loadRecordsButton_, &QToolButton::clicked, this, [this] {
        // Columns are fitted only when the list is about to open, and the toggle below then flips
        // its visibility.
        if (!measurementRows_->isVisible())
            fitMeasurementList();
        measurementRows_->setVisible(!measurementRows_->isVisible());
    });
    // Clicking the chart closes the list.
    connect(canvas_, &ChartCanvas::clicked, this, [this] { measurementRows_->hide(); });
    vl->addWidget(frame, 0, Qt::AlignHCenter);
    vl->addStretch(1);
    connectRowHighlight(measurementRows_, state);
}

ChartsPage::~ChartsPage()
{
    // A zero id means no tick is pending; otherwise cancelling stops a later tick from calling
    // blink() on a destroyed page.
    if (blinkTimer_)
        state_.ws.clock.cancel(blinkTimer_);
}

void ChartsPage::updateLowEnergy()
{
    // A missing result counts as not low.
    const bool low = state_.result && state_.result->lowEnergy;
    lowEnergyLamp_->setVisible(low);
    lowEnergyLabel_->setVisible(low);
    // A new chain starts only when no tick is pending, so repeated refreshes never stack timers.
    if (low && !blinkTimer_) {
        blinkOn_ = true;
        blinkTimer_ = state_.ws.clock.schedule(500, [this] { blink(); });
    }
}

void ChartsPage::blink()
{
    // This call is the pending tick firing, so the id is cleared first; any early return then
    // leaves no timer and lets updateLowEnergy start a fresh chain.
    blinkTimer_ = 0;
    if (!state_.result || !state_.result->lowEnergy)
        return;
    // Only the label flashes; the lamp stays steady.
    blinkOn_ = !blinkOn_;
    // The label keeps its place while it blinks.
    QPalette pal = lowEnergyLabel_->palette();
    // In the off phase the text takes the page background colour, so it vanishes without a hide
    // that would move the bar.
    pal.setColor(QPalette::WindowText,
                 blinkOn_ ? QColor(Qt::red) : palette().color(QPalette::Window));
    lowEnergyLabel_->setPalette(pal);
    // Exactly one tick is pending at a time.
    blinkTimer_ = state_.ws.clock.schedule(500, [this] { blink(); });
}

ChartId ChartsPage::currentChart() const
{
    const AnalysisViewState& v = state_.ws.analysisView;
    // chartChoice is indexed directly by the 1-based group and the index is clamped, so a stray
    // group value never reads outside it.
    return chartOf(v.chartGroup, v.chartChoice[std::size_t(std::clamp(v.chartGroup, 1, 6))]);
}

void ChartsPage::chooseChartGroup(int group)
{
    // Out-of-range groups leave the state untouched.
    if (group < 1 || group > 6)
        return;
    state_.ws.analysisView.chartGroup = group;
    // Every chart change closes the drop-down list.
    measurementRows_->hide();
    updateChartButtons();
    redrawChart();
}

void ChartsPage::chooseChart(int choice)
{
    if (choice < 1 || choice > 4)
        return;
    // Each group keeps its own choice, so going back to a group brings back its last chart.
    state_.ws.analysisView
        .chartChoice[std::size_t(std::clamp(state_.ws.analysisView.chartGroup, 1, 6))] = choice;
    measurementRows_->hide();
    updateChartButtons();
    redrawChart();
}

void ChartsPage::updateChartButtons()
{
    // The stored group is clamped to 1..6 before it is used as an index.
    const int group = std::clamp(state_.ws.analysisView.chartGroup, 1, 6);
    const int choice = state_.ws.analysisView.chartChoice[std::size_t(group)];
    for (int g = 1; g <= 6; ++g)
        groupButtons_[g - 1]->setChecked(g == group);
    for (int c = 1; c <= 4; ++c) {
        // A choice with no chart in this group hides its button, so a group with fewer charts
        // shows fewer buttons.
        const ChartId id = chartOf(group, c);
        QToolButton* b = choiceButtons_[c - 1];
        b->setVisible(id != ChartId::None);
        b->setText(QString::number(c));
        b->setToolTip(choiceHint(group, c, id));
        b->setChecked(c == choice);
    }
}

void ChartsPage::redrawChart()
{
    const ChartId id = currentChart();
    ChartInput in;
    // Null when there is no result yet.
    in.result = state_.result ? &*state_.result : nullptr;
    in.tables = state_.ws.settings.tables();
    in.male = state_.input.male;
    in.measuredAt = state_.input.measuredAt;
    // Results of fiveElementModeOf below 1 are raised to 1.
    in.fiveElementMode = std::max(1, fiveElementModeOf(id));
    in.quality = state_.input.quality;
    // The canvas gets two picture folders: the working folder's DATA and the delivered Data
    // folder.
    in.pictureFolder = state_.ws.folder.path() + QStringLiteral("/DATA");
    in.installedPictureFolder = installedPictures_;
    canvas_->setChart(id, in);
    // Copying is offered only when the canvas actually draws something.
    copyButton_->setEnabled(canvas_->drawsChart());
    chartCaption_->setText(chartCaption(id));
    // A drawn chart puts its own text in the first status panel.
    const int group = std::clamp(state_.ws.analysisView.chartGroup, 1, 6);
    // With no chart the page hint is shown; otherwise the text for the clamped group and its
    // stored choice.
    Q_EMIT statusText(
        id == ChartId::None
            ? PageHint
            : chartStatus(group, state_.ws.analysisView.chartChoice[std::size_t(group)]));
}

QString ChartsPage::hint() const
{
    return PageHint;
}

void ChartsPage::refresh()
{
    updateChartButtons();
    redrawChart();
    // Unlike entered(), refresh also rechecks the low-energy notice.
    updateLowEnergy();
}

void ChartsPage::entered()
{
    updateChartButtons();
    redrawChart();
}

void ChartsPage::copyChart()
{
    // The same check that enables the copy button, for calls made from code.
    if (canvas_->drawsChart())
        QGuiApplication::clipboard()->setImage(canvas_->render());
}

// The list over the chart's right edge is as wide as its columns: every
// date and time whole, with room for its own scroll bar when the rows run
// past its height.
void ChartsPage::fitMeasurementList()
{
    // Worked example: frame width 1 and columns of 90 and 120 give 2 + 210 = 212; rows taller than
    // 300 add a scroll bar of 16 for 228; adding 4 gives 232, capped at the canvas width.
    QTableView* list = measurementRows_;
    int width = 2 * list->frameWidth();
    for (int c = 0; c < list->model()->columnCount(); ++c) {
        // The call goes through the QAbstractItemView base, where sizeHintForColumn is public; the
        // header hint keeps each title whole.
        const int column = std::max(static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c),
                                    list->horizontalHeader()->sectionSizeHint(c));
        list->setColumnWidth(c, column);
        width += column;
    }
    const int height = 300;
    // The hidden vertical header's length still sums every row height, which shows whether the
    // rows overflow the 300-pixel list.
    const int rowsHeight = list->horizontalHeader()->height() + list->verticalHeader()->length() +
                           2 * list->frameWidth();
    if (rowsHeight > height)
        width += list->verticalScrollBar()->sizeHint().width();
    width = std::min(width + 4, ChartCanvas::CanvasWidth);
    // The right edge lands at CanvasWidth + 2, which is the canvas's right edge inside the frame.
    list->setGeometry(ChartCanvas::CanvasWidth + 2 - width, 2, width, height);
}

void ChartsPage::hideMeasurementList()
{
    measurementRows_->hide();
}

void ChartsPage::setMeasurementListEnabled(bool enabled)
{
    // The list and the button that opens it are switched together.
    measurementRows_->setEnabled(enabled);
    loadRecordsButton_->setEnabled(enabled);
}

} // namespace vyra
