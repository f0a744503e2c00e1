/*
 * Fills the condition page from state_.ws.subject, state_.input and the optional state_.result:
 * subject details, the shared measurement list, a values grid that switches between meridian
 * energies and quality scores, a balance grid of point scores, an index box and five index rows
 * with bars. refresh() rebuilds each part; without a result the grids and rows stay blank and the
 * Unfinished mark shows. Points are found through PointTables, whose column order and 1-based left
 * and right point numbers map the twelve columns onto the value arrays. The index display choice
 * is read from settings when the page is built and written back by setIndexDisplay and closing().
 */
#include "analysis/widgets/conditionpage.h"

#include "core/securemode.h"

#include "analysis/widgets/analysisparts.h"
#include "core/daynumber.h"
#include "core/formats.h"
#include "store/qualityscore.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace vyra {

using namespace analysislook;

namespace {

// The same green marks good values in the values grid and the index rows.
const QColor ScoreGreen(53, 210, 45);
const QColor BarYellow(251, 214, 4);
const QColor Olive(128, 128, 0);
const QColor RowLabelOrange(238, 149, 21);

// Colour of a bar or value by class: 0 green, +-3 red, otherwise yellow.
QColor indexColour(int cls)
{
    if (cls == 0)
        return ScoreGreen;
    if (std::abs(cls) >= 3)
        return Qt::red;
    return BarYellow;
}

// Unlike indexColour only high classes turn red: 3 is red, while -5 stays yellow.
QColor autonomicColour(int cls)
{
    if (cls == 0)
        return ScoreGreen;
    if (cls >= 3)
        return Qt::red;
    return BarYellow;
}

} // namespace

