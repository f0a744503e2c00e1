// vyra-cli report: the report of a stored measurement as a PDF file.

#include "app/cli/commands.h"
#include "core/daynumber.h"
#include "store/connections.h"
#include "store/measurementstore.h"
#include "store/programstore.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;

namespace {

// Result of one in-process run of the command: the exit code and everything written to the error
// stream. Standard output is captured during the run but not kept.
struct Run
{
    int code;
    QString err;
};

// Puts the "report" subcommand in front of the given arguments and runs the command line
// in-process with two string-backed streams. The arguments are taken by value, so the prepend
// never reaches the caller's list.
Run report(QStringList args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    args.prepend(QStringLiteral("report"));
    const int code = cli::run(args, {o, e});
    // QTextStream buffers its writes, so both streams are flushed before the strings are read.
    // Without this, err could miss the last message.
    o.flush();
    e.flush();
    return {code, err};
}

// Extracts the PDF's text with pdftotext to standard output and waits up to 60 s. Every run of
// whitespace becomes one space, so a phrase split across lines still matches contains(); for
// example "編號:\n  B-12" becomes "編號: B-12". If pdftotext cannot run, the result is empty and every
// contains check fails.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return t.replace(blanks, QStringLiteral(" "));
}

} // namespace

class TestReportCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // Key that insertMeasurement gave the complete measurement. storedButNotPrintable relies on
    // the unfinished copy inserted right after it getting mkey_ + 1.
    int mkey_ = 0;

