// The start-up check against what breaks starts: Jet files that hang or
// crash the Jet library, damaged tables, a kill before the latest-measurement
// dates are written, FIFOs, another program's SQLite file, a damaged main
// database after an unclean end, full folders and two programs at once.
#include "storetestutil.h"

#include "core/datafolder.h"
#include "store/conversion.h"
#include "store/startupcheck.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vyra;
using namespace vyra::store;

namespace {

const QString jetDir = QStringLiteral(VYRA_TEST_DATA "/jet/");
const QString delivered = QStringLiteral(VYRA_BUILD_DIR "/data");

// `bytes` of a fixture, with `zeroPage` (4 KB pages) blanked when >= 0.
QByteArray fixture(const QString& name, qsizetype bytes = -1, int zeroPage = -1)
{
    QFile f(jetDir + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("no fixture %s", qPrintable(name));
    QByteArray b = f.readAll();
    if (bytes >= 0)
        b.truncate(bytes);
    if (zeroPage >= 0)
        b.replace(zeroPage * 4096, 4096, QByteArray(4096, '\0'));
    return b;
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

int count(const QString& table)
{
    QSqlQuery q(mainDb());
    return q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next() ? q.value(0).toInt()
                                                                               : -1;
}

struct Check
{
    QTemporaryDir dir;
    QStringList messages;
    bool ready = false;
    DatabaseCheck::Report report;
    bool run()
    {
        DatabaseCheck check{DataFolder(dir.path())};
        check.setDeliveredFolder(delivered);
        QObject::connect(&check, &DatabaseCheck::stepLogged, [this](const QString& line) {
            if (line.startsWith(QLatin1String("message: ")))
                messages << line.mid(9);
        });
        ready = check.run();
        report = check.report();
        return ready;
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    ~Check() { CloseDatabases(); }
};

} // namespace

class TestStartupFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        JetChild::Limits limits;
        limits.silenceMs = 5000;
        limits.memoryBytes = qint64(1) << 30;
        setJetReaderLimits(limits);
    }

    // Files the Jet library cannot read whole: refused with a message naming
    // the trouble, the old file left where it was, the main database empty,
    // and the program goes on without them.
    void unreadableJetFilesAreRefusedAndKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        // Cut inside the catalog: the library loops with growing memory.
        QTest::newRow("cut at 97,706 bytes")
            << fixture(QStringLiteral("vyra4-oldgen.mdb"), 97706) << QString();
        // A zeroed data page of EkCust: the library reads 0 of 40 rows
        // without an error.
        QTest::newRow("zeroed EkCust page")
            << fixture(QStringLiteral("vyra4-oldgen.mdb"), -1, 25)
            << QStringLiteral("EkCust is damaged: 0 of its 40 rows");
    }
    void unreadableJetFilesAreRefusedAndKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        Check c;
        put(c.path(QStringLiteral("vyra4.mdb")), bytes);
        QVERIFY(c.run()); // the program starts
        QVERIFY(!c.report.converted);
        QCOMPARE(c.messages.size(), 1);
        QVERIFY(c.messages[0].startsWith(DatabaseCheck::conversionFailedText()));
        QVERIFY2(c.messages[0].contains(says), qPrintable(c.messages[0]));
        QFile kept(c.path(QStringLiteral("vyra.mdb")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
        QCOMPARE(count(QStringLiteral("EkCust")), 0);
        QCOMPARE(count(QStringLiteral("EkData")), 0);
    }

    // A program killed after the conversion's commit but before the dates
    // were written: the next start writes them.
    void preMeaIsRedoneAfterAKill()
    {
        Check c;
        put(c.path(QStringLiteral("vyra.mdb")), fixture(QStringLiteral("vyra6-current.mdb")));
        makeDeliveredFiles(c.dir.path());
        {
            QVERIFY(OpenDatabases(DataFolder(c.dir.path())));
            const ConversionResult r =
                convertLegacyDatabase(mainDb(), c.path(QStringLiteral("vyra.mdb")));
            QVERIFY2(r.ok, qPrintable(r.error));
            QVERIFY(QFile::rename(c.path(QStringLiteral("vyra.mdb")),
                                  c.path(QStringLiteral("vyra_20240101_BAK.mdb"))));
            CloseDatabases(); // ... and the process ends here
        }
        QVERIFY(c.run());
        QVERIFY(c.report.preMeaWritten > 0);
        QSqlQuery q(mainDb());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM EkCust WHERE PreMea > 0")) && q.next());
        QVERIFY(q.value(0).toInt() > 40);
        QVERIFY(!preMeaUpkeepPending(mainDb()));
    }

    // Files the check must not touch: a FIFO under a database's name would
    // block the start for ever; another program's SQLite file would get our
    // tables added.
    void filesThatAreNotOursAreLeftAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO vyra6.mdb") << QStringLiteral("vyra6.mdb") << true;
        QTest::newRow("FIFO vyra4.mdb") << QStringLiteral("vyra4.mdb") << true;
        QTest::newRow("foreign SQLite vyra6.mdb") << QStringLiteral("vyra6.mdb") << false;
    }
    void filesThatAreNotOursAreLeftAlone()
    {
        QFETCH(QString, file);
        QFETCH(bool, fifo);
        Check c;
        const QString path = c.path(file);
        if (fifo) {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QSqlDatabase db = openRawFile(path, QStringLiteral("Foreign"), false, nullptr);
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE recipes (name TEXT)")));
            db = QSqlDatabase();
            closeConnection(QStringLiteral("Foreign"));
        }
        const QByteArray before = fifo ? QByteArray() : fixtureOf(path);
        QVERIFY(!c.run());
        QCOMPARE(c.messages.size(), 1);
        QVERIFY2(c.messages[0].startsWith(fifo ? DatabaseCheck::notAFileText(file)
                                               : DatabaseCheck::foreignMainText()),
                 qPrintable(c.messages[0]));
        QVERIFY(!databasesOpen());
        if (!fifo)
            QCOMPARE(fixtureOf(path), before);
        else
            QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
    }

