// The charts page of the analysis window offscreen: every group and choice
// draws its chart, and "複製圖表" puts the chart on the clipboard.
#include "analysis/widgets/analysisrecords.h"
#include "analysis/widgets/analysiswindow.h"
#include "analysis/widgets/chartcanvas.h"
#include "core/clock.h"
#include "core/settings.h"
#include "core/widgets/messagedialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vyra;

namespace {

// Builds an analysis window over a temporary workspace that holds a filled-in measurement, with a
// records source that returns nothing, and then drives the window's charts page. One test walks
// all 24 group and choice slots. For each slot it checks that the button shows exactly when the
// slot maps to a chart, and that choosing it sets the current chart, its caption, a status line
// and a non-blank canvas. The other test sets group 1, choice 4 in the workspace view state,
// presses the copy button and compares the clipboard image with the canvas render.
class NoRecords final : public AnalysisRecords
{
public:
    std::vector<MeasurementRecord> measurementsOf(const QString&) override { return {}; }
    bool saveNotes(int, const QString&) override { return true; }
    std::vector<ExpertProgram> practicePrograms() override { return {}; }
    std::vector<ExpertProgram> libraryPrograms() override { return {}; }
    std::optional<AdviceRow> advice(int) override { return std::nullopt; }
};

// Members are built in declaration order, so dir, settings and clock exist before ws reads
// dir.path() and clock.
struct Fixture
{
    QTemporaryDir dir;
    Settings settings;
    VirtualClock clock;
    Workspace ws{settings, dir.path() + QStringLiteral("/EkDefTw6c.ini"), clock,
                 DataFolder(dir.path())};
    NoRecords records;
    Fixture()
    {
        // Values run from 30 to 69 (p = 6 gives 30 + 42 % 40 = 32) and quality runs from 50 to 96
        // in steps of 2, so the charts get varied, non-zero input.
        for (int p = 0; p < 24; ++p) {
            ws.measurement.values[std::size_t(p)] = 30 + (p * 7) % 40;
            ws.measurement.quality[std::size_t(p)] = 50 + 2 * p;
        }
        ws.measurement.date = 45000.5;
    }
};

} // namespace

class TestChartsPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MessageDialog::resetForTests(true); }

    void everyChoiceDrawsItsChart()
    {
        Fixture f;
        AnalysisWindow w(f.ws, f.records);
        w.showPage(AnalysisWindow::PageCharts);
        const auto* canvas = w.findChild<ChartCanvas*>();
        const auto* caption = w.findChild<QLabel*>(QStringLiteral("chartCaption"));
        // Collects each chart reached; the final count proves that no two slots share a chart.
        QSet<ChartId> seen;
        for (int g = 1; g <= 6; ++g) {
            w.chooseChartGroup(g);
            for (int c = 1; c <= 4; ++c) {
                const auto* button =
                    w.findChild<QToolButton*>(QStringLiteral("choiceButton%1").arg(c));
                // isVisibleTo(&w) asks about visibility relative to the window, which this test
                // never shows on screen.
                QCOMPARE(button->isVisibleTo(&w), chartOf(g, c) != ChartId::None);
                if (chartOf(g, c) == ChartId::None)
                    continue;
                w.chooseChart(c);
                QCOMPARE(w.currentChart(), chartOf(g, c));
                QVERIFY(canvas->drawsChart());
                QCOMPARE(caption->text(), chartCaption(chartOf(g, c)));
                QVERIFY(!w.firstStatusText().isEmpty());
                // The first status line must be filled in and must not carry the phrase checked
                // here.
                QVERIFY(!w.firstStatusText().contains(QStringLiteral("尚未提供")));
                // Something beyond the white canvas is drawn.
                const QImage img = canvas->render();
                // A white image of the same size and format is the baseline; equality would mean
                // the chart drew nothing on its white background.
                QImage blank(img.size(), img.format());
                blank.fill(Qt::white);
                QVERIFY(img != blank);
                seen.insert(w.currentChart());
            }
        }
        // Six groups of four give 24 slots, and 20 of them hold distinct charts.
        QCOMPARE(seen.size(), 20);
    }

    void copiesTheChartOnScreen()
    {
        Fixture f;
        // The view state is written before the window is built, so the window opens on this chart.
        f.ws.analysisView.chartGroup = 1;
        f.ws.analysisView.chartChoice[1] = 4; // the quality chart
        AnalysisWindow w(f.ws, f.records);
        w.showPage(AnalysisWindow::PageCharts);
        // Clearing first stops an earlier clipboard image from passing the comparison below.
        QGuiApplication::clipboard()->clear();
        auto* copy = w.findChild<QToolButton*>(QStringLiteral("copyChartButton"));
        QCOMPARE(copy->text(), QStringLiteral("複製圖表"));
        QVERIFY(copy->isEnabled());
        copy->click();
        const QImage copied = QGuiApplication::clipboard()->image();
        const QImage shown = w.findChild<ChartCanvas*>()->render();
        // The copy has the full canvas size, not the widget's size.
        QCOMPARE(copied.size(), QSize(ChartCanvas::CanvasWidth, ChartCanvas::CanvasHeight));
        // The clipboard image is converted to RGB32 before it is compared with the canvas render.
        QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), shown);

        // Nothing to copy while a choice of 0 leaves the canvas empty.
        f.ws.analysisView.chartChoice[1] = 0;
        // The same workspace, now with choice 0 for group 1, builds a second window whose copy
        // button must start disabled.
        AnalysisWindow empty(f.ws, f.records);
        QVERIFY(!empty.findChild<QToolButton*>(QStringLiteral("copyChartButton"))->isEnabled());
    }
};

QTEST_MAIN(TestChartsPage)
#include "test_charts_page.moc"
