// vyra-cli report: the printed analysis report of a stored measurement,
// written as a PDF file.

#include "app/cli/commands.h"

#include "analysis/analysis.h"
#include "analysis/report/printreport.h"
#include "core/branding.h"
#include "core/datafolder.h"
#include "core/settings.h"
#include "programs/findings.h"
#include "programs/matching.h"
#include "store/advicestore.h"
#include "store/connections.h"
#include "store/mainlocation.h"
#include "store/measurementstore.h"
#include "store/programstore.h"
#include "store/qualityscore.h"
#include "store/startupcheck.h"

#include <QDateTime>
#include <QFileInfo>

namespace vyra::cli {

namespace {

// Connections of their own, read-only, beside any the program holds.
const QString MainConnection = QStringLiteral("report-main");
// This connection is opened only when the advice database file exists.
const QString AdviceConnection = QStringLiteral("report-advice");

// Both connection names are closed on every return after the guard, including the advice name when
// it was never opened.
struct Connections
{
    ~Connections()
    {
        closeConnection(MainConnection);
        closeConnection(AdviceConnection);
    }
};

} // namespace

int reportCommand(QStringList args, Io io)
{
    // --help prints the usage text to the normal output and exits 0.
    if (takeFlag(args, QStringLiteral("help"))) {
        usageError(io.out, "report");
        return 0;
    }
    bool hasDir = false, hasMkey = false, hasOut = false, hasOptions = false;
    const QString dir = takeOption(args, QStringLiteral("data-dir"), &hasDir);
    const QString mkeyText = takeOption(args, QStringLiteral("mkey"), &hasMkey);
    const QString out = takeOption(args, QStringLiteral("out"), &hasOut);
    const QString optionsText = takeOption(args, QStringLiteral("options"), &hasOptions);
    const auto wrongUse = [&](const QString& message) {
        io.err << "vyra-cli report: " << message << "\n";
        return usageError(io.err, "report");
    };
    // The options have already been taken out of args, so anything that remains is unexpected.
    if (!args.isEmpty())
        return wrongUse(QStringLiteral("unexpected ") + args.join(QLatin1Char(' ')));
    if (!hasDir || !hasMkey || !hasOut || out.isEmpty())
        return wrongUse(QStringLiteral("--data-dir, --mkey and --out are needed"));
    if (QFileInfo(out).suffix().toLower() != QLatin1String("pdf"))
        return wrongUse(QStringLiteral("--out must end in .pdf"));
    bool ok = false;
    // toInt rejects text that is not an integer, such as "12a" or an empty value.
    const int mkey = mkeyText.toInt(&ok);
    if (!ok)
        return wrongUse(QStringLiteral("--mkey takes a number"));
    // Only the length of --options is checked here, against ReportOptions::Length; the characters
    // themselves are read by fromText.
    if (hasOptions && optionsText.size() != ReportOptions::Length)
        return wrongUse(QStringLiteral("--options takes the 43 characters of the print options"));
    const auto fail = [&](const QString& message) {
        io.err << "vyra-cli report: " << message << "\n";
        return 1;
    };

    const DataFolder folder(dir);
    Settings settings;
    QString error;
    if (!readDataFolder(folder, &settings, &error))
        return fail(error);
    // Options given on the command line replace the PrintOptions stored in the settings file.
    const ReportOptions options =
        ReportOptions::fromText(hasOptions ? optionsText : settings.value(Settings::PrintOptions));
    // The guard is declared before the opens, so every early failure below still closes both
    // connections.
    Connections connections;
    const QSqlDatabase main = openMainDatabase(folder, MainConnection, true, &error);
    if (!main.isValid())
        return fail(error);
    const auto measurement = loadMeasurement(main, mkey);
    if (!measurement)
        return fail(QStringLiteral("no measurement with MKEY %1").arg(mkey));
    // A measurement that exists but is not complete is refused, and no PDF is written.
    if (!measurement->isComplete())
        return fail(QStringLiteral("measurement %1 is unfinished").arg(mkey));

    ReportContent c;
    c.tables = settings.tables();
    c.input.values = measurement->EK;
    c.input.quality = QualityScoreText::decode(measurement->STD);
    c.input.measuredAt = measurement->EkDate;
    c.input.highPotential = measurement->EkVota;
    c.input.simulated = measurement->Simulated;
    c.input.measurementKey = measurement->MKEY;
    // Meridians are numbered from 1, while the factor array is indexed from 0, so meridian 1 goes
    // into slot 0.
    for (int m = 1; m <= MeridianCount; ++m)
        c.input.meridianFactor[std::size_t(m - 1)] = c.tables.MeridianFactor(m);
    c.subject.number = measurement->CustNo;
    // When the subject is missing, c.subject keeps its default fields; the warning goes to err and
    // the report is still produced.
    if (const auto s = loadSubject(main, measurement->CustNo)) {
        c.subject.name = s->Name;
        c.subject.male = s->Sex;
        c.subject.birthday = s->DBirth;
        c.subject.address = s->Addr;
        c.subject.telephone = s->Tel;
    } else {
        io.err << "vyra-cli report: no subject " << measurement->CustNo
               << ": printed as male without birthday\n";
    }
    // Sex and birthday are copied from the subject after the lookup, so the analysis and the
    // printed header use the same values.
    c.input.male = c.subject.male;
    c.input.birthday = c.subject.birthday;
    const auto result = AnalyseMeasurement(c.input);
    if (!result)
        return fail(QStringLiteral("measurement %1 cannot be analysed").arg(mkey));
    c.result = *result;

    c.reportTitle = settings.value(Settings::ReportTitle);
    c.practiceLine1 = settings.value(Settings::PracticeText1);
    c.practiceLine2 = settings.value(Settings::PracticeText2);
    c.product = Branding::get().Product;
    c.notes = measurement->MEMO1;
    c.printedAt = QDateTime::currentDateTime();
    // The picture folder is built from dir exactly as it was given. The installed picture folder
    // is set only when a delivered folder is found.
    c.pictureFolder = dir + QStringLiteral("/DATA");
    if (const QString delivered = findDeliveredFolder(); !delivered.isEmpty())
        c.installedPictureFolder = delivered + QStringLiteral("/Data");
    c.findings = FillFindingLists(c.result);

    // The advice database is optional: a missing file or a failed open leaves c.advice empty, and
    // only the warning below is printed.
    const QString advicePath = folder.file(QString::fromLatin1(FileNames::Advice));
    if (QFileInfo::exists(advicePath)) {
        const QSqlDatabase advice =
            openDatabaseFile(advicePath, AdviceConnection, store::DbKind::Advice, true, &error);
        if (advice.isValid())
            c.advice = loadAllAdvice(advice);
    }
    if (c.advice.empty())
        io.err << "vyra-cli report: no advice texts in " << dir << "\n";

    // The programs come from the main database and are matched against facts drawn from the
    // result, the subject and today's date.
    const std::vector<ExpertProgram> practice = loadPrograms(main);
    const MatchFacts facts =
        matchFactsOf(c.result, c.subject.male, c.subject.birthday, QDate::currentDate());
    for (const MatchedProgram& m : MatchPrograms(practice, facts))
        c.programs.push_back({m.ProName, practice[std::size_t(m.index)].ProData});

    // The output path is put in front of the error unless the error already mentions it.
    if (!WriteReportPdf(out, c, options, &error))
        return fail(error.contains(out) ? error : out + QStringLiteral(": ") + error);
    return 0;
}

} // namespace vyra::cli