    // After an unclean end the main database is quick-checked; damaged
    // pages stop the start with a message that says what to do.
    void damagedMainIsFoundAfterAnUncleanEnd()
    {
        Check c;
        QVERIFY(c.run());
        QVERIFY(!c.report.quickChecked);
        // Rows enough for an index and table pages of their own.
        QSqlQuery q(mainDb());
        QVERIFY(mainDb().transaction());
        q.prepare(QStringLiteral("INSERT INTO EkCust (CustNo, Name) VALUES (?, ?)"));
        for (int i = 0; i < 3000; ++i) {
            q.addBindValue(QStringLiteral("N%1").arg(i));
            q.addBindValue(QStringLiteral("name %1").arg(i));
            QVERIFY(q.exec());
        }
        QVERIFY(mainDb().commit());
        q = QSqlQuery();
        const QString path = c.path(QStringLiteral("vyra6.mdb"));
        const QString mark = c.path(QLatin1String(FileNames::OpenMark));
        QVERIFY(QFile::exists(mark));
        QFile::copy(mark, mark + QStringLiteral(".keep"));
        CloseDatabases(); // a clean end takes the mark away
        QVERIFY(!QFile::exists(mark));
        QVERIFY(c.run());
        QVERIFY(!c.report.quickChecked);
        CloseDatabases();
        // An unclean end with damaged pages in the middle of the file.
        QFile::rename(mark + QStringLiteral(".keep"), mark);
        QByteArray bytes = fixtureOf(path);
        QVERIFY(bytes.size() > 16 * 4096);
        bytes.replace(bytes.size() / 2, 8192, QByteArray(8192, '\x5a'));
        put(path, bytes);
        QVERIFY(!c.run());
        QVERIFY(c.report.quickChecked);
        QCOMPARE(c.messages.size(), 1);
        QVERIFY(c.messages[0].startsWith(DatabaseCheck::damagedMainText()));
    }

    // A folder that cannot take the delivered files says that, not that the
    // program is not installed.
    void fullFolderSaysSo()
    {
        Check c;
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        const bool ready = c.run();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!ready);
        QCOMPARE(c.messages.size(), 1);
        QVERIFY2(c.messages[0].startsWith(DatabaseCheck::readOnlyFolderText()),
                 qPrintable(c.messages[0]));
    }

    // Two programs started together on one folder: one conversion, one
    // backup, every row once.
    void twoProgramsAtOnceConvertOnce()
    {
        for (int round = 0; round < 3; ++round) {
            QTemporaryDir dir;
            put(dir.filePath(QStringLiteral("vyra4.mdb")),
                fixture(QStringLiteral("vyra4-oldgen.mdb")));
            const QStringList args{QStringLiteral("db"),          QStringLiteral("check"),
                                   QStringLiteral("--data-dir"),  dir.path(),
                                   QStringLiteral("--share-dir"), delivered,
                                   QStringLiteral("--wait"),      QStringLiteral("60")};
            QProcess a, b;
            a.start(QStringLiteral(VYRA_CLI_EXE), args);
            b.start(QStringLiteral(VYRA_CLI_EXE), args);
            QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
            QCOMPARE(a.exitCode(), 0);
            QCOMPARE(b.exitCode(), 0);
            QVERIFY(OpenDatabases(DataFolder(dir.path())));
            QCOMPARE(count(QStringLiteral("EkCust")), 40);
            QCOMPARE(count(QStringLiteral("EkData")), 300);
            CloseDatabases();
            const QStringList backups =
                QDir(dir.path()).entryList({QStringLiteral("vyra_*_BAK.mdb")});
            QCOMPARE(backups.size(), 1);
            QCOMPARE(fixtureOf(dir.filePath(backups[0])),
                     fixture(QStringLiteral("vyra4-oldgen.mdb")));
        }
    }

private:
    static QByteArray fixtureOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

QTEST_GUILESS_MAIN(TestStartupFaults)
#include "test_startup_faults.moc"
