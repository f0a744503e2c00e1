// Secure mode through the real program: every window that can show a
// subject is opened with secure mode on, and no visible text of it holds the
// subject's name, telephones, address or e-mail address in full.
#include "analysis/widgets/analysiswindow.h"
#include "app/application.h"
#include "app/modalscript.h"
#include "compare/widgets/multiplecomparisonwindow.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "measure/widgets/measurementwindow.h"
#include "store/connections.h"
#include "store/measurementstore.h"
#include "store/widgets/recordswindow.h"
#include "store/widgets/subjectgrid.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;

namespace {

// Every text a person can see in the window: labels, fields, buttons, tab
// and group captions, status lines and every cell of every list.
QStringList visibleTexts(QWidget* window)
{
    // The window title counts as visible text too.
    QStringList out{window->windowTitle()};
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Hidden widgets are skipped, so a page or tab is only checked while it is shown; this is
        // why the walk shows each page in turn.
        if (!w->isVisible())
            continue;
        // Each widget gives one text, from the first type in this chain it matches.
        if (auto* l = qobject_cast<QLabel*>(w))
            out << l->text();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            out << e->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            out << b->text();
        else if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            out << t->toPlainText();
        else if (auto* rich = qobject_cast<QTextEdit*>(w))
            out << rich->toPlainText();
        else if (auto* c = qobject_cast<QComboBox*>(w))
            out << c->currentText();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            out << g->title();
        else if (auto* s = qobject_cast<QStatusBar*>(w))
            out << s->currentMessage();
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                out << tabs->tabText(i);
        // Item views are read as well, straight from their models: the display and tool-tip text
        // of every cell, rows scrolled out of view included.
        if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model()) {
            const QAbstractItemModel* m = v->model();
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    out << m->index(r, c).data().toString()
                        << m->index(r, c).data(Qt::ToolTipRole).toString();
        }
    }
    return out;
}

// Collects the secrets to look for, the object names of the windows checked, and each secret found
// with the window it was found in.
struct Walk
{
    QStringList secrets;
    QStringList seen;     // windows checked
    QStringList breaches; // "window: secret"

    void check(QWidget* window)
    {
        // Queued events are processed first, so changes from showPage or goToRow are in place
        // before the texts are read.
        QCoreApplication::processEvents();
        seen << window->objectName();
        // A secret counts only when it appears whole inside one text, so a masked or shortened
        // form does not match.
        const QString all = visibleTexts(window).join(QLatin1Char('\n'));
        for (const QString& secret : secrets)
            if (all.contains(secret))
                breaches << window->objectName() + QStringLiteral(": ") + secret;
    }
};

} // namespace

