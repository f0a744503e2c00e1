// vyra-cli settings show | set: the settings file of a data folder. Both
// hold the folder's lock while they read, change and write the file, so that
// two changes at the same moment do not lose one of them.
#include "app/cli/commands.h"

#include "core/clock.h"
#include "core/datafolder.h"
#include "core/settings.h"

namespace vyra::cli {

int settingsCommand(QStringList args, Io io)
{
    // --data-dir and --wait are taken out first, so the verb is the first of the arguments that
    // remain.
    bool given = false;
    const QString dir = takeOption(args, QStringLiteral("data-dir"), &given);
    bool waitGiven = false;
    const QString waitText = takeOption(args, QStringLiteral("wait"), &waitGiven);
    bool waitOk = true;
    // --wait defaults to 10 seconds. Text that is not a number, or a negative value, ends in the
    // usage error.
    const double waitSeconds = waitGiven ? waitText.toDouble(&waitOk) : 10.0;
    if (args.isEmpty() || !waitOk || waitSeconds < 0)
        return usageError(io.err, "settings");
    // Without --data-dir, the folder that fromArguments gives for an empty list is used.
    const DataFolder folder = given ? DataFolder(dir) : DataFolder::fromArguments({});
    if (folder.isEmpty()) {
        io.err << "vyra-cli: the data folder name is empty\n";
        return 2;
    }
    const QString verb = args.takeFirst();
    // The folder is created before the lock is taken, so settings can be shown or set for a new
    // folder.
    if (!folder.ensureExists()) {
        io.err << "vyra-cli: cannot create the data folder " << folder.path() << "\n";
        return 1;
    }
    RealClock clock;
    FolderLock lock(folder);
    QString error;
    // The wait is converted to milliseconds, so 2.5 becomes 2500 and 0 gives up at once if another
    // program holds the lock.
    if (lock.lock(clock, qint64(waitSeconds * 1000), &error) != FolderLock::Result::Locked) {
        io.err << "vyra-cli: " << error << "\n";
        return 1;
    }
    Settings settings;
    // startup reads the settings of the folder while the lock is held, so a set cannot work from a
    // copy that is already out of date.
    if (!settings.startup(folder.path(), &error)) {
        io.err << "vyra-cli: " << error << "\n";
        return 1;
    }
    if (verb == QLatin1String("show") && args.isEmpty()) {
        // Every line from 1 to LineCount is printed with a two-digit number, for example "03 Name
        // = value".
        for (int line = 1; line <= Settings::LineCount; ++line)
            io.out << QString::asprintf("%02d ", line) << Settings::name(line) << " = "
                   << settings.value(line) << "\n";
        return 0;
    }
    if (verb == QLatin1String("set") && args.size() == 2) {
        // lineOf returns 0 for a name it does not know, which exits with 2.
        const int line = Settings::lineOf(args[0]);
        if (line == 0) {
            io.err << "vyra-cli settings: unknown setting " << args[0] << "\n";
            return 2;
        }
        // A value that set refuses exits with 1, and the file is not written.
        if (!settings.set(line, args[1], &error)) {
            io.err << "vyra-cli settings: " << error << "\n";
            return 1;
        }
        const QString path = folder.file(QString::fromLatin1(Settings::FileName));
        // The file is saved before the lock is released when the function returns.
        if (!settings.save(path, &error)) {
            io.err << "vyra-cli: " << error << "\n";
            return 1;
        }
        // The value printed is read back from settings after set, so it is the stored form.
        io.out << QString::asprintf("%02d ", line) << Settings::name(line) << " = "
               << settings.value(line) << "\n";
        return 0;
    }
    return usageError(io.err, "settings");
}

} // namespace vyra::cli
