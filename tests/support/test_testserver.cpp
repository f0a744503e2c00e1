// The scratch databases the server suites build on: created empty on the test
// server, usable through the QPSQL driver, independent of each other, and
// gone once dropped.

#include "support/testserver.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace vyra::test;

// QTest runs the private slots as test functions in the order they are declared.
// explicitNames_data supplies the rows that explicitNames runs once each.
class TestTestServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void urlKeepsAllButTheDatabase();
    void scratchDatabaseIsWritableAndDropped();
    void scratchDatabasesAreIndependent();
    void explicitNames_data();
    void explicitNames();
};

namespace {

// Runs the statements on a fresh connection to `url`; returns the first
// column of the last statement's first row.
QVariant run(const QString& url, const QStringList& statements, const QVariantList& binds = {})
{
    // Each call gets its own connection name, so the removeDatabase at the end only ever removes
    // that call's connection.
    static int counter = 0;
    const QString name = QStringLiteral("test_testserver_%1").arg(++counter);
    QVariant result;
    {
        // The inner scope lets the handle go out of scope before removeDatabase, which Qt needs so
        // the connection is no longer in use.
        QSqlDatabase db = addServerConnection(url, name);
        if (!db.open()) {
            qWarning("%s", qPrintable(db.lastError().text()));
        } else {
            for (const QString& sql : statements) {
                // QPSQL prepares statements server-side, which PostgreSQL
                // allows for queries and data changes but not for DDL.
                QSqlQuery q(db);
                bool ok = false;
                // Only statements with a '?' are prepared, and each of them is given every value
                // in `binds`.
                if (sql.contains(QLatin1Char('?'))) {
                    q.prepare(sql);
                    for (const QVariant& v : binds)
                        q.addBindValue(v);
                    ok = q.exec();
                } else {
                    ok = q.exec(sql);
                }
                if (!ok) {
                    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
                    // The run stops at the first failing statement. The returned value is then
                    // whatever an earlier statement produced, or an invalid QVariant.
                    break;
                }
                // A statement that returns no row keeps the previous value. "Last statement"
                // therefore really means the last statement that returned a row.
                if (q.next())
                    result = q.value(0);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

void TestTestServer::urlKeepsAllButTheDatabase()
{
    // Only the path changes, from /postgres to /vyra_t_1_2. User, host, port and query stay as
    // they were.
    QCOMPARE(urlWithDatabase(QStringLiteral("postgresql://postgres@127.0.0.1:5433/postgres"
                                            "?sslmode=disable&application_name=t"),
                             QStringLiteral("vyra_t_1_2")),
             QStringLiteral("postgresql://postgres@127.0.0.1:5433/vyra_t_1_2"
                            "?sslmode=disable&application_name=t"));
}

void TestTestServer::scratchDatabaseIsWritableAndDropped()
{
    VYRA_REQUIRE_SERVER();
    QString name;
    // The session is declared outside the block so that it outlives the ScratchDatabase dropped at
    // the block's end.
    QSqlDatabase session;
    const QString sessionName = QStringLiteral("left_open");
    {
        ScratchDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.error()));
        name = db.name();
        QVERIFY(
            name.startsWith(QStringLiteral("vyra_t_%1_").arg(QCoreApplication::applicationPid())));
        QCOMPARE(db.url(), urlWithDatabase(*testServerUrl(), name));
        QVERIFY(serverHasDatabase(name));

        // A non-ASCII value bound through a parameter makes the round trip check the database's
        // UTF8 encoding.
        const QString text = QStringLiteral("Müller – Ωmega");
        QCOMPARE(run(db.url(),
                     {QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, label TEXT)"),
                      QStringLiteral("INSERT INTO t (id, label) VALUES (1, ?)"),
                      QStringLiteral("SELECT label FROM t WHERE id = 1")},
                     {text})
                     .toString(),
                 text);
        QCOMPARE(run(db.url(), {QStringLiteral("SHOW server_encoding")}).toString(),
                 QStringLiteral("UTF8"));

        // A session still open on the database does not keep it from being
        // dropped.
        session = addServerConnection(db.url(), sessionName);
        QVERIFY2(session.open(), qPrintable(session.lastError().text()));
    }
    QVERIFY(!serverHasDatabase(name));
    // The handle has to be closed and released before removeDatabase can free the connection name.
    session.close();
    session = QSqlDatabase();
    QSqlDatabase::removeDatabase(sessionName);
}

void TestTestServer::scratchDatabasesAreIndependent()
{
    VYRA_REQUIRE_SERVER();
    // `a` outlives `b`, so the checks after the block show that dropping `b` leaves `a` and its
    // data alone.
    ScratchDatabase a;
    QVERIFY2(a.isValid(), qPrintable(a.error()));
    QString bName;
    {
        ScratchDatabase b;
        QVERIFY2(b.isValid(), qPrintable(b.error()));
        bName = b.name();
        QVERIFY(a.name() != b.name());
        QVERIFY(a.url() != b.url());

        run(a.url(), {QStringLiteral("CREATE TABLE only_in_a (x INTEGER)"),
                      QStringLiteral("INSERT INTO only_in_a (x) VALUES (7)")});
        // pg_tables lists only the tables of the database you are connected to. A zero here shows
        // that `b` cannot see `a`'s table.
        QCOMPARE(run(b.url(), {QStringLiteral("SELECT count(*) FROM pg_tables WHERE "
                                              "tablename = 'only_in_a'")})
                     .toInt(),
                 0);
    }
    QVERIFY(!serverHasDatabase(bName));
    QCOMPARE(run(a.url(), {QStringLiteral("SELECT x FROM only_in_a")}).toInt(), 7);
}

void TestTestServer::explicitNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    const QString shared =
        QStringLiteral("vyra_t_shared_%1").arg(QCoreApplication::applicationPid());
    QTest::newRow("plain") << shared << true;
    // Each of the three failing names breaks the lower-case pattern. The empty one fails because
    // the pattern needs at least one character.
    QTest::newRow("upper case") << QStringLiteral("Vyra") << false;
    QTest::newRow("quote") << QStringLiteral("x\"; DROP DATABASE postgres; --") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestTestServer::explicitNames()
{
    VYRA_REQUIRE_SERVER();
    QFETCH(QString, name);
    QFETCH(bool, valid);
    {
        ScratchDatabase db(name);
        QCOMPARE(db.isValid(), valid);
        if (!valid) {
            QVERIFY(!db.error().isEmpty());
            // Invalid rows stop here, so the drop checks below run only for the valid name.
            return;
        }
        QCOMPARE(db.name(), name);
        // Another process reaches it by name alone.
        QCOMPARE(run(urlWithDatabase(*testServerUrl(), name),
                     {QStringLiteral("SELECT current_database()")})
                     .toString(),
                 name);
    }
    QVERIFY(!serverHasDatabase(name));
    // The admin database the admin connections use is still there after the named database is
    // dropped.
    QVERIFY(serverHasDatabase(QStringLiteral("postgres")));
}

QTEST_GUILESS_MAIN(TestTestServer)
#include "test_testserver.moc"
