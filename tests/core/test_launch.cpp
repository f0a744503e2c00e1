// Starting external functions: drive search, argument splitting, documents,
// and the branding texts the main window shows.
#include "core/branding.h"
#include "core/launcher.h"

#include <QTest>

using namespace vyra;

class TestLaunch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void plans_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("arguments");
        const QStringList none;
        // A drive path that is missing is looked for on other drives; here E: holds it, so that
        // path is used. When no drive holds it, nothing is launched.
        QTest::newRow("drive found on E")
            << "D:\\tools\\run.exe"
            << "" << QStringList{"E:\\tools\\run.exe"} << int(LaunchPlan::Program)
            << "E:\\tools\\run.exe" << none;
        QTest::newRow("drive nowhere") << "D:\\tools\\run.exe"
                                       << "x" << none << int(LaunchPlan::Nothing) << "" << none;
        QTest::newRow("drive exists")
            << "D:\\a.exe"
            << "" << QStringList{"D:\\a.exe"} << int(LaunchPlan::Program) << "D:\\a.exe" << none;
        // Surrounding spaces are trimmed, and the parameter is split into arguments using quotes
        // and backslash escapes the way a shell does. Separators such as ; and | stay as plain
        // arguments.
        QTest::newRow("unix path as it stands")
            << " /usr/bin/vlc "
            << " --fullscreen 'my clip.mp4' " << none << int(LaunchPlan::Program) << "/usr/bin/vlc"
            << QStringList{"--fullscreen", "my clip.mp4"};
        QTest::newRow("no shell") << "/bin/echo"
                                  << "a; rm -rf ~ | cat" << none << int(LaunchPlan::Program)
                                  << "/bin/echo" << QStringList{"a;", "rm", "-rf", "~", "|", "cat"};
        QTest::newRow("quotes and escapes")
            << "/bin/x"
            << "\"a b\" c\\ d 'e \"f' \"g\\\"h\"" << none << int(LaunchPlan::Program) << "/bin/x"
            << QStringList{"a b", "c d", "e \"f", "g\"h"};
        // With no program, the parameter itself is opened as a document after the same drive
        // search. A path that is found nowhere is kept as given.
        QTest::newRow("document") << ""
                                  << " /home/u/report.pdf " << none << int(LaunchPlan::Document)
                                  << "/home/u/report.pdf" << none;
        QTest::newRow("web address")
            << ""
            << "https://www.torvix.example.com/" << none << int(LaunchPlan::Document)
            << "https://www.torvix.example.com/" << none;
        QTest::newRow("parameter drive search")
            << ""
            << "C:\\docs\\a.doc" << QStringList{"F:\\docs\\a.doc"} << int(LaunchPlan::Document)
            << "F:\\docs\\a.doc" << none;
        QTest::newRow("parameter kept when missing")
            << ""
            << "C:\\docs\\a.doc" << none << int(LaunchPlan::Document) << "C:\\docs\\a.doc" << none;
        QTest::newRow("both empty") << ""
                                    << "  " << none << int(LaunchPlan::Nothing) << "" << none;
        // A program path that is no program of this system is opened with
        // the desktop's handler. "vlc" and "/usr/bin/vlc" are programs here.
        QTest::newRow("address as program")
            << "https://www.torvix.example.com/"
            << "" << none << int(LaunchPlan::Document) << "https://www.torvix.example.com/" << none;
        QTest::newRow("www address")
            << "www.torvix.example.com"
            << "" << none << int(LaunchPlan::Document) << "www.torvix.example.com" << none;
        QTest::newRow("folder as program")
            << "/home/u/clips"
            << "" << none << int(LaunchPlan::Document) << "/home/u/clips" << none;
        QTest::newRow("document as program")
            << " /home/u/report.pdf "
            << "" << none << int(LaunchPlan::Document) << "/home/u/report.pdf" << none;
        QTest::newRow("windows default")
            << "wmplayer.exe"
            << "" << none << int(LaunchPlan::Document) << "wmplayer.exe" << none;
        QTest::newRow("program on the search path")
            << "vlc"
            << "clip.mp4" << none << int(LaunchPlan::Program) << "vlc" << QStringList{"clip.mp4"};
    }
    void plans()
    {
        QFETCH(QString, program);
        QFETCH(QString, parameter);
        QFETCH(QStringList, existing);
        QFETCH(int, kind);
        QFETCH(QString, target);
        QFETCH(QStringList, arguments);
        // Counts as programs "vlc", anything under /usr/bin/ or /bin/, and any path that contains
        // a backslash.
        const auto isProgram = [](const QString& f) {
            return f == QLatin1String("vlc") || f.startsWith(QLatin1String("/usr/bin/")) ||
                   f.startsWith(QLatin1String("/bin/")) || f.contains(QLatin1Char('\\'));
        };
        // planLaunch receives the file check and the program check as functions, so the plan is
        // decided without touching the real file system.
        const LaunchPlan p = planLaunch(
            program, parameter, [&](const QString& f) { return existing.contains(f); }, isProgram);
        QCOMPARE(int(p.kind), kind);
        if (kind == LaunchPlan::Program) {
            QCOMPARE(p.program, target);
            QCOMPARE(p.arguments, arguments);
        } else if (kind == LaunchPlan::Document) {
            QCOMPARE(p.document, target);
        }
    }

    // What cannot be started is said, with the path, instead of nothing.
    void failureIsReported_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<bool>("startWorks");
        QTest::addColumn<QString>("named"); // empty: no failure
        QTest::newRow("started") << "/usr/bin/vlc"
                                 << "" << true << "";
        QTest::newRow("program fails") << "/usr/bin/vlc"
                                       << "" << false << "/usr/bin/vlc";
        // "winword.exe" is no program for the recorder, so it is opened as a document, and the
        // failing start is reported with its name. The drive path fails although starting works,
        // because no drive holds it. With nothing asked, LaunchExternal counts as started and
        // reports no failure.
        QTest::newRow("no handler") << "winword.exe"
                                    << "" << false << "winword.exe";
        QTest::newRow("drive path on no drive") << "D:\\tools\\run.exe"
                                                << "" << true << "D:\\tools\\run.exe";
        QTest::newRow("nothing asked") << ""
                                       << " " << false << "";
    }
    void failureIsReported()
    {
        QFETCH(QString, program);
        QFETCH(QString, parameter);
        QFETCH(bool, startWorks);
        QFETCH(QString, named);
        // The recorder counts starts and answers every file check with false, so drive paths are
        // never found, and only paths under /usr/bin/ count as programs.
        struct Recorder : Launcher
        {
            bool works = true;
            int starts = 0;
            bool start(const LaunchPlan&) override
            {
                ++starts;
                return works;
            }
            bool fileExists(const QString&) const override { return false; }
            bool isProgram(const QString& p) const override
            {
                return p.startsWith(QLatin1String("/usr/bin/"));
            }
        } rec;
        rec.works = startWorks;
        // Installs the recorder as the launcher that LaunchExternal uses. It is removed again
        // before any comparison, because a failed comparison returns early and would leave a
        // pointer to this stack object in place.
        Launcher::setCurrent(&rec);
        QString failure;
        const bool started = LaunchExternal(program, parameter, &failure);
        Launcher::setCurrent(nullptr);
        QCOMPARE(started, named.isEmpty());
        if (!named.isEmpty())
            QVERIFY2(failure.contains(named), qPrintable(failure));
    }

    // The system's launcher refuses a local document that is not there.
    void missingDocumentIsNotOpened()
    {
        // With no launcher set, the system's own launcher is used.
        QVERIFY(!LaunchExternal(QString(), QStringLiteral("/nonexistent/vyra/報告.pdf")));
    }

    void brandingIsDeciphered()
    {
        const Branding& b = Branding::get();
        QCOMPARE(b.Product, QStringLiteral("V.Y.R.A."));
        QCOMPARE(b.Version, QStringLiteral("6.5.0"));
        QCOMPARE(b.Maker, QStringLiteral("Torvix"));
        QVERIFY(b.WebAddress.startsWith(QStringLiteral("https://")));
        // trayHint(true) puts the maker on one line, and the product with its on-line text on the
        // next.
        QCOMPARE(b.trayHint(true), QStringLiteral("Torvix\nV.Y.R.A. is on-line."));
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "test_launch.moc"
