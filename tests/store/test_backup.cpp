// Backups of the main database: the rotation of daily and weekly copies over
// simulated days, a copy taken while a save is in progress, a restore round
// trip, and a damaged main database that never replaces a good copy.
#include "storetestutil.h"

#include "core/clock.h"
#include "core/datafolder.h"
#include "store/backup.h"
#include "store/generator.h"
#include "store/startupcheck.h"

#include <QProcess>
#include <QStandardPaths>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vyra;
using namespace vyra::store;

namespace {

constexpr qint64 Day = 24LL * 3600 * 1000;

// Row counts of a database file: {subjects, measurements}; {-1, -1} when
// it cannot be read.
std::pair<int, int> rowsOf(const QString& path)
{
    std::pair<int, int> n{-1, -1};
    {
        QString error;
        QSqlDatabase db = openRawFile(path, QStringLiteral("TestRows"), true, &error);
        QSqlQuery q(db);
        if (db.isValid() &&
            q.exec(QStringLiteral("SELECT (SELECT count(*) FROM EkCust), "
                                  "(SELECT count(*) FROM EkData)")) &&
            q.next())
            n = {q.value(0).toInt(), q.value(1).toInt()};
    }
    closeConnection(QStringLiteral("TestRows"));
    return n;
}

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out << QFileInfo(p).fileName();
    return out;
}

