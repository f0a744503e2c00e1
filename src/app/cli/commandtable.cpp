// The commands of vyra-cli. A new command: a file <name>_command.cpp with
// its function, declared here, and one row in the table.
//
// --wait SECONDS: how long a command that changes the data folder waits for
// the folder's lock held by another program (default 10; 0 says so at once).
#include "app/cli/commands.h"

namespace vyra::cli {

int settingsCommand(QStringList args, Io io);
int deviceCommand(QStringList args, Io io);
int simulateLinkCommand(QStringList args, Io io);
int simulateMeasureCommand(QStringList args, Io io);
int analyseCommand(QStringList args, Io io);
int dbCommand(QStringList args, Io io);
int reportCommand(QStringList args, Io io);
int transferCommand(QStringList args, Io io);
int chartCommand(QStringList args, Io io);
int exportCommand(QStringList args, Io io);

namespace {

const Command table[] = {
    {"settings", settingsCommand,
     "settings show [--data-dir DIR] [--wait SECONDS]\n"
     "settings set NAME VALUE [--data-dir DIR] [--wait SECONDS]"},
    {"device", deviceCommand, "device info [--simulator[=SCENARIO]] [--data-dir DIR]"},
    {"simulate link", simulateLinkCommand,
     "simulate link [--scenario NAME|FILE] [--reads N] [--real-time]"},
    {"simulate measure", simulateMeasureCommand,
     "simulate measure [--scenario NAME|FILE] [--order 0|1] [--manual] [--high-potential]"},
    {"analyse", analyseCommand,
     "analyse V1 ... V24 --male|--female [--birthday YYYY-MM-DD]\n"
     "    [--measured-at \"YYYY-MM-DD HH:MM:SS\"] [--quality Q1,...,Q24]\n"
     "    [--factors default|one|F1,...,F12] [--data-dir DIR] [--today YYYY-MM-DD]\n"
     "analyse --data-dir DIR --mkey N [--factors ...] [--today YYYY-MM-DD]\n"
     "analyse --batch FILE|- [--factors ...] [--data-dir DIR] [--today YYYY-MM-DD]"},
    {"db", dbCommand,
     "db check [--data-dir DIR] [--share-dir DIR] [--wait SECONDS]\n"
     "db stats [--data-dir DIR]\n"
     "db backup [--data-dir DIR] [--to FILE]\n"
     "db restore [--data-dir DIR] FILE\n"
     "db copy [--data-dir DIR] --to URL [--replace]"},
    {"report", reportCommand,
     "report --data-dir DIR --mkey N --out FILE.pdf [--options 43-CHARACTERS]"},
    {"transfer", transferCommand,
     "transfer export --data-dir DIR --to FOLDER [--programs] [--records]\n"
     "transfer import --data-dir DIR --from FOLDER [--programs] [--records] [--replace]"},
    {"chart", chartCommand,
     "chart --data-dir DIR --mkey N --chart NAME [--size WxH] --out FILE.png|.svg|.pdf\n"
     "chart --list"},
    {"export csv", exportCommand,
     "export csv --data-dir DIR [--subject N] [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
     "    --out FILE.csv"},
};

} // namespace

std::span<const Command> commandTable()
{
    return table;
}

} // namespace vyra::cli
