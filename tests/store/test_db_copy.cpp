// "vyra-cli db copy": a practice's main database file moved to a server with
// every row, field and key; a server that already holds rows is refused
// unless --replace; a row the server refuses leaves the server as it was.
// With --database the other db commands work on the server or say why not.

#include "storetestutil.h"
#include "support/testserver.h"
#include "transferrows.h"

#include "app/cli/commands.h"
#include "store/mainlocation.h"
#include "store/schema.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

using namespace vyra;
using namespace vyra::store;
using transferrows::count;
using transferrows::exec;

namespace {

// A NULL for a text field: a QVariant of type QString that holds no value, so isNull() is true
// while the bound type stays text, unlike a default-constructed QVariant, which has no type at
// all.
QVariant nullOf()
{
    return QVariant(QMetaType::fromType<QString>());
}

// One value as the test compares it: NULL, or its meaning for the field's
// type, whatever form the engine hands back.
QString comparable(const QVariant& v, FieldType type)
{
    // NULL is checked before the type, so a NULL number never reads as 0 and a NULL text never
    // reads as the quoted empty string ''.
    if (v.isNull())
        return QStringLiteral("<NULL>");
    switch (type) {
    case FieldType::DateTime:
    case FieldType::Double:
        // Seventeen significant digits print any double exactly, so a day count with a time such
        // as 45000.5515625 must come back bit for bit, not just to the second.
        return QString::number(v.toDouble(), 'g', 17);
    case FieldType::YesNo:
    case FieldType::Long:
    case FieldType::AutoNumber:
        // Flags and keys compare as integers, so a boolean true from one engine and the number 1
        // from the other both give "1".
        return QString::number(v.toLongLong());
    case FieldType::Binary:
        // Hex keeps every byte of a picture visible in the compared string, zero bytes included.
        return QString::fromLatin1(v.toByteArray().toHex());
    default:
        // Quoting keeps an empty text apart from NULL: '' against <NULL>.
        return QStringLiteral("'%1'").arg(v.toString());
    }
}

// Every field of every row of a table, ordered by its key (EkCust by number).
QStringList rowsOf(const QSqlDatabase& db, const TableDef& table)
{
    // Sorting by key lines both lists up whatever order each engine returns its rows in.
    const QString order =
        table.field(QStringLiteral("MKEY")) ? QStringLiteral("MKEY") : QStringLiteral("CustNo");
    QSqlQuery q(db);
    // Columns are selected in the schema's field order, so result column i is read with the type
    // of table.fields[i]; a failed query ends the whole run through qFatal, not just the current
    // test.
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                    .arg(table.fieldNames().join(QStringLiteral(", ")), table.name, order)))
        qFatal("%s", qPrintable(q.lastError().text()));
    QStringList out;
    while (q.next()) {
        QStringList row;
        for (size_t i = 0; i < table.fields.size(); ++i)
            row << comparable(q.value(int(i)), table.fields[i].type);
        // One string per row with fields joined by '|', so a failed QCOMPARE shows the differing
        // row whole.
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

// Fills most subject fields with hard cases: several scripts, CR LF, a tab, a backslash before N,
// a character outside the BMP, a memo over 3000 characters, an empty Tel3 beside a NULL Tel2 and
// Weight, and a fractional PreMea.
void addEveryFieldSubject(const QSqlDatabase& db, const QString& no, const QString& name)
{
    // The bound list follows the seven placeholders in order: CustNo, Name, Sex, DBirth, Addr,
    // Memo, PreMea; PreMea is 45000 plus 13:14:15 as part of a day, 47655 / 86400 = 0.5515625.
    exec(db,
         QStringLiteral(
             "INSERT INTO EkCust (CustNo, Name, Sex, DBirth, Addr, Tel, Tel2, Tel3, EMail, BType, "
             "Height, Weight, Memo, CustCat, CustFG, PrtFG, PreMea) "
             "VALUES (?, ?, ?, ?, ?, '02-2345-6789', NULL, '', 'a@b.tw', 'AB', 170.25, NULL, ?, "
             "NULL, 'x', 1, ?)"),
         {no, name, 1, 23456.0, QStringLiteral("臺北市信義區 ") + no,
          QStringLiteral("第一行\r\n第二行\t\\N 😊 ") + QStringLiteral("長").repeated(3000),
          // A date and time to the second.
          45000.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0});
}

// Adds one measurement; the 33 bound values match the placeholders in order: seven named fields,
// EK1 to EK24, then STD and PrtFG.
void addMeasurement(const QSqlDatabase& db, qint64 key, const QString& no, double date,
                    const QString& autoKey = QStringLiteral("K"))
{
    QStringList cols;
    QVariantList values{key, no, date, 1, QStringLiteral("筆記"), nullOf(), autoKey};
    for (int i = 1; i <= 24; ++i) {
        cols << QStringLiteral("EK%1").arg(i);
        // EK5 is a NULL double; the others are 0.1 * i + key / 3.0, fractions that differ per row
        // and field, e.g. key 5 gives EK1 ≈ 0.1 + 1.6667 = 1.7667.
        values << (i == 5 ? QVariant(QMetaType::fromType<double>())
                          : QVariant(0.1 * i + key / 3.0));
    }
    // STD is five characters repeated 24 times, 120 in all with leading spaces, so any trimming or
    // truncation shows in the comparison.
    values << QStringLiteral("  7.5").repeated(24) << 0;
    exec(db,
         QStringLiteral("INSERT INTO EkData (MKEY, CustNo, EkDate, EkVota, MEMO1, MEMO2, AutoKey, "
                        "%1, STD, PrtFG) VALUES (?, ?, ?, ?, ?, ?, ?, %2, ?, ?)")
             .arg(cols.join(QStringLiteral(", ")),
                  QStringList(24, QStringLiteral("?")).join(QStringLiteral(", "))),
         values);
}

// A small practice in the folder's main database file, with keys that are
// not a plain count (deleted rows leave gaps).
void makePractice(const QString& dir, int subjects = 3, int extraMeasurements = 0)
{
    QString error;
    {
        // Opened under the connection name Practice inside its own scope, so the handle is gone
        // before closeConnection removes that connection.
        QSqlDatabase db = openDatabaseFile(dir + QStringLiteral("/vyra6.mdb"),
                                           QStringLiteral("Practice"), DbKind::Main, false, &error);
        if (!db.isValid())
            qFatal("%s", qPrintable(error));
        // All inserts go in one transaction, committed at the end of the scope.
        db.transaction();
        // Subject numbers are padded to three digits: A000, A001, A002 for the default three.
        for (int s = 0; s < subjects; ++s)
            addEveryFieldSubject(db, QStringLiteral("A%1").arg(s, 3, 10, QLatin1Char('0')),
                                 QStringLiteral("林宜堃%1").arg(s));
        // One more subject with a NULL name, so EkCust holds subjects + 1 rows, 4 by default, as
        // the copy's report expects.
        exec(db, QStringLiteral("INSERT INTO EkCust (CustNo, Name, Sex) VALUES ('Z9', NULL, 0)"));
        // Keys 5, 17 and 1000 leave gaps, so a copy that renumbered rows from 1 would fail the
        // comparison.
        addMeasurement(db, 5, QStringLiteral("A000"), 45000.5);
        addMeasurement(db, 17, QStringLiteral("A001"), 45001.0 + 1 / 86400.0);
        addMeasurement(db, 1000, QStringLiteral("A000"), 45002.25);
        // Extra measurements take keys from 2000 upward, one day apart from day 46000; with 450 of
        // them the keys run 2000 to 2449.
        for (int m = 0; m < extraMeasurements; ++m)
            addMeasurement(db, 2000 + m, QStringLiteral("A002"), 46000.0 + m);
        // The picture's bytes include zeros and 0xff; the explicit length 6 keeps the embedded
        // zero bytes in the QByteArray.
        exec(db,
             QStringLiteral("INSERT INTO EkPro (MKEY, ProNo, ProName, ProData, ProPict, ProScal, "
                            "PrtFG, ProFN, ProScrp1, ProGrp) VALUES (40, 'P1', '肝經', ?, ?, 1, "
                            "0, '1000', 'a', 'G1')"),
             {QStringLiteral("說明"), QByteArray("BM\x00\x01\xff\x00", 6)});
        // A second program whose name and picture are NULL.
        exec(db, QStringLiteral("INSERT INTO EkPro (MKEY, ProNo, ProName, ProPict) VALUES (41, "
                                "'P2', NULL, NULL)"));
        // Both condition strings are 24 characters long.
        exec(db,
             QStringLiteral("INSERT INTO EkPrDt (MKEY, ProNo, ProSubN, ProNote, ProAnd, ProCond, "
                            "ProAGL, ProAGH, ProEng, ProFlg, PrtFG) VALUES (7, 'P1', 's', 'n', ?, "
                            "?, 40, NULL, 1.5, 1, 0)"),
             {QStringLiteral("0").repeated(24), QStringLiteral("100002000000000000000012")});
        exec(db, QStringLiteral("INSERT INTO EKProGP (MKEY, ProGrp, ProName, ProFG1) VALUES (3, "
                                "'G1', '群組', 1)"));
        db.commit();
    }
    closeConnection(QStringLiteral("Practice"));
}

// Parses the URL, then opens it; a failure at either step ends the run with whichever error was
// set.
QSqlDatabase openServer(const QString& url, const QString& name)
{
    QString error;
    const auto server = parseServerUrl(url, &error);
    QSqlDatabase db = server ? openServerDatabase(*server, name, false, &error) : QSqlDatabase();
    if (!db.isValid())
        qFatal("%s", qPrintable(error));
    return db;
}

} // namespace