private Q_SLOTS:
    // Builds the one data folder every test reads: a copy of the advice database, and a main
    // database holding one subject, a complete and an unfinished measurement, and one expert
    // program with one condition.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Setting VYRA_KEEP_REPORTS keeps the folder and its PDFs after the run so they can be
        // inspected.
        if (qEnvironmentVariableIsSet("VYRA_KEEP_REPORTS")) {
            dir_.setAutoRemove(false);
            qInfo() << "reports kept in" << dir_.path();
        }
        // The delivered advice texts.
        QVERIFY(QFile::copy(QStringLiteral(VYRA_BUILD_DIR "/data/vyraTw.mdb"),
                            dir_.filePath(QStringLiteral("vyraTw.mdb"))));
        QString error;
        {
            // The inner scope ends this handle's lifetime before the "Fill" connection is closed
            // below.
            QSqlDatabase db =
                openDatabaseFile(dir_.filePath(QStringLiteral("vyra6.mdb")), QStringLiteral("Fill"),
                                 store::DbKind::Main, false, &error);
            QVERIFY2(db.isValid(), qPrintable(error));
            SubjectRecord s;
            s.CustNo = QStringLiteral("B-12");
            s.Name = QStringLiteral("林美華");
            s.Sex = false;
            s.DBirth = DayNumber::fromDate(QDate(1985, 3, 9));
            s.Addr = QStringLiteral("新竹市東區光復路二段");
            QVERIFY(insertSubject(db, s));
            MeasurementRecord m;
            m.CustNo = s.CustNo;
            m.EkDate = DayNumber::fromDateTime(QDateTime(QDate(2026, 10, 5), QTime(14, 5, 0)));
            // The values cycle 90, 15, 45 (p = 0 gives 90, p = 1 gives 15, p = 2 gives 45, p = 3
            // gives 90 again). None is zero, so this measurement is complete.
            for (int p = 0; p < 24; ++p)
                m.EK[std::size_t(p)] = p % 3 == 0 ? 90 : p % 3 == 1 ? 15 : 45;
            m.MEMO1 = QStringLiteral("NOTE-ONE 肩頸痠痛，建議復健。");
            QVERIFY(insertMeasurement(db, m));
            // insertMeasurement fills MKEY, so it is read only after the insert succeeds.
            mkey_ = m.MKEY;
            // A copy of the same measurement with one value set to zero. storedButNotPrintable
            // expects the report to refuse it.
            MeasurementRecord unfinished = m;
            unfinished.EK[3] = 0;
            QVERIFY(insertMeasurement(db, unfinished));
            ExpertProgram women;
            women.ProNo = QStringLiteral("W1");
            women.ProName = QStringLiteral("WOMEN-PROGRAM 婦女調理");
            women.ProData = QStringLiteral("PROGRAM-TEXT 每日溫灸。");
            QVERIFY(insertProgram(db, women));
            ProgramCondition c;
            c.ProNo = women.ProNo;
            // everyOption expects "[ 1 ]WOMEN-PROGRAM" in the report, so this condition has to
            // match the stored measurement.
            c.ProCond = QStringLiteral("000000000000000000000002");
            QVERIFY(insertCondition(db, c));
        }
        closeConnection(QStringLiteral("Fill"));
    }

    // An options string of 43 '1' characters turns on every report option. The test then checks
    // that the subject's fields, the notes, the matched program and each section appear. With Sex
    // false, the subject is expected as "女 性".
    void everyOption()
    {
        const QString pdf = dir_.filePath(QStringLiteral("all.pdf"));
        const Run r = report({"--data-dir", dir_.path(), "--mkey", QString::number(mkey_), "--out",
                              pdf, "--options", QString(43, QLatin1Char('1'))});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        for (const char* s : {"編號: B-12", "林美華", "女 性", "新竹市東區光復路二段", "NOTE-ONE",
                              "[ 1 ]WOMEN-PROGRAM", "PROGRAM-TEXT", "經絡能量辨證", "身體能量狀況",
                              "醫方建議", "養生食療建議", "cmp."})
            QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    }

    // Without --options the settings file's options, or their defaults.
    void optionsFromSettings()
    {
        // The data folder has no settings file, so this run uses the default options. These
        // defaults include the E.C.I. line but neither the expert-program section nor the notes.
        const QString pdf = dir_.filePath(QStringLiteral("default.pdf"));
        const Run r =
            report({"--data-dir", dir_.path(), "--mkey", QString::number(mkey_), "--out", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("能量組成(E.C.I.):")));
        QVERIFY(!text.contains(QStringLiteral("專家療程建議")));
        QVERIFY(!text.contains(QStringLiteral("NOTE-ONE")));
    }

    // Exit code 2 marks argument errors and 1 a failure while running. The first three rows use
    // /tmp, which has no database, and still expect 2. So arguments are checked before any
    // database is opened.
    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // Only a path, so the rows have an --out value; these rows are not expected to write a
        // file there.
        const QString out = QDir::temp().filePath(QStringLiteral("vyra-report-refused.pdf"));
        QTest::newRow("no --out") << QStringList{"--data-dir", "/tmp", "--mkey", "1"} << 2;
        QTest::newRow("mkey not a number")
            << QStringList{"--data-dir", "/tmp", "--mkey", "x", "--out", out} << 2;
        // The options string is shorter than the 43 characters everyOption passes.
        QTest::newRow("short options")
            << QStringList{"--data-dir", "/tmp", "--mkey", "1", "--out", out, "--options", "0111"}
            << 2;
        QTest::newRow("no database")
            << QStringList{"--data-dir", "/nonexistent", "--mkey", "1", "--out", out} << 1;
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QCOMPARE(report(args).code, code);
    }

    // An unknown key and the unfinished measurement both exit with 1 and a message, and neither
    // writes the PDF. An output path inside folders that do not exist also exits with 1.
    void storedButNotPrintable()
    {
        const QString pdf = dir_.filePath(QStringLiteral("none.pdf"));
        // Unknown, unfinished, and a file that cannot be written.
        for (const QString& mkey : {QStringLiteral("999"), QString::number(mkey_ + 1)}) {
            const Run r = report({"--data-dir", dir_.path(), "--mkey", mkey, "--out", pdf});
            QCOMPARE(r.code, 1);
            QVERIFY(!r.err.isEmpty());
        }
        QVERIFY(!QFile::exists(pdf));
        const Run r = report({"--data-dir", dir_.path(), "--mkey", QString::number(mkey_), "--out",
                              dir_.filePath(QStringLiteral("missing/folder/r.pdf"))});
        QCOMPARE(r.code, 1);
    }
};

QTEST_MAIN(TestReportCommand)
#include "test_report_command.moc"
