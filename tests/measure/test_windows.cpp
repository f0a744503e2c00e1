// The measurement window and manual entry on the offscreen platform, with
// the simulated instrument on the virtual clock.
#include "sessionfixture.h"

#include "core/formats.h"
#include "core/records.h"
#include "core/widgets/messagedialog.h"
#include "measure/manualentry.h"
#include "measure/pointpicture.h"
#include "measure/widgets/manualentrywindow.h"
#include "measure/widgets/measurementwindow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace vyra;
using namespace vyra::testing;

namespace {
// Counts paint events reaching the widgets it is installed on; eventFilter returns false, so each
// paint still goes through and counting does not change what is drawn.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

class TestWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each test starts from a fresh message state. Given true, questions do not wait for a person
    // but take the answer queued by setNextAnswer, which viewsAndClear and manualEntryChange rely
    // on.
    void init() { MessageDialog::resetForTests(true); }

    // Analysis opened after a measurement of 12 or more points advances the
    // instrument's counter once; opening it again does not.
    void usageCounter()
    {
        // On quietScenario's instrument, startMeasuring runs through all 24 points on the virtual
        // clock before it returns, so the checks after it see the finished measurement.
        SessionFixture f(quietScenario());
        int analyses = 0;
        MeasurementWindowLinks links;
        links.openAnalysis = [&](QWidget*) { ++analyses; };
        MeasurementWindow w(f.ws, links);
        QVERIFY(!w.toolButton(MeasurementWindow::Tool::Analyse)->isEnabled());
        w.startMeasuring();
        QCOMPARE(f.ws.measurement.pointsMeasured, 24);
        QVERIFY(w.toolButton(MeasurementWindow::Tool::Analyse)->isEnabled());
        QVERIFY(w.toolButton(MeasurementWindow::Tool::Measure)->isEnabled());
        QVERIFY(!w.toolButton(MeasurementWindow::Tool::Stop)->isEnabled());
        QVERIFY(!w.toolButton(MeasurementWindow::Tool::Save)->isEnabled()); // no save window yet
        // The disabled Save button says why through its tooltip text.
        QVERIFY(w.toolButton(MeasurementWindow::Tool::Save)
                    ->toolTip()
                    .contains(QStringLiteral("尚未提供")));
        QVERIFY(w.toolButton(MeasurementWindow::Tool::Clear)->isEnabled());
        QCOMPARE(w.grid()->item(0, 0)->text(), QStringLiteral("78"));
        QCOMPARE(w.avgText(), QStringLiteral("66.8")); // 1604 / 24
        // The links callback runs on both calls, but the usage counter rises only once, and
        // pointsMeasured reads 0 afterwards.
        w.analyseMeasurement();
        w.analyseMeasurement();
        QCOMPARE(analyses, 2);
        QCOMPARE(f.link.ReadUsageCounter(), 1);
        QCOMPARE(f.ws.measurement.pointsMeasured, 0);
    }

    // While measuring only "停止測量" is usable and the window does not
    // close; a grid click chooses the point.
    void duringAMeasurement()
    {
        SessionFixture f(quietScenario());
        MeasurementWindow w(f.ws, {});
        bool checked = false;
        // The check is set up only once, when point 2 starts measuring; the checked flag stops
        // later phase changes from scheduling it again.
        connect(
            &w.session(), &MeasurementSession::phaseChanged, &w, [&](MeasurementSession::Phase p) {
                if (p != MeasurementSession::Phase::Measuring || w.session().sequence() != 2 ||
                    checked)
                    return;
                checked = true;
                // Scheduling 1000 ms ahead on the virtual clock lets the reading for point 2 get
                // under way before the buttons are inspected. The lambda ends the measurement
                // itself, so startMeasuring returns with only part of the points measured.
                f.clock.schedule(1000, [&] {
                    using Tool = MeasurementWindow::Tool;
                    for (Tool t : {Tool::Analyse, Tool::Clear, Tool::Save, Tool::Read,
                                   Tool::ManualEntry, Tool::Compare, Tool::Leave, Tool::Measure})
                        QVERIFY2(!w.toolButton(t)->isEnabled(),
                                 qPrintable(QString::number(int(t))));
                    QVERIFY(w.toolButton(MeasurementWindow::Tool::Stop)->isEnabled());
                    QCOMPARE(w.statusText(), MeasureTexts::MeasuringAutomatic);
                    QCOMPARE(w.pictureFile(), QStringLiteral("PLh2.bmp"));
                    // close() returning false shows that the window refuses to close while
                    // measuring.
                    QVERIFY(!w.close());
                    // Row 1 holds the right side, so its first cell is point 7, and the picture
                    // switches to that point's file.
                    w.grid()->cellClicked(1, 0); // right LU: position 7
                    QCOMPARE(w.session().sequence(), 7);
                    QCOMPARE(w.pictureFile(), QStringLiteral("PRh1.bmp"));
                    w.stopMeasuring();
                });
            });
        w.startMeasuring();
        QVERIFY(checked);
        // The reading in progress (left PC) went to the chosen point.
        QCOMPARE(f.ws.measurement.values[1], 0.0);
        QCOMPARE(f.ws.measurement.values[6], Scenario::demoSubject()[1]);
        QVERIFY(!w.toolButton(MeasurementWindow::Tool::Analyse)->isEnabled()); // incomplete
        QVERIFY(w.toolButton(MeasurementWindow::Tool::Clear)->isEnabled());
        // Once measuring has stopped, no point picture is shown.
        QVERIFY(w.pictureFile().isEmpty());
    }

