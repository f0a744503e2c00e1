// vyra-advice-shots BUILT_DATA_DIR OUTPUT_DIR: pictures of the advice pages
// of the analysis window and of the meridian explanation window over the
// delivered advice and library files, for the documentation. Runs on the
// offscreen platform.
#include "analysis/widgets/analysisrecords.h"
#include "analysis/widgets/analysiswindow.h"
#include "core/clock.h"
#include "core/settings.h"
#include "programs/widgets/meridianexplanationwindow.h"
#include "store/connections.h"
#include "store/programstore.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

using namespace vyra;

namespace {

// Answers the analysis window with no measurements, no practice programs and a notes save that
// reports success; library programs and advice rows come from the two fields main fills from the
// delivered files.
class DeliveredRecords final : public AnalysisRecords
{
public:
    std::vector<ExpertProgram> library;
    std::map<int, AdviceRow> rows;

    std::vector<MeasurementRecord> measurementsOf(const QString&) override { return {}; }
    bool saveNotes(int, const QString&) override { return true; }
    std::vector<ExpertProgram> practicePrograms() override { return {}; }
    std::vector<ExpertProgram> libraryPrograms() override { return library; }
    // count comes first so that a code with no row gives nullopt instead of letting at() throw.
    std::optional<AdviceRow> advice(int code) override
    {
        if (!rows.count(code))
            return std::nullopt;
        return rows.at(code);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is only forced when the caller has not chosen one, so the windows can
    // still be shown on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The application font is set before any window is built, so every picture uses the same font.
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPointSize(10);
    QApplication::setFont(font);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: vyra-advice-shots BUILT_DATA_DIR OUTPUT_DIR\n", stderr);
        return 2;
    }
    const QString built = args[1];
    const QString out = args[2];
    QDir().mkpath(out);
    QString error;
    // Both opens share one error string, which is printed if either connection is not valid.
    QSqlDatabase advice =
        openDatabaseFile(built + QStringLiteral("/vyraTw.mdb"), QStringLiteral("Advice"),
                         store::DbKind::Advice, true, &error);
    QSqlDatabase library =
        openDatabaseFile(built + QStringLiteral("/vyraMTW.mdb"), QStringLiteral("Library"),
                         store::DbKind::ProgramLibrary, true, &error);
    if (!advice.isValid() || !library.isValid()) {
        std::fprintf(stderr, "vyra-advice-shots: %s\n", qPrintable(error));
        return 1;
    }
    // The picture is the widget's current rendering, so each call must come after the page or row
    // it should show has been selected.
    auto save = [&](QWidget* w, const QString& name) {
        w->grab().save(out + QLatin1Char('/') + name);
        std::printf("saved %s\n", qPrintable(name));
    };

    {
        // The window asks for each meridian's advice through this lambda, which holds the Advice
        // connection by reference; the block ends the window before the analysis window is built.
        MeridianExplanationWindow w([&](int m) { return loadAdvice(advice, m); });
        w.show();
        w.showMeridian(8);
        save(&w, QStringLiteral("explanation-drawing.png"));
        // The tab widget is found by its object name "pages"; index 3 is the tab shown in the
        // second picture.
        w.findChild<QTabWidget*>(QStringLiteral("pages"))->setCurrentIndex(3);
        save(&w, QStringLiteral("explanation-prescriptions.png"));
    }

    // A subject with a tense liver and gallbladder, a weak spleen and a lung
    // whose two sides differ.
    DeliveredRecords records;
    // Both fields are filled before the AnalysisWindow is built, since it reads them through the
    // records object.
    records.library = loadPrograms(library);
    records.rows = loadAllAdvice(advice);
    // The workspace's settings file and data folder live in this temporary folder, which is
    // removed when main returns.
    QTemporaryDir dir;
    Settings settings;
    VirtualClock clock;
    Workspace ws{settings, dir.path() + QStringLiteral("/EkDefTw6c.ini"), clock,
                 DataFolder(dir.path())};
    ws.subject.number = QStringLiteral("D001");
    ws.subject.name = QStringLiteral("示範受測者");
    ws.subject.male = false;
    ws.subject.birthday = 27000;
    // Meridian number mapped to its left and right values; every meridian not listed gets 40 on
    // both sides.
    const std::map<int, std::pair<double, double>> pattern{
        {1, {52, 30}}, {7, {22, 22}}, {8, {60, 62}}, {11, {60, 58}}};
    for (int m = 1; m <= MeridianCount; ++m) {
        auto [l, r] = pattern.count(m) ? pattern.at(m) : std::pair{40.0, 40.0};
        // The stored reading is the wanted value divided by the meridian's default factor, so
        // multiplying it back by that factor gives the value from the pattern: with a factor of
        // 1.3, 52 is stored as 40. The point numbers start at 1, hence the minus one.
        const double f = PointTables::defaultFactors()[size_t(m - 1)];
        ws.measurement.values[size_t(leftPoint(m) - 1)] = l / f;
        ws.measurement.values[size_t(rightPoint(m) - 1)] = r / f;
    }
    ws.measurement.date = 46368.4;
    AnalysisWindow w(ws, records);
    w.show();
    w.showPage(AnalysisWindow::PageMeridians);
    // The finding list is found by its object name; row 6 is the finding selected for the picture.
    w.findChild<QListWidget*>(QStringLiteral("findingList"))->setCurrentRow(6);
    save(&w, QStringLiteral("analysis-advice-meridians.png"));
    w.showPage(AnalysisWindow::PagePrescriptions);
    save(&w, QStringLiteral("analysis-advice-prescriptions.png"));
    // The first multi-meridian row is selected before the library button is clicked.
    w.findChild<QListWidget*>(QStringLiteral("multiMeridianList"))->setCurrentRow(0);
    w.findChild<QPushButton*>(QStringLiteral("libraryButton2"))->click();
    save(&w, QStringLiteral("analysis-advice-library.png"));
    w.showPage(AnalysisWindow::PageLifestyle);
    w.findChild<QPushButton*>(QStringLiteral("libraryButton6"))->click();
    save(&w, QStringLiteral("analysis-advice-lifestyle.png"));
    return 0;
}