// Runs the "db" commands in-process against a scratch server database and compares the server's
// contents with the practice file field by field; each test makes its own temporary folder and
// scratch database.
class TestDbCopy : public QObject
{
    Q_OBJECT

    int run(const QStringList& args, QString* out, QString* err)
    {
        // Both buffers are cleared, since the tests reuse the same strings across runs and each
        // check must see only this run's output.
        out->clear();
        err->clear();
        QTextStream o(out), e(err);
        const int rc = cli::run(args, {o, e});
        o.flush();
        e.flush();
        // Resets the main database URL, which a run with --database may have set, so the next run
        // starts from the folder's own file.
        setMainDatabaseUrl({});
        return rc;
    }

    // Builds "db copy --data-dir <dir> --to <url>", adding --replace when asked.
    int copy(const QString& dir, const QString& url, bool replace, QString* out, QString* err)
    {
        QStringList args{QStringLiteral("db"),         QStringLiteral("copy"),
                         QStringLiteral("--data-dir"), dir,
                         QStringLiteral("--to"),       url};
        if (replace)
            args << QStringLiteral("--replace");
        return run(args, out, err);
    }

    // Every field of every main table of the folder's file and of the server
    // database.
    static void compareAll(const QString& dir, const QSqlDatabase& server)
    {
        QString error;
        {
            // Opened under its own connection name, Look, apart from the caller's server
            // connection, and removed only after this scope releases the handle.
            QSqlDatabase file =
                openDatabaseFile(dir + QStringLiteral("/vyra6.mdb"), QStringLiteral("Look"),
                                 DbKind::Main, true, &error);
            QVERIFY(file.isValid());
            for (const TableDef* t : tablesOf(DbKind::Main)) {
                const QStringList want = rowsOf(file, *t);
                // Every main table must have rows in the file, so two empty tables can't pass as
                // equal.
                QVERIFY2(!want.isEmpty(), qPrintable(t->name));
                QCOMPARE(rowsOf(server, *t), want);
            }
        }
        closeConnection(QStringLiteral("Look"));
    }

private Q_SLOTS:
    void initTestCase() { VYRA_REQUIRE_SERVER(); }

