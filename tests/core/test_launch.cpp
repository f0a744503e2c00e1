// Starting external functions: drive search, argument splitting, documents,
// and the branding texts the main window shows.
#include "core/branding.h"
#include "core/launcher.h"

#include <QtTest>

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
        QTest::newRow("drive found on E") << "D:\\tools\\run.exe" << "" << QStringList{"E:\\tools\\run.exe"}
                                          << int(LaunchPlan::Program) << "E:\\tools\\run.exe" << none;
        QTest::newRow("drive nowhere") << "D:\\tools\\run.exe" << "x" << none << int(LaunchPlan::Nothing) << "" << none;
        QTest::newRow("drive exists") << "D:\\a.exe" << "" << QStringList{"D:\\a.exe"} << int(LaunchPlan::Program)
                                      << "D:\\a.exe" << none;
        QTest::newRow("unix path as it stands") << " /usr/bin/vlc " << " --fullscreen 'my clip.mp4' "
                                                << none << int(LaunchPlan::Program) << "/usr/bin/vlc"
                                                << QStringList{"--fullscreen", "my clip.mp4"};
        QTest::newRow("no shell") << "/bin/echo" << "a; rm -rf ~ | cat" << none << int(LaunchPlan::Program)
                                  << "/bin/echo" << QStringList{"a;", "rm", "-rf", "~", "|", "cat"};
        QTest::newRow("quotes and escapes") << "/bin/x" << "\"a b\" c\\ d 'e \"f' \"g\\\"h\"" << none
                                            << int(LaunchPlan::Program) << "/bin/x"
                                            << QStringList{"a b", "c d", "e \"f", "g\"h"};
        QTest::newRow("document") << "" << " /home/u/report.pdf " << none << int(LaunchPlan::Document)
                                  << "/home/u/report.pdf" << none;
        QTest::newRow("web address") << "" << "https://www.torvix.example.com/" << none
                                     << int(LaunchPlan::Document) << "https://www.torvix.example.com/" << none;
        QTest::newRow("parameter drive search") << "" << "C:\\docs\\a.doc" << QStringList{"F:\\docs\\a.doc"}
                                                << int(LaunchPlan::Document) << "F:\\docs\\a.doc" << none;
        QTest::newRow("parameter kept when missing") << "" << "C:\\docs\\a.doc" << none
                                                     << int(LaunchPlan::Document) << "C:\\docs\\a.doc" << none;
        QTest::newRow("both empty") << "" << "  " << none << int(LaunchPlan::Nothing) << "" << none;
    }
    void plans()
    {
        QFETCH(QString, program);
        QFETCH(QString, parameter);
        QFETCH(QStringList, existing);
        QFETCH(int, kind);
        QFETCH(QString, target);
        QFETCH(QStringList, arguments);
        const LaunchPlan p = planLaunch(program, parameter, [&](const QString& f) { return existing.contains(f); });
        QCOMPARE(int(p.kind), kind);
        if (kind == LaunchPlan::Program) {
            QCOMPARE(p.program, target);
            QCOMPARE(p.arguments, arguments);
        } else if (kind == LaunchPlan::Document) {
            QCOMPARE(p.document, target);
        }
    }

    void brandingIsDeciphered()
    {
        const Branding& b = Branding::get();
        QCOMPARE(b.Product, QStringLiteral("V.Y.R.A."));
        QCOMPARE(b.Version, QStringLiteral("6.5.0"));
        QCOMPARE(b.Maker, QStringLiteral("Torvix"));
        QVERIFY(b.WebAddress.startsWith(QStringLiteral("https://")));
        QCOMPARE(b.trayHint(true), QStringLiteral("Torvix\nV.Y.R.A. is on-line."));
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "test_launch.moc"
