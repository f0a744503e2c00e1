// vyra-cli transfer: export from one data folder and import into another,
// both modes, and wrong uses.

#include "storetestutil.h"

#include "app/cli/commands.h"

#include <QTemporaryDir>

using namespace vyra;

namespace {

struct Run
{
    int rc;
    QString out, err;
};

Run transfer(const QStringList& args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    // cli::run receives the verb followed by the given arguments and writes to two QTextStreams
    // backed by local strings. The streams buffer what they are given, so both are flushed before
    // the strings are copied into the result; otherwise the checks on out and err could see
    // partial text.
    const int rc = cli::run(QStringList{QStringLiteral("transfer")} + args, {o, e});
    o.flush();
    e.flush();
    return {rc, out, err};
}

// A data folder with its template and a main database holding `subjects`.
void makeFolder(const QString& dir, int subjects)
{
    makeDeliveredFiles(dir);
    QString error;
    {
        // The handle lives only inside this block, so no QSqlDatabase copy remains when
        // closeConnection removes the "Fill" connection below.
        QSqlDatabase db =
            openDatabaseFile(dir + QStringLiteral("/vyra6.mdb"), QStringLiteral("Fill"),
                             store::DbKind::Main, false, &error);
        QVERIFY2(db.isValid(), qPrintable(error));
        for (int i = 0; i < subjects; ++i) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "INSERT INTO EkCust (CustNo, Name, Sex, PrtFG) VALUES (?, ?, 0, 0)"));
            // Each subject gets a distinct number and name from its index, for example S0 and 名0
            // for i = 0, so repeated inserts never collide on CustNo.
            q.addBindValue(QStringLiteral("S%1").arg(i));
            q.addBindValue(QStringLiteral("名%1").arg(i));
            QVERIFY(q.exec());
        }
    }
    closeConnection(QStringLiteral("Fill"));
}

// Returns the EkCust row count of the folder's main file, or -1 when the file cannot be queried.
// This keeps a failed read distinct from an empty table.
int subjectsIn(const QString& dir)
{
    int n = -1;
    {
        QSqlDatabase db =
            openRawFile(dir + QStringLiteral("/vyra6.mdb"), QStringLiteral("Look"), true, nullptr);
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT count(*) FROM EkCust")) && q.next())
            n = q.value(0).toInt();
    }
    closeConnection(QStringLiteral("Look"));
    return n;
}

} // namespace

class TestTransferCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The source holds 3 subjects and the target holds 2. Appending gives 2 + 3 = 5. Replacing
    // then discards those 5 and keeps only the 3 from the medium.
    void exportThenImportBothModes()
    {
        QTemporaryDir from, to, medium;
        makeFolder(from.path(), 3);
        makeFolder(to.path(), 2);
        Run r = transfer({QStringLiteral("export"), QStringLiteral("--data-dir"), from.path(),
                          QStringLiteral("--to"), medium.path(), QStringLiteral("--records")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("資料匯出成功 !!")));
        QVERIFY(r.out.contains(QStringLiteral("EkCust 3")));
        QVERIFY(!r.err.contains(QLatin1Char('%'))); // no progress line off a terminal

        // One argument list serves both imports, so the replace run differs from the append run
        // only by the added --replace flag.
        const QStringList import = {QStringLiteral("import"),
                                    QStringLiteral("--data-dir"),
                                    to.path(),
                                    QStringLiteral("--from"),
                                    medium.path(),
                                    QStringLiteral("--records"),
                                    QStringLiteral("--programs")};
        r = transfer(import);
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // The export used --records only, so the programs group asked for here is empty in the
        // medium. The run still returns 0 and reports the skip in its output.
        QVERIFY(r.out.contains(QStringLiteral("來源的 [專家療程] 資料是空的，將跳過匯入動作。")));
        QVERIFY(r.out.contains(QStringLiteral("資料匯入成功，資料已經附加 !!")));
        QCOMPARE(subjectsIn(to.path()), 5);
        // The same medium is imported a second time, now with --replace. The count of 3 shows that
        // the 5 rows left by the append did not survive.
        r = transfer(import + QStringList{QStringLiteral("--replace")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("資料匯入成功，原有的資料已被取代 !!")));
        QCOMPARE(subjectsIn(to.path()), 3);
    }

    // Usage errors are expected to exit with 2 and runtime failures with 1. The @DATA and @MEDIUM
    // placeholders stand for the folders that failures() creates for each row.
    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("err");
        QTest::newRow("no verb") << QStringList() << 2 << "export or import?";
        QTest::newRow("no group") << QStringList{"export", "--data-dir", "@DATA", "--to", "@MEDIUM"}
                                  << 2 << "choose --programs, --records or both";
        QTest::newRow("no folder") << QStringList{"import", "--data-dir", "@DATA", "--records"} << 2
                                   << "--data-dir and --from are needed";
        QTest::newRow("replace on export")
            << QStringList{"export",  "--data-dir", "@DATA",    "--to",
                           "@MEDIUM", "--records",  "--replace"}
            << 2 << "unexpected --replace";
        // The medium folder exists but is empty, so the import finds no transfer file in it.
        QTest::newRow("no transfer file")
            << QStringList{"import", "--data-dir", "@DATA", "--from", "@MEDIUM", "--records"} << 1
            << "來源的檔案資料不存在 !! 請排除問題後重新匯入資料。";
        QTest::newRow("export to a missing folder")
            << QStringList{"export", "--data-dir", "@DATA", "--to", "@MEDIUM/gone", "--records"}
            << 1 << "匯出的目的地資料夾不存在，無法寫入 !! 請排除問題後重新匯出資料。";
        // The folder roles are swapped here: the empty medium folder is given as the data folder,
        // and it has no vyra6.mdb.
        QTest::newRow("no main database")
            << QStringList{"export", "--data-dir", "@MEDIUM", "--to", "@DATA", "--records"} << 1
            << "has no main database";
    }
    // Each row gets a fresh data folder with one subject and an empty medium folder.
    // replaceInStrings substitutes the placeholders inside arguments as well as whole arguments,
    // so "@MEDIUM/gone" becomes the medium path followed by "/gone". Only part of the expected
    // message has to appear in stderr, and the full stderr is printed when it does not.
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, err);
        QTemporaryDir data, medium;
        makeFolder(data.path(), 1);
        args.replaceInStrings(QStringLiteral("@DATA"), data.path());
        args.replaceInStrings(QStringLiteral("@MEDIUM"), medium.path());
        const Run r = transfer(args);
        QCOMPARE(r.rc, rc);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestTransferCommand)
#include "test_transfer_command.moc"
