/*
 * Builds the print page: check boxes and radio pairs for the report options, the header space
 * controls, and buttons that print, set up the printer, preview or export a PDF. Every option is a
 * numbered position in the settings' print-option text; loadPrintOptions reads these into the
 * widgets on construction, and storePrintOptions writes them back on closing and before each
 * report. Each report action gathers a ReportContent snapshot and the stored ReportOptions into a
 * layout closure that the shared printing helpers run. The header space is held in millimetres in
 * headerSpaceMm_ and only shown in centimetres or inches.
 */
#include "analysis/widgets/printpage.h"

#include "analysis/report/widgets/reportprinting.h"
#include "analysis/widgets/analysisrecords.h"
#include "core/branding.h"
#include "core/formats.h"
#include "core/widgets/messagedialog.h"
#include "practice/widgets/printabortwindow.h"
#include "store/startupcheck.h"

#include <QDateTime>
#include <QPrintPreviewDialog>
#include <QPrinter>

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
    // The option's position in the settings' print-option text.
    int position;
    const char* caption;
};
// The order decides the grid place, 15 boxes to a column; positions 33, 39, 40 and 43 go to the
// form column instead.
const PrintCheck PrintChecks[] = {
    {2, "經絡測量數據資料"},
    {41, "補償後數據值"},
    {4, "身體能量狀態分析"},
    {5, "單經絡能量辨證"},
    {15, "良導絡辨證"},
    {14, "醫方建議-經絡配穴"},
    {16, "單方/複方建議"},
    {6, "養生食療建議"},
    {7, "專家療程建議"},
    {11, "處置記錄"},
    {3, "經絡虛實分析圖-長條"},
    {8, "經絡虛實分析圖-斜率曲線"},
    {17, "良導絡分析圖"},
    {9, "經絡陰陽平衡圖(A)"},
    {12, "經絡陰陽平衡圖(B)"},
    {25, "陰陽虛實分析圖(A)"},
    {22, "陰陽虛實分析圖(B)"},
    {10, "經絡氣血平衡圖(A)"},
    {13, "經絡氣血平衡圖(B)"},
    {24, "氣血虛實分析圖(A)"},
    {21, "氣血虛實分析圖(B)"},
    {19, "能量平衡分析圖"},
    {26, "能量組合指標分析圖  - E.C.I."},
    {18, "自律神經平衡圖"},
    {27, "測量品質分析圖"},
    {23, "能量循環分析圖(A) - 子午流注"},
    {20, "能量循環分析圖(B) - 子午流注"},
    {28, "五行分析圖 (整合)"},
    {29, "五行分析圖 (陰臟)"},
    {30, "五行分析圖 (陽腑)"},
    {33, "頁首空間"},
    {39, "報表抬頭"},
    {40, "受測者資料"},
    {43, "頁碼"},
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
        // The signal fires only once loadPrintOptions sets the boxes, by which time every widget
        // updatePrintDependencies uses exists.
        connect(cb, &QCheckBox::toggled, this, [this] { updatePrintDependencies(); });
        if (pc.position == 33 || pc.position == 39 || pc.position == 40 || pc.position == 43)
            continue; // placed with the form options
        // These are sub-options, enabled only by their parent box: 41 by 2, 15 by 5, 16 by 14.
        const bool indent = pc.position == 41 || pc.position == 15 || pc.position == 16;
        auto* holder = new QWidget;
        auto* hh = new QHBoxLayout(holder);
        hh->setContentsMargins(indent ? 20 : 0, 0, 0, 0);
        hh->addWidget(cb);
        // Row i % 15, column i / 15: the 30 boxes placed here fill two columns, and the 16th box
        // (i = 15) starts column 1 at row 0.
        cg->addWidget(holder, i % 15, i / 15);
        ++i;
    }
    hl->addWidget(content, 1);

    auto* form = new QVBoxLayout;
    // The two radio buttons form an exclusive group owned by the group box.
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
    // The two unit buttons are exclusive, so this fires on every unit change and redraws the spin
    // range and value from the stored millimetres.
    connect(centimetres_, &QRadioButton::toggled, this, [this] { updateHeaderSpaceDisplay(); });
    connect(headerSpin_, &QSpinBox::valueChanged, this, [this](int pos) {
        if (headerSpin_->signalsBlocked())
            return;
        // An inch step is 2.54 mm, a tenth of an inch; a centimetre step is 1 mm. E.g. 8 inch
        // steps give 20.32 mm, shown as 0.8; 25 centimetre steps give 25 mm, shown as 2.5.
        headerSpaceMm_ = inches_->isChecked() ? pos * 2.54 : double(pos);
        // The inch steps are kept exactly as shown.
        headerDisplay_->setText(inches_->isChecked() ? oneDecimal(pos * 2.54 / 25.4)
                                                     : oneDecimal(pos / 10.0));
    });
    form->addWidget(header);
    form->addWidget(printChecks_[39]);
    form->addWidget(printChecks_[40]);
    // Untitled pair of full or short subject data, placed under its option 40 box.
    pair(QString(), QStringLiteral("完整"), QStringLiteral("簡易"), fullSubject_, shortSubject_);
    form->addWidget(printChecks_[43]);
    const auto button = [&](const QString& caption, const QString& hint, const char* name,
                            void (PrintPage::*act)()) {
        auto* b = new QPushButton(caption);
        b->setToolTip(hint);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, act);
        form->addWidget(b);
        return b;
    };
    printButton_ = button(QStringLiteral("列  印"), QStringLiteral("開始資料列印"), "printButton",
                          &PrintPage::printReport);
    setupButton_ = button(QStringLiteral("列印設定"), QStringLiteral("印表機與格式設定"),
                          "printerSetupButton", &PrintPage::setUpPrinter);
    previewButton_ = button(QStringLiteral("預覽列印"), QStringLiteral("檢視列印的報表"),
                            "printPreviewButton", &PrintPage::previewReport);
    pdfButton_ = button(QStringLiteral("匯出 PDF"), QStringLiteral("將報表存成 PDF 檔案"),
                        "pdfExportButton", &PrintPage::exportReport);
    form->addStretch(1);
    hl->addLayout(form);
    // Options first, then refresh, so the print buttons match whether a result exists.
    loadPrintOptions();
    refresh();
}

