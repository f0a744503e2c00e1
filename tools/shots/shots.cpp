// Saves pictures of the program's windows on the simulated instrument:
//   vyra-shots OUTPUT_DIR [--data-dir DIR]
// Run it under a display (xvfb-run) or the offscreen platform.
#include "app/application.h"
#include "app/statuswindow.h"
#include "core/widgets/mainwindow.h"
#include "device/devicesession.h"
#include "device/instrumentlink.h"
#include "practice/widgets/aboutbox.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTimer>

#include <cstdio>

using namespace vyra;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);
    QStringList args = QApplication::arguments();
    // Once the program name is dropped, the first argument is the output folder. Whatever follows,
    // such as --data-dir DIR, goes on to Application with --simulator added.
    args.removeFirst();
    if (args.isEmpty()) {
        std::fputs("usage: vyra-shots OUTPUT_DIR [--data-dir DIR]\n", stderr);
        return 2;
    }
    const QString out = args.takeFirst();
    QDir().mkpath(out);
    args << QStringLiteral("--simulator");
    Application program(args);
    // On failure the error from Application is printed and the exit code is 1.
    if (!program.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(program.error()));
        return 1;
    }
    auto save = [&](QWidget* w, const QString& name) {
        w->grab().save(out + QLatin1Char('/') + name);
        std::printf("saved %s\n", qPrintable(name));
    };

    // The status window in the middle of its instrument check.
    {
        StatusWindow status(program.session(), program.link(), program.clock(),
                            DataFolder::fromArguments(args));
        // The status window's picture is taken 900 ms after its check starts, while the check is
        // still running; exec runs that window's own loop.
        QTimer::singleShot(900, &status,
                           [&] { save(&status, QStringLiteral("status-window.png")); });
        status.exec();
    }
    MainWindow& main = program.mainWindow();
    main.resize(1280, 800);
    main.show();
    // The 2500 ms timer gives the main window time to settle. The about box is then built from the
    // session's serial and hardware version and the link's usage counter, grabbed, and the loop
    // quits so app.exec returns.
    QTimer::singleShot(2500, &main, [&] {
        save(&main, QStringLiteral("main-window.png"));
        AboutBox about(program.session().SerialNumber(), program.session().HardwareVersion(),
                       quint32(program.link().ReadUsageCounter()), &main);
        about.show();
        save(&about, QStringLiteral("about-box.png"));
        app.quit();
    });
    return app.exec();
}
