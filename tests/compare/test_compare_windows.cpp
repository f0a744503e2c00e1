// The comparison windows and the progress view over a small database.
#include "analysis/report/widgets/reportprinting.h"
#include "compare/widgets/chartview.h"
#include "compare/widgets/comparewindows.h"
#include "compare/widgets/comparisonentrywindow.h"
#include "compare/widgets/comparisonwindow.h"
#include "compare/widgets/multiplecomparisonwindow.h"
#include "compare/widgets/progresswindow.h"
#include "core/formats.h"
#include "core/securemode.h"
#include "store/measurementlist.h"
#include "store/subjectlist.h"
#include "store/widgets/subjectgrid.h"
#include "store_widgets/recordsfixture.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>

using namespace vyra;
using namespace vyra::testing;

class TestCompareWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<RecordsFixture> fx_;
    // Shared by every window a test opens. It holds the database handle and the comparison set,
    // which persists from one window to the next.
    std::unique_ptr<CompareState> state_;

    // A set of four measurements of two subjects, through the window.
    void addRows(ComparisonEntryWindow& w, const QString& number, std::initializer_list<int> rows)
    {
        // Selects the subject, moves focus to its measurements, and adds each listed row (newest
        // first) to the set. A failing QVERIFY here returns from this helper only.
        const int s = w.subjects()->findNumber(number);
        QVERIFY(s >= 0);
        SubjectGrid::goToRow(w.subjectGrid(), s);
        w.focusGrid(ComparisonEntryWindow::Focus::Measurements);
        for (int r : rows) {
            SubjectGrid::goToRow(w.measurementGrid(), r);
            w.addCurrentMeasurement();
        }
    }

