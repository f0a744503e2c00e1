// Files written for the user: the report and the charts of vyra-cli, and
// through the same code the PDF files of the windows. They are private
// (0600 whatever the umask or the old file's mode), never written into a
// device, FIFO or folder that sits at the chosen name, and a full disk is
// an error that leaves the old file as it was.

#include "app/cli/commands.h"
#include "core/datafolder.h"
#include "core/daynumber.h"
#include "store/connections.h"
#include "store/measurementstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vyra;

namespace {

struct Run
{
    int code;
    QString err;
};

Run runCli(const QStringList& args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = cli::run(args, {o, e});
    o.flush();
    e.flush();
    return {code, err};
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The command that writes `out`: the report, or a chart in one format.
QStringList writing(const QString& kind, const QString& dir, int mkey, const QString& out)
{
    const QStringList common{QStringLiteral("--data-dir"), dir,
                             QStringLiteral("--mkey"),     QString::number(mkey),
                             QStringLiteral("--out"),      out};
    if (kind == QLatin1String("report"))
        return QStringList{QStringLiteral("report")} + common;
    return QStringList{QStringLiteral("chart"), QStringLiteral("--chart"),
                       QStringLiteral("energy-balance"), QStringLiteral("--size"),
                       QStringLiteral("300x200")} +
           common;
}

} // namespace

class TestOutputFiles : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    int mkey_ = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        {
            QSqlDatabase db =
                openDatabaseFile(dir_.filePath(QStringLiteral("vyra6.mdb")), QStringLiteral("Fill"),
                                 store::DbKind::Main, false, &error);
            QVERIFY2(db.isValid(), qPrintable(error));
            SubjectRecord s;
            s.CustNo = QStringLiteral("P-1");
            s.Name = QStringLiteral("陳小明");
            s.Addr = QStringLiteral("台北市中正區");
            s.Tel = QStringLiteral("02-1234-5678");
            s.DBirth = DayNumber::fromDate(QDate(1970, 1, 2));
            QVERIFY(insertSubject(db, s));
            MeasurementRecord m;
            m.CustNo = s.CustNo;
            m.EkDate = DayNumber::fromDateTime(QDateTime(QDate(2026, 11, 5), QTime(9, 0, 0)));
            for (int p = 0; p < 24; ++p)
                m.EK[std::size_t(p)] = 30 + p;
            QVERIFY(insertMeasurement(db, m));
            mkey_ = m.MKEY;
        }
        closeConnection(QStringLiteral("Fill"));
    }

    // Whatever the umask and the mode of the file replaced, the new file is
    // its owner's alone.
    void privateWhateverTheUmask_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("report") << "report"
                                << "r.pdf";
        QTest::newRow("chart pdf") << "chart"
                                   << "c.pdf";
        QTest::newRow("chart png") << "chart"
                                   << "c.png";
        QTest::newRow("chart svg") << "chart"
                                   << "c.svg";
    }
    void privateWhateverTheUmask()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QTemporaryDir out;
        const QString path = out.filePath(name);
        const mode_t old = ::umask(0);
        Run r = runCli(writing(kind, dir_.path(), mkey_, path));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(modeOf(path) & 07777, mode_t(0600));
        // An older file of the same name, readable by everyone, is replaced
        // by a private one.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        r = runCli(writing(kind, dir_.path(), mkey_, path));
        ::umask(old);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(modeOf(path) & 07777, mode_t(0600));
        QVERIFY(contentOf(path).size() > 100);
    }

    // A FIFO, a device or a folder at the chosen name is refused before
    // anything is written, and stays what it was.
    void neverIntoSomethingElse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("what");
        for (const char* k : {"report", "chart"})
            for (const char* w : {"fifo", "device", "folder", "link to a device"})
                QTest::addRow("%s onto a %s", k, w) << k << w;
    }
    void neverIntoSomethingElse()
    {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("target.pdf"));
        const QByteArray p = QFile::encodeName(path);
        const QString device = out.filePath(QStringLiteral("null"));
        if (what == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(p.constData(), 0600) == 0);
        } else if (what == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(path));
        } else {
            // A device node of its own (the null device), so that a fault
            // never touches the machine's /dev.
            if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("device nodes cannot be made here");
            if (what == QLatin1String("device"))
                QVERIFY(QFile::rename(device, path));
            else
                QVERIFY(QFile::link(device, path));
        }
        const mode_t before = modeOf(path);
        const Run r = runCli(writing(kind, dir_.path(), mkey_, path));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("不是一般檔案")), qPrintable(r.err));
        QCOMPARE(modeOf(path), before);
        if (what == QLatin1String("link to a device"))
            QVERIFY(S_ISCHR(modeOf(device)));
        // Nothing was left beside it.
        const QStringList left =
            QDir(out.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(left.size(), what == QLatin1String("link to a device") ? 2 : 1);
    }

    // A disk too full for the file: an error naming the cause, the old
    // file unchanged, no temporary file left.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("report") << "report"
                                << "r.pdf";
        QTest::newRow("chart pdf") << "chart"
                                   << "c.pdf";
        QTest::newRow("chart png") << "chart"
                                   << "c.png";
    }
    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QTemporaryDir mountPoint;
        const QByteArray at = QFile::encodeName(mountPoint.path());
        if (::mount("tmpfs", at.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("a small file system cannot be mounted here (needs root)");
        struct Unmount
        {
            QByteArray at;
            ~Unmount() { ::umount(at.constData()); }
        } unmount{at};
        const QString path = mountPoint.filePath(name);
        const QByteArray old = "an older file that must stay";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
        f.close();
        // Fill the rest of the disk.
        QFile fill(mountPoint.filePath(QStringLiteral("fill")));
        QVERIFY(fill.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'x');
        while (fill.write(block) == block.size() && fill.flush()) {
        }
        fill.close();
        const Run r = runCli(writing(kind, dir_.path(), mkey_, path));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QString::fromLocal8Bit(::strerror(ENOSPC))), qPrintable(r.err));
        QCOMPARE(contentOf(path), old);
        QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // The report is a PDF file: another ending is refused, nothing written.
    void reportOnlyAsPdf()
    {
        QTemporaryDir out;
        const QString png = out.filePath(QStringLiteral("r.png"));
        const Run r = runCli(writing(QStringLiteral("report"), dir_.path(), mkey_, png));
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral(".pdf")), qPrintable(r.err));
        QVERIFY(!QFile::exists(png));
    }
};

QTEST_MAIN(TestOutputFiles)
#include "test_output_files.moc"
