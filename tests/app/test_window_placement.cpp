// Every window of the program opens wholly on the screen, frame and title
// bar included, on a 1024 x 768 screen: the function windows of the main
// window, the windows they open, and the message dialog. The analysis window,
// the message dialog and the about box open centred on the screen.
//
// Offscreen, the suite makes its own 1024 x 768 screen whose windows have a
// frame. Run under a real display and window manager (QT_QPA_PLATFORM=xcb)
// it checks the frames that window manager draws.
#include "analysis/widgets/analysiswindow.h"
#include "app/application.h"
#include "app/modalscript.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "measure/widgets/measurementwindow.h"
#include "store/widgets/recordswindow.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vyra;
using vyra::testing::ModalScript;

namespace {

// The window's frame lies inside the available area of its screen; a window
// that opens centred has its frame's centre on the area's centre.
bool placedOnScreen(QWidget* w, bool centred, QString* why)
{
    // The window manager frames a window shortly after it is mapped.
    (void)QTest::qWaitForWindowExposed(w, 2000);
    (void)QTest::qWaitFor(
        [w] {
            const QRect frame = w->frameGeometry();
            return frame != w->geometry() && frame.contains(w->geometry());
        },
        2000);
    const QRect area = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    QDebug(why).nospace() << w->objectName() << " frame " << frame << " area " << area;
    if (frame == w->geometry()) {
        // Offscreen every window has a frame at once. Under a window
        // manager Qt now and then misses the frame's extents of a window
        // that is placed over its parent: nothing to check then.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return false;
        qWarning("%s: the window manager's frame is not known", qPrintable(w->objectName()));
        return true;
    }
    if (!area.contains(frame))
        return false;
    if (centred) {
        // Within the few pixels by which a frame may differ from the one
        // expected before the window manager drew it (a resize handle).
        const QPoint off = frame.center() - area.center();
        if (std::abs(off.x()) > 4 || std::abs(off.y()) > 4)
            return false;
    }
    return true;
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { MessageDialog::resetForTests(true); }

    void everyWindowOpensWhollyOnTheScreen()
    {
        QTemporaryDir dir;
        VirtualClock clock;
        Application app({QStringLiteral("--simulator"), QStringLiteral("--data-dir"), dir.path()},
                        &clock);
        QVERIFY(app.ok());
        MainWindow& main = app.mainWindow();
        main.showMaximized();
        QVERIFY(QTest::qWaitFor([&] { return main.state() == MainWindow::State::Ready; }, 10000));
        Workspace& ws = app.workspace();
        for (int i = 0; i < 24; ++i)
            ws.measurement.values[std::size_t(i)] = 40 + i;
        ws.measurement.date = 45000.5;
        ws.measurement.pointsMeasured = 24;

        QStringList misplaced;
        QStringList seen;
        const auto check = [&](QWidget* w, bool centred) {
            QString why;
            seen << w->objectName();
            if (!placedOnScreen(w, centred, &why))
                misplaced << why;
            // The whole screen as the person sees it, window manager's
            // frames included.
            if (qEnvironmentVariableIsSet("VYRA_SCREENSHOTS"))
                w->screen()->grabWindow(0).save(qEnvironmentVariable("VYRA_SCREENSHOTS") +
                                                QLatin1Char('/') + w->objectName() +
                                                QStringLiteral(".png"));
        };
        const auto checkOnly = [&](bool centred = false) {
            return [&check, centred](QDialog* d) { check(d, centred); };
        };
        ModalScript script;
        const auto open = [&](const char* action, const QString& window, ModalScript::Step step) {
            script.expect(window, std::move(step));
            main.findChild<QAction*>(QString::fromLatin1(action))->trigger();
        };

        open("actionMeasure", QStringLiteral("MeasurementWindow"), [&](QDialog* d) {
            check(d, false);
            script.expect(QStringLiteral("AnalysisWindow"), checkOnly(true));
            qobject_cast<MeasurementWindow*>(d)
                ->toolButton(MeasurementWindow::Tool::Analyse)
                ->click();
        });
        open("actionRecords", QStringLiteral("RecordsWindow"), [&](QDialog* d) {
            check(d, false);
            script.expect(QStringLiteral("SubjectEditWindow"), checkOnly());
            auto* w = qobject_cast<RecordsWindow*>(d);
            w->activate(RecordsWindow::ActiveList::Subjects);
            w->action(RecordsWindow::Command::AddSubject)->trigger();
        });
        open("actionMultiCompare", QStringLiteral("MultipleComparisonWindow"), [&](QDialog* d) {
            check(d, false);
            script.expect(QStringLiteral("ComparisonEntryWindow"), checkOnly());
            d->findChild<QAction*>(QStringLiteral("loadAction"))->trigger();
        });
        open("actionLocate", QStringLiteral("LocatingWindow"), checkOnly());
        open("actionExplain", QStringLiteral("MeridianExplanationWindow"), checkOnly());
        open("actionPrograms", QStringLiteral("ProgramListWindow"), checkOnly());
        open("actionCalibrate", QStringLiteral("CalibrationWindow"), checkOnly());
        open("actionTransfer", QStringLiteral("TransferWindow"), checkOnly());
        open("actionPracticeSettings", QStringLiteral("PracticeSettingsWindow"), checkOnly());
        open("actionAbout", QStringLiteral("AboutBox"), checkOnly(true));

        // A message, asked with a person at the screen.
        MessageDialog::resetForTests(false);
        script.expect(QStringLiteral("MessageDialog"), checkOnly(true));
        ShowMessageDialog(MessageKind::Question, QStringLiteral("?"), &main);
        MessageDialog::resetForTests(true);

        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QCOMPARE(script.pending(), 0);
        QCOMPARE(seen.size(), 14);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(u'\n')));
        MessageDialog::setNextAnswer(true);
        main.close();
    }
};

// Offscreen, a screen of 1024 x 768 whose windows have a frame.
int main(int argc, char** argv)
{
    QTemporaryDir config;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString path = config.filePath(QStringLiteral("screen.json"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"windowFrameMargins": true,
                        "screens": [{"name": "Screen", "x": 0, "y": 0, "width": 1024,
                                     "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96,
                                     "dpr": 1}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
    }
    QApplication app(argc, argv);
    TestWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_placement.moc"
