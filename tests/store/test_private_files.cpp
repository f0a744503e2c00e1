// Health records stay with their owner: the data folder is 0700 and every
// file the program writes there (databases, settings, the open mark, the
// lock, backups, a transfer file) 0600 whatever the umask; a folder left
// readable by an older installation is tightened at start.
#include "storetestutil.h"

#include "core/datafolder.h"
#include "core/privatefiles.h"
#include "core/settings.h"
#include "store/backup.h"
#include "store/generator.h"
#include "store/startupcheck.h"
#include "store/transfer.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

using namespace vyra;
using namespace vyra::store;

namespace {

const QString delivered = QStringLiteral(VYRA_BUILD_DIR "/data");

unsigned modeOf(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 07777;
    return st.st_mode & 07777;
}

// Every folder and file under `root` whose mode is not the private one.
QStringList notPrivate(const QString& root)
{
    QStringList out;
    if (modeOf(root) != PrivateFolderMode)
        out << QStringLiteral(". %1").arg(modeOf(root), 0, 8);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const bool dir = QFileInfo(p).isDir();
        if (modeOf(p) != (dir ? PrivateFolderMode : PrivateFileMode))
            out << QStringLiteral("%1 %2").arg(QDir(root).relativeFilePath(p)).arg(modeOf(p), 0, 8);
    }
    return out;
}

struct Umask
{
    mode_t old;
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
};

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { CloseDatabases(); }

    void everyFileTheProgramWritesIsPrivate_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("permissive umask 000") << 0;
        QTest::newRow("usual umask 022") << 022;
        QTest::newRow("group umask 002") << 002;
    }

    // A new installation: the start-up check installs and opens the
    // databases, the program holds the lock, saves its settings, makes a
    // backup and writes a transfer file into a folder the user chose.
    void everyFileTheProgramWritesIsPrivate()
    {
        QFETCH(int, mask);
        const Umask permissive{mode_t(mask)};
        QTemporaryDir tmp;
        const DataFolder folder(tmp.filePath(QStringLiteral("torvix/vyra")));
        FolderLock lock(folder);
        QVERIFY(folder.ensureExists());
        QCOMPARE(lock.tryLock(), FolderLock::Result::Locked);

        DatabaseCheck check(folder);
        check.setDeliveredFolder(delivered);
        QVERIFY(check.run());
        QVERIFY(check.report().tightened.isEmpty());

        Settings settings;
        QString error;
        QVERIFY2(settings.save(folder.file(QString::fromLatin1(Settings::FileName)), &error),
                 qPrintable(error));
        const BackupOutcome b = backupMainDatabase(folder, QDate(2026, 12, 13));
        QCOMPARE(b.result, BackupOutcome::Result::Done);
        QVERIFY(backupDatabase(mainDb(), folder.file(QStringLiteral("chosen.mdb")), &error));

        QCOMPARE(notPrivate(folder.path()), QStringList());

        const QString outside = tmp.filePath(QStringLiteral("usb"));
        QVERIFY(QDir().mkpath(outside));
        TransferChoice choice;
        choice.records = true;
        const TransferResult t = exportTransfer(mainDb(), folder, outside, choice);
        QVERIFY2(t.ok, qPrintable(t.detail));
        QCOMPARE(modeOf(transferFilePath(outside)), PrivateFileMode);
        // The working copy of the transfer is gone or private.
        QCOMPARE(notPrivate(folder.path()), QStringList());
    }

    // An older installation's folder, readable by everyone, is made private
    // at start; the status line says so once.
    void existingReadableFilesAreTightenedAtStart()
    {
        QTemporaryDir tmp;
        const DataFolder folder(tmp.path());
        {
            const Umask usual{022};
            QString error;
            GeneratorOptions options;
            options.subjects = 5;
            options.measurements = 10;
            QVERIFY2(generateDatabase(folder.file(QStringLiteral("vyra6.mdb")), options, &error),
                     qPrintable(error));
            QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("backup"))));
            QVERIFY(QFile::copy(folder.file(QStringLiteral("vyra6.mdb")),
                                tmp.filePath(QStringLiteral("backup/vyra6-20261201.mdb"))));
        }
        for (const QString& p : {tmp.path(), tmp.filePath(QStringLiteral("backup"))})
            QVERIFY(::chmod(QFile::encodeName(p).constData(), 0755) == 0);
        for (const QString& p : {folder.file(QStringLiteral("vyra6.mdb")),
                                 tmp.filePath(QStringLiteral("backup/vyra6-20261201.mdb"))})
            QVERIFY(::chmod(QFile::encodeName(p).constData(), 0644) == 0);

        DatabaseCheck check(folder);
        check.setDeliveredFolder(delivered);
        QStringList statusLines;
        connect(&check, &DatabaseCheck::statusChanged, this,
                [&](const QString& s) { statusLines << s; });
        QVERIFY(check.run());
        QCOMPARE(
            check.report().tightened,
            (QStringList{QStringLiteral("."), QStringLiteral("vyra6.mdb"), QStringLiteral("backup"),
                         QStringLiteral("backup/vyra6-20261201.mdb")}));
        QCOMPARE(statusLines.count(tightenedText(check.report().tightened)), 1);
        QCOMPARE(notPrivate(folder.path()), QStringList());

        // The next start finds nothing to tighten.
        CloseDatabases();
        DatabaseCheck again(folder);
        QVERIFY(again.run());
        QVERIFY(again.report().tightened.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