ConditionPage::ConditionPage(AnalysisState& state, QWidget* parent) : AnalysisPage(state, parent)
{
    setObjectName(QStringLiteral("conditionPage"));
    auto* grid = new QGridLayout(this);

    // Subject and measurement block.
    auto* subject = new QGroupBox(QStringLiteral("受測者資料"));
    auto* sg = new QGridLayout(subject);
    int r = 0;
    // The field pointer is taken by reference so the member is set; the caption goes in col and
    // the value label in col + 1.
    const auto addField = [&](const QString& caption, QLabel*& field, int row, int col) {
        sg->addWidget(label(caption), row, col);
        field = new QLabel;
        sg->addWidget(field, row, col + 1);
    };
    addField(QStringLiteral("編號:"), subjectNo_, r, 0);
    addField(QStringLiteral("姓名:"), subjectName_, r, 2);
    // The r++ passes the current row and then advances, so each grid row holds three caption and
    // value pairs at columns 0, 2 and 4.
    addField(QStringLiteral("性別:"), sex_, r++, 4);
    addField(QStringLiteral("生日:"), birthday_, r, 0);
    addField(QStringLiteral("年齡:"), presentAge_, r, 2);
    addField(QStringLiteral("電話:"), telephone_, r++, 4);
    addField(QStringLiteral("檢測日期:"), measuredDate_, r, 0);
    addField(QStringLiteral("時間:"), measuredTime_, r, 2);
    addField(QStringLiteral("受測時年齡:"), measuredAge_, r++, 4);
    sg->addWidget(label(QStringLiteral("測量模式:")), r, 0);
    potential_ = new QLabel;
    // The mode spans two columns and its note the next two, which leaves column 5 for the
    // Unfinished mark.
    sg->addWidget(potential_, r, 1, 1, 2);
    potentialNote_ = new QLabel(QStringLiteral("以高電位能量評分"));
    setColour(potentialNote_, Qt::red);
    sg->addWidget(potentialNote_, r, 3, 1, 2);
    unfinished_ = new QLabel(QStringLiteral("Unfinished"));
    unfinished_->setObjectName(QStringLiteral("unfinished"));
    setColour(unfinished_, Qt::red, true);
    // Shown only through setUnfinished.
    unfinished_->hide();
    sg->addWidget(unfinished_, r, 5);
    grid->addWidget(subject, 0, 0);

    // Measurement list.
    measurementRows_ = new QTableView;
    measurementRows_->setObjectName(QStringLiteral("measurementRows"));
    // Same model and selection as the list on the charts page, so both lists show one shared
    // selected row.
    measurementRows_->setModel(state.rowsModel);
    measurementRows_->setSelectionModel(state.rowSelection);
    measurementRows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    measurementRows_->setSelectionMode(QAbstractItemView::SingleSelection);
    measurementRows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    measurementRows_->verticalHeader()->hide();
    measurementRows_->horizontalHeader()->setStretchLastSection(true);
    measurementRows_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    measurementRows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    measurementRows_->setFixedWidth(250);
    connectRowHighlight(measurementRows_, state);
    measurementRows_->setFixedHeight(150);
    grid->addWidget(measurementRows_, 0, 1);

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
    // Three rows (meridian names, left side, right side) by thirteen columns (the row labels plus
    // twelve meridians).
    valuesGrid_ = new QTableWidget(3, 13);
    valuesGrid_->setObjectName(QStringLiteral("valuesGrid"));
    valuesGrid_->horizontalHeader()->hide();
    valuesGrid_->verticalHeader()->hide();
    valuesGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    valuesGrid_->setSelectionMode(QAbstractItemView::NoSelection);
    valuesGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    valuesGrid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    valuesGrid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed height holds exactly three 26-pixel rows plus the frame, with both scroll bars
    // off.
    valuesGrid_->setFixedHeight(3 * 26 + 2 * valuesGrid_->frameWidth());
    for (int i = 0; i < 3; ++i)
        valuesGrid_->setRowHeight(i, 26);
    vl->addWidget(valuesGrid_);
    grid->addWidget(values, 1, 0, 1, 2);

    // Balance grid and index box.
    auto* right = new QVBoxLayout;
    // Fourteen rows (heading, twelve meridians, average) by four columns (name, left, right,
    // combined).
    balanceGrid_ = new QTableWidget(14, 4);
    balanceGrid_->setObjectName(QStringLiteral("balanceGrid"));
    balanceGrid_->horizontalHeader()->hide();
    balanceGrid_->verticalHeader()->hide();
    balanceGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    balanceGrid_->setSelectionMode(QAbstractItemView::NoSelection);
    balanceGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    balanceGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    balanceGrid_->setFixedWidth(240);
    right->addWidget(balanceGrid_, 1);
    auto* box = new QGroupBox(QStringLiteral("能量組成平衡指標 E.C.I."));
    auto* bl = new QGridLayout(box);
    indexSelector_ = new QComboBox;
    indexSelector_->setObjectName(QStringLiteral("indexSelector"));
    indexSelector_->addItems(
        {QStringLiteral(" Disable"), QStringLiteral("  E.C.I."), QStringLiteral("Average")});
    // activated fires only on a user choice, so the setCurrentIndex at the end of the constructor
    // writes nothing back.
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
    // Bar scales: the energy row has 150 parts, the three ratio rows 20 parts for a ratio times
    // 10, and the autonomic row 40.
    const int parts[5] = {150, 20, 20, 20, 40};
    for (int i = 0; i < 5; ++i) {
        IndexRow& row = indexRows_[i];
        auto* cap = label(captions[i]);
        cap->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Each index takes two grid rows: its texts on row 2i and its bar on row 2i + 1 across
        // columns 1 to 4.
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
    lowEnergyLamp_ = new QLabel(QStringLiteral("●"));
    lowEnergyLamp_->setObjectName(QStringLiteral("lowEnergyLamp"));
    setColour(lowEnergyLamp_, Qt::red);
    // The lamp sits at the end of the energy row.
    il->addWidget(lowEnergyLamp_, 0, 5);
    il->setColumnStretch(4, 1);
    grid->addWidget(indices, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);

    // A stored value outside 0..2 falls back to 1, the E.C.I. entry.
    const int shown = state.ws.settings.integer(Settings::IndexDisplay);
    indexSelector_->setCurrentIndex(shown >= 0 && shown <= 2 ? shown : 1);
}

void ConditionPage::fillSubject()
{
    const CurrentSubject& s = state_.ws.subject;
    subjectNo_->setText(s.number);
    // Secure mode: the panel is on screen while a patient may look.
    const bool masked = state_.ws.secureMode;
    // Only the name and telephone are masked; the subject number is always shown.
    subjectName_->setText(masked ? maskName(s.name) : s.name);
    telephone_->setText(masked ? maskTelephone(s.telephone) : s.telephone);
    // An unknown birthday blanks the birthday and both ages.
    const bool knownBirthday = birthdayKnown(s.birthday, BirthdayUse::ConditionPage);
    birthday_->setText(knownBirthday ? Format::shortDate(s.birthday) : QString());
    // The age is the difference from today divided by 365 and shown to one decimal; for example
    // 7300 gives 20.0.
    presentAge_->setText(knownBirthday ? oneDecimal((DayNumber::today() - s.birthday) / 365)
                                       : QString());
    sex_->setText(s.male ? QStringLiteral("男  性") : QStringLiteral("女  性"));
    setColour(sex_, s.male ? QColor(Qt::darkGreen) : QColor(Qt::red));
    potential_->setText(state_.input.highPotential ? QStringLiteral("高電位(擴大)")
                                                   : QStringLiteral("標準電位(正常)"));
    setColour(potential_, state_.input.highPotential ? QColor(Qt::red) : QColor(Qt::darkGreen));
    potentialNote_->setVisible(state_.input.highPotential);
    // A measuredAt of zero means no measurement time, so the date, time and age at measurement
    // stay blank.
    const bool dated = state_.input.measuredAt != 0;
    measuredDate_->setText(dated ? Format::shortDate(state_.input.measuredAt) : QString());
    measuredTime_->setText(dated ? DayNumber::toDateTime(state_.input.measuredAt)
                                       .time()
                                       .toString(QLatin1String(Format::LongTime))
                                 : QString());
    // The age at measurement needs both a known birthday and a measurement time.
    measuredAge_->setText(knownBirthday && dated
                              ? oneDecimal((state_.input.measuredAt - s.birthday) / 365)
                              : QString());
}

void ConditionPage::setValuesMode(bool energy)
{
    // Only the values grid depends on this mode, so only it is rebuilt.
    valuesMode_ = energy;
    fillValuesGrid();
}

void ConditionPage::refresh()
{
    // Every refresh goes back to showing energy values.
    valuesMode_ = true;
    setUnfinished(!state_.result);
    fillSubject();
    fillValuesGrid();
    fillBalanceGrid();
    fillIndexRows();
    fillIndexBox();
    lowEnergyLamp_->setVisible(state_.result && state_.result->lowEnergy);
}

void ConditionPage::setUnfinished(bool shown)
{
    unfinished_->setVisible(shown);
}

bool ConditionPage::unfinishedShown() const
{
    // isHidden reflects only the mark's own flag, so the answer does not depend on whether the
    // page itself is showing.
    return !unfinished_->isHidden();
}

QString ConditionPage::hint() const
{
    return QStringLiteral("【性別】會影響部份辨證,請留意其正確性。");
}

void ConditionPage::closing()
{
    // Saves the selector's current entry as the page closes.
    state_.ws.settings.setInteger(Settings::IndexDisplay, indexSelector_->currentIndex());
}

void ConditionPage::fillValuesGrid()
{
    valuesToggle_->setText(valuesMode_ ? QStringLiteral("經絡能量測定值")
                                       : QStringLiteral("測量檢定值"));
    valuesTitle_->setText(valuesMode_ ? QStringLiteral("Meridian Energy Values")
                                      : QStringLiteral("Data Quality Score"));
    const PointTables& t = state_.ws.settings.tables();
    const auto cell = [&](int row, int col, const QString& text, const QColor& colour) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        item->setForeground(colour);
        valuesGrid_->setItem(row, col, item);
    };
    // Items are rebuilt on every fill; the table takes ownership of each new item.
    cell(0, 0, QString(), Qt::black);
    cell(1, 0, QStringLiteral("左  側"), Qt::black);
    cell(2, 0, QStringLiteral("右  側"), Qt::black);
    for (int c = 1; c <= 12; ++c) {
        // ColumnOrder picks which meridian each column shows, and its 1-based left and right point
        // numbers become array indices below.
        cell(0, c, MeridianTable(t.ColumnOrder(c)).Name, Qt::black);
        const int points[2] = {t.ColumnLeftPoint(c), t.ColumnRightPoint(c)};
        for (int side = 0; side < 2; ++side) {
            const std::size_t p = std::size_t(points[side] - 1);
            if (valuesMode_) {
                // In energy mode a value of zero or less is left blank; colour goes by the
                // absolute point class (0 green, 1 olive, 2 or more red), or black without a
                // result.
                const double v = state_.input.values[p];
                QColor colour = Qt::black;
                if (state_.result) {
                    const int cls = std::abs(state_.result->pointClass[p]);
                    colour = cls == 0 ? ScoreGreen : cls == 1 ? Olive : QColor(Qt::red);
                }
                cell(1 + side, c, v > 0 ? Format::f3_1(v).trimmed() : QString(), colour);
            } else {
                // Quality mode takes both text and colour from qualityScoreCell.
                const ScoreCell sc = qualityScoreCell(state_.input.quality[p]);
                cell(1 + side, c, sc.text, sc.colour);
            }
        }
    }
    // The average is blank without a result, and the mode decides between the energy and quality
    // averages.
    double avg = 0;
    if (state_.result)
        avg = valuesMode_ ? state_.result->averageEnergy : state_.result->averageQuality;
    valuesAverage_->setText(state_.result ? Format::f3_1(avg).trimmed() : QString());
}

