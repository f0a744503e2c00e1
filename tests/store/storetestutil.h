#pragma once

#include "store/connections.h"
#include "store/dialect.h"
#include "store/mainlocation.h"
#include "support/testserver.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

// Empty delivered files (template, advice, library) in `dir`.
inline void makeDeliveredFiles(const QString& dir)
{
    using vyra::store::DbKind;
    const std::pair<const char*, DbKind> files[] = {{"EkSpa_60.mdb", DbKind::Main},
                                                    {"vyraTw.mdb", DbKind::Advice},
                                                    {"vyraMTW.mdb", DbKind::ProgramLibrary}};
    for (const auto& [name, kind] : files) {
        QString error;
        {
            QSqlDatabase db =
                vyra::openDatabaseFile(dir + QLatin1Char('/') + QLatin1String(name),
                                       QStringLiteral("MakeDelivered"), kind, false, &error);
            if (!db.isValid())
                qFatal("cannot make %s: %s", name, qPrintable(error));
        }
        vyra::closeConnection(QStringLiteral("MakeDelivered"));
    }
}

namespace vyra::test {

// Where the suites that run on both backends keep the main database in the
// current run: the SQLite file, or a scratch database on the test server.
enum class MainBackend
{
    File,
    Server
};
inline MainBackend& mainBackend()
{
    static MainBackend backend = MainBackend::File;
    return backend;
}

// Makes a scratch database on the test server and returns what keeps it
// alive. Set by runOnBothBackends(), so that suites that never use the
// server need not link the server support.
using ScratchMaker = std::shared_ptr<void> (*)(QString* url, QString* error);
inline ScratchMaker& scratchMaker()
{
    static ScratchMaker maker = nullptr;
    return maker;
}

// Runs the test object once on a main database file and once on a scratch
// database of the test server (skipped, with a message, when there is no
// server). Returns the number of failed tests of both runs.
template <typename TestObject> int runOnBothBackends(int argc, char** argv)
{
    scratchMaker() = [](QString* url, QString* error) -> std::shared_ptr<void> {
        auto scratch = std::make_shared<ScratchDatabase>();
        *url = scratch->url();
        *error = scratch->error();
        return scratch->isValid() ? scratch : nullptr;
    };
    int failed = 0;
    for (MainBackend backend : {MainBackend::File, MainBackend::Server}) {
        const bool server = backend == MainBackend::Server;
        if (server && !testServerUrl()) {
            std::printf("SKIP   : the main database on a PostgreSQL server: no test server (run "
                        "this suite through ctest, or start one with tools/pg-test-server.sh "
                        "and set VYRA_TEST_SERVER_FILE to its url file)\n");
            break;
        }
        std::printf("********* Main database: %s *********\n",
                    server ? "PostgreSQL server" : "SQLite file");
        std::fflush(stdout);
        mainBackend() = backend;
        TestObject test;
        failed += QTest::qExec(&test, argc, argv);
    }
    mainBackend() = MainBackend::File;
    return std::min(failed, 127);
}

} // namespace vyra::test

// main() of a suite without windows that runs on both backends.
#define VYRA_BOTH_BACKENDS_GUILESS_MAIN(TestObject)                                                \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return vyra::test::runOnBothBackends<TestObject>(argc, argv);                              \
    }

// A fresh main database: a file in a temporary folder, or, while a suite
// runs on the server, a scratch database there (dropped with the object).
struct TempMainDb
{
    QTemporaryDir dir;
    std::shared_ptr<void> scratch; // the server database, when on the server
    QString url;                   // its URL
    QSqlDatabase db;
    explicit TempMainDb(const QString& connection = QStringLiteral("TestMain"))
    {
        QString error;
        if (vyra::test::mainBackend() == vyra::test::MainBackend::Server) {
            if (!vyra::test::scratchMaker())
                qFatal("the suite does not run on the server");
            scratch = vyra::test::scratchMaker()(&url, &error);
            const auto address = scratch ? vyra::parseServerUrl(url, &error) : std::nullopt;
            if (address)
                db = vyra::openServerDatabase(*address, connection, false, &error);
        } else {
            db = vyra::openDatabaseFile(dir.filePath(QStringLiteral("vyra6.mdb")), connection,
                                        vyra::store::DbKind::Main, false, &error);
            if (db.isValid())
                QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF")); // speed only
        }
        if (!db.isValid())
            qFatal("cannot open the test database: %s", qPrintable(error));
    }
    ~TempMainDb()
    {
        const QString name = db.connectionName();
        db = QSqlDatabase();
        vyra::closeConnection(name);
    }
    bool onServer() const
    {
        return vyra::store::dialect::backendOf(db) == vyra::store::dialect::Backend::PostgreSQL;
    }
};

// Fault injection: every later change (`event` INSERT, UPDATE or DELETE;
// UPDATE of `column` only when given) of `table` fails.
inline void failChanges(const QSqlDatabase& db, const QString& table, const QString& event,
                        const QString& column = {})
{
    using vyra::store::dialect::Backend;
    const QString what = column.isEmpty() ? event : event + QStringLiteral(" OF ") + column;
    const QString name = QStringLiteral("fail_%1_%2%3").arg(table, event, column);
    QStringList sql;
    if (vyra::store::dialect::backendOf(db) == Backend::PostgreSQL)
        sql << QStringLiteral("CREATE OR REPLACE FUNCTION vyra_test_refuse() RETURNS trigger "
                              "LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$")
            << QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW "
                              "EXECUTE FUNCTION vyra_test_refuse()")
                   .arg(name, what, table);
    else
        sql << QStringLiteral(
                   "CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(name, what, table);
    for (const QString& statement : sql) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            qFatal("%s", qPrintable(q.lastError().text()));
    }
}