    // A reading arrives every few milliseconds; the shown chart and the
    // number displays repaint together on a frame budget of the workspace
    // clock, not once per reading, and still show each point's stored value.
    void chartAndDisplaysRepaintOnAFrameBudget()
    {
        SessionFixture f(quietScenario());
        MeasurementWindow w(f.ws, {});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        using Display = MeasurementWindow::Display;
        QLabel* measured = w.display(Display::Measured);
        // Counts paints of the Measured display alone, as a sample of the number displays that
        // repaint together with the chart.
        PaintCounter displayPaints;
        measured->installEventFilter(&displayPaints);
        int readings = 0;
        connect(&w.session(), &MeasurementSession::traceChanged, &w, [&] { ++readings; });
        QStringList shownAfterPoint, storedValues;
        // For each stored point, this records the value as the display would format it (width 5,
        // one decimal, blanks trimmed). It also records what the display shows 100 ms of virtual
        // time later, and the two lists must match point for point.
        connect(&w.session(), &MeasurementSession::pointStored, &w, [&](int point) {
            storedValues
                << Format::fixed(f.ws.measurement.values[std::size_t(point - 1)], 5, 1).trimmed();
            f.clock.schedule(100, [&] { shownAfterPoint << measured->text(); });
        });
        const qint64 start = f.clock.now();
        const int paintsBefore = w.chartPaintCount();
        w.startMeasuring();
        const qint64 elapsed = f.clock.now() - start;
        const int paints = w.chartPaintCount() - paintsBefore;
        QCOMPARE(f.ws.measurement.pointsMeasured, 24);
        // The chart and the display face the same limits. Each must have fewer than half as many
        // paints as readings. Each may have at most one paint per 40 ms plus two per point, so
        // 10000 ms would allow 250 + 48 = 298. Each must also have more than 24 paints.
        for (const int n : {paints, displayPaints.paints}) {
            QVERIFY2(readings > 2 * n,
                     qPrintable(QStringLiteral("%1 readings, %2 paints").arg(readings).arg(n)));
            QVERIFY2(n <= elapsed / 40 + 2 * 24,
                     qPrintable(QStringLiteral("%1 paints in %2 ms").arg(n).arg(elapsed)));
            QVERIFY(n > 24); // drawn while each point was measured
        }
        QCOMPARE(shownAfterPoint, storedValues);
        QCOMPARE(measured->text(), QStringLiteral("0.0")); // the end clears the displays

        // The widest texts fit the displays, whose size never changes.
        for (const Display which : {Display::Remaining, Display::Measured, Display::Compensated,
                                    Display::Stability, Display::Countdown}) {
            QLabel* d = w.display(which);
            const QSize size = d->size();
            // The test takes "200.0" and "5.0 Sec" as the widest texts; each display's size hint
            // for them must fit its current width.
            d->setText(which == Display::Countdown ? QStringLiteral("5.0 Sec")
                                                   : QStringLiteral("200.0"));
            QVERIFY(d->sizeHint().width() <= size.width());
            // Equal minimum and maximum sizes fix each display's size, so a wide text cannot make
            // it grow.
            QCOMPARE(d->minimumSize(), d->maximumSize());
        }
    }