// A data folder with a generated main database.
struct Folder
{
    QTemporaryDir dir;
    DataFolder folder{dir.path()};
    explicit Folder(int subjects = 20, int measurements = 60)
    {
        makeDeliveredFiles(dir.path());
        GeneratorOptions options;
        options.subjects = subjects;
        options.measurements = measurements;
        QString error;
        if (!generateDatabase(main(), options, &error))
            qFatal("cannot generate: %s", qPrintable(error));
    }
    QString main() const { return dir.filePath(QStringLiteral("vyra6.mdb")); }
    void addSubject(const QString& number) const
    {
        {
            QString error;
            QSqlDatabase db = openRawFile(main(), QStringLiteral("TestWrite"), false, &error);
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO EkCust (CustNo, Name) VALUES (?, ?)"));
            q.addBindValue(number);
            q.addBindValue(QStringLiteral("測試"));
            if (!q.exec())
                qFatal("cannot insert");
        }
        closeConnection(QStringLiteral("TestWrite"));
    }
};

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Five weeks of closing the program once or twice a day, days counted
    // on the virtual clock: 7 daily copies of the last 7 days, 4 weekly
    // copies a week apart, and the newest restores with every row.
    void rotationOverSimulatedDays()
    {
        Folder f;
        VirtualClock clock;
        const QDate first(2026, 11, 1);
        const qint64 start = clock.now();
        const auto today = [&] { return first.addDays((clock.now() - start) / Day); };
        for (int day = 0; day < 35; ++day) {
            f.addSubject(QStringLiteral("D%1").arg(day));
            const BackupOutcome b = backupMainDatabase(f.folder, today());
            QCOMPARE(b.result, BackupOutcome::Result::Done);
            QCOMPARE(QFileInfo(b.file).fileName(), dailyBackupName(today()));
            // Closing again the same day makes no second copy.
            clock.advance(Day / 3);
            QCOMPARE(backupMainDatabase(f.folder, today()).result,
                     BackupOutcome::Result::AlreadyToday);
            clock.advance(Day - Day / 3);
        }
        const QDate last = first.addDays(34);
        QStringList expectDaily, expectWeekly;
        for (int i = 0; i < DailyBackups; ++i)
            expectDaily << dailyBackupName(last.addDays(-i));
        // A weekly copy on the first day and every seventh day after it.
        for (int i = 0; i < WeeklyBackups; ++i)
            expectWeekly << weeklyBackupName(first.addDays(28 - 7 * i));
        QCOMPARE(names(dailyBackups(f.folder)), expectDaily);
        QCOMPARE(names(weeklyBackups(f.folder)), expectWeekly);

        // Each copy holds the subjects of its own day.
        const auto [subjects, measurements] = rowsOf(f.main());
        QCOMPARE(rowsOf(dailyBackups(f.folder).first()), std::make_pair(subjects, measurements));
        QCOMPARE(rowsOf(dailyBackups(f.folder).last()).first, subjects - 6);
        QCOMPARE(rowsOf(weeklyBackups(f.folder).last()).first, subjects - 27);
    }

    // Another connection is in the middle of a save: the copy holds what
    // was committed, sound, and none of the unfinished save.
    void backupDuringASaveIsConsistent()
    {
        Folder f;
        const auto before = rowsOf(f.main());
        QString error;
        QSqlDatabase writer = openRawFile(f.main(), QStringLiteral("TestSaver"), false, &error);
        QVERIFY(writer.transaction());
        QSqlQuery q(writer);
        for (int i = 0; i < 50; ++i)
            QVERIFY(q.exec(
                QStringLiteral("INSERT INTO EkData (CustNo, EkDate, EK1) VALUES ('X', 46000, %1)")
                    .arg(i)));
        const QString copy = f.dir.filePath(QStringLiteral("during.mdb"));
        QVERIFY2(backupDatabaseFile(f.main(), copy, &error), qPrintable(error));
        QVERIFY(writer.commit());
        writer = QSqlDatabase();
        closeConnection(QStringLiteral("TestSaver"));
        QVERIFY(checkDatabaseFile(copy, &error));
        QCOMPARE(rowsOf(copy), before);
        QCOMPARE(rowsOf(f.main()).second, before.second + 50);
    }

    // A copy put back: every row returns, the database it replaced is kept
    // beside it, and a file that is no sound main database is refused.
    void restoreRoundTrip()
    {
        Folder f(100, 400);
        const auto before = rowsOf(f.main());
        const QString copy = f.dir.filePath(QStringLiteral("elsewhere.mdb"));
        QString error;
        QVERIFY2(backupDatabaseFile(f.main(), copy, &error), qPrintable(error));
        f.addSubject(QStringLiteral("AFTER"));
        // A journal left by an unclean end goes with the kept database.
        QFile journal(f.main() + QStringLiteral("-journal"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.close();

        QString kept;
        const QDateTime now(QDate(2026, 12, 13), QTime(6, 0, 0));
        QVERIFY2(restoreMainDatabase(f.folder, copy, now, &kept, &error), qPrintable(error));
        QCOMPARE(QFileInfo(kept).fileName(),
                 QStringLiteral("vyra6-before-restore-20261213-060000.mdb"));
        QCOMPARE(rowsOf(f.main()), before);
        QCOMPARE(rowsOf(kept).first, before.first + 1);
        QVERIFY(!QFile::exists(journal.fileName()));
        QVERIFY(QFile::exists(kept + QStringLiteral("-journal")));

        const QString junk = f.dir.filePath(QStringLiteral("junk.mdb"));
        QFile j(junk);
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write(QByteArray(8192, 'x'));
        j.close();
        const QByteArray hash = hashOf(f.main());
        QVERIFY(!restoreMainDatabase(f.folder, junk, now.addSecs(60), &kept, &error));
        QCOMPARE(hashOf(f.main()), hash);
        QVERIFY(!QFile::exists(
            f.dir.filePath(QStringLiteral("vyra6-before-restore-20261213-060100.mdb"))));
    }

    void damagedMainNeverReplacesGoodCopies_data()
    {
        QTest::addColumn<int>("offset"); // where garbage goes; -1: the whole file
        QTest::newRow("pages in the middle") << 3 * 4096;
        QTest::newRow("not a database at all") << -1;
    }

    void damagedMainNeverReplacesGoodCopies()
    {
        QFETCH(int, offset);
        Folder f(300, 2000);
        const QDate day(2026, 12, 1);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(backupMainDatabase(f.folder, day.addDays(i)).result,
                     BackupOutcome::Result::Done);
        const QStringList daily = dailyBackups(f.folder);
        const QStringList weekly = weeklyBackups(f.folder);
        QByteArray hashes;
        for (const QString& p : daily + weekly)
            hashes += hashOf(p);

        QFile main(f.main());
        QVERIFY(main.open(QIODevice::ReadWrite));
        if (offset < 0) {
            main.resize(0);
            main.write(QByteArray(64 * 1024, 'x'));
        } else {
            QVERIFY(main.size() > offset + 8 * 4096);
            main.seek(offset);
            main.write(QByteArray(8 * 4096, char(0xA5)));
        }
        main.close();

        // Eight more days of closing with a damaged database.
        for (int i = 8; i < 16; ++i) {
            const BackupOutcome b = backupMainDatabase(f.folder, day.addDays(i));
            QCOMPARE(b.result, BackupOutcome::Result::Failed);
            QVERIFY(!b.error.isEmpty());
            QVERIFY(b.removed.isEmpty());
        }
        QCOMPARE(dailyBackups(f.folder), daily);
        QCOMPARE(weeklyBackups(f.folder), weekly);
        QByteArray after;
        for (const QString& p : daily + weekly)
            after += hashOf(p);
        QCOMPARE(after, hashes);
        // No half-made copy is left behind.
        QCOMPARE(QDir(backupFolder(f.folder)).entryList(QDir::Files | QDir::Hidden).size(),
                 daily.size() + weekly.size());
    }

    // A restore killed at every rename, link and removal it makes (strace
    // injects SIGKILL at the n-th call), then the next start: the main
    // database is the old one or the restored one at every point, never a
    // missing one replaced by the empty template, and nothing of the
    // restore is left behind.
    void restoreKilledAtEveryStep_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("rename") << QStringLiteral("rename");
        QTest::newRow("link") << QStringLiteral("link");
        QTest::newRow("unlink") << QStringLiteral("unlink");
    }
    void restoreKilledAtEveryStep()
    {
        QFETCH(QString, call);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        Folder f(30, 90);
        const QString copy = f.dir.filePath(QStringLiteral("copy.mdb"));
        QString error;
        QVERIFY2(backupDatabaseFile(f.main(), copy, &error), qPrintable(error));
        f.addSubject(QStringLiteral("ONLY-IN-CURRENT"));
        const int restored = rowsOf(copy).first;
        const int current = rowsOf(f.main()).first;
        int killed = 0;
        for (int when = 1; when <= 40; ++when) {
            QTemporaryDir trial;
            for (const QString& n : QDir(f.dir.path()).entryList(QDir::Files))
                QVERIFY(QFile::copy(f.dir.filePath(n), trial.filePath(n)));
            QProcess p;
            p.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"),
                             QStringLiteral("/dev/null"), QStringLiteral("-e"),
                             QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(when),
                             QStringLiteral(VYRA_CLI_EXE), QStringLiteral("db"),
                             QStringLiteral("restore"), QStringLiteral("--data-dir"), trial.path(),
                             trial.filePath(QStringLiteral("copy.mdb"))});
            QVERIFY(p.waitForFinished(60000));
            const bool wasKilled = p.exitCode() != 0;
            if (!wasKilled && killed == 0 && when == 1)
                QSKIP("strace cannot inject here");
            killed += wasKilled ? 1 : 0;
            DatabaseCheck check{DataFolder(trial.path())};
            QVERIFY2(check.run(), qPrintable(check.report().messages.join(QLatin1Char('\n'))));
            CloseDatabases();
            const int n = rowsOf(trial.filePath(QStringLiteral("vyra6.mdb"))).first;
            QVERIFY2(n == current || n == restored,
                     qPrintable(QStringLiteral("%1 #%2: %3 subjects").arg(call).arg(when).arg(n)));
            if (!wasKilled)
                QCOMPARE(n, restored);
            const QStringList hidden =
                QDir(trial.path())
                    .entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden)
                    .filter(QStringLiteral("restore"));
            QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char(' '))));
            if (!wasKilled)
                break; // past the last call of this kind
        }
        QVERIFY(killed > 0);
        qInfo("%s: %d kills, each followed by a sound start", qPrintable(call), killed);
    }

    // The copy is checked before anything is touched: a database of a newer
    // program, a damaged one, and names that are no file are refused with
    // what is wrong with them, and the folder stays as it was.
    void restoreRefusesBeforeTouching_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("says");
        QTest::newRow("newer schema") << QStringLiteral("newer") << QStringLiteral("較新版本");
        QTest::newRow("damaged pages") << QStringLiteral("damaged") << QStringLiteral("不是完好");
        QTest::newRow("a device") << QStringLiteral("/dev/null") << QStringLiteral("不是一般檔案");
        QTest::newRow("a folder") << QStringLiteral("/tmp") << QStringLiteral("不是一般檔案");
        QTest::newRow("missing") << QStringLiteral("/nonexistent.mdb") << QStringLiteral("不存在");
    }
    void restoreRefusesBeforeTouching()
    {
        QFETCH(QString, what);
        QFETCH(QString, says);
        Folder f(200, 1500);
        QString file = what;
        if (!what.startsWith(QLatin1Char('/'))) {
            file = f.dir.filePath(QStringLiteral("copy.mdb"));
            QString error;
            QVERIFY(backupDatabaseFile(f.main(), file, &error));
            {
                QSqlDatabase db = openRawFile(file, QStringLiteral("Spoil"), false, &error);
                QSqlQuery q(db);
                if (what == QLatin1String("newer"))
                    QVERIFY(
                        q.exec(QStringLiteral("INSERT INTO VyraSchema (Version) VALUES (999)")));
            }
            closeConnection(QStringLiteral("Spoil"));
            if (what == QLatin1String("damaged")) {
                QFile c(file);
                QVERIFY(c.open(QIODevice::ReadWrite));
                c.seek(3 * 4096);
                c.write(QByteArray(8 * 4096, char(0xA5)));
            }
        }
        const QStringList before = QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden);
        const QByteArray hash = hashOf(f.main());
        QString kept, error;
        QVERIFY(!restoreMainDatabase(f.folder, file, QDateTime::currentDateTime(), &kept, &error));
        QVERIFY2(error.contains(says), qPrintable(error));
        QCOMPARE(hashOf(f.main()), hash);
        QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }

    // Leftovers of killed copies: a backup's and a restore's temporary copy,
    // with a journal, and the transfer working copy of an unfinished import
    // go at the next start; a copy that a running backup is making (it holds
    // its lock) and a transfer file the user put in the folder stay.
    void leftoversRemovedAtStart()
    {
        Folder f;
        QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("backup")));
        const QString bdir = backupFolder(f.folder);
        const auto touch = [](const QString& path) {
            QFile t(path);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write(QByteArray(4096, 'x'));
        };
        const QStringList stale = {bdir + QStringLiteral("/.vyra6-20261201.mdb.a1B2c3"),
                                   bdir + QStringLiteral("/.vyra6-20261201.mdb.a1B2c3-journal"),
                                   f.dir.filePath(QStringLiteral("..vyra6-restore.mdb.Zz9Yy8")),
                                   f.dir.filePath(QStringLiteral("EkDefTw6c.ini.q1w2e3"))};
        for (const QString& p : stale)
            touch(p);
        const QString busy = bdir + QStringLiteral("/.vyra6-20261202.mdb.BUSY00");
        touch(busy);
        const int busyFd = ::open(QFile::encodeName(busy).constData(), O_RDONLY);
        QVERIFY(::flock(busyFd, LOCK_EX) == 0);
        // The working copy of an import that was killed, with its mark.
        const QString working = f.dir.filePath(QStringLiteral("EkTran.mdb"));
        touch(working);
        struct stat st
        {
        };
        QVERIFY(::stat(QFile::encodeName(working).constData(), &st) == 0);
        QFile mark(f.dir.filePath(QLatin1String(TransferWorkingMark)));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write(QByteArray::number(quint64(st.st_dev)) + ':' +
                   QByteArray::number(quint64(st.st_ino)));
        mark.close();
        const QString unrelated = f.dir.filePath(QStringLiteral("notes.txt.abcdef"));
        touch(unrelated);

        DatabaseCheck check(f.folder);
        QVERIFY(check.run());
        CloseDatabases();
        for (const QString& p : stale)
            QVERIFY2(!QFile::exists(p), qPrintable(p));
        QVERIFY(!QFile::exists(working));
        QVERIFY(!mark.exists());
        QVERIFY(QFile::exists(busy));
        QVERIFY(QFile::exists(unrelated));
        ::close(busyFd);

        // The user's own transfer file under a stale mark stays.
        touch(working);
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.write("1:2");
        mark.close();
        removeLeftovers(f.folder);
        QVERIFY(QFile::exists(working));
        // The rotation sweeps the backup folder: the copy no longer written.
        QCOMPARE(backupMainDatabase(f.folder, QDate(2026, 12, 3)).result,
                 BackupOutcome::Result::Done);
        QVERIFY(!QFile::exists(busy));

        // A backup to a file of the user's choice removes what a killed
        // backup to the same file left beside it.
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("copy.mdb"));
        const QString stray = elsewhere.filePath(QStringLiteral(".copy.mdb.q9W8e7"));
        touch(stray);
        touch(stray + QStringLiteral("-journal"));
        const QString other = elsewhere.filePath(QStringLiteral(".other.mdb.q9W8e7"));
        touch(other);
        QString error;
        QVERIFY2(backupDatabaseFile(f.main(), target, &error), qPrintable(error));
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".other.mdb.q9W8e7"), QStringLiteral("copy.mdb")}));
        // A FIFO at the name is no file to replace.
        const QString fifo = elsewhere.filePath(QStringLiteral("fifo.mdb"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(!backupDatabaseFile(f.main(), fifo, &error));
        QVERIFY2(error.contains(QStringLiteral("不是一般檔案")), qPrintable(error));
        struct stat fs
        {
        };
        QVERIFY(::lstat(QFile::encodeName(fifo).constData(), &fs) == 0 && S_ISFIFO(fs.st_mode));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
