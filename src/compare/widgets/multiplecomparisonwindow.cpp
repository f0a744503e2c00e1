/*
 * Shows the comparison set held in state_.set as a numbered list beside a single chart. A click on
 * a list row fills the detail fields and marks that entry as chosen_ for both the chart and the
 * printout. The load command runs the entry window through runEntry_ and then rebuilds the list,
 * fields and status from the set. rebuild also runs at construction and each time the dialog is
 * shown, and it resets chosen_ to 0. Print, preview and PDF all render the snapshot that
 * printContent returns.
 */
#include "compare/widgets/multiplecomparisonwindow.h"

#include "analysis/report/widgets/reportprinting.h"
#include "compare/widgets/chartview.h"
#include "compare/widgets/comparewindows.h"
#include "compare/widgets/comparisonentrywindow.h"
#include "core/daynumber.h"
#include "core/formats.h"
#include "core/securemode.h"
#include "core/simulated.h"
#include "core/widgets/icons.h"
#include "core/workspace.h"
#include "practice/widgets/printabortwindow.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace vyra {

MultipleComparisonWindow::MultipleComparisonWindow(Workspace& workspace, CompareState& state,
                                                   QWidget* parent)
    : QDialog(parent), ws_(workspace), state_(state)
{
    setObjectName(QStringLiteral("MultipleComparisonWindow"));
    setWindowTitle(QStringLiteral("多重能量比對"));
    // Loading goes through this stored function. It runs the entry window modally on the same
    // workspace and state, so the changes made there end up in state_.set.
    runEntry_ = [this](QWidget* p) {
        ComparisonEntryWindow entry(ws_, state_, p);
        entry.exec();
    };
    build();
    rebuild();
}

MultipleComparisonWindow::~MultipleComparisonWindow() = default;

QString MultipleComparisonWindow::hideLimitsItem()
{
    return QStringLiteral("[隱藏生理界線]");
}

QString MultipleComparisonWindow::emptyHint()
{
    return QStringLiteral("請點選 [載入資料] 選擇欲比對資料.");
}

QString MultipleComparisonWindow::chooseHint()
{
    return QStringLiteral("請至 [受測者資料] 中點選以繪出生理界線及查閱相關資料.");
}

QString MultipleComparisonWindow::statusText() const
{
    return status_->currentMessage();
}

void MultipleComparisonWindow::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolBar* bar = Icons::commandBar(this);
    const QColor printColour(40, 150, 110);
    const QList<QAction*> actions = Icons::addToolCommands(
        bar,
        {
            {"載入資料", "載入比對資料", "載", QColor(220, 130, 40), "loadAction"},
            {"列  印", "圖形與比對資料列印", "印", printColour, "printAction"},
            {"預覽列印", "預覽圖形與比對資料列印", "覽", printColour, "previewAction"},
            {"匯出 PDF", "圖形與比對資料匯出為 PDF 檔案", "P", printColour, "pdfAction"},
            {"列印設定", "印表機選項設定", "設", QColor(130, 100, 190), "printerSetupAction"},
            {"離  開", "離開能量比對系統", "離", QColor(120, 120, 120), "exitAction"},
        },
        {0, 4});
    std::copy(actions.begin(), actions.end(), actions_.begin());
    // loadEntries rebuilds the whole view after the entry window closes.
    connect(action(Tool::Load), &QAction::triggered, this, &MultipleComparisonWindow::loadEntries);
    connect(action(Tool::Print), &QAction::triggered, this, &MultipleComparisonWindow::print);
    connect(action(Tool::Preview), &QAction::triggered, this, &MultipleComparisonWindow::preview);
    connect(action(Tool::Pdf), &QAction::triggered, this, [this] { exportAsPdf(); });
    connect(action(Tool::PrinterSetup), &QAction::triggered, this,
            [this] { setUpPrinter(*state_.printer, this); });
    connect(action(Tool::Exit), &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    auto* box = new QGroupBox(QStringLiteral("受測者資料"), this);
    box->setFixedWidth(250);
    auto* boxLayout = new QVBoxLayout(box);
    list_ = new QListWidget(box);
    list_->setObjectName(QStringLiteral("entryList"));
    boxLayout->addWidget(list_, 1);
    auto* form = new QFormLayout;
    // fields_ is indexed by f here and by Field names in chooseRow, so these captions must stay in
    // that enum's order.
    const char* labels[] = {"體能:", "編號:", "姓名:", "電位:", "日期:", "時間:"};
    for (int f = 0; f < FieldCount; ++f) {
        auto* value = new QLabel(box);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(labels[f]), value);
        fields_[std::size_t(f)] = value;
    }
    boxLayout->addLayout(form);
    body->addWidget(box);
    // A click on an item passes the item's row number to chooseRow.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseRow(list_->row(item)); });

    auto* right = new QVBoxLayout;
    auto* caption = new QLabel(QStringLiteral("多重能量比對圖"), this);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    right->addWidget(caption);
    // The painter reads the set and chosen_ on every paint, so chart_->update() is enough after
    // any change. A chosen_ of 0 means no entry is chosen.
    chart_ = new ChartView(
        [this](QPainter& p, const QRectF& r, const ChartPaint& paint) {
            MultipleChartInput in;
            in.set = &state_.set;
            in.chosen = chosen_;
            in.tables = ws_.settings.tables();
            DrawMultipleComparisonChart(p, r, in, paint);
        },
        this);
    chart_->setObjectName(QStringLiteral("multipleChart"));
    right->addWidget(chart_, 1);
    body->addLayout(right, 1);
    layout->addLayout(body, 1);

    status_ = new QStatusBar(this);
    status_->setSizeGripEnabled(false);
    layout->addWidget(status_);
    resize(1000, 680);
}

