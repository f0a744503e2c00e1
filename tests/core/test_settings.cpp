// The enciphered settings file: cipher, reading rules, defaults, damaged
// files, atomic saves and the settings command of vyra-cli.
#include "app/cli/commands.h"
#include "core/clock.h"
#include "core/datafolder.h"
#include "core/linecipher.h"
#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vyra;

namespace {
// Enciphers one plain line with the settings key and returns the Latin-1 bytes of the enciphered
// line, which is how each line is stored on disk. The result is taken with value() unchecked, so
// callers pass only text the cipher accepts.
QByteArray enc(const QString& s)
{
    return EncipherLine(s, CipherKeys::Settings).value().toLatin1();
}

// Writes a settings file from plain line texts.
void writeLines(const QString& path, const QStringList& lines)
{
    QFile f(path);
    // QVERIFY returns from this helper only. If the open fails, QTest records the failure, but the
    // calling test goes on without a file.
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Every line ends in CR LF here. The damaged-file rows check separately that a file with
    // LF-only endings still loads.
    for (const QString& l : lines)
        f.write(enc(l) + "\r\n");
}

// A disk that takes only `bytes` more bytes per file, for the scope: what a
// full disk does to a write, without needing one.
struct FullDisk
{
    // The file-size limits in force before the scope. The destructor puts them back.
    rlimit old{};
    void (*oldHandler)(int) = nullptr;
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with EFBIG instead of killing the
        // test process.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft limit again.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Restoring here ties the small limit to the enclosing block, so the checks after the save
    // read and list files with no limit.
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty file compare alike.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList defaultLines()
{
    Settings s;
    QStringList l;
    for (int i = 1; i <= Settings::LineCount; ++i)
        l << s.value(i);
    return l;
}
} // namespace

// QTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot of
// the same name without the suffix.
class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cipherRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("ascii") << QStringLiteral("4000") << QByteArray(CipherKeys::Settings);
        QTest::newRow("chinese") << QStringLiteral("VYRA經絡能量分析系統")
                                 << QByteArray(CipherKeys::Settings);
        QTest::newRow("branding") << QStringLiteral("V.Y.R.A.") << QByteArray(CipherKeys::Branding);
        QTest::newRow("long") << QString(400, QLatin1Char('x')) << QByteArray(CipherKeys::Advice);
        QTest::newRow("empty") << QString() << QByteArray(CipherKeys::Settings);
        // Big5 0xFA40 and 0xFEFE, from the user-defined area that practices
        // use for rare characters in names.
        QTest::newRow("user-defined area")
            << QStringLiteral("林") + QChar(0xE000) + QChar(0xE310) + QStringLiteral("診所")
            << QByteArray(CipherKeys::Settings);
    }
    void cipherRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, key);
        const QString a = EncipherLine(text, key.constData()).value();
        QCOMPARE(DecipherLine(a, key.constData()).value(), text);
        // An empty text enciphers to an empty line. There is no start value to vary, so the
        // randomness check below is skipped.
        if (text.isEmpty()) {
            QVERIFY(a.isEmpty());
            return;
        }
        // A random start value: two encipherings differ but read alike.
        QString b;
        // Retries at most 20 times in case the random start repeats, so an unlucky draw neither
        // fails the test nor loops for ever.
        for (int i = 0; i < 20 && (b.isEmpty() || b == a); ++i)
            b = EncipherLine(text, key.constData()).value();
        QVERIFY(a != b);
        QCOMPARE(DecipherLine(b, key.constData()).value(), text);
    }

    void cipherKnownValue()
    {
        // Start 0x10, "A" (0x41) with key "V" (0x56): (0x10 + 0x41) mod 255 ^ 0x56 = 0x07.
        QCOMPARE(encipherBytes("A", "V", 0x10), QByteArray("1007"));
        // Every start value, including 255, deciphers every byte back.
        QByteArray all;
        // Bytes 1 to 255, each once, so the loop below runs each of these byte values against all
        // 256 start values.
        for (int c = 1; c < 256; ++c)
            all.append(char(c));
        for (int start = 0; start < 256; ++start)
            QCOMPARE(decipherBytes(encipherBytes(all, "Key", start), "Key").value(), all);
    }

    void badLinesAreRejected_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::newRow("odd length") << QStringLiteral("ABC");
        QTest::newRow("not hex") << QStringLiteral("ZZ11");
        QTest::newRow("binary junk") << QString::fromLatin1("\x01\x02\xff\xfe");
    }
    void badLinesAreRejected()
    {
        QFETCH(QString, hex);
        // Each row is text that is not an even-length run of hex digits. DecipherLine must give no
        // value rather than a garbled string.
        QVERIFY(!DecipherLine(hex, CipherKeys::Settings).has_value());
    }

    void textOutsideBig5IsRefused()
    {
        Settings s;
        QString error;
        // The refused set must fill the error and leave the line at its earlier value, here the
        // default title.
        QVERIFY(!s.set(Settings::SystemTitle, QStringLiteral("林宜堃診所"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(s.value(Settings::SystemTitle), QStringLiteral("VYRA經絡能量分析系統"));
        QVERIFY(!EncipherLine(QStringLiteral("😊"), CipherKeys::Settings).has_value());
    }

    void readingRules_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full scale 1999") << 1 << "1999"
                                         << "4000";
        QTest::newRow("full scale 2000") << 2 << "2000"
                                         << "2000";
        QTest::newRow("full scale junk") << 3 << "abc"
                                         << "4000";
        QTest::newRow("sensitivity junk") << 6 << "x"
                                          << "1";
        QTest::newRow("sensitivity real") << 6 << "1.5"
                                          << "1.5";
        QTest::newRow("factor comma") << 66 << "0,85"
                                      << "0.85";
        QTest::newRow("flag only 1") << 13 << "yes"
                                     << "0";
        QTest::newRow("flag 1") << 14 << "1"
                                << "1";
        QTest::newRow("lds junk") << 25 << ""
                                  << "2000";
        QTest::newRow("title empty") << 8 << ""
                                     << "VYRA經絡能量分析系統";
        QTest::newRow("enable empty") << 27 << ""
                                      << "000000";
        QTest::newRow("caption as read") << 28 << ""
                                         << "";
        QTest::newRow("order junk") << 57 << "q"
                                    << "5";
        QTest::newRow("print options short") << 5 << "1"
                                             << "1111000000000000000000000000001000002011111";
        QTest::newRow("index display") << 78 << ""
                                       << "1";
    }
    void readingRules()
    {
        QFETCH(int, line);
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(Settings::applyReadingRule(line, raw), expected);
    }

    void newFileHasDefaultsAndReadsBack()
    {
        QTemporaryDir dir;
        Settings s;
        // Startup in an empty folder creates the settings file with defaults. The checks that
        // follow read defaults straight from the new object.
        QVERIFY(s.startup(dir.path()));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("EkDefTw6c.ini"))));
        QCOMPARE(s.value(Settings::PrintOptions), Settings::defaultPrintOptions());
        QCOMPARE(s.value(Settings::ExternalEnable), QStringLiteral("111000"));
        QCOMPARE(s.value(Settings::ExternalProgram1 + 1), QStringLiteral("wmplayer.exe"));

        // With FactorOption at 2, tables() uses the custom factor lines, as the MeridianFactor
        // checks after the save and the reload confirm.
        s.set(Settings::FactorOption, QStringLiteral("2"));
        s.setReal(Settings::CustomFactor1, 0.85);
        s.setReal(Settings::CustomFactor1 + 1, 1.25);
        s.set(Settings::ReportTitle, QStringLiteral("大安中醫 報表"));
        // An empty caption must survive the save and reload as empty, not come back as a default.
        s.set(Settings::ExternalCaption1, QString());
        const QString rareTitle = QStringLiteral("林") + QChar(0xE000) + QStringLiteral("診所");
        QVERIFY(s.set(Settings::SystemTitle, rareTitle));
        QVERIFY(s.save(dir.filePath(QStringLiteral("EkDefTw6c.ini"))));
        QCOMPARE(s.tables().MeridianFactor(1), 0.85);

        Settings r;
        // Found whatever the letter case of its name on disk.
        QVERIFY(QFile::rename(dir.filePath(QStringLiteral("EkDefTw6c.ini")),
                              dir.filePath(QStringLiteral("EKDEFTW6C.INI"))));
        QVERIFY(r.startup(dir.path()));
        QCOMPARE(r.real(Settings::CustomFactor1), 0.85);
        QCOMPARE(r.real(Settings::CustomFactor1 + 1), 1.25);
        QCOMPARE(r.tables().MeridianFactor(2), 1.25);
        QCOMPARE(r.value(Settings::ReportTitle), QStringLiteral("大安中醫 報表"));
        QCOMPARE(r.value(Settings::ExternalCaption1), QString());
        QCOMPARE(r.value(Settings::SystemTitle), rareTitle);
        // Every line is compared, so a save that drops or reorders any line fails here even when
        // the lines checked by name match.
        for (int line = 1; line <= Settings::LineCount; ++line)
            QCOMPARE(r.value(line), s.value(line));
    }

    void shortFileTakesDefaults()
    {
        QTemporaryDir dir;
        QStringList lines = defaultLines().mid(0, 26);
        lines[0] = QStringLiteral("3000");
        writeLines(dir.filePath(QStringLiteral("EkDefTw6c.ini")), lines);
        Settings s;
        QVERIFY(s.startup(dir.path()));
        QCOMPARE(s.integer(Settings::ProbeFullScaleStandard), 3000);
        QCOMPARE(s.value(Settings::ExternalEnable), QStringLiteral("000000"));
        for (int k = 1; k <= 6; ++k) {
            QCOMPARE(s.externalCaption(k), QString());
            QCOMPARE(s.externalProgram(k), QString());
            QVERIFY(!s.externalEnabled(k));
        }
        QCOMPARE(s.integer(Settings::ColumnOrderOption), 0);
        QCOMPARE(s.tables().SequencePoint(2), 2);
        QCOMPARE(s.tables().MeridianFactor(1), 0.8541);
        QCOMPARE(s.integer(Settings::IndexDisplay), 1);
    }

    void damagedFilesNeverBlockTheStart_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // The explicit length keeps the bytes after the embedded zero byte, which a plain C-string
        // constructor would cut off.
        QTest::newRow("junk") << QByteArray("\x00\x01\xff garbage\r\nnot hex at all\r\nABC\r\n",
                                            35);
        QTest::newRow("truncated line")
            << (enc(QStringLiteral("2500")) + "\r\n" + enc(QStringLiteral("2600")).left(3));
        QTest::newRow("lf only") << (enc(QStringLiteral("2500")) + "\n" +
                                     enc(QStringLiteral("2600")) + "\n");
    }
    void damagedFilesNeverBlockTheStart()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("EkDefTw6c.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        Settings s;
        QVERIFY(s.startup(dir.path()));
        const int first = s.integer(Settings::ProbeFullScaleStandard);
        QVERIFY(first == 4000 || first == 2500);
        // PrintOptions always has its full length, even when the file holds no print-option line
        // at all.
        QCOMPARE(s.value(Settings::PrintOptions).size(), Settings::PrintOptionsLength);
        QCOMPARE(s.value(Settings::SystemTitle), QStringLiteral("VYRA經絡能量分析系統"));
        QCOMPARE(s.tables().SequencePoint(24), 24);
    }

    void unwritableFolderIsAnError()
    {
        // Root ignores the folder's write permission, so the refusal cannot be provoked and the
        // test is skipped.
        if (geteuid() == 0)
            QSKIP("root writes anywhere");
        QTemporaryDir dir;
        // Owner read and execute only: the folder can be listed, but no file can be created in it.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        Settings s;
        QString error;
        QVERIFY(!s.startup(dir.path(), &error));
        QVERIFY(!error.isEmpty());
        // Gives write permission back so QTemporaryDir can remove the folder when it goes out of
        // scope.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }

    void missingFolderIsAnError()
    {
        Settings s;
        QString error;
        // Save does not create the folder; writing into one that does not exist is an error with a
        // message.
        QVERIFY(!s.save(QStringLiteral("/nonexistent-vyra-folder/EkDefTw6c.ini"), &error));
        QVERIFY(!error.isEmpty());
    }

    void killedSaveLeavesAWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("EkDefTw6c.ini"));
        // Round r waits for 3 + 5r saves before the kill (3, 8, ... 38), so the kill lands at a
        // different point of a save each round.
        for (int round = 0; round < 8; ++round) {
            QProcess p;
            p.start(QStringLiteral(SAVE_LOOP_EXE), {path});
            QVERIFY(p.waitForStarted());
            // Let it save a few times, then kill it wherever it is.
            int saves = 0;
            // Counts one save per output line. The 10 s bound on each wait ends the loop if the
            // helper stops printing, instead of hanging the test.
            while (saves < 3 + round * 5 && p.waitForReadyRead(10000))
                saves += int(p.readAll().count('\n'));
            p.kill();
            p.waitForFinished();
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = f.readAll().split('\n');
            // LineCount lines, each ending in a newline, split into LineCount + 1 pieces with an
            // empty last one. This proves the file holds exactly whole lines.
            QCOMPARE(lines.size(), Settings::LineCount + 1);
            Settings s;
            QVERIFY(s.load(path));
            const QString title = s.value(Settings::SystemTitle);
            // Either title is acceptable; what matters is that the file holds one complete save.
            QVERIFY2(title == QStringLiteral("甲診所") || title == QStringLiteral("乙診所"),
                     qPrintable(title));
        }
    }

    // A save that cannot write the whole file keeps the old one and says so,
    // however far it got.
    void saveOnAFullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("room");
        // No room at all: the first byte of the save already fails.
        QTest::newRow("nothing") << 0;
        QTest::newRow("half the file") << 500;
    }
    void saveOnAFullDiskKeepsTheOldFile()
    {
        QFETCH(int, room);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("EkDefTw6c.ini"));
        Settings s;
        // The first save runs with no limit and writes defaults; its bytes are the reference.
        QVERIFY(s.save(path));
        const QByteArray before = contents(path);
        s.set(Settings::SystemTitle, QStringLiteral("甲診所"));
        QString error;
        {
            FullDisk full{rlim_t(room)};
            QVERIFY(!s.save(path, &error));
        }
        QVERIFY(!error.isEmpty());
        // The old file is byte for byte unchanged, and the folder holds no leftover file beside
        // it.
        QCOMPARE(contents(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("EkDefTw6c.ini")});
    }

    // Two programs that change the settings at the same moment keep both
    // changes: each reads, changes and writes under the folder's lock.
    void simultaneousChangesAreBothKept()
    {
        QTemporaryDir dir;
        Settings s;
        QVERIFY(s.startup(dir.path()));
        for (int round = 0; round < 6; ++round) {
            // The values change each round, so a result left over from the round before is caught.
            const QString a = QStringLiteral("甲%1").arg(round),
                          b = QStringLiteral("%1").arg(round + 1);
            QProcess p1, p2;
            // Both commands start before either is waited for, so they run at the same time and
            // change different lines.
            p1.start(QStringLiteral(VYRA_CLI_EXE),
                     {QStringLiteral("settings"), QStringLiteral("set"),
                      QStringLiteral("system_title"), a, QStringLiteral("--data-dir"), dir.path()});
            p2.start(QStringLiteral(VYRA_CLI_EXE),
                     {QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("lds_time"),
                      b, QStringLiteral("--data-dir"), dir.path()});
            QVERIFY(p1.waitForFinished() && p2.waitForFinished());
            QCOMPARE(p1.exitCode(), 0);
            QCOMPARE(p2.exitCode(), 0);
            Settings r;
            QVERIFY(r.load(dir.filePath(QStringLiteral("EkDefTw6c.ini"))));
            QCOMPARE(r.value(Settings::SystemTitle), a);
            QCOMPARE(r.value(Settings::LdsTime), b);
        }
    }

    // The command line waits for a folder that another program holds, and
    // says so when the wait is over.
    void settingsCommandWaitsForTheFolderLock()
    {
        QTemporaryDir dir;
        FolderLock held{DataFolder(dir.path())};
        QCOMPARE(held.tryLock(), FolderLock::Result::Locked);
        QString o, e;
        QTextStream so(&o), se(&e);
        QCOMPARE(
            cli::run({QStringLiteral("settings"), QStringLiteral("show"), QStringLiteral("--wait"),
                      QStringLiteral("0"), QStringLiteral("--data-dir"), dir.path()},
                     {so, se}),
            1);
        // QTextStream buffers, so it is flushed before e is searched.
        se.flush();
        QVERIFY2(e.contains(FolderLock::busyText(dir.path())), qPrintable(e));
        // A command that failed on the busy lock has not created the settings file.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("EkDefTw6c.ini"))));
        held.unlock();
        QCOMPARE(cli::run({QStringLiteral("settings"), QStringLiteral("show"),
                           QStringLiteral("--data-dir"), dir.path()},
                          {so, se}),
                 0);
    }

    void folderLockIsExclusiveAndWaitsOnTheClock()
    {
        QTemporaryDir dir;
        const DataFolder folder(dir.path());
        FolderLock first(folder), second(folder);
        QCOMPARE(first.tryLock(), FolderLock::Result::Locked);
        QString why;
        QCOMPARE(second.tryLock(&why), FolderLock::Result::Busy);
        QCOMPARE(why, FolderLock::busyText(dir.path()));
        VirtualClock clock;
        clock.schedule(2500, [&] { first.unlock(); });
        // VirtualClock time moves only while something waits on it, so the measured span is the
        // virtual delay, not wall time.
        const qint64 start = clock.now();
        QCOMPARE(second.lock(clock, 10000), FolderLock::Result::Locked);
        // The wait ends once the scheduled unlock has run: at least 2500 virtual ms, under 2700,
        // and far below the 10000 limit.
        QVERIFY(clock.now() - start >= 2500 && clock.now() - start < 2700);
        QCOMPARE(first.lock(clock, 1000), FolderLock::Result::Busy);
        // An empty folder gives Failed rather than Busy.
        QCOMPARE(FolderLock(DataFolder(QString())).tryLock(), FolderLock::Result::Failed);
    }

    // A FIFO under the settings file's name would block the start for ever;
    // an empty folder name must not become the root folder.
    void fifoAndEmptyFolderAreRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("EkDefTw6c.ini"));
        // mkfifo returns 0 once the FIFO exists under the settings file's name.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        Settings s;
        QString error;
        QVERIFY(!s.startup(dir.path(), &error));
        QVERIFY(error.contains(path));
        QVERIFY(!s.save(path, &error));
        // The refused save did not replace the FIFO with a regular file.
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());

        QVERIFY(!s.startup(QString(), &error));
        QVERIFY(DataFolder::fromArguments({QStringLiteral("--data-dir"), QString()}).isEmpty());
        QVERIFY(DataFolder(QString()).file(QStringLiteral("EkDefTw6c.ini")).isEmpty());
        QString o, e;
        QTextStream so(&o), se(&e);
        // The form with an equals sign and nothing after it is refused with exit code 2, the code
        // the command also gives for an unknown setting name.
        QCOMPARE(cli::run(
                     {
                         QStringLiteral("settings"),
                         QStringLiteral("show"),
                         QStringLiteral("--data-dir="),
                     },
                     {so, se}),
                 2);
    }

    void cliSetAndShow()
    {
        QTemporaryDir dir;
        // Runs the command with --data-dir pointing at the test folder appended, and hands back
        // its standard output when asked.
        auto run = [&](const QStringList& args, QString* out) {
            QString o, e;
            QTextStream so(&o), se(&e);
            const int rc =
                cli::run(args + QStringList{QStringLiteral("--data-dir"), dir.path()}, {so, se});
            so.flush();
            if (out)
                *out = o;
            return rc;
        };
        QString out;
        QCOMPARE(run({QStringLiteral("settings"), QStringLiteral("set"),
                      QStringLiteral("system_title"), QStringLiteral("仁心中醫診所")},
                     nullptr),
                 0);
        QCOMPARE(run({QStringLiteral("settings"), QStringLiteral("set"),
                      QStringLiteral("custom_factor_3"), QStringLiteral("1.125")},
                     nullptr),
                 0);
        // Exit code 1 marks a value the cipher refuses. The show below confirms that the earlier
        // title stays.
        QCOMPARE(run({QStringLiteral("settings"), QStringLiteral("set"),
                      QStringLiteral("system_title"), QStringLiteral("陳喆")},
                     nullptr),
                 1);
        QCOMPARE(run({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("no_such"),
                      QStringLiteral("1")},
                     nullptr),
                 2);
        QCOMPARE(run({QStringLiteral("settings"), QStringLiteral("show")}, &out), 0);
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 78);
        QCOMPARE(lines[7], QStringLiteral("08 system_title = 仁心中醫診所"));
        QCOMPARE(lines[67], QStringLiteral("68 custom_factor_3 = 1.125"));
        QCOMPARE(lines[0], QStringLiteral("01 probe_full_scale_standard = 4000"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
