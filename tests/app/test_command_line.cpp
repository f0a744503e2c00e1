// Options on the command line of both programs: a misspelt one is refused
// with its name and the one meant, before anything runs; vyra-cli takes
// the data folder before or after the command.
#include "app/cli/commands.h"
#include "core/optionnames.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;

namespace {

// Exit code and captured standard output and error of one in-process cli::run call.
struct Run
{
    int code;
    QString out;
    QString err;
};

// The streams write into strings; they are flushed before returning because QTextStream buffers,
// and the strings would otherwise be incomplete.
Run runCli(const QStringList& args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = cli::run(args, {o, e});
    o.flush();
    e.flush();
    return {code, out, err};
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    // Each row gives a typed option and the suggestion expected, with an empty string where none
    // should be offered.
    void meantOption_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("meant");
        QTest::newRow("swapped letters") << "--data-dri"
                                         << "--data-dir";
        QTest::newRow("one missing") << "--simulatr"
                                     << "--simulator";
        // Only the part before '=' is matched, so the value does not spoil the guess.
        QTest::newRow("with a value") << "--databse=postgresql://h/db"
                                      << "--database";
        QTest::newRow("nothing near") << "--frobnicate"
                                      << "";
        QTest::newRow("too short to guess") << "--x"
                                            << "";
    }
    void meantOption()
    {
        QFETCH(QString, given);
        QFETCH(QString, meant);
        const QStringList known{"--data-dir", "--database", "--simulator", "--help"};
        QCOMPARE(closestOption(given, known), meant);
    }

    // The window program refuses before it opens a window.
    void windowProgramRefusesUnknownOptions_data()
    {
        // The message only has to occur somewhere in the program's standard error.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("misspelt folder") << QStringList{"--data-dri", "/tmp/x", "--simulator"}
                                         << "unknown option --data-dri (did you mean --data-dir?)";
        QTest::newRow("misspelt simulator")
            << QStringList{"--simulater=demo"}
            << "unknown option --simulater (did you mean --simulator?)";
        // The newline right after the name checks that no "(did you mean" follows it.
        QTest::newRow("unknown") << QStringList{"--frobnicate"} << "unknown option --frobnicate\n";
        QTest::newRow("folder without a value")
            << QStringList{"--data-dir"} << "--data-dir needs a value";
    }
    void windowProgramRefusesUnknownOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Runs the real window program as a child process, on the offscreen platform so no display
        // is needed, with its data folder set in the environment to a path that does not exist
        // yet.
        QProcess vyra;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VYRA_DATA_DIR"), dir_.filePath(QStringLiteral("practice")));
        vyra.setProcessEnvironment(env);
        vyra.start(QStringLiteral(VYRA_EXE), arguments);
        QVERIFY(vyra.waitForFinished(30000));
        // Exit code 2 marks a refused command line.
        QCOMPARE(vyra.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(vyra.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
        // The data folder was never created, so the refusal came before start-up touched it.
        QVERIFY(!QFileInfo::exists(dir_.filePath(QStringLiteral("practice"))));
    }

    void cliRefusesUnknownOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The message begins with the command's name; an option valid for another command, like
        // --mkey for report, is still refused by db and offered no suggestion.
        QTest::newRow("device info") << QStringList{"device", "info", "--data-dri", "/tmp/x"}
                                     << "vyra-cli device: unknown option --data-dri (did you "
                                        "mean --data-dir?)";
        QTest::newRow("report") << QStringList{"report", "--mkye", "1"}
                                << "vyra-cli report: unknown option --mkye (did you mean --mkey?)";
        QTest::newRow("an option of another command")
            << QStringList{"db", "stats", "--mkey", "1"} << "vyra-cli db: unknown option --mkey";
    }
    void cliRefusesUnknownOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run r = runCli(arguments);
        QCOMPARE(r.code, 2);
        // The message comes first, followed by the usage text.
        QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
        QVERIFY(r.err.contains(QStringLiteral("usage: vyra-cli")));
    }

    // The data folder, and --wait, before the command or after it.
    void cliOptionsBeforeOrAfterTheCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // "@" stands for the temporary folder and is replaced before the run.
        QTest::newRow("after") << QStringList{"settings", "show", "--data-dir", "@"};
        QTest::newRow("before") << QStringList{"--data-dir", "@", "settings", "show"};
        QTest::newRow("before, with =") << QStringList{"--data-dir=@", "settings", "show"};
        QTest::newRow("both kinds before")
            << QStringList{"--wait", "0", "--data-dir", "@", "settings", "show"};
    }
    void cliOptionsBeforeOrAfterTheCommand()
    {
        QFETCH(QStringList, arguments);
        for (QString& a : arguments)
            a.replace(QLatin1Char('@'), dir_.path());
        const Run r = runCli(arguments);
        // Every placement must succeed and print something.
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(!r.out.isEmpty());
    }
};

// No GUI application object is created here; the window program is only run as a separate process.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