PrintPage::~PrintPage() = default;

void PrintPage::closing()
{
    storePrintOptions();
}

void PrintPage::refresh()
{
    // An unfinished measurement has no analysis to print.
    const bool ready = state_.result.has_value();
    for (QPushButton* b : {printButton_, previewButton_, pdfButton_})
        b->setEnabled(ready);
}

ReportOptions PrintPage::reportOptions()
{
    storePrintOptions();
    // Storing first makes the parsed options match the widgets. The text keeps only whole
    // millimetres, so the exact value is set afterwards: 20.32 mm is stored as " 20".
    ReportOptions o = ReportOptions::fromText(state_.ws.settings.value(Settings::PrintOptions));
    o.headerSpaceMm = headerSpaceMm_; // inch steps exactly as shown
    return o;
}

ReportContent PrintPage::reportContent() const
{
    ReportContent c;
    const Workspace& ws = state_.ws;
    c.input = state_.input;
    if (state_.result)
        c.result = *state_.result;
    c.tables = ws.settings.tables();
    c.subject = ws.subject;
    c.reportTitle = ws.settings.value(Settings::ReportTitle);
    c.practiceLine1 = ws.settings.value(Settings::PracticeText1);
    c.practiceLine2 = ws.settings.value(Settings::PracticeText2);
    c.product = Branding::get().Product;
    c.findings = state_.lists;
    // Each advice code is fetched once, even if it appears in several lists; a code with no record
    // gets no entry.
    for (const auto* list : {&c.findings.findings, &c.findings.prescriptions, &c.findings.diet})
        for (const FindingEntry& e : *list)
            if (!c.advice.count(e.code))
                if (const auto row = state_.records.advice(e.code))
                    c.advice[e.code] = *row;
    for (const MatchedProgram& m : state_.practiceMatches) {
        QString description;
        // A match whose index is outside the practice programs gets an empty description.
        if (m.index >= 0 && m.index < int(state_.practicePrograms.size()))
            description = state_.practicePrograms[std::size_t(m.index)].ProData;
        c.programs.push_back({m.ProName, description});
    }
    if (notes_)
        c.notes = notes_();
    c.printedAt = QDateTime::currentDateTime();
    c.pictureFolder = ws.folder.path() + QStringLiteral("/DATA");
    if (const QString delivered = findDeliveredFolder(); !delivered.isEmpty())
        c.installedPictureFolder = delivered + QStringLiteral("/Data");
    return c;
}

QString PrintPage::suggestedPdfName() const
{
    return reportJobTitle(state_.ws.subject.number) + QStringLiteral(".pdf");
}

QPrinter& PrintPage::printer()
{
    // The printer is made once and kept, so choices made in printer setup last between actions; a
    // saved report printer name is applied when set.
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        preparePrinter(*printer_);
        if (!state_.ws.reportPrinter.isEmpty())
            printer_->setPrinterName(state_.ws.reportPrinter);
    }
    return *printer_;
}

