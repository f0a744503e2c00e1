#include "support/testserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>
#include <functional>

namespace vyra::test {

namespace {

// Atomic, so increments from several threads never hand out the same number twice.
std::atomic<int> g_counter{0};

QString nextConnectionName()
{
    return QStringLiteral("vyra_test_server_%1").arg(++g_counter);
}

bool validName(const QString& name)
{
    // A lower-case letter or "_", then at most 62 more letters, digits or "_". That is up to 63
    // characters, PostgreSQL's identifier length limit. Quotes and spaces never pass.
    static const QRegularExpression re(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

// Stops at the first failure and returns "statement: error". An empty string means every statement
// ran.
QString execAll(QSqlDatabase& db, const QStringList& statements)
{
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            return QStringLiteral("%1: %2").arg(sql, q.lastError().text());
    }
    return {};
}

// Runs `work` on a connection to the server's `postgres` database; returns
// the error text, empty on success.
QString withAdminConnection(const std::function<QString(QSqlDatabase&)>& work)
{
    const auto server = testServerUrl();
    if (!server)
        return QStringLiteral("no test server (VYRA_TEST_SERVER_FILE)");
    const QString connection = nextConnectionName();
    QString error;
    {
        QSqlDatabase db = addServerConnection(*server, connection);
        if (!db.open())
            error = QStringLiteral("cannot connect to %1: %2").arg(*server, db.lastError().text());
        else
            error = execAll(db, {QStringLiteral("SET client_min_messages = warning")});
        if (error.isEmpty())
            error = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return error;
}

} // namespace

std::optional<QString> testServerUrl()
{
    const QString path = qEnvironmentVariable("VYRA_TEST_SERVER_FILE");
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The trim removes the newline the URL file may end with.
    const QString url = QString::fromUtf8(file.readAll()).trimmed();
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

QString urlWithDatabase(const QString& url, const QString& database)
{
    QUrl u(url, QUrl::StrictMode);
    u.setPath(QLatin1Char('/') + database);
    return u.toString();
}

QSqlDatabase addServerConnection(const QString& url, const QString& connectionName)
{
    const QUrl u(url, QUrl::StrictMode);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(u.host());
    // QUrl::port() is -1 when the URL has no port, which leaves the driver's default port in
    // place.
    if (u.port() > 0)
        db.setPort(u.port());
    db.setUserName(u.userName());
    // mid(1) removes the path's leading "/", which leaves the bare database name.
    db.setDatabaseName(u.path().mid(1));
    QStringList options;
    // For example, "?sslmode=disable&application_name=t" becomes
    // "sslmode=disable;application_name=t".
    const auto items = QUrlQuery(u).queryItems(QUrl::FullyDecoded);
    for (const auto& [key, value] : items)
        options << key + QLatin1Char('=') + value;
    db.setConnectOptions(options.join(QLatin1Char(';')));
    return db;
}

ScratchDatabase::ScratchDatabase()
    : m_name(
          QStringLiteral("vyra_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_counter))
{
    create();
}

ScratchDatabase::ScratchDatabase(const QString& name) : m_name(name)
{
    // Nothing is created for a bad name. m_valid stays false, so the destructor drops nothing
    // either.
    if (!validName(name)) {
        m_error = QStringLiteral("not a plain database name: \"%1\"").arg(name);
        return;
    }
    create();
}

void ScratchDatabase::create()
{
    const auto server = testServerUrl();
    if (!server) {
        m_error = QStringLiteral("no test server (VYRA_TEST_SERVER_FILE)");
        return;
    }
    // Names cannot be bound parameters; they are checked to be plain words.
    m_error = withAdminConnection([this](QSqlDatabase& db) {
        return execAll(db,
                       {QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_name),
                        QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0")
                            .arg(m_name)});
    });
    if (m_error.isEmpty()) {
        m_url = urlWithDatabase(*server, m_name);
        m_valid = true;
    }
}

ScratchDatabase::~ScratchDatabase()
{
    if (!m_valid)
        return;
    const QString error = withAdminConnection([this](QSqlDatabase& db) {
        return execAll(db,
                       {QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_name)});
    });
    // A drop that fails is reported as a warning, because a destructor cannot fail the test.
    if (!error.isEmpty())
        qWarning("scratch database %s not dropped: %s", qPrintable(m_name), qPrintable(error));
}

bool serverHasDatabase(const QString& name)
{
    bool found = false;
    const QString error = withAdminConnection([&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        q.addBindValue(name);
        if (!q.exec())
            return q.lastError().text();
        found = q.next();
        return QString();
    });
    // An error is reported the same way as a missing database: the function returns false and only
    // the warning tells the two apart.
    if (!error.isEmpty())
        qWarning("cannot list the test server's databases: %s", qPrintable(error));
    return found;
}

} // namespace vyra::test
