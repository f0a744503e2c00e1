// Page "資料列印" of the analysis window: the report it exports holds what
// its options ask for, the window's notes and the matched programs; nothing
// is printed without an analysis.

#include "analysis/report/widgets/reportprinting.h"
#include "analysis/widgets/analysisrecords.h"
#include "analysis/widgets/analysiswindow.h"
#include "analysis/widgets/printpage.h"
#include "app/modalscript.h"
#include "core/clock.h"
#include "core/widgets/messagedialog.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;

namespace {

// In-memory records: no stored measurements, notes saving that always succeeds, one practice
// program with one condition, and an advice row for every code.
class FakeRecords final : public AnalysisRecords
{
public:
    std::vector<MeasurementRecord> measurementsOf(const QString&) override { return {}; }
    bool saveNotes(int, const QString&) override { return true; }
    std::vector<ExpertProgram> practicePrograms() override
    {
        ExpertProgram p;
        p.ProNo = QStringLiteral("M1");
        p.ProName = QStringLiteral("MEN-PROGRAM");
        p.ProData = QStringLiteral("MEN-PROGRAM-TEXT");
        ProgramCondition c;
        c.ProCond = QStringLiteral("000000000000000000000001"); // men
        p.conditions.push_back(c);
        return {p};
    }
    std::vector<ExpertProgram> libraryPrograms() override { return {}; }
    std::optional<AdviceRow> advice(int code) override
    {
        AdviceRow row;
        row.MKEY = code;
        // The advice text carries its code, so the report's advice can be found by the "ADVICE-"
        // prefix.
        row.DtMA[0] = QStringLiteral("ADVICE-%1").arg(code);
        return row;
    }
};

// Members are built in declaration order. dir, settings and clock must exist before ws, whose
// initializer uses them.
struct Fixture
{
    QTemporaryDir dir;
    Settings settings;
    VirtualClock clock;
    Workspace ws{settings, dir.path() + QStringLiteral("/EkDefTw6c.ini"), clock,
                 DataFolder(dir.path())};
    FakeRecords records;

    // With complete false, one value is zero. This is the measurement with no analysis that
    // nothingToPrintWithoutAnalysis needs.
    explicit Fixture(bool complete = true)
    {
        ws.subject.number = QStringLiteral("C-301");
        ws.subject.name = QStringLiteral("陳大文");
        for (int p = 0; p < 24; ++p)
            ws.measurement.values[std::size_t(p)] = 30 + (p % 4) * 12;
        if (!complete)
            ws.measurement.values[5] = 0;
        ws.measurement.date = 46000.4;
        ws.measurement.notes = QStringLiteral("NOTES-OF-THE-WINDOW");
    }
};

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    // NFKC folds compatibility characters into their plain forms, so the extracted text compares
    // equal to the expected strings. Whitespace runs are then collapsed as in the other tests.
    QString t =
        QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return t.replace(blanks, QStringLiteral(" "));
}

} // namespace

class TestReportPrintPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { MessageDialog::resetForTests(); }

    void exportedReportFollowsThePage()
    {
        Fixture f;
        AnalysisWindow w(f.ws, f.records);
        auto* page = w.findChild<PrintPage*>();
        QVERIFY(page);
        // The suggested name is built from the subject number.
        QCOMPARE(page->suggestedPdfName(), QStringLiteral("VYRA Analysis Report_C-301.pdf"));
        // Notes and programs in the detailed form; no bar chart.
        w.findChild<QCheckBox*>(QStringLiteral("printOption11"))->setChecked(true);
        w.findChild<QCheckBox*>(QStringLiteral("printOption7"))->setChecked(true);
        w.findChild<QCheckBox*>(QStringLiteral("printOption5"))->setChecked(true);
        w.findChild<QCheckBox*>(QStringLiteral("printOption3"))->setChecked(false);
        // Only the radio button labelled "詳細資料" is turned on.
        for (auto* radio : w.findChildren<QRadioButton*>())
            if (radio->text() == QStringLiteral("詳細資料"))
                radio->setChecked(true);
        const QString pdf = f.dir.filePath(QStringLiteral("page.pdf"));
        setNextPdfFileName(pdf);
        auto* button = w.findChild<QPushButton*>(QStringLiteral("pdfExportButton"));
        QVERIFY(button && button->isEnabled());
        button->click();
        QVERIFY(QFile::exists(pdf));
        QVERIFY(MessageDialog::history().isEmpty());
        const QString text = pdfText(pdf);
        for (const char* s : {"C-301", "陳大文", "NOTES-OF-THE-WINDOW", "[ 1 ]MEN-PROGRAM",
                              "經絡能量辨證", "ADVICE-"})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
        // Option 3 is off, so no chart title appears.
        QVERIFY(!text.contains(QStringLiteral("分析圖 - ")));
        // The options ticked are kept for the next opening.
        QVERIFY(f.settings.printOption(11));
        QVERIFY(!f.settings.printOption(3));
        // Option 1 is not touched in this test, yet it is expected on in the saved settings.
        QVERIFY(f.settings.printOption(1));
    }

    // "列  印" prints at once on the page's printer, with no dialog before
    // it: here the printer writes a PDF file.
    void printGoesStraightToThePrinter()
    {
        Fixture f;
        AnalysisWindow w(f.ws, f.records);
        // Page 7 of the window is the print page this test uses.
        w.showPage(7);
        auto* page = w.findChild<PrintPage*>();
        const QString pdf = f.dir.filePath(QStringLiteral("printed.pdf"));
        // The page's printer is sent to a PDF file, so no real printer is needed.
        page->printer().setOutputFormat(QPrinter::PdfFormat);
        page->printer().setOutputFileName(pdf);
        testing::ModalScript script; // closes and names any window that opens
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
        // On failure, the message lists the names of any windows that opened.
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(u',')));
        QVERIFY(MessageDialog::history().isEmpty());
        QVERIFY(QFile::exists(pdf));
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("C-301")));
        QVERIFY(text.contains(QStringLiteral("陳大文")));
    }

    // The page, with its four buttons, fits the window: every control lies
    // inside the page's visible area.
    void pageFitsTheWindow()
    {
        // The window must be shown and exposed before the controls have their real sizes and
        // positions.
        Fixture f;
        AnalysisWindow w(f.ws, f.records);
        w.showPage(7);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* page = w.findChild<PrintPage*>();
        for (const char* name : {"printButton", "printerSetupButton", "printPreviewButton",
                                 "pdfExportButton", "printOption43"}) {
            auto* control = w.findChild<QWidget*>(QString::fromLatin1(name));
            // The control's rectangle, mapped into page coordinates, must lie within the page's
            // own rectangle.
            const QRect r(control->mapTo(page, QPoint(0, 0)), control->size());
            QVERIFY2(page->rect().contains(r), name);
        }
        // Setting VYRA_SCREENSHOTS saves a picture of the window into that folder.
        if (qEnvironmentVariableIsSet("VYRA_SCREENSHOTS"))
            w.grab().save(qEnvironmentVariable("VYRA_SCREENSHOTS") +
                          QStringLiteral("/analysis-print-page.png"));
    }

    // A header space beyond the control in the settings file opens held to
    // the control's range, in both units.
    void headerSpaceOpensWithinTheControl_data()
    {
        // Each row gives the unit character written into the settings line and the value and
        // maximum the spin box is expected to open with in that unit.
        QTest::addColumn<QChar>("unit");
        QTest::addColumn<int>("position");
        QTest::newRow("公分") << QChar(u'0') << 102;
        QTest::newRow("英吋") << QChar(u'1') << 40;
    }
    void headerSpaceOpensWithinTheControl()
    {
        QFETCH(QChar, unit);
        QFETCH(int, position);
        Fixture f;
        // Starts from the default option text and edits it in place. Index 34 takes the row's
        // unit, and the three characters from 35 become 350, which is beyond the control's range.
        QString line = ReportOptions::defaultText();
        line[32] = QLatin1Char('1');
        line[34] = unit;
        line.replace(35, 3, QStringLiteral("350"));
        QVERIFY(f.settings.set(Settings::PrintOptions, line));
        AnalysisWindow w(f.ws, f.records);
        // The window holds the stored value at the largest header space it allows.
        QCOMPARE(w.headerSpaceMm(), ReportOptions::MaxHeaderSpaceMm);
        auto* spin = w.findChild<QSpinBox*>(QStringLiteral("headerSpaceSpin"));
        QCOMPARE(spin->value(), position);
        QCOMPARE(spin->maximum(), position);
    }

    // One zero value means there is no analysis, so printing, preview and export are disabled
    // while printer setup stays enabled.
    void nothingToPrintWithoutAnalysis()
    {
        Fixture f(false);
        AnalysisWindow w(f.ws, f.records);
        for (const char* name : {"printButton", "printPreviewButton", "pdfExportButton"})
            QVERIFY2(!w.findChild<QPushButton*>(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(w.findChild<QPushButton*>(QStringLiteral("printerSetupButton"))->isEnabled());
    }
};

QTEST_MAIN(TestReportPrintPage)
#include "test_report_printpage.moc"