PrintoutLayout PrintPage::reportLayout()
{
    // Content and options are captured by value when the layout is built, so later changes to the
    // page do not reach this report.
    return [content = reportContent(), options = reportOptions()](
               QPainter& painter, const std::function<bool()>& abortRequested) {
        return PrintReport(painter, content, options, abortRequested);
    };
}

void PrintPage::printReport()
{
    if (!state_.result)
        return;
    if (!abortWindow_)
        // A child of the analysis window, so that it takes clicks while the
        // modal analysis window is open.
        abortWindow_ = new PrintAbortWindow(window());
    // Straight to the printer: the choice of printer belongs to "列印設定".
    const PrintResult r = printPrintout(printer(), reportJobTitle(state_.ws.subject.number),
                                        reportLayout(), abortWindow_);
    // Only a failure shows a message; any other result shows nothing.
    if (r == PrintResult::Failed)
        ShowMessageDialog(MessageKind::Error,
                          QStringLiteral("印表機無法開始列印，請檢查印表機設定。"), this);
}

void PrintPage::setUpPrinter()
{
    // The workspace keeps the printer's name only when setup returns true.
    if (vyra::setUpPrinter(printer(), this))
        state_.ws.reportPrinter = printer().printerName();
}

void PrintPage::previewReport()
{
    if (!state_.result)
        return;
    // The unique_ptr deletes the dialog once exec returns.
    std::unique_ptr<QPrintPreviewDialog> preview(makePrintPreview(printer(), reportLayout(), this));
    preview->exec();
}

void PrintPage::exportReport()
{
    if (!state_.result)
        return;
    exportPdf(suggestedPdfName(), reportJobTitle(state_.ws.subject.number), reportLayout(), this);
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
    // A missing or unreadable number falls back to 20 mm; a readable one goes through
    // heldHeaderSpace.
    const int mm = s.value(Settings::PrintOptions).mid(35, 3).trimmed().toInt(&ok);
    headerSpaceMm_ = ok ? ReportOptions::heldHeaderSpace(mm) : 20;
    {
        // Blocking keeps the toggled handler from redrawing here; updateHeaderSpaceDisplay runs
        // just below anyway.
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
    // "%3.0f" rounds to whole millimetres padded to three characters, and right(3) keeps the last
    // three if wider: 20.32 becomes " 20".
    const QString mm = QString::asprintf("%3.0f", headerSpaceMm_).right(3);
    for (int i = 0; i < 3; ++i)
        s.setPrintOptionChar(36 + i, mm[i]);
}

void PrintPage::updatePrintDependencies()
{
    // A position with no box counts as unchecked.
    const auto on = [&](int pos) { return printChecks_[pos] && printChecks_[pos]->isChecked(); };
    printChecks_[41]->setEnabled(on(2));
    printChecks_[15]->setEnabled(on(5));
    printChecks_[16]->setEnabled(on(14));
    fullSubject_->setEnabled(on(40));
    shortSubject_->setEnabled(on(40));
    const bool header = on(33);
    // All header controls follow option 33, the header space box.
    for (QWidget* w : {static_cast<QWidget*>(firstPageOnly_), static_cast<QWidget*>(everyPage_),
                       static_cast<QWidget*>(centimetres_), static_cast<QWidget*>(inches_),
                       static_cast<QWidget*>(headerSpin_), static_cast<QWidget*>(headerDisplay_)})
        w->setEnabled(header);
}

void PrintPage::updateHeaderSpaceDisplay()
{
    // Without the block, setRange and setValue would run the spin handler, which would set
    // headerSpaceMm_ from the rounded step and lose the exact value.
    const QSignalBlocker block(headerSpin_);
    if (inches_->isChecked()) {
        // 40 inch steps reach 101.6 mm, close to the 102 mm limit in centimetre mode.
        headerSpin_->setRange(0, 40);
        // E.g. 20 mm gives 7.87, rounded to 8 steps, and 20 / 25.4 = 0.787 shows as 0.8.
        headerSpin_->setValue(int(roundHalfEven(headerSpaceMm_ / 2.54)));
        headerDisplay_->setText(oneDecimal(headerSpaceMm_ / 25.4));
    } else {
        headerSpin_->setRange(0, 102);
        // Whole millimetres, capped at 102: 20.32 mm shows 20 in the spin and 2.0 in the label.
        headerSpin_->setValue(std::min(int(roundHalfEven(headerSpaceMm_)), 102));
        headerDisplay_->setText(oneDecimal(headerSpaceMm_ / 10.0));
    }
}

} // namespace vyra
