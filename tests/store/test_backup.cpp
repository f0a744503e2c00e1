// Backups of the main database: the rotation of daily and weekly copies over
// simulated days, a copy taken while a save is in progress, a restore round
// trip, and a damaged main database that never replaces a good copy.
#include "storetestutil.h"

#include "core/clock.h"
#include "core/datafolder.h"
#include "store/backup.h"
#include "store/generator.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>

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
};

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