private Q_SLOTS:
    void init()
    {
        // A fresh database and state for each test, so sets and measurements never leak between
        // tests.
        fx_ = std::make_unique<RecordsFixture>();
        state_ = std::make_unique<CompareState>();
        state_->db = fx_->db;
        fx_->addSubject(QStringLiteral("A001"), QStringLiteral("王小明"));
        fx_->addSubject(QStringLiteral("B002"), QStringLiteral("林美華"), false);
        // A001 gets ten measurements 14 days apart with values 30 to 39. B002 gets four on
        // consecutive days with values 50 down to 47.
        for (int k = 0; k < 10; ++k)
            fx_->addMeasurement(QStringLiteral("A001"), 46000 + k * 14 + 0.4, 30 + k);
        for (int k = 0; k < 4; ++k)
            fx_->addMeasurement(QStringLiteral("B002"), 46100 + k + 0.6, 50 - k);
        fx_->ws.subject.number = QStringLiteral("A001");
        fx_->ws.subject.name = QStringLiteral("王小明");
        // The workspace's current measurement, all 44 with the high-potential flag set, fills side
        // 1 of the comparison window.
        fx_->ws.measurement.values.fill(44);
        fx_->ws.measurement.date = 46200.5;
        fx_->ws.measurement.highPotential = true;
    }
    void cleanup()
    {
        // The state holds the fixture's database handle, so it is released before the fixture.
        state_.reset();
        fx_.reset();
    }

    // Secure mode: the subject lists and the name fields of the comparison
    // windows are masked; the numbers stay.
    void secureModeMasksNames()
    {
        // Only names are masked: the number field and the grids' other columns stay readable.
        fx_->ws.secureMode = true;
        const QString masked = maskName(QStringLiteral("王小明"));
        ComparisonWindow w(fx_->ws, *state_);
        QCOMPARE(w.field(1, ComparisonWindow::Name)->text(), masked);
        QCOMPARE(w.field(1, ComparisonWindow::Number)->text(), QStringLiteral("A001"));
        const int row = w.subjects()->findNumber(QStringLiteral("B002"));
        QCOMPARE(w.subjectGrid()->model()->index(row, SubjectList::NameColumn).data().toString(),
                 maskName(QStringLiteral("林美華")));

        ComparisonEntryWindow entry(fx_->ws, *state_);
        const int a = entry.subjects()->findNumber(QStringLiteral("A001"));
        QCOMPARE(entry.subjectGrid()->model()->index(a, SubjectList::NameColumn).data().toString(),
                 masked);
    }

    void comparisonPicksAStoredMeasurement()
    {
        ComparisonWindow w(fx_->ws, *state_);
        QCOMPARE(w.field(1, ComparisonWindow::Number)->text(), QStringLiteral("A001"));
        // Side 1 shows its average with one decimal: 44.0.
        QCOMPARE(w.field(1, ComparisonWindow::Average)->text(), QStringLiteral("44.0"));
        QCOMPARE(w.field(1, ComparisonWindow::Potential)->text(), QStringLiteral("高電位"));
        QVERIFY(w.field(2, ComparisonWindow::Number)->text().isEmpty());
        // Until a stored measurement is picked, side 2 is empty and the status line shows the
        // hint.
        QCOMPARE(w.statusText(), ComparisonWindow::statusHint());
        QVERIFY(!w.comparisonSide());
        // Opened at the current subject with its measurements, newest first.
        QCOMPARE(w.measurements()->custNo(), QStringLiteral("A001"));
        QCOMPARE(w.measurements()->count(), 10);

        // Row 9 is the oldest, k = 0: taken at 46000.4 with values of 30, and the potential flag
        // off.
        SubjectGrid::goToRow(w.measurementGrid(), 9); // the oldest
        Q_EMIT w.measurementGrid()->doubleClicked(w.measurementGrid()->currentIndex());
        QVERIFY(w.comparisonSide());
        QCOMPARE(w.comparisonSide()->takenAt, 46000.4);
        QCOMPARE(w.field(2, ComparisonWindow::Date)->text(), Format::shortDate(46000.4));
        QCOMPARE(w.field(2, ComparisonWindow::Potential)->text(), QStringLiteral("標準電位"));
        // Average of the values as measured: 30 + 1.25.
        QCOMPARE(w.field(2, ComparisonWindow::Average)->text(), QStringLiteral("31.3"));

        // The Curve and Bars tools are exclusive: triggering one unchecks the other.
        w.action(ComparisonWindow::Tool::Curve)->trigger();
        QCOMPARE(w.chartStyle(), ComparisonStyle::Curve);
        QVERIFY(!w.action(ComparisonWindow::Tool::Bars)->isChecked());
        w.action(ComparisonWindow::Tool::Bars)->trigger();
        QCOMPARE(w.chartStyle(), ComparisonStyle::Bars);

        const QString pdf = fx_->dir.filePath(QStringLiteral("cmp.pdf"));
        setNextPdfFileName(pdf);
        // exportAsPdf returns the path preset by setNextPdfFileName, and a real file of more than
        // 1000 bytes is written there.
        QCOMPARE(w.exportAsPdf(), pdf);
        QVERIFY(QFileInfo(pdf).size() > 1000);
    }

    void entryWindowBuildsTheSet()
    {
        ComparisonEntryWindow w(fx_->ws, *state_);
        QVERIFY(!w.action(ComparisonEntryWindow::Tool::Add)->isEnabled());
        QVERIFY(!w.action(ComparisonEntryWindow::Tool::Remove)->isEnabled());
        // Two subjects, and the ten measurements of the current subject A001.
        QCOMPARE(w.countsText(), QStringLiteral("     2  -  [ 10 ]"));
        addRows(w, QStringLiteral("A001"), {0, 3, 5});
        addRows(w, QStringLiteral("B002"), {0, 1, 2});
        // Three rows from each subject reach the capacity of six.
        QCOMPARE(state_->set.size(), 6);
        QCOMPARE(w.setGrid()->item(5, 1)->text(), QStringLiteral("B002"));
        // selectedSetRow is 1-based and follows the last added entry.
        QCOMPARE(w.selectedSetRow(), 6);
        // Each entry shows the date and time it was measured, whole.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Each date cell is fully inside the viewport, and its text is narrower than the cell, so
        // nothing is cut off.
        for (int r = 0; r < 6; ++r) {
            const QTableWidgetItem* taken = w.setGrid()->item(r, 3);
            QCOMPARE(taken->text(), Format::dateTime(state_->set.entry(r + 1).takenAt));
            const QRect cell = w.setGrid()->visualItemRect(taken);
            QVERIFY(w.setGrid()->viewport()->rect().contains(cell));
            QVERIFY2(QFontMetrics(w.setGrid()->font()).horizontalAdvance(taken->text()) <
                         cell.width(),
                     qPrintable(taken->text()));
        }

        // A seventh entry is refused.
        MessageDialog::resetForTests(true);
        // Resetting beforehand makes shownTexts() list only the message of this refusal.
        addRows(w, QStringLiteral("B002"), {3});
        QCOMPARE(state_->set.size(), 6);
        QCOMPARE(shownTexts(), QStringList{ComparisonSet::fullMessage()});

        // Remove entry 2: the later ones move up.
        w.clickSetRow(1);
        // clickSetRow takes a 0-based row, so row 1 is entry 2, and selecting it enables Remove.
        QVERIFY(w.action(ComparisonEntryWindow::Tool::Remove)->isEnabled());
        w.removeSelected();
        QCOMPARE(state_->set.size(), 5);
        // The position column renumbers after removal, and the sixth row empties.
        QCOMPARE(w.setGrid()->item(1, 0)->text(), QStringLiteral("2"));
        QVERIFY(w.setGrid()->item(5, 1)->text().isEmpty());

        // The same measurement, reached through another order and a search,
        // is refused.
        MessageDialog::resetForTests(true);
        // B002's newest measurement, row 0, was added earlier and was not removed, so picking it
        // again after the sort and search is a duplicate.
        w.sortByColumn(SubjectList::NameColumn);
        w.search(QStringLiteral("林"));
        QCOMPARE(w.measurements()->custNo(), QStringLiteral("B002"));
        w.focusGrid(ComparisonEntryWindow::Focus::Measurements);
        SubjectGrid::goToRow(w.measurementGrid(), 0);
        w.addCurrentMeasurement();
        QCOMPARE(state_->set.size(), 5);
        QCOMPARE(shownTexts(), QStringList{ComparisonSet::duplicateMessage()});

        // Focus rules: a row beyond the set selects the last filled one.
        w.clickSetRow(5);
        // Row 5 lies past the five entries, so the selection falls back to row 5, the last filled
        // one, and Remove stays disabled.
        QVERIFY(!w.action(ComparisonEntryWindow::Tool::Remove)->isEnabled());
        QCOMPARE(w.selectedSetRow(), 5);
        w.focusGrid(ComparisonEntryWindow::Focus::Subjects);
        // Moving focus to the subjects disables Add and clears the set selection to 0.
        QVERIFY(!w.action(ComparisonEntryWindow::Tool::Add)->isEnabled());
        QCOMPARE(w.selectedSetRow(), 0);
    }

    void multipleWindowShowsTheSetAndKeepsIt()
    {
        {
            MultipleComparisonWindow w(fx_->ws, *state_);
            w.show();
            QCOMPARE(w.entryList()->count(), 0);
            QCOMPARE(w.statusText(), MultipleComparisonWindow::emptyHint());
            // "載入資料" runs the selection window, which fills the set.
            w.setEntryWindowRunner([this](QWidget* parent) {
                ComparisonEntryWindow entry(fx_->ws, *state_, parent);
                addRows(entry, QStringLiteral("A001"), {0, 9});
                addRows(entry, QStringLiteral("B002"), {1});
            });
            w.action(MultipleComparisonWindow::Tool::Load)->trigger();
            // Three entries plus the hide-limits item.
            QCOMPARE(w.entryList()->count(), 4);
            QCOMPARE(w.entryList()->item(2)->text(), QStringLiteral("3.  林美華"));
            QCOMPARE(w.entryList()->item(3)->text(), MultipleComparisonWindow::hideLimitsItem());
            QCOMPARE(w.statusText(), MultipleComparisonWindow::chooseHint());
            QVERIFY(w.field(MultipleComparisonWindow::Number)->text().isEmpty());
            // chooseRow takes a 0-based list row, while chosen() is the 1-based set position.
            w.chooseRow(1);
            QCOMPARE(w.chosen(), 2);
            QCOMPARE(w.field(MultipleComparisonWindow::Number)->text(), QStringLiteral("A001"));
            QCOMPARE(w.field(MultipleComparisonWindow::Potential)->text(), QStringLiteral("標準"));
            // Choosing the hide-limits item sets chosen to 0 and clears the fields.
            w.chooseRow(3);
            QCOMPARE(w.chosen(), 0);
            QVERIFY(w.field(MultipleComparisonWindow::Number)->text().isEmpty());
            w.chooseRow(0);
            const QString pdf = fx_->dir.filePath(QStringLiteral("multi.pdf"));
            setNextPdfFileName(pdf);
            QCOMPARE(w.exportAsPdf(), pdf);
        }
        // Opened again: the same set; leaving the selection window unchanged
        // keeps it.
        MultipleComparisonWindow again(fx_->ws, *state_);
        again.setEntryWindowRunner(
            [this](QWidget* parent) { ComparisonEntryWindow entry(fx_->ws, *state_, parent); });
        again.loadEntries();
        QCOMPARE(state_->set.size(), 3);
        QCOMPARE(again.entryList()->count(), 4);
        // The set survives in state_, but a new window starts with nothing chosen.
        QCOMPARE(again.chosen(), 0);
    }

    void progressOfTenMeasurements()
    {
        const auto subject = loadSubject(fx_->db, QStringLiteral("A001"));
        QVERIFY(subject);
        ProgressWindow w(fx_->ws, *state_, *subject);
        QCOMPARE(int(w.points().size()), 10);
        // All ten points are ordered oldest first.
        QVERIFY(w.points().front().takenAt < w.points().back().takenAt);
        QVERIFY(w.summaryText().contains(QStringLiteral("測量次數: 10")));
        const QString pdf = fx_->dir.filePath(QStringLiteral("progress.pdf"));
        setNextPdfFileName(pdf);
        QCOMPARE(w.exportAsPdf(), pdf);
    }

    void windowsFitTheScreen()
    {
        const auto subject = loadSubject(fx_->db, QStringLiteral("A001"));
        ComparisonWindow a(fx_->ws, *state_);
        MultipleComparisonWindow b(fx_->ws, *state_);
        ComparisonEntryWindow c(fx_->ws, *state_);
        ProgressWindow d(fx_->ws, *state_, *subject);
        for (QWidget* w : std::initializer_list<QWidget*>{&a, &b, &c, &d}) {
            // Both the minimum size hint and the actual size of each window must fit within 1024 ×
            // 740.
            QVERIFY2(w->minimumSizeHint().width() <= 1024 && w->minimumSizeHint().height() <= 740,
                     qPrintable(w->objectName()));
            QVERIFY(w->width() <= 1024 && w->height() <= 740);
        }
    }
};

QTEST_MAIN(TestCompareWindows)
#include "test_compare_windows.moc"