void ConditionPage::fillBalanceGrid()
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
        balanceGrid_->setItem(row, col, item);
    };
    // Each score's text and colour come from balanceScoreCell.
    const auto score = [&](int row, int col, double v, bool bold) {
        const ScoreCell sc = balanceScoreCell(v);
        cell(row, col, sc.text, sc.colour, bold);
    };
    cell(0, 0, QString(), Qt::black);
    cell(0, 1, QStringLiteral("左 側"), Qt::black);
    cell(0, 2, QStringLiteral("右 側"), Qt::black);
    cell(0, 3, QStringLiteral("合 併"), Qt::black);
    const PointTables& t = state_.ws.settings.tables();
    double sumL = 0, sumR = 0;
    for (int c = 1; c <= 12; ++c) {
        cell(c, 0, MeridianTable(t.ColumnOrder(c)).Name, Qt::black);
        // Without a result the meridian names still show but their three score cells are blank.
        if (!state_.result) {
            for (int k = 1; k <= 3; ++k)
                cell(c, k, QString(), Qt::black);
            continue;
        }
        const double l = state_.result->pointScore[std::size_t(t.ColumnLeftPoint(c) - 1)];
        const double r = state_.result->pointScore[std::size_t(t.ColumnRightPoint(c) - 1)];
        sumL += l;
        sumR += r;
        score(c, 1, l, false);
        score(c, 2, r, false);
        // The combined column is the plain mean of the two sides; for example 80 and 90 give 85.
        score(c, 3, (l + r) / 2, false);
    }
    cell(13, 0, QStringLiteral("平均"), RowLabelOrange, true);
    if (state_.result) {
        // The side averages are the sums over the twelve meridians divided by 12, but the combined
        // average is the result's meridianBalanceIndex rather than a mean of those sums.
        score(13, 1, sumL / 12, true);
        score(13, 2, sumR / 12, true);
        score(13, 3, state_.result->meridianBalanceIndex, true);
    } else {
        for (int k = 1; k <= 3; ++k)
            cell(13, k, QString(), Qt::black);
    }
}

