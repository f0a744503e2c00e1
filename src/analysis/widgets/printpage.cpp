#include "analysis/widgets/printpage.h"

#include "core/formats.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace vyra {

using namespace analysislook;

namespace {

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

} // namespace

PrintPage::PrintPage(AnalysisState& state, QWidget* parent) : AnalysisPage(state, parent)
{
    setObjectName(QStringLiteral("printPage"));
    auto* hl = new QHBoxLayout(this);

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
    loadPrintOptions();
}

void PrintPage::closing()
{
    storePrintOptions();
}

void PrintPage::loadPrintOptions()
{
    const Settings& s = state_.ws.settings;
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

void PrintPage::storePrintOptions()
{
    Settings& s = state_.ws.settings;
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

void PrintPage::updatePrintDependencies()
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

void PrintPage::updateHeaderSpaceDisplay()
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

} // namespace vyra
