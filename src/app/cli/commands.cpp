#include "app/cli/commands.h"

#include "store/dbcommand.h"

namespace vyra::cli {

QString takeOption(QStringList& args, const QString& name, bool* present)
{
    const QString flag = QStringLiteral("--") + name;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == flag) {
            if (present)
                *present = true;
            QString value;
            if (i + 1 < args.size())
                value = args.takeAt(i + 1);
            args.removeAt(i);
            return value;
        }
        if (args[i].startsWith(flag + QLatin1Char('='))) {
            if (present)
                *present = true;
            return args.takeAt(i).mid(flag.size() + 1);
        }
    }
    if (present)
        *present = false;
    return {};
}

bool takeFlag(QStringList& args, const QString& name)
{
    return args.removeAll(QStringLiteral("--") + name) > 0;
}

namespace {
void usage(QTextStream& s)
{
    s << "usage: vyra-cli COMMAND ...\n"
         "  settings show [--data-dir DIR]\n"
         "  settings set NAME VALUE [--data-dir DIR]\n"
         "  device info [--simulator[=SCENARIO]] [--data-dir DIR]\n"
         "  simulate link [--scenario NAME|FILE] [--reads N] [--real-time]\n"
         "  simulate measure [--scenario NAME|FILE] [--order 0|1] [--manual] [--high-potential]\n"
         "  analyse V1 ... V24 --male|--female [options]   (analyse --help)\n"
         "  analyse --data-dir DIR --mkey N\n"
         "  analyse --batch FILE\n"
         "  db check [--data-dir DIR] [--share-dir DIR]\n"
         "  db stats [--data-dir DIR]\n";
}
} // namespace

int run(const QStringList& arguments, Io io)
{
    QStringList args = arguments;
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        usage(args.isEmpty() ? io.err : io.out);
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("settings"))
        return settingsCommand(args, io);
    if (command == QLatin1String("device"))
        return deviceCommand(args, io);
    if (command == QLatin1String("simulate")) {
        const QString what = args.isEmpty() ? QString() : args.takeFirst();
        if (what == QLatin1String("link"))
            return simulateLinkCommand(args, io);
        if (what == QLatin1String("measure"))
            return simulateMeasureCommand(args, io);
        io.err << "vyra-cli simulate: unknown simulation " << what << "\n";
        return 2;
    }
    if (command == QLatin1String("analyse"))
        return analyseCommand(args, io);
    if (command == QLatin1String("db"))
        return store::dbCommand(args, io.out, io.err);
    io.err << "vyra-cli: unknown command " << command << "\n";
    usage(io.err);
    return 2;
}

} // namespace vyra::cli