class TestSecureModeWalk : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    void noWindowShowsTheSubjectInFull()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        // A fresh temporary data directory on the simulator, so the only subject is the one
        // inserted below.
        Application program(
            {QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()}, &clock);
        QVERIFY2(program.ok(), qPrintable(program.error()));
        MainWindow& main = program.mainWindow();
        main.show();
        QTRY_COMPARE(main.state(), MainWindow::State::Ready);
        auto* secure = main.findChild<QAction*>(QStringLiteral("actionSecureMode"));
        QVERIFY(secure && secure->isEnabled());
        // Secure mode is switched on before the subject is inserted or any window opens.
        secure->setChecked(true);
        Workspace& ws = program.workspace();
        QVERIFY(ws.secureMode);

        SubjectRecord s;
        s.CustNo = QStringLiteral("A0009");
        s.Name = QStringLiteral("胡雅婷");
        s.Sex = false;
        s.Addr = QStringLiteral("新北市中和區景平路72號");
        s.Tel = QStringLiteral("02-2632-7001");
        s.Tel2 = QStringLiteral("0970644487");
        s.Tel3 = QStringLiteral("02-2632-7002");
        s.EMail = QStringLiteral("hu6357@ms15.hinet.net");
        QVERIFY(insertSubject(mainDb(), s));
        int key = 0;
        // Two measurements, so the comparison windows have a pair to work on. Values are 30 + k +
        // i % 7; for k = 1 and i = 9 that gives 33. key ends as the second measurement's.
        for (int k = 0; k < 2; ++k) {
            MeasurementRecord m;
            m.CustNo = s.CustNo;
            m.EkDate = 46000.5 + k;
            for (int i = 0; i < 24; ++i)
                m.EK[size_t(i)] = 30 + k + i % 7;
            QVERIFY(insertMeasurement(mainDb(), m));
            key = m.MKEY;
        }
        // The workspace holds the subject and the later measurement, as if it had just been read.
        ws.subject = currentSubjectOf(s);
        const auto stored = loadMeasurement(mainDb(), key);
        ws.measurement.values = stored->EK;
        ws.measurement.date = stored->EkDate;
        ws.measurement.key = key;

        Walk walk;
        // CustNo is not among the secrets, so the number may be shown.
        walk.secrets = {s.Name, s.Addr, s.Tel, s.Tel2, s.Tel3, s.EMail};
        ModalScript script;
        // From the measurement window, four clicks open in turn the windows expected next.
        script.expect(QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<MeasurementWindow*>(d);
            QVERIFY(w);
            walk.check(w);
            w->toolButton(MeasurementWindow::Tool::Analyse)->click();
            w->toolButton(MeasurementWindow::Tool::Save)->click();
            w->toolButton(MeasurementWindow::Tool::Read)->click();
            w->toolButton(MeasurementWindow::Tool::Compare)->click();
        });
        script.expect(QStringLiteral("AnalysisWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<AnalysisWindow*>(d);
            QVERIFY(w);
            // Every analysis page is shown and checked, because hidden pages would be skipped.
            for (int page = 0; page < AnalysisWindow::PageCount; ++page) {
                w->showPage(page);
                walk.check(w);
            }
        });
        script.expect(QStringLiteral("SaveWindow"), [&](QDialog* d) { walk.check(d); });
        script.expect(QStringLiteral("RecordsWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<RecordsWindow*>(d);
            QVERIFY(w);
            // Selecting row 0 makes the grid show the inserted subject.
            SubjectGrid::goToRow(w->subjectGrid(), 0);
            walk.check(w);
            QVERIFY(w->progressAction());
            // Opens the ProgressWindow, handled by the expectation after this one.
            w->progressAction()->trigger();
        });
        script.expect(QStringLiteral("ProgressWindow"), [&](QDialog* d) { walk.check(d); });
        script.expect(QStringLiteral("ComparisonWindow"), [&](QDialog* d) { walk.check(d); });
        main.findChild<QAction*>(QStringLiteral("actionMeasure"))->trigger();
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));

        // Second round, from the main window's multiple comparison, which loadEntries extends into
        // the ComparisonEntryWindow.
        script.expect(QStringLiteral("MultipleComparisonWindow"), [&](QDialog* d) {
            walk.check(d);
            auto* w = qobject_cast<MultipleComparisonWindow*>(d);
            QVERIFY(w);
            w->loadEntries();
        });
        script.expect(QStringLiteral("ComparisonEntryWindow"), [&](QDialog* d) { walk.check(d); });
        main.findChild<QAction*>(QStringLiteral("actionMultiCompare"))->trigger();
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);

        // Third round: the records window opened straight from the main window rather than through
        // the measurement window.
        script.expect(QStringLiteral("RecordsWindow"), [&](QDialog* d) {
            auto* w = qobject_cast<RecordsWindow*>(d);
            SubjectGrid::goToRow(w->subjectGrid(), 0);
            walk.check(w);
        });
        main.findChild<QAction*>(QStringLiteral("actionRecords"))->trigger();
        QCOMPARE(script.pending(), 0);

        // Each of the eight windows must have been checked at least once, so no breach can go
        // unseen through a skipped window.
        for (const char* name : {"MeasurementWindow", "AnalysisWindow", "SaveWindow",
                                 "RecordsWindow", "ProgressWindow", "ComparisonWindow",
                                 "MultipleComparisonWindow", "ComparisonEntryWindow"})
            QVERIFY2(walk.seen.contains(QString::fromLatin1(name)), name);
        QVERIFY2(walk.breaches.isEmpty(), qPrintable(walk.breaches.join(QStringLiteral("; "))));

        // While the tool bar is disabled, so is secure mode.
        main.SetFunctionButtonsEnabled(false);
        QVERIFY(!secure->isEnabled());
        main.SetFunctionButtonsEnabled(true);
        MessageDialog::setNextAnswer(true);
        main.close();
    }
};

QTEST_MAIN(TestSecureModeWalk)
#include "test_secure_mode_walk.moc"
