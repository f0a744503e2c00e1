// vyra-cli analyse: arguments, JSON answers, batches and stored measurements.
#include "app/cli/commands.h"
#include "core/daynumber.h"
#include "store/connections.h"
#include "store/measurementstore.h"
#include "store/programstore.h"
#include "store/qualityscore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;

namespace {

// Collects what one in-process run of the command produced: its exit code and all it wrote to
// standard output and standard error.
struct Run
{
    // The exit code as the tests read it: 0 when every case was answered, 1 when a measurement was
    // incomplete, a stored key was not found or a batch line failed, and 2 when the arguments were
    // refused with a usage text.
    int code;
    QString out;
    QString err;
};

// Runs the command inside the test process rather than as a child process, with the subcommand
// name put in front of the given arguments.
Run analyse(QStringList args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    args.prepend(QStringLiteral("analyse"));
    const int code = cli::run(args, {o, e});
    // QTextStream buffers what is written to it, so both streams are flushed before their strings
    // are copied into the returned Run; without this the strings could still be empty.
    o.flush();
    e.flush();
    return {code, out, err};
}

// Parses one answer and stops the whole test run if it is not a JSON object, showing the parse
// error and at most 200 characters of the text, so every later .value() call works on a real
// object.
QJsonObject json(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!doc.isObject())
        qFatal("not a JSON object (%s): %s", qPrintable(error.errorString()),
               qPrintable(text.left(200)));
    return doc.object();
}

// Builds n copies of the same number as command-line text; the default of 24 is the count the
// command accepts, and 23 is refused with "23 given".
QStringList values(double v, int n = 24)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QString::number(v);
    return l;
}

// Builds a program with a single condition row that carries the same ProNo; ageLow goes into
// ProAGL, so program("P3", ..., 40) is the row the later test counts as age 40 or more.
ExpertProgram program(const QString& no, const QString& cond, int ageLow = 0)
{
    ExpertProgram p;
    p.ProNo = no;
    p.ProName = QStringLiteral("療程 ") + no;
    ProgramCondition c;
    c.ProNo = no;
    c.ProCond = cond;
    c.ProAGL = ageLow;
    p.conditions.push_back(c);
    return p;
}

// Writes the given programs, each followed by its conditions, into a database file opened under
// the fixed connection name "TestFill", then runs the optional extra step on the same handle.
void fillDatabase(const QString& path, store::DbKind kind,
                  const std::vector<ExpertProgram>& programs,
                  const std::function<void(const QSqlDatabase&)>& more = {})
{
    {
        QString error;
        QSqlDatabase db = openDatabaseFile(path, QStringLiteral("TestFill"), kind, false, &error);
        // A failed QVERIFY here returns from this helper only; the test is marked failed, but the
        // calling test function carries on to its next line.
        QVERIFY2(db.isValid(), qPrintable(error));
        for (ExpertProgram p : programs) {
            QVERIFY(insertProgram(db, p));
            for (ProgramCondition c : p.conditions)
                QVERIFY(insertCondition(db, c));
        }
        // The optional step lets a caller add subjects and measurements through the same open
        // connection before it is closed.
        if (more)
            more(db);
    }
    closeConnection(QStringLiteral("TestFill"));
}

} // namespace

class TestAnalyseCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The result object must hold exactly these 42 names: each name is looked for, and the size
    // check below catches any extra key.
    void everyFieldUnderItsName()
    {
        // Flat values of 50 for a man with no birthday; the E.C.I. expected here is the same as
        // the "man below reference" row in test_analysis.
        const Run r = analyse(values(50) + QStringList{"--male", "--factors", "one",
                                                       "--measured-at", "2024-06-01 10:00:00"});
        QCOMPARE(r.code, 0);
        const QJsonObject o = json(r.out);
        QVERIFY(o.value("complete").toBool());
        const QJsonObject res = o.value("result").toObject();
        const QStringList names{
            "compensated",    "averageEnergy",       "averageQuality",  "lowEnergy",
            "bandScale",      "highLimit1",          "highLimit2",      "lowLimit1",
            "lowLimit2",      "diffLimit1",          "diffLimit2",      "groupAverage",
            "coupledAverage", "elementAverage",      "yinAverage",      "yangAverage",
            "upperAverage",   "lowerAverage",        "leftAverage",     "rightAverage",
            "groupLow",       "groupHigh",           "deviation",       "pointClass",
            "meridianClass",  "sideDiffClass",       "coupledClass",    "coupledDiffClass",
            "elementClass",   "energyClass",         "upperLowerClass", "leftRightClass",
            "yinYangClass",   "autonomicClass",      "energyText",      "upperLowerText",
            "leftRightText",  "yinYangText",         "autonomicText",   "eci",
            "pointScore",     "meridianBalanceIndex"};
        for (const QString& n : names)
            QVERIFY2(res.contains(n), qPrintable(n));
        QCOMPARE(res.size(), names.size());
        QCOMPARE(res.value("pointScore").toArray().size(), 24);
        QCOMPARE(res.value("pointScore").toArray().at(23).toDouble(), 10.0);
        QCOMPARE(res.value("elementAverage").toArray().size(), 7);
        QCOMPARE(res.value("elementAverage").toArray().at(6).toArray().size(), 3);
        QCOMPARE(res.value("eci").toDouble(), 85.86206896551724);
        QCOMPARE(res.value("energyText").toString(), QStringLiteral("體能及元氣狀態正常"));
        const QJsonArray findings = o.value("FindingList").toArray();
        // Five findings are expected for a flat measurement; the first is a heading text and the
        // last carries code 17.
        QCOMPARE(findings.size(), 5);
        QCOMPARE(findings.at(0).toObject().value("text").toString(),
                 QStringLiteral("   身體能量狀況"));
        QCOMPARE(findings.at(4).toObject().value("code").toInt(), 17);
        QVERIFY(o.value("DietList").toArray().isEmpty());
        // No data folder is given, so no program matching takes place and the key is left out
        // entirely rather than written as an empty list.
        QVERIFY(!o.contains("practicePrograms"));
        const QJsonObject in = o.value("input").toObject();
        QCOMPARE(in.value("measuredAtText").toString(), QStringLiteral("2024-06-01 10:00:00"));
        // With no birthday argument the echoed birthday text is JSON null, not an empty string.
        QVERIFY(in.value("birthdayText").isNull());
    }

    // Doubles are written so that they read back exactly.
    void numbersReadBackExactly()
    {
        // Only point 1 differs from the rest. Compensation multiplies it by its default factor,
        // while the average uses the raw values: (23 × 50 + 61.3) / 24 = 1211.3 / 24 ≈ 50.47.
        QStringList v = values(50);
        v[1] = QStringLiteral("61.3");
        const Run r = analyse(v + QStringList{"--female", "--birthday", "1974-06-01",
                                              "--measured-at", "2024-06-01 00:00:00"});
        const QJsonObject res = json(r.out).value("result").toObject();
        QCOMPARE(res.value("compensated").toArray().at(1).toDouble(), 61.3 * 0.9318);
        QCOMPARE(res.value("averageEnergy").toDouble(), (23 * 50 + 61.3) / 24);
    }

    void factorsAndQuality()
    {
        QStringList ones;
        for (int i = 0; i < 12; ++i)
            ones << "1";
        // "one" must give a result identical to twelve explicit 1s, so the keyword stands for
        // every factor set to 1.
        const Run a = analyse(values(40) + QStringList{"--male", "--factors", "one"});
        const Run b = analyse(values(40) + QStringList{"--male", "--factors", ones.join(',')});
        QCOMPARE(json(a.out).value("result"), json(b.out).value("result"));
        // Twenty-four quality values of 80.5 must average to exactly 80.5.
        const Run q =
            analyse(values(40) + QStringList{"--male", "--quality", values(80.5).join(',')});
        QCOMPARE(json(q.out).value("result").toObject().value("averageQuality").toDouble(), 80.5);
        // Without --factors the input echo shows the default factor of the first point, 0.8541,
        // the same value defaultFactorsCompensate in test_analysis multiplies by.
        const Run d = analyse(values(40) + QStringList{"--male"});
        QCOMPARE(json(d.out)
                     .value("input")
                     .toObject()
                     .value("meridianFactor")
                     .toArray()
                     .at(0)
                     .toDouble(),
                 0.8541);
    }

    void incompleteMeasurementIsReported()
    {
        // One value of 0 makes the measurement incomplete. The command still answers on standard
        // output with complete set to false and an error, but with no result, and exits with 1
        // rather than 2.
        QStringList v = values(50);
        v[7] = QStringLiteral("0");
        const Run r = analyse(v + QStringList{"--male"});
        QCOMPARE(r.code, 1);
        const QJsonObject o = json(r.out);
        // toBool(true) makes a missing "complete" key read as true, so the comparison fails unless
        // the key is present and false.
        QCOMPARE(o.value("complete").toBool(true), false);
        QVERIFY(o.contains("error"));
        QVERIFY(!o.contains("result"));
    }

    // Every row here must be refused before any analysis: exit code 2, nothing on standard output,
    // and a usage text on standard error.
    void refusedArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("23 values") << (values(50, 23) << "--male");
        QTest::newRow("no sex") << values(50);
        QTest::newRow("both sexes") << (values(50) << "--male"
                                                   << "--female");
        QTest::newRow("bad birthday") << (values(50) << "--male"
                                                     << "--birthday"
                                                     << "1980-13-01");
        QTest::newRow("bad time") << (values(50) << "--male"
                                                 << "--measured-at"
                                                 << "2024-06-01 25:00:00");
        QTest::newRow("bad factors") << (values(50) << "--male"
                                                    << "--factors"
                                                    << "1,2");
        QTest::newRow("short quality") << (values(50) << "--male"
                                                      << "--quality"
                                                      << "1,2,3");
        // A stored measurement key without --data-dir has nowhere to be looked up, so it is
        // refused as an argument error.
        QTest::newRow("mkey without folder") << QStringList{"--mkey", "3"};
        // The word takes the 24th place, so the count is right and only the word itself is wrong.
        QTest::newRow("a word") << (values(50, 23) << "x"
                                                   << "--male");
        // Beyond what an instrument or a calendar gives.
        QTest::newRow("1e308") << (QStringList{"1e308"} + values(50, 23) << "--male");
        // Values must be positive and at most 409.5; 409.6 is the first value above that limit
        // that these rows try.
        QTest::newRow("negative value") << (QStringList{"-1"} + values(50, 23) << "--male");
        QTest::newRow("above 409.5") << (QStringList{"409.6"} + values(50, 23) << "--male");
        // Each of the 12 factors must be a finite number above zero; a single bad one is enough
        // for the whole list to be refused.
        QTest::newRow("factor 0") << (values(50) << "--male"
                                                 << "--factors"
                                                 << "0,1,1,1,1,1,1,1,1,1,1,1");
        QTest::newRow("factor inf") << (values(50) << "--male"
                                                   << "--factors"
                                                   << "inf,1,1,1,1,1,1,1,1,1,1,1");
        QTest::newRow("NaN quality")
            << (values(50) << "--male"
                           << "--quality" << ("nan," + values(50, 23).join(',')));
        QTest::newRow("year 30000") << (values(50) << "--male"
                                                   << "--measured-at"
                                                   << "1e7");
        QTest::newRow("birthday far back") << (values(50) << "--male"
                                                          << "--birthday"
                                                          << "-1e6");
    }
    void refusedArguments()
    {
        QFETCH(QStringList, args);
        const Run r = analyse(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains(QStringLiteral("usage")));
    }

    // The refusal names what is wrong with the values.
    void refusalNamesTheValue_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        // 1e309 overflows a double and is reported as beyond the range, while 1e308 does parse and
        // is refused only by the value range check.
        QTest::newRow("too large for a number")
            << (QStringList{"1e309"} + values(50, 23) << "--male")
            << "\"1e309\" is beyond the range";
        QTest::newRow("a word") << (values(50, 23) << "x"
                                                   << "--male")
                                << "\"x\" is not a number";
        // The message gives the count actually received.
        QTest::newRow("23 values") << (values(50, 23) << "--male") << "23 given";
    }
    void refusalNamesTheValue()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const Run r = analyse(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    }

    // The file holds seven physical lines. The blank one and the spaces-only one get no answer, so
    // five answers come out, and the exit code is 1 because some lines failed.
    void batch()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("cases.jsonl");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The id is an object holding an escaped quote and a number array, and it must be echoed
        // back unchanged. The unknown "extra" key is passed over.
        const QByteArray ok =
            "{\"id\":{\"name\":\"a\\\"b\",\"n\":[1,2]},\"values\":[" +
            values(50).join(',').toLatin1() +
            "],\"sex\":\"female\",\"birthday\":27194,"
            "\"measuredAt\":\"2024-06-01 00:00:00\",\"factors\":\"one\",\"extra\":[{}]}";
        // Only the first value's text starts with "[50,", so this sets point 1 to 0 and makes that
        // case incomplete.
        QByteArray incomplete = ok;
        incomplete.replace("[50,", "[0,");
        f.write(ok + "\n\n  \n{\"values\":[1,2]}\n" + incomplete + "\n{\"values\":" + "[" +
                values(50).join(',').toLatin1() + "]}\n" + ok);
        f.close();
        const Run r = analyse({"--batch", path});
        QCOMPARE(r.code, 1);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        const QJsonObject first = json(lines[0]);
        QCOMPARE(first.value("id").toObject().value("name").toString(), QStringLiteral("a\"b"));
        // A woman aged exactly 50 (18,250 days): reference 45.12.
        QCOMPARE(first.value("result").toObject().value("eci").toDouble(),
                 90 + (50 - 45.12) / 45.12 * 100 * 0.1);
        // Batch answers leave out the input echo that single runs include.
        QVERIFY(!first.contains("input"));
        QCOMPARE(json(lines[1]).value("line").toInt(), 4);
        QVERIFY(json(lines[1]).value("error").toString().contains("24 numbers"));
        QCOMPARE(json(lines[2]).value("complete").toBool(true), false);
        // This case has 24 values but no sex, and that is reported as a required field.
        QVERIFY(json(lines[3]).value("error").toString().contains("required"));
        // The final line repeats the first case and must get the same result, so nothing is
        // carried over from the failed lines in between.
        QCOMPARE(json(lines[4]).value("result"), first.value("result"));
    }

    // Whatever a batch line holds, its answer is one line of valid JSON
    // that echoes the id as valid JSON and says what was wrong.
    void malformedBatchLines_data()
    {
        // v is the 24-value JSON array; v.mid(3) drops its leading "[50" so that a row can put its
        // own first value in its place.
        const QByteArray v = "[" + values(50).join(',').toLatin1() + "]";
        QTest::addColumn<QByteArray>("line");
        // An empty error means the line must be answered with a result and the exit code must be
        // 0; otherwise the error text must contain this string and the exit code must be 1.
        QTest::addColumn<QString>("error"); // empty: answered
        QTest::addColumn<QJsonValue>("id");
        QTest::newRow("control bytes in id")
            << "{\"id\":\"a\x01\x1f\tb\",\"values\":" + v + ",\"male\":true}" << QString()
            << QJsonValue(QStringLiteral("a\x01\x1f\tb"));
        // Each invalid byte sequence is echoed back as one U+FFFD: "\xff" alone, and "\xc3"
        // because "(" cannot follow it.
        QTest::newRow("invalid UTF-8 in id")
            << "{\"id\":\"x\xff\xc3(\",\"values\":" + v + ",\"male\":true}" << QString()
            << QJsonValue(QStringLiteral("x\ufffd\ufffd("));
        // A number id is echoed as the number it parses to, so 1E2 comes back as 100.
        QTest::newRow("number id")
            << "{\"id\":1E2,\"values\":" + v + ",\"male\":true}" << QString() << QJsonValue(100);
        // Invalid UTF-8 nested inside an id object is not repaired; the line is refused with an
        // error that names "id", and no id is echoed.
        QTest::newRow("invalid UTF-8 in an id object")
            << "{\"id\":{\"k\":\"\xff\"},\"values\":" + v + ",\"male\":true}"
            << QStringLiteral("\"id\"") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("1e308 value")
            << "{\"values\":[1e308" + v.mid(3) + ",\"male\":true}"
            << QStringLiteral("value 1 is outside") << QJsonValue(QJsonValue::Undefined);
        // NaN is not a JSON literal, so the array is not read as 24 numbers.
        QTest::newRow("NaN literal")
            << "{\"values\":[NaN" + v.mid(3) + ",\"male\":true}" << QStringLiteral("24 numbers")
            << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("zero factors")
            << "{\"values\":" + v + ",\"male\":true,\"factors\":[0,0,0,0,0,0,0,0,0,0,0,0]}"
            << QStringLiteral("factor 1") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("absurd date")
            << "{\"values\":" + v + ",\"male\":true,\"measuredAt\":-5}"
            << QStringLiteral("measuring time") << QJsonValue(QJsonValue::Undefined);
        // 100 levels of nested arrays under an unknown key are refused as a bad value, even though
        // the case itself is complete.
        QTest::newRow("deep nesting")
            << "{\"x\":" + QByteArray(100, '[') + QByteArray(100, ']') + ",\"values\":" + v +
                   ",\"male\":true}"
            << QStringLiteral("bad value") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("unterminated string")
            << QByteArray("{\"id\":\"abc") << QStringLiteral("\"id\"")
            << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("text after")
            << "{\"values\":" + v + ",\"male\":true} x" << QStringLiteral("text after")
            << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("not an object") << QByteArray("[1,2]") << QStringLiteral("not a JSON object")
                                       << QJsonValue(QJsonValue::Undefined);
        // The length argument of 12 keeps the NUL byte inside the id; such a line is still
        // answered, with the NUL kept in the echoed id.
        QTest::newRow("NUL byte")
            << QByteArray("{\"id\":\"a\0b\",", 12) + "\"values\":" + v + ",\"male\":true}"
            << QString()
            << QJsonValue(QStringLiteral("a\0b").replace(QStringLiteral("\\0"), QString(QChar(0))));
    }
    // Each row writes one line and must get back exactly one answer line. The id is compared only
    // for rows that give one.
    void malformedBatchLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, error);
        QFETCH(QJsonValue, id);
        QTemporaryDir dir;
        QFile f(dir.filePath("cases.jsonl"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(line + "\n");
        f.close();
        const Run r = analyse({"--batch", f.fileName()});
        QCOMPARE(r.code, error.isEmpty() ? 0 : 1);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        const QJsonObject answer = json(lines[0]);
        if (error.isEmpty()) {
            QVERIFY2(answer.contains("result"), qPrintable(lines[0]));
        } else {
            QVERIFY2(answer.value("error").toString().contains(error), qPrintable(lines[0]));
            QCOMPARE(answer.value("line").toInt(), 1);
        }
        if (!id.isUndefined())
            QCOMPARE(answer.value("id"), id);
    }

    // A batch is answered as it is read: a program that feeds one case and
    // waits gets its answer with the input still open, and a line without
    // end costs a bounded amount of memory and one error.
    void batchStreams()
    {
        QProcess p;
        p.start(QStringLiteral(VYRA_CLI_EXE), {"analyse", "--batch", "-"});
        QVERIFY(p.waitForStarted());
        const QByteArray v = "[" + values(50).join(',').toLatin1() + "]";
        // Each case is written and its answer awaited, for up to 20 seconds per read, before
        // anything more is sent. An answer that only came once input ended would fail here.
        for (int i = 1; i <= 2; ++i) {
            p.write("{\"id\":" + QByteArray::number(i) + ",\"values\":" + v + ",\"male\":true}\n");
            QByteArray got;
            while (!got.contains('\n') && p.waitForReadyRead(20000))
                got += p.readAllStandardOutput();
            QCOMPARE(json(QString::fromUtf8(got)).value("id").toInt(), i);
        }
        // 3 MiB without a line end, then a good line.
        const QByteArray chunk(1 << 16, ' ');
        for (int i = 0; i < 48; ++i)
            p.write(chunk);
        p.write("\n{\"id\":3,\"values\":" + v + ",\"male\":true}\n");
        // Closing the write channel ends the input, so the process can finish. Its exit code is 1
        // because of the overlong line's error.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        const QStringList rest =
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(rest.size(), 2);
        QVERIFY(json(rest[0]).value("error").toString().contains("longer than"));
        QCOMPARE(json(rest[0]).value("line").toInt(), 3);
        QCOMPARE(json(rest[1]).value("id").toInt(), 3);
        QCOMPARE(p.exitCode(), 1);
    }

    // The stored subject is a woman born 1990-12-31. The programs that match depend on --today,
    // not on the measuring date: on 2026-01-01 only the women's program matches, and on 2031-01-01
    // (age 41) the age-40 program matches as well.
    void storedMeasurementWithPrograms()
    {
        QTemporaryDir dir;
        const QString mainPath = dir.filePath("vyra6.mdb");
        int mkey = 0;
        const std::vector<ExpertProgram> practice{
            program("P1", "000000000000000000000002"),      // women
            program("P2", "000000000000000000000001"),      // men
            program("P3", "000000000000000000000010", 40)}; // age >= 40
        // mkey is read only after insertMeasurement has run, from the record that
        // insertMeasurement was given.
        fillDatabase(mainPath, store::DbKind::Main, practice, [&](const QSqlDatabase& db) {
            SubjectRecord s;
            s.CustNo = "A-7";
            s.Name = "王小明";
            s.Sex = false;
            s.DBirth = DayNumber::fromDate(QDate(1990, 12, 31));
            QVERIFY(insertSubject(db, s));
            MeasurementRecord m;
            m.CustNo = "A-7";
            m.EkDate = DayNumber::fromDateTime(QDateTime(QDate(2024, 6, 1), QTime(9, 30)));
            m.EK.fill(50);
            m.EK[0] = 74;
            std::array<double, 24> q;
            q.fill(90);
            q[0] = 60.5;
            // Quality scores are stored as encoded text in STD and must come back as numbers in
            // the input echo.
            m.STD = QualityScoreText::encode(q).text;
            QVERIFY(insertMeasurement(db, m));
            mkey = m.MKEY;
        });
        fillDatabase(dir.filePath("vyraMTW.mdb"), store::DbKind::ProgramLibrary,
                     {program("L1", "000001000000000000000000"),   // lung both deficient
                      program("L2", "000002000000000000000000")}); // lung both excess

        const Run r = analyse(
            {"--data-dir", dir.path(), "--mkey", QString::number(mkey), "--today", "2026-01-01"});
        QCOMPARE(r.code, 0);
        const QJsonObject o = json(r.out);
        const QJsonObject in = o.value("input").toObject();
        QCOMPARE(in.value("male").toBool(true), false);
        QCOMPARE(in.value("birthdayText").toString(), QStringLiteral("1990-12-31"));
        QCOMPARE(in.value("measurementKey").toInt(), mkey);
        QCOMPARE(in.value("quality").toArray().at(0).toDouble(), 60.5);
        QCOMPARE(in.value("values").toArray().at(0).toDouble(), 74.0);
        const QJsonArray matched = o.value("practicePrograms").toArray();
        QCOMPARE(matched.size(), 1); // a woman aged 36 by calendar years
        QCOMPARE(matched.at(0).toObject().value("ProName").toString(), QStringLiteral("療程 P1"));
        QVERIFY(o.value("MultiMeridianList").toArray().isEmpty());

        const Run older = analyse(
            {"--data-dir", dir.path(), "--mkey", QString::number(mkey), "--today", "2031-01-01"});
        // Five years later, at 41, the age-40 program is added to the women's one, giving 2.
        QCOMPARE(json(older.out).value("practicePrograms").toArray().size(), 2);

        // Typed values matched against the same folder's programs.
        QStringList low = values(20);
        // Typed values with a data folder are also matched. A man born in 1950 gets the men's
        // program and the age-40 one, listed in this order.
        const Run typed = analyse(
            low + QStringList{"--male", "--data-dir", dir.path(), "--birthday", "1950-01-01"});
        QCOMPARE(typed.code, 0);
        QStringList names;
        for (const auto& p : json(typed.out).value("practicePrograms").toArray())
            names << p.toObject().value("ProName").toString();
        QCOMPARE(names, QStringList({QStringLiteral("療程 P2"), QStringLiteral("療程 P3")}));

        // An unknown key fails with exit code 1 and an error that names the key; a folder with no
        // database files fails the same way.
        const Run missing = analyse({"--data-dir", dir.path(), "--mkey", "999"});
        QCOMPARE(missing.code, 1);
        QVERIFY(missing.err.contains("999"));
        QTemporaryDir empty;
        QCOMPARE(analyse({"--data-dir", empty.path(), "--mkey", "1"}).code, 1);
    }
};

QTEST_GUILESS_MAIN(TestAnalyseCommand)
#include "test_analyse_command.moc"
