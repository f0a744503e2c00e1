#pragma once

#include <QStringList>
#include <QTextStream>

namespace vyra::cli {

// What a command gets: its arguments after the command words, and the two
// streams it writes to. It returns the process exit code.
struct Io
{
    QTextStream& out;
    QTextStream& err;
};

// Finds "--name VALUE" or "--name=VALUE"; removes it from `args` when found.
QString takeOption(QStringList& args, const QString& name, bool* present = nullptr);
bool takeFlag(QStringList& args, const QString& name);

// `vyra-cli` with the whole argument list (without the program name).
int run(const QStringList& arguments, Io io);

int settingsCommand(QStringList args, Io io);
int deviceCommand(QStringList args, Io io);
// simulate link; other simulations dispatch beside it in commands.cpp.
int simulateLinkCommand(QStringList args, Io io);
int simulateMeasureCommand(QStringList args, Io io);
int analyseCommand(QStringList args, Io io);

} // namespace vyra::cli