void ConditionPage::setIndexDisplay(int mode)
{
    // Modes other than 0..2 are ignored.
    if (mode < 0 || mode > 2)
        return;
    // Keeps the combo box in step when the mode is set from code.
    indexSelector_->setCurrentIndex(mode);
    state_.ws.settings.setInteger(Settings::IndexDisplay, mode);
    fillIndexBox();
}

void ConditionPage::fillIndexBox()
{
    const int mode = indexSelector_->currentIndex();
    // Mode 0 shows no caption.
    indexCaption_->setText(mode == 1   ? QStringLiteral("整體平衡指標")
                           : mode == 2 ? QStringLiteral("經絡平衡指標")
                                       : QString());
    // Mode 0 or a missing result clears the figure; mode 1 shows eci and mode 2 the meridian
    // balance index.
    if (!state_.result || mode == 0)
        indexFigure_->clear();
    else
        indexFigure_->setText(
            Format::f3_1(mode == 1 ? state_.result->eci : state_.result->meridianBalanceIndex)
                .trimmed());
}

void ConditionPage::fillIndexRows()
{
    // Without a result every text is cleared and every bar is emptied in grey.
    if (!state_.result) {
        for (IndexRow& row : indexRows_) {
            row.figures->clear();
            row.ratio->clear();
            row.range->clear();
            row.sentence->clear();
            row.bar->setValue(0, Qt::gray);
        }
        return;
    }
    const AnalysisResult& r = *state_.result;
    const bool male = state_.input.male;
    // Six characters wide with one decimal.
    const auto f61 = [](double v) { return Format::fixed(v, 6, 1); };
    const auto setRow = [&](int i, const QString& figures, const QString& ratio,
                            const QString& range, const QString& sentence, int filled,
                            const QColor& colour) {
        IndexRow& row = indexRows_[i];
        row.figures->setText(figures);
        row.ratio->setText(ratio);
        setColour(row.ratio, colour, true);
        row.range->setText(range);
        row.sentence->setText(sentence);
        row.bar->setValue(filled, colour);
    };
    // The energy bar fills averageEnergy rounded half to even out of 150 parts, so 42.5 fills 42.
    setRow(0, QStringLiteral("經絡平均能量="), Format::f5_1(r.averageEnergy), energyRangeText(male),
           r.energyText, int(roundHalfEven(r.averageEnergy)), indexColour(r.energyClass));
    const double ul = r.upperLowerRatio(), lr = r.leftRightRatio(), yy = r.yinYangRatio();
    // When groupHigh is zero, both the ratio and the high figure shown in row 4 are 1.0 instead of
    // coming from the result.
    const double au = r.groupHigh == 0 ? 1.0 : r.autonomicRatio();
    const auto ratioText = [](double v) { return Format::fixed(v, 5, 2); };
    // Ratio bars fill ten times the ratio, rounded half to even: 1.05 gives 10.5 and fills 10 of
    // 20 parts.
    setRow(1,
           QStringLiteral("上") + f61(r.upperAverage) + QStringLiteral(" / 下") +
               f61(r.lowerAverage) + QStringLiteral(" ="),
           ratioText(ul), upperLowerRangeText(male), r.upperLowerText, int(roundHalfEven(ul * 10)),
           indexColour(r.upperLowerClass));
    // The range texts of the left-right, yin-yang and autonomic rows are fixed, while the first
    // two rows depend on sex.
    setRow(2,
           QStringLiteral("左") + f61(r.leftAverage) + QStringLiteral(" / 右") +
               f61(r.rightAverage) + QStringLiteral(" ="),
           ratioText(lr), QStringLiteral("(0.88-1.14)"), r.leftRightText,
           int(roundHalfEven(lr * 10)), indexColour(r.leftRightClass));
    setRow(3,
           QStringLiteral("陰") + f61(r.yinAverage) + QStringLiteral(" / 陽") + f61(r.yangAverage) +
               QStringLiteral(" ="),
           ratioText(yy), QStringLiteral("(0.82-1.24)"), r.yinYangText, int(roundHalfEven(yy * 10)),
           indexColour(r.yinYangClass));
    // The autonomic row uses autonomicColour, and a ratio of 1.25 fills 12 of its 40 parts.
    setRow(4,
           QStringLiteral("高") + f61(r.groupHigh == 0 ? 1.0 : r.groupHigh) +
               QStringLiteral(" / 低") + f61(r.groupLow) + QStringLiteral(" ="),
           ratioText(au), QStringLiteral("(1.0-1.5)"), r.autonomicText, int(roundHalfEven(au * 10)),
           autonomicColour(r.autonomicClass));
}

} // namespace vyra
