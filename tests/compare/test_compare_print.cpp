// The comparison printouts written as PDF files and read back with
// pdftotext.
#include "compare/comparisonprint.h"

#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;

namespace {

// Runs pdftotext with layout preserved and output to stdout. It returns an empty string if the
// process does not finish within 60 s or exits non-zero.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // NFKC normalization folds compatibility forms such as full-width characters, so the text
    // matches the plain literals in the checks.
    QString t =
        QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // The layout option pads columns with runs of spaces and newlines. Collapsing them to single
    // spaces lets contains() match text across gaps.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return t.replace(blanks, QStringLiteral(" "));
}

std::array<double, 24> flat(double v)
{
    std::array<double, 24> a{};
    a.fill(v);
    return a;
}

ComparisonPrintHeading heading()
{
    ComparisonPrintHeading h;
    h.practiceLine1 = QStringLiteral("Practice Line One");
    h.practiceLine2 = QStringLiteral("Second Line");
    h.printedAt = QDateTime(QDate(2026, 5, 4), QTime(10, 11, 12));
    return h;
}

} // namespace

class TestComparePrint : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    // A failed write only logs a warning and still returns the path. The later text checks then
    // see an empty string and fail.
    QString write(const QString& name, const PrintoutLayout& layout)
    {
        const QString path = dir_.filePath(name);
        QString error;
        if (!WritePrintoutPdf(path, name, layout, &error, 300))
            qWarning() << error;
        return path;
    }

private Q_SLOTS:
    // Skips the whole class when pdftotext is not installed, since every check reads the PDF back
    // through it.
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils (pdftotext) are not installed");
        QVERIFY(dir_.isValid());
    }

    void comparisonPage()
    {
        ComparisonPrint c;
        c.current = ComparisonSide::make(QStringLiteral("A100"), QStringLiteral("Chen"),
                                         flat(42.34), true, 46000.5, PointTables{});
        c.heading = heading();
        const QString one = pdfText(write(QStringLiteral("one.pdf"), comparisonLayout(c)));
        QVERIFY2(one.contains(QStringLiteral("V.Y.R.A. 能量比對分析報表")), qPrintable(one));
        QVERIFY(one.contains(QStringLiteral("Practice Line One")));
        QVERIFY(one.contains(QStringLiteral("列印時間: 2026/05/04, 10:11:12")));
        QVERIFY(one.contains(QStringLiteral("1. 原始資料")));
        QVERIFY(one.contains(QStringLiteral("編號: A100")));
        QVERIFY(one.contains(QStringLiteral("體能: 42.3")));
        QVERIFY(one.contains(QStringLiteral("測量電位: 高電位")));
        QVERIFY(one.contains(QStringLiteral("測量時間: 12:00:00")));
        QVERIFY(one.contains(QStringLiteral("1.原始資料")));
        // Without a comparison side, the second section is not printed.
        QVERIFY(!one.contains(QStringLiteral("2. 比對資料")));

        c.comparison = ComparisonSide::make(QStringLiteral("B7"), QStringLiteral("Lin"), flat(30),
                                            false, 45990.25, PointTables{});
        const QString two = pdfText(write(QStringLiteral("two.pdf"), comparisonLayout(c)));
        QVERIFY(two.contains(QStringLiteral("2. 比對資料")));
        QVERIFY(two.contains(QStringLiteral("編號: B7")));
        QVERIFY(two.contains(QStringLiteral("測量電位: 標準電位")));
        // The current side is printed before the comparison side.
        QVERIFY(two.indexOf(QStringLiteral("A100")) < two.indexOf(QStringLiteral("B7")));
    }

    void multipleComparisonPage()
    {
        MultipleComparisonPrint c;
        c.heading = heading();
        for (int n = 1; n <= 3; ++n) {
            ComparisonEntry e;
            e.number = QStringLiteral("N%1").arg(n);
            e.name = QStringLiteral("Name%1").arg(n);
            e.takenAt = 46000 + n;
            // For n = 2 the values are 40.125, which the page prints with two decimals as 40.13.
            e.values = flat(20.0 * n + 0.125);
            c.set.add(e);
        }
        // Position 2 is chosen, so the page marks it as [ 2]:.
        c.chosen = 2;
        const QString t = pdfText(write(QStringLiteral("multi.pdf"), multipleComparisonLayout(c)));
        QVERIFY2(t.contains(QStringLiteral("V.Y.R.A. 多重能量比對分析報表")), qPrintable(t));
        QVERIFY(t.contains(QStringLiteral("1: 編號: N1")));
        QVERIFY(t.contains(QStringLiteral("3: 編號: N3")));
        QVERIFY(t.contains(QStringLiteral("體能: 40.13")));
        QVERIFY(t.contains(QStringLiteral("多重能量比對圖")));
        QVERIFY(t.contains(QStringLiteral("[ 2]:")));

        // An abort before the chart leaves the job aborted.
        QPdfWriter writer(dir_.filePath(QStringLiteral("aborted.pdf")));
        setUpPdfPage(writer, 150);
        QPainter painter(&writer);
        int asked = 0;
        // The abort callback returns false on its first call and true on its second.
        const ReportOutcome out = PrintMultipleComparison(painter, c, [&] { return ++asked >= 2; });
        QVERIFY(out.aborted);
    }
};

QTEST_MAIN(TestComparePrint)
#include "test_compare_print.moc"
