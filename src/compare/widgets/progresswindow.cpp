/*
 * Shows the trend of one subject's stored measurements as a chart with a summary line above it.
 * The constructor reads the measurements once and turns them into progress points. The summary is
 * built from those points and from the count of stored records. The chart reads points_ on every
 * repaint. Print, preview and PDF export each build fresh print content from the subject, the
 * points, the practice lines in the settings and the current time, and pass it through the same
 * progressLayout. The abort window comes from the shared state when it holds one, else from one
 * owned here.
 */
#include "compare/widgets/progresswindow.h"

#include "analysis/report/widgets/reportprinting.h"
#include "compare/comparisonprint.h"
#include "compare/widgets/chartview.h"
#include "compare/widgets/comparewindows.h"
#include "core/formats.h"
#include "core/securemode.h"
#include "core/simulated.h"
#include "core/widgets/icons.h"
#include "core/workspace.h"
#include "practice/widgets/printabortwindow.h"
#include "store/measurementstore.h"

#include <QAction>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace vyra {

ProgressWindow::ProgressWindow(Workspace& workspace, CompareState& state,
                               const SubjectRecord& subject, QWidget* parent)
    : QDialog(parent), ws_(workspace), state_(state), subject_(subject)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowTitle(QStringLiteral("歷次趨勢"));
    // One read of the subject's measurements.
    const std::vector<MeasurementRecord> stored =
        loadMeasurements(state_.database(), subject_.CustNo);
    // stored_ counts every record, including those progressOf leaves out; summaryText reports the
    // difference.
    stored_ = int(stored.size());
    points_ = progressOf(subject_, stored, ws_.settings.tables());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QToolBar* bar = Icons::commandBar(this);
    const QColor printColour(40, 150, 110);
    const QList<QAction*> actions = Icons::addToolCommands(
        bar, {
                 {"列  印", "趨勢圖列印", "印", printColour, "printAction"},
                 {"預覽列印", "預覽趨勢圖列印", "覽", printColour, "previewAction"},
                 {"匯出 PDF", "趨勢圖匯出為 PDF 檔案", "P", printColour, "pdfAction"},
                 {"列印設定", "印表機選項設定", "設", QColor(130, 100, 190), "printerSetupAction"},
                 {"離  開", "離開歷次趨勢", "離", QColor(120, 120, 120), "exitAction"},
             });
    // Fills actions_ in the order the commands are listed, which matches the Tool enum, so
    // action(Tool::Pdf) is the third command.
    std::copy(actions.begin(), actions.end(), actions_.begin());
    connect(action(Tool::Print), &QAction::triggered, this, &ProgressWindow::print);
    connect(action(Tool::Preview), &QAction::triggered, this, &ProgressWindow::preview);
    connect(action(Tool::Pdf), &QAction::triggered, this, [this] { exportAsPdf(); });
    // Changes the printer held in the shared state, so later prints and previews here and in other
    // windows use the new setup.
    connect(action(Tool::PrinterSetup), &QAction::triggered, this,
            [this] { setUpPrinter(*state_.printer, this); });
    connect(action(Tool::Exit), &QAction::triggered, this, &QDialog::reject);
    layout->addWidget(bar);

    // Built only after points_ and stored_ are set, because summaryText reads both.
    summary_ = new QLabel(summaryText(), this);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setContentsMargins(8, 4, 8, 4);
    summary_->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    layout->addWidget(summary_);
    chart_ = new ChartView(
        [this](QPainter& p, const QRectF& r, const ChartPaint& paint) {
            // The input points at points_ rather than holding a copy, and is rebuilt on each
            // paint.
            ProgressChartInput in;
            in.points = &points_;
            in.male = subject_.Sex;
            DrawProgressChart(p, r, in, paint);
        },
        this);
    chart_->setObjectName(QStringLiteral("progressChart"));
    layout->addWidget(chart_, 1);
    resize(1000, 700);
}

ProgressWindow::~ProgressWindow() = default;

QString ProgressWindow::summaryText() const
{
    // In secure mode the name is masked; otherwise it is shown trimmed.
    QString s = QStringLiteral("編號: %1    姓名: %2    測量次數: %3")
                    .arg(subject_.CustNo.trimmed(),
                         ws_.secureMode ? maskName(subject_.Name) : subject_.Name.trimmed())
                    .arg(points_.size());
    // For example, 7 stored records and 5 points add "未完成的測量 2 筆不列入".
    if (stored_ > int(points_.size()))
        s += QStringLiteral("    (未完成的測量 %1 筆不列入)").arg(stored_ - int(points_.size()));
    // Values from the simulated instrument are no course of a person.
    const auto simulated = std::count_if(points_.begin(), points_.end(),
                                         [](const ProgressPoint& p) { return p.simulated; });
    if (simulated > 0)
        s += QStringLiteral("    (其中 %1 筆為%2)").arg(simulated).arg(Simulated::dataText());
    // The range runs from the first point's date to the last point's date, and is left out when
    // there are no points.
    if (!points_.empty())
        s += QStringLiteral("    %1 ~ %2")
                 .arg(Format::shortDate(points_.front().takenAt),
                      Format::shortDate(points_.back().takenAt));
    return s;
}

PrintAbortWindow* ProgressWindow::abortWindow()
{
    // A shared abort window wins. The own one is made once, as a child of this dialog, so it goes
    // away with it.
    if (state_.abortWindow)
        return state_.abortWindow;
    if (!ownAbortWindow_)
        ownAbortWindow_ = new PrintAbortWindow(this);
    return ownAbortWindow_;
}

namespace {
ProgressPrint contentOf(const Workspace& ws, const SubjectRecord& subject,
                        const std::vector<ProgressPoint>& points)
{
    ProgressPrint c;
    c.subject = subject;
    c.points = points;
    c.heading.practiceLine1 = ws.settings.value(Settings::PracticeText1);
    c.heading.practiceLine2 = ws.settings.value(Settings::PracticeText2);
    // Stamped anew on each call, so every print, preview or export carries its own time.
    c.heading.printedAt = QDateTime::currentDateTime();
    return c;
}
} // namespace

void ProgressWindow::print()
{
    printWithDialog(*state_.printer, progressJobTitle(subject_.CustNo),
                    progressLayout(contentOf(ws_, subject_, points_)), abortWindow(), this);
}

void ProgressWindow::preview()
{
    // The unique_ptr deletes the preview dialog once exec returns.
    std::unique_ptr<QPrintPreviewDialog> dialog(
        makePrintPreview(*state_.printer, progressLayout(contentOf(ws_, subject_, points_)), this));
    dialog->exec();
}

QString ProgressWindow::exportAsPdf()
{
    // The suggested file name uses the trimmed subject number.
    return exportPdf(QStringLiteral("歷次趨勢_%1.pdf").arg(subject_.CustNo.trimmed()),
                     progressJobTitle(subject_.CustNo),
                     progressLayout(contentOf(ws_, subject_, points_)), this);
}

} // namespace vyra
