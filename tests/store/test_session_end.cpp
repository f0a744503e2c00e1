// The window program ended by the session (logout or shutdown: SIGTERM,
// SIGHUP) closes as on "離開": it takes the day's backup and removes the
// open mark, so that the next start neither runs the quick check nor lacks
// that day's copy.

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestSessionEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsAsOnExit_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void endsAsOnExit()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QProcess vyra;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VYRA_SHARE_DIR"), QStringLiteral(VYRA_BUILD_DIR "/data"));
        vyra.setProcessEnvironment(env);
        vyra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        vyra.start(QStringLiteral(VYRA_EXE),
                   {QStringLiteral("--simulator"), QStringLiteral("--data-dir"), data});
        // Running: the start-up check has opened the databases.
        const QString mark = data + QStringLiteral("/.vyra-open");
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(mark); }, 60000));
        ::kill(pid_t(vyra.processId()), signal);
        QVERIFY(vyra.waitForFinished(60000));
        QCOMPARE(vyra.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vyra.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(mark));
        const QString backup = data + QStringLiteral("/backup/vyra6-") +
                               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                               QStringLiteral(".mdb");
        QVERIFY2(QFileInfo(backup).isFile(), qPrintable(backup));
    }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "test_session_end.moc"
