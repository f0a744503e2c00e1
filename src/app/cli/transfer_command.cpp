// vyra-cli transfer export|import: the expert programs and/or the subject
// records of a data folder into a transfer file "EkTran.mdb" in a folder, or
// from one, appended or replacing. A progress line on a terminal.

#include "app/cli/commands.h"

#include "core/clock.h"
#include "core/datafolder.h"
#include "store/connections.h"
#include "store/mainlocation.h"
#include "store/transfer.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace vyra::cli {

using namespace vyra::store;

namespace {

// Connection's destructor closes the database by this same name, so the open below and the close
// must both use this string.
const QString MainConnection = QStringLiteral("transfer-main");

// Declared just before the database handle, so on every return after that point the handle goes
// out of scope first and the named connection is then closed.
struct Connection
{
    ~Connection() { closeConnection(MainConnection); }
};

// This is true only when the stream writes to a QFile with an open handle that is a terminal. A
// stream over any other device gives false, so no progress line is written.
bool isTerminal(const QTextStream& s)
{
    const auto* file = qobject_cast<const QFile*>(s.device());
    return file && file->handle() >= 0 && ::isatty(file->handle());
}

} // namespace

int transferCommand(QStringList args, Io io)
{
    // --help prints the usage on standard output and returns 0, while a wrong use prints to the
    // error stream and returns usageError's code.
    if (takeFlag(args, QStringLiteral("help"))) {
        usageError(io.out, "transfer");
        return 0;
    }
    const auto wrongUse = [&](const QString& message) {
        io.err << "vyra-cli transfer: " << message << "\n";
        return usageError(io.err, "transfer");
    };
    // The verb must be the first argument. Options and flags are then taken out of whatever is
    // left.
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    const bool exporting = verb == QLatin1String("export");
    if (!exporting && verb != QLatin1String("import"))
        return wrongUse(QStringLiteral("export or import?"));
    bool hasDir = false, hasFolder = false;
    const QString dir = takeOption(args, QStringLiteral("data-dir"), &hasDir);
    const QString folderName =
        takeOption(args, exporting ? QStringLiteral("to") : QStringLiteral("from"), &hasFolder);
    TransferChoice choice;
    choice.programs = takeFlag(args, QStringLiteral("programs"));
    choice.records = takeFlag(args, QStringLiteral("records"));
    // --replace is taken only when importing. On export it stays in args and ends as "unexpected
    // --replace".
    const bool replace = !exporting && takeFlag(args, QStringLiteral("replace"));
    if (!args.isEmpty())
        return wrongUse(QStringLiteral("unexpected ") + args.join(QLatin1Char(' ')));
    // A folder name made only of spaces counts as missing.
    if (!hasDir || dir.isEmpty() || !hasFolder || folderName.trimmed().isEmpty())
        return wrongUse(exporting ? QStringLiteral("--data-dir and --to are needed")
                                  : QStringLiteral("--data-dir and --from are needed"));
    if (!choice.any())
        return wrongUse(QStringLiteral("choose --programs, --records or both"));
    const auto fail = [&](const QString& message) {
        io.err << "vyra-cli transfer: " << message << "\n";
        return 1;
    };

    const DataFolder folder(dir);
    QString error;
    const auto where = mainDatabaseLocation(folder, &error);
    if (!where)
        return fail(error);
    // Only a local main database is checked for its file; a server location goes straight on.
    if (!where->onServer && !QFileInfo(where->filePath).isFile())
        return fail(
            QStringLiteral("%1 has no main database (run \"vyra-cli db check\" first)").arg(dir));
    // The working copy and the main database change: one program at a time.
    FolderLock lock(folder);
    RealClock clock;
    // The lock is tried for at most 10000 ms (10 s) of real time, and any result other than Locked
    // ends with the error.
    if (lock.lock(clock, 10000, &error) != FolderLock::Result::Locked)
        return fail(error);

    Connection connection;
    const QSqlDatabase db = openMainDatabase(folder, MainConnection, false, &error);
    if (!db.isValid())
        return fail(error);

    TransferCallbacks cb;
    const bool terminal = isTerminal(io.err);
    // shown starts at -1 so that the first report, even at 0%, is printed.
    int shown = -1;
    if (terminal) {
        cb.progress = [&](int position) {
            // Integer percentage: with a maximum of 1000, position 457 gives 45. The line is
            // rewritten only when this value changes, and "\r" brings the cursor back so each
            // write replaces the last one.
            const int percent = position * 100 / TransferProgressMaximum;
            if (percent != shown) {
                shown = percent;
                io.err << "\r" << (exporting ? "exporting " : "importing ") << percent << "%";
                io.err.flush();
            }
        };
    }
    // The note that a source group is empty goes to standard output whether or not a terminal is
    // attached.
    cb.emptySource = [&](TransferGroup g) {
        io.out << (g == TransferGroup::Programs
                       ? QStringLiteral("來源的 [專家療程] 資料是空的，將跳過匯入動作。")
                       : QStringLiteral("來源的 [病歷檢測] 資料是空的，將跳過匯入動作。"))
               << "\n";
    };
    const TransferResult r =
        exporting ? exportTransfer(db, folder, folderName, choice, cb)
                  : importTransfer(db, folder, folderName, choice,
                                   replace ? ImportMode::Replace : ImportMode::Append, cb);
    // Twenty spaces cover the longest progress text, "exporting 100%" at 14 characters, before any
    // result is printed.
    if (terminal)
        io.err << "\r" << QString(20, QLatin1Char(' ')) << "\r";
    if (!r.ok) {
        io.err << r.message << "\n";
        return fail(r.detail);
    }
    for (const QString& note : r.notes)
        io.out << note << "\n";
    io.out << r.message << "\n";
    // One count for each table moved, followed by the result's detail text.
    io.out << QStringLiteral("EkPro %1, EkPrDt %2, EkCust %3, EkData %4 (%5)\n")
                  .arg(r.counts.EkPro)
                  .arg(r.counts.EkPrDt)
                  .arg(r.counts.EkCust)
                  .arg(r.counts.EkData)
                  .arg(r.detail);
    return 0;
}

} // namespace vyra::cli
