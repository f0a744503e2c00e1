#include "app/cli/commands.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // The report and the charts draw text, which needs the font system of a
    // GUI application; they run without a display.
    const bool drawing =
        argc > 1 && (std::strcmp(argv[1], "report") == 0 || std::strcmp(argv[1], "chart") == 0);
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        drawing ? std::make_unique<QGuiApplication>(argc, argv)
                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("torvix"));
    QCoreApplication::setApplicationName(QStringLiteral("vyra"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const int rc = vyra::cli::run(args, {out, err});
    out.flush();
    err.flush();
    return rc;
}