    // Every field type, NULLs, keys with gaps; afterwards the server hands out
    // keys past the copied ones.
    void copiesEveryRowFieldAndKey()
    {
        QTemporaryDir dir;
        makePractice(dir.path());
        test::ScratchDatabase scratch;
        QVERIFY2(scratch.isValid(), qPrintable(scratch.error()));
        QString out, err;
        QCOMPARE(copy(dir.path(), scratch.url(), false, &out, &err), 0);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // These are regular expressions: " +" allows any run of spaces before the count, so the
        // report's column alignment doesn't matter; EkCust 4 is the three subjects plus Z9.
        for (const char* line : {"EkCust +4", "EkData +3", "EkPro +2", "EkPrDt +1", "EKProGP +1"})
            QVERIFY2(out.contains(QRegularExpression(QString::fromLatin1(line))), qPrintable(out));
        QVERIFY(!out.contains(QLatin1String("password")));

        QSqlDatabase server = openServer(scratch.url(), QStringLiteral("Server"));
        compareAll(dir.path(), server);
        QSqlQuery q(server);
        // A row inserted without MKEY gets a key from the server; one above 1000, the highest
        // copied EkData key, shows the key sequence was moved past the copied rows.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO EkData (CustNo, EkDate) VALUES ('A001', 1) "
                                      "RETURNING MKEY")) &&
                q.next());
        QVERIFY2(q.value(0).toLongLong() > 1000, qPrintable(q.value(0).toString()));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO EkPro (ProNo) VALUES ('P3') RETURNING MKEY")) &&
                q.next());
        // The same for EkPro, whose highest copied key is 41.
        QVERIFY(q.value(0).toLongLong() > 41);
        // The handle is dropped before its connection is removed.
        server = QSqlDatabase();
        closeConnection(QStringLiteral("Server"));

        // The other db commands on the server.
        const QStringList database{QStringLiteral("--database"), scratch.url()};
        // The delivered files are put in the folder before stats and check run against it.
        makeDeliveredFiles(dir.path());
        QCOMPARE(run(database + QStringList{QStringLiteral("db"), QStringLiteral("stats"),
                                            QStringLiteral("--data-dir"), dir.path()},
                     &out, &err),
                 0);
        // stats names the main database by the server URL's display form.
        QVERIFY2(out.contains(
                     QStringLiteral("MainDb (%1)").arg(parseServerUrl(scratch.url())->display())),
                 qPrintable(out));
        // EkData shows 4: the three copied rows plus the one inserted above.
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("EkData\\s+4\\n"))),
                 qPrintable(out));
        QCOMPARE(run(database + QStringList{QStringLiteral("db"), QStringLiteral("check"),
                                            QStringLiteral("--data-dir"), dir.path(),
                                            QStringLiteral("--share-dir"),
                                            QStringLiteral(VYRA_BUILD_DIR "/data")},
                     &out, &err),
                 0);
        QVERIFY2(out.trimmed().endsWith(QLatin1String("ready")), qPrintable(out + err));
        // backup and restore with --database each fail with exit code 1 and an error naming
        // pg_dump.
        for (const QStringList& verb : {QStringList{QStringLiteral("backup")},
                                        QStringList{QStringLiteral("restore"), dir.path()}}) {
            QCOMPARE(run(database + QStringList{QStringLiteral("db")} + verb +
                             QStringList{QStringLiteral("--data-dir"), dir.path()},
                         &out, &err),
                     1);
            QVERIFY2(err.contains(QLatin1String("pg_dump")), qPrintable(err));
        }
    }

    // A server database with rows is refused; --replace replaces them, all
    // in one.
    void nonEmptyTargetNeedsReplace()
    {
        // The first practice has 3 subjects (4 EkCust rows), the second 5 (6 rows), so the two
        // differ in count as well as content.
        QTemporaryDir first, second;
        makePractice(first.path());
        makePractice(second.path(), 5);
        test::ScratchDatabase scratch;
        QVERIFY2(scratch.isValid(), qPrintable(scratch.error()));
        QString out, err;
        QCOMPARE(copy(first.path(), scratch.url(), false, &out, &err), 0);
        // Copying onto a server that holds rows fails with exit 1; the error names --replace and
        // the rows already there, EkCust 4.
        QCOMPARE(copy(second.path(), scratch.url(), false, &out, &err), 1);
        QVERIFY2(err.contains(QLatin1String("--replace")) &&
                     err.contains(QLatin1String("EkCust 4")),
                 qPrintable(err));
        QSqlDatabase server = openServer(scratch.url(), QStringLiteral("Server"));
        // The refused copy changed nothing: the server still equals the first practice.
        compareAll(first.path(), server);
        QCOMPARE(copy(second.path(), scratch.url(), true, &out, &err), 0);
        compareAll(second.path(), server);
        // 6 = 5 subjects + Z9; none of the first practice's subjects stayed behind.
        QCOMPARE(count(server, QStringLiteral("EkCust")), 6);
        server = QSqlDatabase();
        closeConnection(QStringLiteral("Server"));
    }

    // A row the server refuses (a text longer than its field) late in the
    // copy, after whole statements of rows went in: the server keeps what it
    // had, empty or the rows that --replace would have replaced.
    void refusedRowLeavesTheServerAsItWas_data()
    {
        // Each case either copies onto an empty server or replaces the good practice already on
        // it.
        QTest::addColumn<bool>("replace");
        QTest::newRow("empty server") << false;
        QTest::newRow("--replace over rows") << true;
    }
    void refusedRowLeavesTheServerAsItWas()
    {
        QFETCH(bool, replace);
        QTemporaryDir good, bad;
        makePractice(good.path());
        // 450 extra measurements give keys 2000 to 2449, so the refused row comes late in EkData.
        makePractice(bad.path(), 3, 450);
        {
            QString error;
            QSqlDatabase db = openRawFile(bad.filePath(QStringLiteral("vyra6.mdb")),
                                          QStringLiteral("Bad"), false, &error);
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA ignore_check_constraints = ON")));
            // Key 2420 sorts after 5, 17, 1000 and the 420 keys 2000 to 2419, so it is row 3 + 420
            // + 1 = 424 in key order, the place the error must name.
            QVERIFY(q.exec(QStringLiteral("UPDATE EkData SET AutoKey = '%1' WHERE MKEY = 2420")
                               .arg(QString(51, QLatin1Char('x')))));
            // Exactly one row changed, so the key exists.
            QCOMPARE(q.numRowsAffected(), 1);
        }
        closeConnection(QStringLiteral("Bad"));
        test::ScratchDatabase scratch;
        QVERIFY2(scratch.isValid(), qPrintable(scratch.error()));
        QString out, err;
        // With --replace, the server first holds the good practice, so the test can see it
        // survive.
        if (replace)
            QCOMPARE(copy(good.path(), scratch.url(), false, &out, &err), 0);
        // Exit code 1 in both cases.
        QCOMPARE(copy(bad.path(), scratch.url(), replace, &out, &err), 1);
        // The refused row is named by its place in the copy: three rows, then
        // the extra measurements from MKEY 2000.
        QVERIFY2(err.contains(QLatin1String("nothing was copied")) &&
                     err.contains(QLatin1String("EkData, row 424")),
                 qPrintable(err));
        QSqlDatabase server = openServer(scratch.url(), QStringLiteral("Server"));
        // With --replace the good practice remains whole; without it every main table stays empty.
        if (replace) {
            compareAll(good.path(), server);
        } else {
            for (const TableDef* t : tablesOf(DbKind::Main))
                QCOMPARE(count(server, t->name), 0);
        }
        server = QSqlDatabase();
        closeConnection(QStringLiteral("Server"));
    }

    // What is not ours or not there is refused before the server is touched.
    void refusals_data()
    {
        // An empty file column writes no file at all; an empty url means the scratch database.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // An empty folder: exit 1, and the message says it has no main database.
        QTest::newRow("no main database") << ""
                                          << "" << 1 << "has no main database";
        // A plain text file named vyra6.mdb: exit 1, with the file named in the message.
        QTest::newRow("not a database") << "plain text\n"
                                        << "" << 1 << "vyra6.mdb";
        QTest::newRow("not a server address") << ""
                                              << "mysql://host/db" << 2 << "postgresql://";
    }
    void refusals()
    {
        QFETCH(QString, file);
        QFETCH(QString, url);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        if (!file.isEmpty()) {
            QFile f(dir.filePath(QStringLiteral("vyra6.mdb")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file.toUtf8());
        }
        test::ScratchDatabase scratch;
        QVERIFY2(scratch.isValid(), qPrintable(scratch.error()));
        QString out, err;
        QCOMPARE(copy(dir.path(), url.isEmpty() ? scratch.url() : url, false, &out, &err), code);
        QVERIFY2(err.contains(message), qPrintable(err));
        // No refusal writes anything to standard output.
        QVERIFY(out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDbCopy)
#include "test_db_copy.moc"
