/*
 * Parses the vyra-cli argument list and hands it to one row of the command table. run strips
 * --database, answers --help and --version, moves --data-dir and --wait given before the command
 * words to after them, picks the row whose words match the most leading arguments, and refuses any
 * option that row's usage text does not name before it calls the row's function. takeOption and
 * takeFlag remove what they consume, so a command can treat whatever is left over as wrong use.
 * The usage printers format the table's usage strings.
 */
#include "app/cli/commands.h"

#include "core/datafolder.h"
#include "core/optionnames.h"
#include "core/settings.h"
#include "store/mainlocation.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace vyra::cli {

// Only the first occurrence is taken. "--out a.png" gives "a.png"; "--out=a.png" gives the same; a
// trailing "--out" with nothing after it is present with an empty value. The next argument is
// taken as the value even when it starts with "--".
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
    // Removes every occurrence; "--list=yes" is not this flag and stays in args.
    return args.removeAll(QStringLiteral("--") + name) > 0;
}

namespace {

QStringList wordsOf(const Command& c)
{
    // Split on single spaces: "simulate link" gives two words.
    return QString::fromLatin1(c.words).split(QLatin1Char(' '));
}

void writeUsage(QTextStream& s, const Command& c, bool first)
{
    const QStringList lines = QString::fromUtf8(c.usage).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // A line starting with a blank continues the form above it and gets eight blanks instead
        // of "vyra-cli ".
        const bool continuation = line.startsWith(QLatin1Char(' '));
        // Only the very first line gets "usage: "; the rest get seven blanks so that they line up
        // under it.
        s << (first ? "usage: " : "       ") << (continuation ? "        " : "vyra-cli ") << line
          << "\n";
        first = false;
    }
}

void usage(QTextStream& s)
{
    bool first = true;
    for (const Command& c : commandTable()) {
        writeUsage(s, c, first);
        first = false;
    }
}

// The options a command knows: every "--name" its usage lines give, and
// --help.
QStringList optionsOf(const char* words)
{
    QStringList known{QStringLiteral("--help")};
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    // Several rows with the same words add their options to one list without duplicates;
    // continuation lines are searched too.
    for (const Command& c : commandTable())
        if (qstrcmp(c.words, words) == 0)
            for (auto it = option.globalMatch(QString::fromUtf8(c.usage)); it.hasNext();) {
                const QString name = it.next().captured(0);
                if (!known.contains(name))
                    known << name;
            }
    return known;
}

// The options every command that takes them may be given before the
// command words as well: "vyra-cli --data-dir DIR db stats".
bool takesValueBeforeCommand(const QString& a)
{
    return a == QLatin1String("--data-dir") || a == QLatin1String("--wait");
}
bool valueBeforeCommand(const QString& a)
{
    return a.startsWith(QLatin1String("--data-dir=")) || a.startsWith(QLatin1String("--wait="));
}

} // namespace

bool readDataFolder(const DataFolder& folder, Settings* settings, QString* error)
{
    const QString settingsPath = folder.file(QString::fromLatin1(Settings::FileName));
    // A folder without a settings file is no error: the settings keep the values they already
    // hold.
    if (QFileInfo::exists(settingsPath) && !settings->load(settingsPath, error))
        return false;
    const auto where = mainDatabaseLocation(folder, error);
    if (!where)
        return false;
    // The file check only applies to a local database; one on a server is not checked here.
    if (!where->onServer && !QFileInfo::exists(where->filePath)) {
        *error = QStringLiteral("no main database in ") + folder.path();
        return false;
    }
    return true;
}

int usageError(QTextStream& s, const char* words)
{
    bool first = true;
    for (const Command& c : commandTable())
        if (qstrcmp(c.words, words) == 0) {
            writeUsage(s, c, first);
            first = false;
        }
    return 2;
}

int run(const QStringList& arguments, Io io)
{
    QStringList args = arguments;
    // --database URL, anywhere: the main database on that server for every
    // command that reads or writes it.
    QString databaseError;
    // Cleared first, so only a --database in these arguments sets the server.
    setMainDatabaseUrl({});
    if (!takeMainDatabaseOption(args, &databaseError)) {
        io.err << "vyra-cli: " << databaseError << "\n";
        return 2;
    }
    // No arguments is wrong use, with the usage on the error stream and code 2; --help or -h is a
    // request, answered on the normal output with code 0.
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        usage(args.isEmpty() ? io.err : io.out);
        return args.isEmpty() ? 2 : 0;
    }
    if (args[0] == QLatin1String("--version")) {
        io.out << "vyra-cli " << VYRA_VERSION << "\n";
        return 0;
    }
    // Options given before the command go after it.
    QStringList leading;
    while (!args.isEmpty()) {
        // A --data-dir or --wait with nothing after it stays at the front and then matches no
        // command.
        if (takesValueBeforeCommand(args[0]) && args.size() > 1) {
            leading << args.takeFirst();
            leading << args.takeFirst();
        } else if (valueBeforeCommand(args[0])) {
            leading << args.takeFirst();
        } else {
            break;
        }
    }
    if (args.isEmpty()) {
        usage(io.err);
        return 2;
    }
    // The row with the most command words that the arguments begin with.
    const Command* best = nullptr;
    qsizetype bestWords = 0;
    // The longest match wins: with rows "simulate" and "simulate link", the arguments "simulate
    // link x" choose the second.
    for (const Command& c : commandTable()) {
        const QStringList words = wordsOf(c);
        if (words.size() > bestWords && args.size() >= words.size() &&
            args.mid(0, words.size()) == words) {
            best = &c;
            bestWords = words.size();
        }
    }
    if (!best) {
        io.err << "vyra-cli: unknown command " << args.mid(0, 2).join(QLatin1Char(' ')) << "\n";
        usage(io.err);
        return 2;
    }
    args.remove(0, bestWords);
    // Appended after the command's own arguments, so the command finds them as if they had been
    // given after its words.
    args += leading;
    // A misspelt option is named, with the one meant, before anything runs.
    const QStringList known = optionsOf(best->words);
    for (const QString& a : std::as_const(args)) {
        // Plain words and a lone "--" are skipped; for "--name=value" only the part before "=" is
        // looked up.
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--"))
            continue;
        if (!known.contains(a.section(QLatin1Char('='), 0, 0))) {
            io.err << "vyra-cli " << best->words << ": " << unknownOptionText(a, known) << "\n";
            return usageError(io.err, best->words);
        }
    }
    return best->run(args, io);
}

} // namespace vyra::cli
