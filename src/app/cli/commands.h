#pragma once

// vyra-cli: one command per file, all listed in one table (commandtable.cpp)
// with their usage lines. Adding a command is a new file
// "<name>_command.cpp" with its run function, and one row in the table.

#include <QStringList>
#include <QTextStream>

#include <span>

namespace vyra {
class DataFolder;
class Settings;
} // namespace vyra

namespace vyra::cli {

// What a command gets: its arguments after the command words, and the two
// streams it writes to. It returns the process exit code (0 done, 1 failed,
// 2 wrong use).
struct Io
{
    QTextStream& out;
    QTextStream& err;
};

using CommandFunction = int (*)(QStringList args, Io io);

struct Command
{
    // The words after "vyra-cli" that choose the command: "settings",
    // "simulate link".
    const char* words;
    CommandFunction run;
    // Its usage, one line per form, each without "vyra-cli " in front.
    const char* usage;
};

std::span<const Command> commandTable();

// Finds "--name VALUE" or "--name=VALUE"; removes it from `args` when found.
QString takeOption(QStringList& args, const QString& name, bool* present = nullptr);
bool takeFlag(QStringList& args, const QString& name);

// Writes the usage lines of the command `words` ("usage: vyra-cli ...") and
// returns 2, the exit code of a wrong use.
int usageError(QTextStream& s, const char* words);

// What a command that reads a data folder needs first: its settings (the
// defaults when it has none), and a main database that exists. False with
// the reason when the settings cannot be read, the database's address
// cannot be used, or the folder has no main database.
bool readDataFolder(const DataFolder& folder, Settings* settings, QString* error);

// `vyra-cli` with the whole argument list (without the program name).
int run(const QStringList& arguments, Io io);

} // namespace vyra::cli