// Entries are numbered from 1. For example, a third entry with name X and no simulated flag is
// listed as "3.  X".
void MultipleComparisonWindow::rebuild()
{
    list_->clear();
    for (int n = 1; n <= state_.set.size(); ++n) {
        const ComparisonEntry& e = state_.set.entry(n);
        list_->addItem(QString::number(n) + QStringLiteral(".  ") +
                       (ws_.secureMode ? maskName(e.name) : e.name) +
                       (e.simulated ? QLatin1Char(' ') + Simulated::dataText() : QString()));
    }
    // The extra item sits at row size(), past the last entry, so chooseRow treats a click on it as
    // choosing nothing. With 3 entries, rows 0 to 2 are entries and row 3 clears the choice.
    if (!state_.set.isEmpty())
        list_->addItem(hideLimitsItem());
    chosen_ = 0;
    for (QLabel* l : fields_)
        l->clear();
    // The status bar shows the load hint when the set is empty and the choose hint otherwise.
    status_->showMessage(state_.set.isEmpty() ? emptyHint() : chooseHint());
    chart_->update();
}

// Rebuilding on every show picks up changes made to the shared set while the dialog was hidden.
void MultipleComparisonWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    rebuild();
}

void MultipleComparisonWindow::chooseRow(int row)
{
    // The list's current row is updated only when it differs, so a call from code also moves the
    // highlight.
    if (row >= 0 && row < list_->count() && list_->currentRow() != row)
        list_->setCurrentRow(row);
    if (row >= 0 && row < state_.set.size()) {
        // List rows are 0-based and set entries are 1-based, so row 0 chooses entry 1.
        chosen_ = row + 1;
        const ComparisonEntry& e = state_.set.entry(chosen_);
        // The average is formatted with width 7 and 1 decimal, then trimmed of surrounding
        // whitespace.
        fields_[Average]->setText(Format::fixed(e.average, 7, 1).trimmed());
        fields_[Number]->setText(e.number);
        fields_[Name]->setText(ws_.secureMode ? maskName(e.name) : e.name);
        fields_[Potential]->setText(e.highPotential ? QStringLiteral("高電位")
                                                    : QStringLiteral("標準"));
        fields_[Potential]->setStyleSheet(e.highPotential ? QStringLiteral("color: red;")
                                                          : QStringLiteral("color: green;"));
        fields_[Date]->setText(e.simulated ? Format::shortDate(e.takenAt) + QLatin1Char(' ') +
                                                 Simulated::dataText()
                                           : Format::shortDate(e.takenAt));
        fields_[Time]->setText(
            DayNumber::toDateTime(e.takenAt).toString(QLatin1String(Format::LongTime)));
    } else {
        chosen_ = 0;
        for (QLabel* l : fields_)
            l->clear();
    }
    chart_->update();
}

void MultipleComparisonWindow::loadEntries()
{
    // rebuild runs even when runEntry_ is empty, so the selection is reset in both cases.
    if (runEntry_)
        runEntry_(this);
    rebuild();
}

MultipleComparisonPrint MultipleComparisonWindow::printContent() const
{
    MultipleComparisonPrint c;
    // The whole set is copied together with the chosen index, so the printout shows the same
    // choice as the chart.
    c.set = state_.set;
    c.chosen = chosen_;
    c.tables = ws_.settings.tables();
    c.heading.practiceLine1 = ws_.settings.value(Settings::PracticeText1);
    c.heading.practiceLine2 = ws_.settings.value(Settings::PracticeText2);
    c.heading.printedAt = QDateTime::currentDateTime();
    return c;
}

PrintAbortWindow* MultipleComparisonWindow::abortWindow()
{
    // The shared abort window is preferred. Otherwise one is created on first use, parented to
    // this dialog, and kept for later prints.
    if (state_.abortWindow)
        return state_.abortWindow;
    if (!ownAbortWindow_)
        ownAbortWindow_ = new PrintAbortWindow(this);
    return ownAbortWindow_;
}

void MultipleComparisonWindow::print()
{
    printWithDialog(*state_.printer, multipleComparisonJobTitle(),
                    multipleComparisonLayout(printContent()), abortWindow(), this);
}

void MultipleComparisonWindow::preview()
{
    // The preview dialog is deleted when the unique_ptr goes out of scope after exec.
    std::unique_ptr<QPrintPreviewDialog> dialog(
        makePrintPreview(*state_.printer, multipleComparisonLayout(printContent()), this));
    dialog->exec();
}

QString MultipleComparisonWindow::exportAsPdf()
{
    // The file name is fixed. The PDF toolbar lambda discards the returned value.
    return exportPdf(QStringLiteral("多重能量比對.pdf"), multipleComparisonJobTitle(),
                     multipleComparisonLayout(printContent()), this);
}

} // namespace vyra
