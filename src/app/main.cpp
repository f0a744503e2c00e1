#include "app/application.h"
#include "app/translations.h"
#include "core/optionnames.h"
#include "core/widgets/mainwindow.h"
#include "core/widgets/messagedialog.h"
#include "core/workspace.h"
#include "device/devicesession.h"
#include "device/instrumentlink.h"
#include "store/backup.h"

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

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

// A misspelt option is refused with the one meant, before any window: the
// program would otherwise start on the default folder or the instrument
// when a folder or the simulator was asked for. Qt's own options
// (--platform, --style ...) pass to Qt. Returns the exit code, or -1 to go
// on.
int refusedOnTheTerminal(int argc, char** argv)
{
    const QStringList ours{QStringLiteral("--data-dir"), QStringLiteral("--database"),
                           QStringLiteral("--simulator"), QStringLiteral("--version"),
                           QStringLiteral("--help")};
    const QStringList qts{QStringLiteral("--platform"),
                          QStringLiteral("--platformpluginpath"),
                          QStringLiteral("--platformtheme"),
                          QStringLiteral("--plugin"),
                          QStringLiteral("--qwindowgeometry"),
                          QStringLiteral("--qwindowicon"),
                          QStringLiteral("--qwindowtitle"),
                          QStringLiteral("--reverse"),
                          QStringLiteral("--session"),
                          QStringLiteral("--display"),
                          QStringLiteral("--name"),
                          QStringLiteral("--style"),
                          QStringLiteral("--stylesheet"),
                          QStringLiteral("--widgetcount"),
                          QStringLiteral("--nograb"),
                          QStringLiteral("--dograb"),
                          QStringLiteral("--sync")};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (!a.startsWith(QLatin1String("--")))
            continue;
        const QString name = a.section(QLatin1Char('='), 0, 0);
        if (qts.contains(name))
            continue;
        if (!ours.contains(name)) {
            std::fprintf(stderr, "vyra: %s\nTry 'vyra --help'.\n",
                         qPrintable(vyra::unknownOptionText(a, ours)));
            return 2;
        }
        const bool takesValue =
            name == QLatin1String("--data-dir") || name == QLatin1String("--database");
        if (takesValue && !a.contains(QLatin1Char('='))) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vyra: %s needs a value\nTry 'vyra --help'.\n",
                             qPrintable(name));
                return 2;
            }
            ++i; // its value
        }
    }
    return -1;
}

// The end of the session (logout, shutdown: SIGTERM or SIGHUP) reaches the
// event loop through a pipe, since a signal handler may only write to it.
int sessionEndPipe[2] = {-1, -1};

void sessionEnds(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(sessionEndPipe[1], &c, 1);
}

// The program then ends as on "離開" without asking: every event loop, those
// of open windows included, returns as on a cancel (nothing half-made is
// saved), and main() takes the closing backup and closes the databases.
bool endedBySession = false;

void endWithTheSession()
{
    endedBySession = true;
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (answeredOnTheTerminal(argc, argv))
        return 0;
    if (const int refused = refusedOnTheTerminal(argc, argv); refused >= 0)
        return refused;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("torvix"));
    QApplication::setApplicationName(QStringLiteral("vyra"));
    QApplication::setApplicationVersion(QStringLiteral(VYRA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.torvix.vyra"));
    vyra::installQtTranslations(app);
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
    std::unique_ptr<QSocketNotifier> sessionEnd;
    if (::pipe2(sessionEndPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        sessionEnd = std::make_unique<QSocketNotifier>(sessionEndPipe[0], QSocketNotifier::Read);
        QObject::connect(sessionEnd.get(), &QSocketNotifier::activated, [] {
            char c;
            while (::read(sessionEndPipe[0], &c, 1) > 0) {
            }
            endWithTheSession();
        });
        struct sigaction a
        {
        };
        a.sa_handler = sessionEnds;
        sigemptyset(&a.sa_mask);
        a.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &a, nullptr);
        ::sigaction(SIGHUP, &a, nullptr);
    }
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [](QSessionManager&) { endWithTheSession(); });
    const int rc = app.exec();
    // As on "離開": the instrument returns to idle.
    if (endedBySession && program.session().InstrumentOnLine())
        program.link().SendCommand(QStringLiteral("X0000"));
    // The windows are gone: a checked copy of the main database, at most
    // one a day, while the program ends.
    const auto backup =
        vyra::store::backupMainDatabase(program.workspace().folder, QDate::currentDate());
    if (backup.result == vyra::store::BackupOutcome::Result::Failed)
        std::fprintf(stderr, "vyra: no backup of the main database: %s\n",
                     qPrintable(backup.error));
    return rc;
}
