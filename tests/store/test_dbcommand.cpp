// "vyra-cli db check" and "db stats", run in-process.

#include "storetestutil.h"

#include "app/cli/commands.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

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
    void aFolderWithOnlyAJetVyra4BecomesAWorkingVyra6()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::copy(QStringLiteral(VYRA_TEST_DATA "/jet/vyra4-oldgen.mdb"), dir.filePath(QStringLiteral("vyra4.mdb"))));
        QString out, err;
        QCOMPARE(run({QStringLiteral("check"), QStringLiteral("--data-dir"), dir.path(),
                      QStringLiteral("--share-dir"), QStringLiteral(VYRA_BUILD_DIR "/data")},
                     &out, &err),
                 0);
        QVERIFY2(out.contains(QLatin1String("40 subjects, 300 measurements, 4 programs, 7 conditions")), qPrintable(out));
        QVERIFY(out.contains(QLatin1String("moved vyra4.mdb to vyra.mdb")));
        QVERIFY(out.trimmed().endsWith(QLatin1String("ready")));
        const QString backup = QStringLiteral("vyra_%1_BAK.mdb").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        QVERIFY(QFile::exists(dir.filePath(backup)));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra6.mdb"))));
        out.clear();
        QCOMPARE(run({QStringLiteral("stats"), QStringLiteral("--data-dir=") + dir.path()}, &out, &err), 0);
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("EkData\\s+300"))), qPrintable(out));
        QVERIFY(out.contains(QRegularExpression(QStringLiteral("EKMTDB\\s+17"))));
    }

    void usage()
    {
        QString out, err;
        QCOMPARE(run({QStringLiteral("frobnicate")}, &out, &err), 2);
        QVERIFY(err.contains(QLatin1String("usage")));
    }
};

QTEST_GUILESS_MAIN(TestDbCommand)
#include "test_dbcommand.moc"
