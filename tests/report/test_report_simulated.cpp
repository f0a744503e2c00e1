// Values from the simulated instrument never reach paper unmarked: every
// page of the report and of a comparison says "模擬數據", as pdftotext reads
// it back; a printout of real measurements says nothing of the kind.
#include "reportfixture.h"

#include "analysis/report/reportpages.h"
#include "compare/comparisonprint.h"
#include "core/simulated.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;

namespace {

// The text of each page of a PDF file.
QStringList pagesOf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QStringList pages = text.split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

int pagesMarked(const QStringList& pages)
{
    return int(std::count_if(pages.begin(), pages.end(), [](const QString& page) {
        return page.contains(Simulated::dataText());
    }));
}

} // namespace

class TestReportSimulated : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
    }

    void reportMarksEveryPage_data()
    {
        QTest::addColumn<bool>("simulated");
        QTest::newRow("simulated") << true;
        QTest::newRow("measured") << false;
    }
    void reportMarksEveryPage()
    {
        QFETCH(bool, simulated);
        QTemporaryDir dir;
        ReportContent content = testing::reportContent();
        content.input.simulated = simulated;
        ReportOptions options = testing::allOptions();
        options.set(ReportOption::PageNumbers, false); // the mark does not ride on them
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        QString error;
        QVERIFY2(WriteReportPdf(pdf, content, options, &error, 150), qPrintable(error));
        const QStringList pages = pagesOf(pdf);
        QVERIFY(pages.size() > 3);
        QCOMPARE(pagesMarked(pages), simulated ? int(pages.size()) : 0);
    }

    void comparisonNamesTheSimulatedSide()
    {
        QTemporaryDir dir;
        const ReportContent content = testing::reportContent(false);
        ComparisonPrint c;
        c.current = ComparisonSide::make(QStringLiteral("A1"), QStringLiteral("甲"),
                                         content.input.values, false, 46000.5, content.tables);
        c.comparison = c.current;
        c.comparison->simulated = true;
        c.heading.printedAt = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
        const QString pdf = dir.filePath(QStringLiteral("comparison.pdf"));
        QString error;
        QVERIFY2(WritePrintoutPdf(pdf, comparisonJobTitle(), comparisonLayout(c), &error, 150),
                 qPrintable(error));
        const QStringList pages = pagesOf(pdf);
        QCOMPARE(pages.size(), 1);
        // At the top of the page and beside the simulated side's date.
        QCOMPARE(pages.first().count(Simulated::dataText()), 2);
    }
};

QTEST_MAIN(TestReportSimulated)
#include "test_report_simulated.moc"
