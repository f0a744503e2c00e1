// Where the main database lives: reading a server address, the order in
// which the command line, the environment and the data folder's file are
// asked, and a start-up whose server does not answer.

#include "store/connections.h"
#include "store/mainlocation.h"
#include "store/startupcheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace vyra;

class TestMainLocation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        setMainDatabaseUrl({});
        qunsetenv("VYRA_DATABASE");
    }

    void serverAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("options"); // as given, before the defaults
        QTest::addColumn<QString>("refusal");     // part of the message; empty: accepted

        QTest::newRow("host, port, user") << "postgresql://vyra@server.local:5433/practice"
                                          << "server.local" << 5433 << "practice"
                                          << "vyra" << QStringList() << "";
        QTest::newRow("libpq keywords")
            << "postgres://db.lan/vyra?sslmode=verify-full&application_name=room2"
            << "db.lan" << -1 << "vyra"
            << "" << QStringList{"sslmode=verify-full", "application_name=room2"} << "";
        QTest::newRow("socket folder") << "postgresql:///vyra?host=/run/postgresql&port=5432"
                                       << "/run/postgresql" << 5432 << "vyra"
                                       << "" << QStringList() << "";
        QTest::newRow("service file") << "postgresql:///?service=practice"
                                      << "" << -1 << ""
                                      << "" << QStringList{"service=practice"} << "";
        QTest::newRow("password in the address") << "postgresql://vyra:secret@db/vyra"
                                                 << "" << -1 << ""
                                                 << "" << QStringList() << "password";
        QTest::newRow("password as keyword") << "postgresql://db/vyra?password=secret"
                                             << "" << -1 << ""
                                             << "" << QStringList() << "password";
        QTest::newRow("password in a connection string as dbname")
            << "postgresql://db/x?dbname=postgresql://vyra:secret@db/vyra"
            << "" << -1 << ""
            << "" << QStringList() << "password";
        QTest::newRow("password in key=value as dbname")
            << "postgresql://db/x?dbname=password%3Dsecret"
            << "" << -1 << ""
            << "" << QStringList() << "password";
        QTest::newRow("password in a connection string as the path")
            << "postgresql://db/postgresql:%2F%2Fvyra:secret@db%2Fvyra"
            << "" << -1 << ""
            << "" << QStringList() << "password";
        QTest::newRow("unknown keyword") << "postgresql://db/vyra?options=-cx=1"
                                         << "" << -1 << ""
                                         << "" << QStringList() << "unknown keyword";
        QTest::newRow("two words in a value") << "postgresql://db/vyra?application_name=a%20b"
                                              << "" << -1 << ""
                                              << "" << QStringList() << "one word";
        QTest::newRow("another scheme") << "mysql://db/vyra"
                                        << "" << -1 << ""
                                        << "" << QStringList() << "postgresql://";
        QTest::newRow("no database") << "postgresql://db"
                                     << "" << -1 << ""
                                     << "" << QStringList() << "no database";
    }
    void serverAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QStringList, options);
        QFETCH(QString, refusal);
        QString error;
        const auto a = parseServerUrl(url, &error);
        if (!refusal.isEmpty()) {
            QVERIFY(!a);
            QVERIFY2(error.contains(refusal), qPrintable(error));
            QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error));
            return;
        }
        QVERIFY2(a, qPrintable(error));
        QCOMPARE(a->host, host);
        QCOMPARE(a->port, port);
        QCOMPARE(a->database, database);
        QCOMPARE(a->user, user);
        QCOMPARE(a->options.mid(0, a->givenOptions), options);
        // A lost server is noticed in seconds, unless the address says
        // otherwise.
        QVERIFY(a->options.contains(QStringLiteral("connect_timeout=5")));
        QVERIFY(a->options.contains(QStringLiteral("tcp_user_timeout=15000")));
        QVERIFY(!a->display().contains(QLatin1String("tcp_user_timeout")));
    }

    // The command line, then the environment, then the file, then the
    // local file.
    void whichAddressCounts()
    {
        QTemporaryDir dir;
        const DataFolder folder(dir.path());
        auto where = [&] { return mainDatabaseLocation(folder); };
        QVERIFY(!where()->onServer);
        QCOMPARE(where()->filePath, folder.file(QStringLiteral("vyra6.mdb")));

        QFile conf(dir.filePath(QStringLiteral("vyra-database.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("# the practice's server\nurl = postgresql://vyra@from-file/vyra\n");
        conf.close();
        QCOMPARE(where()->server.host, QStringLiteral("from-file"));
        QCOMPARE(where()->chosenBy, QStringLiteral("vyra-database.conf"));

        qputenv("VYRA_DATABASE", "postgresql://from-env/vyra");
        QCOMPARE(where()->server.host, QStringLiteral("from-env"));

        QStringList args{QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--database"),
                         QStringLiteral("postgresql://from-args/vyra")};
        QString error;
        QVERIFY(takeMainDatabaseOption(args, &error));
        QCOMPARE(args, (QStringList{QStringLiteral("--data-dir"), dir.path()}));
        QCOMPARE(where()->server.host, QStringLiteral("from-args"));
        QCOMPARE(where()->chosenBy, QStringLiteral("--database"));

        // An address that cannot be used is never replaced by the local
        // file: the practice would work on two databases unawares.
        setMainDatabaseUrl(QStringLiteral("postgresql://u:pw@x/vyra"));
        QVERIFY(!where());
        QStringList bare{QStringLiteral("--database")};
        QVERIFY(!takeMainDatabaseOption(bare, &error));
    }

    // A server that does not answer: the start-up says so and stops
    // before any file of the folder becomes or replaces the main database.
    void startupWithoutServer()
    {
        QTemporaryDir dir;
        setMainDatabaseUrl(QStringLiteral("postgresql://vyra@127.0.0.1:1/vyra?connect_timeout=2"));
        DatabaseCheck check{DataFolder(dir.path())};
        check.setDeliveredFolder(findDeliveredFolder());
        QVERIFY(!check.run());
        const QStringList& messages = check.report().messages;
        QVERIFY2(std::any_of(messages.begin(), messages.end(),
                             [](const QString& m) {
                                 return m.startsWith(DatabaseCheck::serverOpenFailedText());
                             }),
                 qPrintable(messages.join(u'\n')));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("vyra6.mdb"))));
        QVERIFY(!databasesOpen());
    }

    // An address the program refuses (here: it holds a password) is named as
    // such, not as a missing driver; the folder is not touched.
    void startupWithARefusedAddress()
    {
        QTemporaryDir dir;
        setMainDatabaseUrl(QStringLiteral("postgresql://vyra:secret@127.0.0.1/vyra"));
        DatabaseCheck check{DataFolder(dir.path())};
        check.setDeliveredFolder(findDeliveredFolder());
        QVERIFY(!check.run());
        const QString all = check.report().messages.join(u'\n');
        QVERIFY2(all.startsWith(DatabaseCheck::serverAddressRefusedText()), qPrintable(all));
        QVERIFY(!all.contains(QLatin1String("ADO")));
        QVERIFY(!all.contains(QLatin1String("secret")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("vyra6.mdb"))));
    }
};

QTEST_GUILESS_MAIN(TestMainLocation)
#include "test_mainlocation.moc"
