// "vyra-cli db check" and "db stats", run in-process.

#include "storetestutil.h"

#include "app/cli/commands.h"
#include "core/datafolder.h"
#include "store/backup.h"
#include "store/generator.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

// Runs "db" subcommands in-process through cli::run, prefixing "db" and capturing both streams in
// strings; run appends without clearing, so a test clears out before output it checks.
class TestDbCommand : public QObject
{
    Q_OBJECT

    int run(const QStringList& args, QString* out, QString* err)
    {
        QTextStream o(out), e(err);
        const int rc = vyra::cli::run(QStringList{QStringLiteral("db")} + args, {o, e});
        o.flush();
        e.flush();
        return rc;
    }

private Q_SLOTS:
    // A folder holding only a Jet vyra4.mdb: check reports its counts, moves vyra4.mdb to
    // vyra.mdb, leaves a dated backup and a vyra6.mdb, and ends with "ready".
    void aFolderWithOnlyAJetVyra4BecomesAWorkingVyra6()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(QStringLiteral(VYRA_TEST_DATA "/jet/vyra4-oldgen.mdb"),
                            dir.filePath(QStringLiteral("vyra4.mdb"))));
        QString out, err;
        QCOMPARE(run({QStringLiteral("check"), QStringLiteral("--data-dir"), dir.path(),
                      QStringLiteral("--share-dir"), QStringLiteral(VYRA_BUILD_DIR "/data")},
                     &out, &err),
                 0);
        QVERIFY2(
            out.contains(QLatin1String("40 subjects, 300 measurements, 4 programs, 7 conditions")),
            qPrintable(out));
        QVERIFY(out.contains(QLatin1String("moved vyra4.mdb to vyra.mdb")));
        QVERIFY(out.trimmed().endsWith(QLatin1String("ready")));
        // The backup name is vyra_, today's date as yyyyMMdd, then _BAK.mdb.
        const QString backup = QStringLiteral("vyra_%1_BAK.mdb")
                                   .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        QVERIFY(QFile::exists(dir.filePath(backup)));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra6.mdb"))));
        out.clear();
        // The "--data-dir=<dir>" form works as well; stats then lists 300 EkData rows and 17
        // EKMTDB rows.
        QCOMPARE(
            run({QStringLiteral("stats"), QStringLiteral("--data-dir=") + dir.path()}, &out, &err),
            0);
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("EkData\\s+300"))),
                 qPrintable(out));
        QVERIFY(out.contains(QRegularExpression(QStringLiteral("EKMTDB\\s+17"))));
    }

    // "db backup" into the rotation and to a chosen file, "db restore"
    // refused while a program holds the folder, then a round trip.
    void backupAndRestore()
    {
        // A generated main file with 30 subjects and 90 measurements.
        QTemporaryDir dir;
        vyra::store::GeneratorOptions options;
        options.subjects = 30;
        options.measurements = 90;
        QString error, out, err;
        QVERIFY(vyra::store::generateDatabase(dir.filePath(QStringLiteral("vyra6.mdb")), options,
                                              &error));
        const QString dataDir = QStringLiteral("--data-dir=") + dir.path();
        // backup without --to goes into the daily rotation, which then holds one file.
        QCOMPARE(run({QStringLiteral("backup"), dataDir}, &out, &err), 0);
        QCOMPARE(vyra::store::dailyBackups(vyra::DataFolder(dir.path())).size(), 1);
        const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
        // With --to the backup goes to the named file, which checkDatabaseFile accepts.
        QCOMPARE(run({QStringLiteral("backup"), dataDir, QStringLiteral("--to"), copy}, &out, &err),
                 0);
        QVERIFY(vyra::store::checkDatabaseFile(copy));
        {
            QSqlDatabase db = vyra::openRawFile(dir.filePath(QStringLiteral("vyra6.mdb")),
                                                QStringLiteral("TestDelete"), false, &error);
            // Every measurement is deleted, so a restore shows as the count coming back.
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("DELETE FROM EkData")));
        }
        vyra::closeConnection(QStringLiteral("TestDelete"));
        // Counts EkData in the folder's file; -1 when it can't be read, so a failure isn't taken
        // for an empty table.
        const auto measurements = [&] {
            int n = -1;
            {
                QString why;
                QSqlDatabase db = vyra::openRawFile(dir.filePath(QStringLiteral("vyra6.mdb")),
                                                    QStringLiteral("TestCount"), true, &why);
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT count(*) FROM EkData")) && q.next())
                    n = q.value(0).toInt();
            }
            vyra::closeConnection(QStringLiteral("TestCount"));
            return n;
        };
        {
            // Holding the folder lock stands in for a running program; restore then fails with
            // exit 1 and the lock's busy text.
            vyra::FolderLock running{vyra::DataFolder(dir.path())};
            QCOMPARE(running.tryLock(), vyra::FolderLock::Result::Locked);
            err.clear();
            QCOMPARE(run({QStringLiteral("restore"), dataDir, copy}, &out, &err), 1);
            QVERIFY2(err.contains(vyra::FolderLock::busyText(dir.path())), qPrintable(err));
        }
        // The refused restore changed nothing: still no measurements.
        QCOMPARE(measurements(), 0);
        out.clear();
        // Restore keeps the previous database and brings the 90 measurements back.
        QCOMPARE(run({QStringLiteral("restore"), dataDir, copy}, &out, &err), 0);
        QVERIFY2(out.contains(QLatin1String("kept the previous database as")), qPrintable(out));
        QCOMPARE(measurements(), 90);
        // restore without a file is a usage error, exit 2.
        QCOMPARE(run({QStringLiteral("restore"), dataDir}, &out, &err), 2);
    }

    void usage()
    {
        QString out, err;
        // An unknown verb gives exit 2 and usage text on standard error.
        QCOMPARE(run({QStringLiteral("frobnicate")}, &out, &err), 2);
        QVERIFY(err.contains(QLatin1String("usage")));
    }
};

QTEST_GUILESS_MAIN(TestDbCommand)
#include "test_dbcommand.moc"
