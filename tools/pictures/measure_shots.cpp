// vyra-measure-shots OUTDIR: pictures of the measurement window in the
// middle of a point, of manual entry and of the point pictures, made with
// the simulated instrument on virtual time.
#include "core/clock.h"
#include "core/daynumber.h"
#include "core/settings.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"
#include "measure/pointpicture.h"
#include "measure/widgets/manualentrywindow.h"
#include "measure/widgets/measurementwindow.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace vyra;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vyra-measure-shots OUTDIR\n");
        return 2;
    }
    const QDir out(args[1]);
    QDir().mkpath(out.path());
    MessageDialog::resetForTests(true);

    QTemporaryDir dir;
    // The point pictures are drawn into Data under the temporary folder, which then becomes the
    // workspace's data folder, so the measurement window has them to load.
    QDir(dir.path()).mkdir(QStringLiteral("Data"));
    for (int style = 1; style <= 3; ++style)
        for (int p = 1; p <= PointCount; ++p)
            PointPicture::draw(style, p).save(
                dir.filePath(QStringLiteral("Data/") + PointPicture::fileName(style, p)));

    Settings settings;
    VirtualClock clock;
    Workspace ws(settings, dir.filePath(QStringLiteral("EkDefTw6c.ini")), clock,
                 DataFolder(dir.path()));
    SimulatedInstrument sim(clock);
    InstrumentLink link(clock);
    sim.open();
    link.setDevice(&sim);
    ws.link = &link;
    // An invented subject, so the window shows filled-in details.
    ws.subject.number = QStringLiteral("A0012");
    ws.subject.name = QStringLiteral("王小明");
    ws.subject.birthday = DayNumber::fromDate(QDate(1978, 5, 20));
    ws.subject.telephone = QStringLiteral("02-2345-6789");

    MeasurementWindow w(ws, {});
    w.show();
    bool shot = false;
    QObject::connect(
        &w.session(), &MeasurementSession::phaseChanged, &w, [&](MeasurementSession::Phase p) {
            // Only the Measuring phase of sequence 9 counts, so the picture shows the window in
            // the middle of a point; once the capture has run, later phases are ignored.
            if (p != MeasurementSession::Phase::Measuring || w.session().sequence() != 9 || shot)
                return;
            // 1700 virtual milliseconds into that point the picture is taken and the session is
            // stopped.
            clock.schedule(1700, [&] {
                shot = true;
                QApplication::processEvents();
                w.grab().save(out.filePath(QStringLiteral("measure-window.png")));
                w.stopMeasuring();
            });
        });
    w.startMeasuring();

    // Built from ws.measurement as it stands after startMeasuring has returned.
    ManualEntryWindow entry(ws, ManualEntryWindow::Mode::InHand,
                            ManualEntry::fromMeasurement(ws.measurement));
    entry.show();
    // Lets the entry window lay out and paint before it is grabbed.
    QApplication::processEvents();
    entry.grab().save(out.filePath(QStringLiteral("measure-manual-entry.png")));

    // The pictures of point 1 and point 20 in the three styles.
    QImage sheet(PointPicture::Width * 3, PointPicture::Height * 2, QImage::Format_RGB32);
    // Column style-1 holds that style, row 0 holds point 1 and row 1 holds point 20; for example,
    // style 3 of point 20 lands at x = 2·Width, y = Height.
    QPainter p(&sheet);
    for (int style = 1; style <= 3; ++style) {
        p.drawImage((style - 1) * PointPicture::Width, 0, PointPicture::draw(style, 1));
        p.drawImage((style - 1) * PointPicture::Width, PointPicture::Height,
                    PointPicture::draw(style, 20));
    }
    // Ends painting so the painter releases sheet before it is saved.
    p.end();
    sheet.save(out.filePath(QStringLiteral("measure-pictures.png")));
    // The exit status depends only on the measurement shot; the manual entry picture and the
    // picture sheet are saved either way.
    std::printf("%s\n", shot ? "written" : "the window was not caught in a point");
    return shot ? 0 : 1;
}
