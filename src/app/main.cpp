#include "app/application.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "store/backup.h"

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QScreen>

#include <cstdio>
#include <cstring>

namespace {

// --help and --version answer on the terminal, before any window system is
// needed.
bool answeredOnTheTerminal(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vyra %s\n", VYRA_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: vyra [--data-dir DIR] [--database URL] [--simulator[=SCENARIO]]\n"
                "\n"
                "The V.Y.R.A. meridian energy analysis program.\n"
                "\n"
                "  --data-dir DIR           keep settings and databases in DIR (default:\n"
                "                           $VYRA_DATA_DIR, else $XDG_DATA_HOME/torvix/vyra)\n"
                "  --database URL           keep subjects and measurements on a PostgreSQL\n"
                "                           server shared by several workstations:\n"
                "                           postgresql://user@host:port/database (default:\n"
                "                           $VYRA_DATABASE, else the url= line of\n"
                "                           vyra-database.conf in the data folder, else the\n"
                "                           local file)\n"
                "  --simulator[=SCENARIO]   use the built-in simulated instrument, for\n"
                "                           demonstration; SCENARIO is a shipped name (demo,\n"
                "                           model, faults, unplug, absent, ...) or a JSON\n"
                "                           file. Without --data-dir it works in the\n"
                "                           demonstration folder beside the practice's\n"
                "                           (DIR-demo), never in the practice's records\n"
                "  --version                print the version and end\n"
                "  --help                   print this text and end\n"
                "\n"
                "Without --simulator the program uses the USB instrument only.\n");
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (answeredOnTheTerminal(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("torvix"));
    QApplication::setApplicationName(QStringLiteral("vyra"));
    QApplication::setApplicationVersion(QStringLiteral(VYRA_VERSION));
    // Chinese is always drawn with Traditional Chinese glyph shapes.
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);

    QStringList args = QApplication::arguments();
    args.removeFirst();
    vyra::Application program(args);
    if (!program.ok()) {
        vyra::ShowMessageDialog(vyra::MessageKind::Error, program.error());
        return 1;
    }
    // Full screen size first, for desktops whose window manager does not
    // maximize (or where there is none).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        program.mainWindow().resize(screen->availableGeometry().size());
    program.mainWindow().showMaximized();
    const int rc = app.exec();
    // The windows are gone: a checked copy of the main database, at most
    // one a day, while the program ends.
    const auto backup =
        vyra::store::backupMainDatabase(program.workspace().folder, QDate::currentDate());
    if (backup.result == vyra::store::BackupOutcome::Result::Failed)
        std::fprintf(stderr, "vyra: no backup of the main database: %s\n",
                     qPrintable(backup.error));
    return rc;
}
