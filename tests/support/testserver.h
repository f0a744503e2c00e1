// The throwaway PostgreSQL server of the tests and scratch databases on it.
//
// Under CTest a suite declared with `vyra_test(... SERVER)` runs after the
// vyra_server fixture started the server; VYRA_TEST_SERVER_FILE names the file
// holding its URL. A suite run by hand without that variable skips:
//
//     void MyTest::initTestCase() { VYRA_REQUIRE_SERVER(); }
//     void MyTest::saves()
//     {
//         vyra::test::ScratchDatabase db;
//         QVERIFY2(db.isValid(), qPrintable(db.error()));
//         ... open the program's store on db.url() ...
//     }
//
// To run such a suite by hand: `tools/pg-test-server.sh start /tmp/pg` and
// `VYRA_TEST_SERVER_FILE=/tmp/pg/url ./test_x`.

#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTest>

#include <optional>

namespace vyra::test {

// The server's URL (postgresql://postgres@127.0.0.1:PORT/postgres), or
// nothing when VYRA_TEST_SERVER_FILE is unset or its file is missing or empty.
std::optional<QString> testServerUrl();

// `url` with its database name replaced by `database`; the rest (user, host,
// port, query) stays.
QString urlWithDatabase(const QString& url, const QString& database);

// A QPSQL connection under `connectionName` set up from a postgresql:// URL
// (user, host, port, database; the query's key=value pairs become connect
// options), not yet open. The caller closes it and removes the connection.
QSqlDatabase addServerConnection(const QString& url, const QString& connectionName);

// A fresh, empty UTF8 database on the test server, dropped (forcibly, even
// with sessions still open on it) when the object goes.
class ScratchDatabase
{
public:
    // A database named vyra_t_<pid>_<counter>.
    ScratchDatabase();
    // A database of the given name (lower-case letters, digits and "_"),
    // for tests where several processes share one: a child process builds
    // the URL with urlWithDatabase(*testServerUrl(), name). A database left
    // under that name by an earlier run is dropped first.
    explicit ScratchDatabase(const QString& name);
    ~ScratchDatabase();

    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    // False when there is no server or the database could not be created;
    // error() then says why.
    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }

    QString name() const { return m_name; }
    // The server's URL naming this database.
    QString url() const { return m_url; }

private:
    void create();

    QString m_name;
    QString m_url;
    QString m_error;
    bool m_valid = false;
};

// Whether a database of that name exists on the test server.
bool serverHasDatabase(const QString& name);

} // namespace vyra::test

// Skips the current test function (all of them, in initTestCase) when no test
// server is available.
#define VYRA_REQUIRE_SERVER()                                                                      \
    do {                                                                                           \
        if (!::vyra::test::testServerUrl())                                                        \
            QSKIP("No PostgreSQL test server: run this suite through ctest, whose vyra_server "    \
                  "fixture starts one, or start one with tools/pg-test-server.sh and set "         \
                  "VYRA_TEST_SERVER_FILE to its url file");                                        \
    } while (false)