    // The stability view and its average; the clear command.
    void viewsAndClear()
    {
        // Default fixture with only points 1 to 3 filled by hand, plus a key and subject fields so
        // that clearing has something to reset.
        SessionFixture f;
        CurrentMeasurement& m = f.ws.measurement;
        m.values[0] = 50;
        m.quality[0] = 95;
        m.values[1] = 40;
        m.quality[1] = -20;
        m.values[2] = 30;
        m.quality[2] = 70;
        m.key = 9;
        f.ws.subject.number = QStringLiteral("A001");
        f.ws.subject.male = false;
        MeasurementWindow w(f.ws, {});
        // The value average divides by the three filled points only: (50 + 40 + 30) / 3 = 40.0.
        QCOMPARE(w.avgText(), QStringLiteral("40.0"));
        w.setQualityView(true);
        // The negative stability -20 is shown as 0.0, yet it still counts in the stability
        // average's divisor of 3.
        QCOMPARE(w.grid()->item(0, 1)->text(), QStringLiteral("0.0"));
        // The colour follows the stability level: 70 is drawn olive and 95 green.
        QCOMPARE(w.grid()->item(0, 2)->foreground().color(), QColor(128, 128, 0));
        QCOMPARE(w.grid()->item(0, 0)->foreground().color(), QColor(53, 210, 45));
        // Point 4 has no value, so its cell stays blank.
        QCOMPARE(w.grid()->item(0, 3)->text(), QString());
        QCOMPARE(w.avgText(), QStringLiteral("55.0")); // (95 + 70) / 3
        // The first clear is refused, so the key stays 9. The accepted second one empties the
        // measurement and resets the key, the subject number and sex, the view, and the Clear
        // button.
        MessageDialog::setNextAnswer(false);
        w.clearMeasurement();
        QCOMPARE(m.key, 9);
        MessageDialog::setNextAnswer(true);
        w.clearMeasurement();
        QVERIFY(m.isEmpty());
        QCOMPARE(m.key, 0);
        QVERIFY(f.ws.subject.number.isEmpty());
        QVERIFY(f.ws.subject.male);
        QVERIFY(!w.qualityView());
        QVERIFY(!w.toolButton(MeasurementWindow::Tool::Clear)->isEnabled());

        // Options go to the settings file when the window closes.
        w.session().setSound(MeasuringOptions::Sound::SingleTone);
        // Sensitivity 2.34 reads back from the file as 2.3, and SingleTone is stored as the
        // integer 2.
        w.session().setSensitivity(2.34);
        w.show();
        QVERIFY(w.close());
        Settings saved;
        QVERIFY(saved.load(f.ws.settingsPath));
        QCOMPARE(saved.integer(Settings::MeasureSound), 2);
        QCOMPARE(saved.real(Settings::MeasureSensitivity), 2.3);
    }

