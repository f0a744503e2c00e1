// vyra-cli export csv: the measurements and their indices as a table for a
// spreadsheet, for one subject or all, within a range of dates.

#include "app/cli/commands.h"

#include "compare/measurementtable.h"
#include "core/datafolder.h"
#include "core/daynumber.h"
#include "core/settings.h"
#include "store/connections.h"
#include "store/mainlocation.h"
#include "store/measurementstore.h"

#include <QDate>
#include <QFileInfo>

namespace vyra::cli {

namespace {

// The same name is used to open the connection and, through CloseConnection, to close it.
const QString Connection = QStringLiteral("export-main");

// Its destructor closes the export connection on every return made after the guard has been
// declared.
struct CloseConnection
{
    ~CloseConnection() { closeConnection(Connection); }
};

} // namespace

int exportCommand(QStringList args, Io io)
{
    // --help prints the usage text to the normal output and exits 0, and usageError's own return
    // value is ignored.
    if (takeFlag(args, QStringLiteral("help"))) {
        usageError(io.out, "export csv");
        return 0;
    }
    bool hasDir = false, hasOut = false, hasSubject = false, hasFrom = false, hasTo = false;
    const QString dir = takeOption(args, QStringLiteral("data-dir"), &hasDir);
    const QString out = takeOption(args, QStringLiteral("out"), &hasOut);
    const QString subject = takeOption(args, QStringLiteral("subject"), &hasSubject);
    const QString fromText = takeOption(args, QStringLiteral("from"), &hasFrom);
    const QString toText = takeOption(args, QStringLiteral("to"), &hasTo);
    // For wrong use, the message is printed first, then the usage text, and usageError's exit code
    // is returned.
    const auto wrongUse = [&](const QString& message) {
        io.err << "vyra-cli export csv: " << message << "\n";
        return usageError(io.err, "export csv");
    };
    // Every known option has been taken out of args above, so anything left over is unexpected.
    if (!args.isEmpty())
        return wrongUse(QStringLiteral("unexpected ") + args.join(QLatin1Char(' ')));
    if (!hasDir || !hasOut || out.isEmpty())
        return wrongUse(QStringLiteral("--data-dir and --out are needed"));
    // The suffix test ignores case, so "out.CSV" is accepted.
    if (QFileInfo(out).suffix().toLower() != QLatin1String("csv"))
        return wrongUse(QStringLiteral("--out must end in .csv"));
    if (hasSubject && subject.trimmed().isEmpty())
        return wrongUse(QStringLiteral("--subject takes a subject number"));
    // custNo stays empty when --subject is not given.
    MeasurementRange range;
    range.custNo = subject;
    // Only an ISO date is accepted, and any other text sets ok to false.
    const auto day = [](const QString& text, bool* ok) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        *ok = d.isValid();
        return d;
    };
    bool ok = true;
    if (hasFrom) {
        range.from = DayNumber::fromDate(day(fromText, &ok));
        if (!ok)
            return wrongUse(QStringLiteral("--from takes a date YYYY-MM-DD, not ") + fromText);
    }
    if (hasTo) {
        // The whole last day counts.
        range.until = DayNumber::fromDate(day(toText, &ok).addDays(1));
        if (!ok)
            return wrongUse(QStringLiteral("--to takes a date YYYY-MM-DD, not ") + toText);
    }
    // until <= from can only happen when --to falls before --from.
    if (hasFrom && hasTo && range.until <= range.from)
        return wrongUse(QStringLiteral("--to is before --from"));
    // Failures after the arguments have been checked exit with 1, and the usage text is not
    // printed.
    const auto fail = [&](const QString& message) {
        io.err << "vyra-cli export csv: " << message << "\n";
        return 1;
    };

    const DataFolder folder(dir);
    Settings settings;
    QString error;
    // Also fills settings, whose tables() are then used to compute the indices in the CSV.
    if (!readDataFolder(folder, &settings, &error))
        return fail(error);
    // The guard is declared before the open, so the connection is closed even when the open or a
    // later step fails.
    CloseConnection closing;
    const QSqlDatabase main = openMainDatabase(folder, Connection, true, &error);
    if (!main.isValid())
        return fail(error);

    QByteArray csv;
    int rows = 0;
    // The table is built in memory, together with its row count, and is only written once it is
    // complete.
    if (!measurementTableCsv(main, range, settings.tables(), &csv, &rows, &error))
        return fail(QStringLiteral("the measurements cannot be read: ") + error);
    if (!writeUserFile(out, csv, &error))
        return fail(error);
    // The count printed is the rows value that measurementTableCsv reported.
    io.out << rows << " measurements written to " << out << "\n";
    return 0;
}

} // namespace vyra::cli