    // Each row pairs typed text with the cell text after normalising. Values over 200 are cut to
    // 200, and kept values are right-aligned in five characters with one decimal, so ".1" gives "
    // 0.1". Negatives, stray minus signs, empty text, 0.05 and 0.09 all come out empty.
    void normaliseCell_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0.05 empties") << "0.05"
                                      << "";
        QTest::newRow("0.09 empties") << "0.09"
                                      << "";
        QTest::newRow("250 is cut to 200") << "250"
                                           << "200.0";
        QTest::newRow("blanks trimmed") << "  5 "
                                        << "  5.0";
        QTest::newRow("negative") << "-3"
                                  << "";
        QTest::newRow("a lone minus is no number") << "-"
                                                   << "";
        QTest::newRow("1-2 is no number") << "1-2"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("0.1") << ".1"
                             << "  0.1";
    }
    void normaliseCell()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // normaliseCell is called as a static function, so these rows check it without any window.
        QCOMPARE(ManualEntry::normaliseCell(typed), shown);
    }

    // Mode 3 over a non-default column order: typing, Enter, saving into
    // the measurement in hand.
    void manualEntryInHand()
    {
        // Column order option 1 is set and the tables rebuilt before the fixture is made, so the
        // session works with the reordered columns from the start.
        Settings base;
        base.setInteger(Settings::ColumnOrderOption, 1);
        base.rebuildTables();
        SessionFixture f({}, base);
        f.ws.measurement.key = 7;
        f.ws.measurement.values[0] = 12;
        f.ws.measurement.date = 45000.25;
        ManualEntryWindow w(f.ws, ManualEntryWindow::Mode::InHand,
                            ManualEntry::fromMeasurement(f.ws.measurement));
        QTableWidget* g = w.grid();
        // The first cell is selected on opening and already shows normalised text, padded to five
        // characters.
        QCOMPARE(g->item(0, 0)->text(), QStringLiteral(" 12.0")); // selected: normalised
        QVERIFY(w.clearButton()->isEnabled());
        // A measurement in hand with a nonzero date opens with the date box checked.
        QVERIFY(w.dateBox()->isChecked());
        QCOMPARE(w.datePicker()->date(), QDate(2023, 3, 15));

        // Column 2 under order option 1 is LI: left LI is point 6.
        g->setCurrentCell(0, 1);
        // Setting the text normalises it at once, before any Enter: 250 becomes 200.0.
        g->item(0, 1)->setText(QStringLiteral("250"));
        QCOMPARE(g->item(0, 1)->text(), QStringLiteral("200.0"));
        // Enter moves one column right. On an emptied cell it stays put. At the last column of row
        // 0 it wraps to the start of row 1, and at the last column of row 1 it stays.
        QTest::keyClick(g, Qt::Key_Return);
        QCOMPARE(g->currentColumn(), 2);
        g->item(0, 2)->setText(QStringLiteral("0.05"));
        QCOMPARE(g->item(0, 2)->text(), QString());
        QTest::keyClick(g, Qt::Key_Return); // an empty cell stays
        QCOMPARE(g->currentColumn(), 2);
        g->setCurrentCell(0, 11);
        g->item(0, 11)->setText(QStringLiteral("33"));
        QTest::keyClick(g, Qt::Key_Return);
        QCOMPARE(std::pair(g->currentRow(), g->currentColumn()), std::pair(1, 0));
        g->setCurrentCell(1, 11);
        g->item(1, 11)->setText(QStringLiteral("44"));
        QTest::keyClick(g, Qt::Key_Return);
        QCOMPARE(std::pair(g->currentRow(), g->currentColumn()), std::pair(1, 11));

        w.setPotential(true);
        w.dateBox()->setChecked(false);
        // Saving writes through onSave, and applyToMeasurement maps grid columns to points through
        // the tables built under option 1.
        w.onSave = [&](const ManualEntry::Entry& e) {
            ManualEntry::applyToMeasurement(e, f.ws.measurement, f.ws.settings.tables());
            return true;
        };
        w.save();
        const CurrentMeasurement& m = f.ws.measurement;
        QCOMPARE(m.values[5], 200.0);
        // With high potential set, point 6's compensated value is expected to be the stored 200
        // times 0.8039.
        QCOMPARE(m.compensated[5], 200 * 0.8039);
        QCOMPARE(m.values[0], 12.0);
        // Column 12 under order 1 is BL (meridian 10): left BL is point 16.
        QCOMPARE(m.values[15], 33.0);
        QCOMPARE(m.values[21], 44.0); // right BL
        QVERIFY(m.highPotential);
        // The unchecked date box saves date 0, while the key of the measurement in hand is kept.
        QCOMPARE(m.date, 0.0);
        QCOMPARE(m.key, 7);
        // Because onSave returned true, save accepted the dialog.
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }

    // Mode 1 of a row stored without a date; clearing, then discarding.
    void manualEntryChange()
    {
        SessionFixture f;
        // A record with EkDate 0 opens with the date box unchecked and the picker disabled,
        // showing today's date.
        MeasurementRecord r;
        r.MKEY = 5;
        r.EK.fill(60);
        r.STD = QStringLiteral("keep");
        r.EkDate = 0;
        ManualEntryWindow w(f.ws, ManualEntryWindow::Mode::Change, ManualEntry::fromRecord(r));
        QCOMPARE(w.windowTitle(), QStringLiteral("經絡能量數據修改"));
        QVERIFY(w.statusText().startsWith(QStringLiteral("修改原有資料")));
        QVERIFY(!w.dateBox()->isChecked());
        QVERIFY(!w.datePicker()->isEnabled());
        QCOMPARE(w.datePicker()->date(), QDate::currentDate());
        MessageDialog::setNextAnswer(true);
        // Clearing after a yes empties every cell, disables Clear and turns the date box back on.
        w.clearAll();
        QCOMPARE(w.grid()->item(0, 0)->text(), QString());
        QVERIFY(!w.clearButton()->isEnabled());
        QVERIFY(w.dateBox()->isChecked());
        ManualEntry::Entry e = w.entry();
        // entry() reads the emptied grid as all zeros.
        QVERIFY(std::all_of(e.values.begin(), e.values.end(), [](double v) { return v == 0; }));
        // A round trip through fromRecord and applyToRecord keeps STD and the stored values.
        ManualEntry::applyToRecord(ManualEntry::fromRecord(r), r);
        QCOMPARE(r.STD, QStringLiteral("keep"));
        QCOMPARE(r.EK[3], 60.0);
    }

    // The balance chart: frame, grid and the trace in their colours.
    void balanceChart()
    {
        // The trace gets a ramp for the first 300 ms, then samples every 10 ms up to 2500 ms, with
        // the first current stepping up by 200 after 1200 ms.
        BalanceTrace t;
        t.measuring = true;
        for (int ms = 0; ms < 300; ms += 10)
            t.addRamp(ms);
        for (int ms = 300; ms <= 2500; ms += 10)
            t.addSample(ms, 1000 + (ms > 1200 ? 200 : 0), 1000, 20); // +10 uA after 1.2 s
        QCOMPARE(t.points.first(), QPointF(0, 600));
        QCOMPARE(t.points.last().y(), 200.0);
        QCOMPARE(t.points.last().x(), 2500.0); // clipped
        // The label step changes at thresholds: 5900 gives 0.5, 6000 gives 1.0 and 11000 gives
        // 2.0.
        QCOMPARE(balanceChartLabelStep(5900), 0.5);
        QCOMPARE(balanceChartLabelStep(6000), 1.0);
        QCOMPARE(balanceChartLabelStep(11000), 2.0);
        QImage img(400, 215, QImage::Format_RGB32);
        QPainter p(&img);
        paintBalanceChart(p, img.rect(), t);
        p.end();
        // Counting pixels of exact colours checks that the trace and frame were drawn without
        // depending on where they fall.
        int trace = 0;
        int frame = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                trace += c == qRgb(255, 81, 0);
                frame += c == qRgb(194, 206, 255);
            }
        QVERIFY(trace > 100);
        QVERIFY(frame > 1000);
    }

    // Picture files by name; a missing file gives the placeholder.
    void pointPictures()
    {
        // The point number picks side, part and index: for example, point 1 gives "Lh1", point 12
        // "Rh6", point 13 "Lf1" and point 24 "Rf6". The first argument picks the leading letter.
        QCOMPARE(PointPicture::fileName(1, 1), QStringLiteral("PLh1.bmp"));
        QCOMPARE(PointPicture::fileName(2, 12), QStringLiteral("GRh6.bmp"));
        QCOMPARE(PointPicture::fileName(3, 13), QStringLiteral("CLf1.bmp"));
        QCOMPARE(PointPicture::fileName(1, 24), QStringLiteral("PRf6.bmp"));
        QTemporaryDir dir;
        const DataFolder folder(dir.path());
        // With no Data folder, load falls back to the placeholder.
        QCOMPARE(PointPicture::load(folder, 1, 3), PointPicture::placeholder(1, 3));
        QDir(dir.path()).mkdir(QStringLiteral("Data"));
        // A drawn picture saved under the expected name in Data is loaded instead of the
        // placeholder, at the fixed picture size.
        QVERIFY(PointPicture::draw(2, 3).save(dir.filePath(QStringLiteral("Data/GLh3.bmp"))));
        QCOMPARE(PointPicture::load(folder, 2, 3).size(),
                 QSize(PointPicture::Width, PointPicture::Height));
        QVERIFY(PointPicture::load(folder, 2, 3) != PointPicture::placeholder(2, 3));
    }
};

QTEST_MAIN(TestWindows)
#include "test_windows.moc"
