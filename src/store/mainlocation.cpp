/*
 * Works out where the main database lives and opens it, either as a local file or on a PostgreSQL
 * server. mainDatabaseLocation tries, in order, the URL given with --database, then $VYRA_DATABASE
 * (unless the environment is switched off), then a "url=" line in the configuration file, and
 * falls back to the main file in the data folder. A URL goes through parseServerUrl into a
 * ServerAddress. That step refuses passwords, unknown keywords and values that are not one word,
 * so that conninfo and the connect options can be built without escaping. The command-line URL and
 * the environment switch are function-static state read when mainDatabaseLocation runs, so they
 * must be set before it is called.
 */
#include "store/mainlocation.h"

#include "store/connections.h"
#include "store/dialect.h"
#include "store/serverwatch.h"

#include <QFile>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

namespace vyra {

namespace {

// Holds the URL from the command line; empty means none was given. It is kept in a function-local
// static, so it exists before any use.
QString& commandLineUrl()
{
    static QString url;
    return url;
}

// The libpq keywords a URL may carry. Anything that holds a password is
// left out on purpose.
const QStringList& allowedKeywords()
{
    // Only these keys are accepted in a URL's query. "password" gets its own refusal, and any
    // other key is refused as unknown.
    static const QStringList keys{
        QStringLiteral("host"),
        QStringLiteral("hostaddr"),
        QStringLiteral("port"),
        QStringLiteral("dbname"),
        QStringLiteral("user"),
        QStringLiteral("sslmode"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslcrl"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"),
        QStringLiteral("service"),
        QStringLiteral("target_session_attrs"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"),
        QStringLiteral("tcp_user_timeout"),
        QStringLiteral("gssencmode"),
        QStringLiteral("krbsrvname"),
        QStringLiteral("channel_binding"),
        QStringLiteral("passfile"),
    };
    return keys;
}

// Rejects an empty value and any whitespace, ';', quotes or backslash. conninfo wraps values in
// single quotes without escaping, and openServerDatabase joins options with ';'. For example, "my
// db" or "a;b" gives false.
bool oneWord(const QString& value)
{
    if (value.isEmpty())
        return false;
    for (const QChar c : value)
        if (c.isSpace() || c == QLatin1Char(';') || c == QLatin1Char('\'') ||
            c == QLatin1Char('\\') || c == QLatin1Char('"'))
            return false;
    return true;
}

// Returns false so that callers can write "return fail(...)". The message is only stored when
// error is not null.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// The URL of the configuration file, empty when there is none.
QString configuredUrl(const DataFolder& folder, QString* source)
{
    const QString path = folder.file(QString::fromLatin1(FileNames::DatabaseConfig));
    QFile f(path);
    if (!isRegularOrMissing(path) || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq).trimmed() != QLatin1String("url"))
            continue;
        *source = QString::fromLatin1(FileNames::DatabaseConfig);
        return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

QString ServerAddress::display() const
{
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    if (!host.startsWith(QLatin1Char('/')))
        text += host;
    if (port > 0)
        text += QLatin1Char(':') + QString::number(port);
    text += QLatin1Char('/') + database;
    QStringList shown;
    if (host.startsWith(QLatin1Char('/')))
        shown << QStringLiteral("host=") + host;
    shown << options.mid(0, givenOptions);
    if (!shown.isEmpty())
        text += QLatin1Char('?') + shown.join(QLatin1Char('&'));
    return text;
}

std::optional<ServerAddress> parseServerUrl(const QString& text, QString* error)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    auto refuse = [&](const QString& why) -> std::optional<ServerAddress> {
        // Shown without its password, its database name and its keywords:
        // each of them may hold a password.
        fail(error, QStringLiteral("the database address %1 cannot be used: %2")
                        .arg(url.isValid() ? url.toString(QUrl::RemovePassword | QUrl::RemoveQuery |
                                                          QUrl::RemovePath)
                                           : QString(),
                             why));
        return std::nullopt;
    };
    if (!url.isValid())
        return refuse(QStringLiteral("it is not a URL"));
    if (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres"))
        return refuse(QStringLiteral("it must begin with postgresql://"));
    if (!url.password().isEmpty())
        return refuse(QStringLiteral("it holds a password; put the password in the password "
                                     "file (~/.pgpass) or a service file instead"));
    ServerAddress a;
    a.host = url.host();
    // -1 when the URL has no port; display and conninfo only use a port above 0.
    a.port = url.port(-1);
    a.user = url.userName();
    // Drops the leading '/' of the path, so "/x" becomes "x".
    a.database = url.path().mid(1);
    // libpq reads a database name that is itself a connection string
    // ("postgresql://u:PW@h/x", "password=PW host=h") as one: the password
    // rules apply to it as to the address.
    const auto isConnectionString = [](const QString& name) {
        return name.contains(QLatin1Char('=')) || name.contains(QLatin1String("://")) ||
               name.contains(QLatin1Char('@'));
    };
    const auto refuseConnectionString = [&] {
        return refuse(QStringLiteral("the database name is a connection string, which may hold a "
                                     "password; put the password in the password file "
                                     "(~/.pgpass) or a service file instead"));
    };
    if (isConnectionString(a.database))
        return refuseConnectionString();
    if (a.database.contains(QLatin1Char('/')))
        return refuse(QStringLiteral("the database name holds a /"));
    const QUrlQuery query(url);
    // Query items may replace host, port, dbname and user, and a later item wins. A port value
    // that is not a number becomes 0 and is then treated as absent.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("password"))
            return refuse(QStringLiteral("it holds a password; put the password in the "
                                         "password file (~/.pgpass) or a service file instead"));
        if (!allowedKeywords().contains(key))
            return refuse(QStringLiteral("unknown keyword %1").arg(key));
        if (!oneWord(value))
            return refuse(QStringLiteral("the value of %1 must be one word").arg(key));
        if (key == QLatin1String("host"))
            a.host = value;
        else if (key == QLatin1String("port"))
            a.port = value.toInt();
        else if (key == QLatin1String("dbname"))
            a.database = value;
        else if (key == QLatin1String("user"))
            a.user = value;
        else
            a.options << key + QLatin1Char('=') + value;
    }
    // Checked again because a dbname= item may have replaced the name taken from the path.
    if (isConnectionString(a.database))
        return refuseConnectionString();
    const std::pair<const QString*, const char*> parts[] = {
        {&a.host, "the host"}, {&a.user, "the user"}, {&a.database, "the database name"}};
    for (const auto& [part, label] : parts)
        if (!part->isEmpty() && !oneWord(*part))
            return refuse(QStringLiteral("%1 must be one word").arg(QLatin1String(label)));
    // A service entry may supply the database name, so an empty name is allowed only when
    // "service" is given.
    if (a.database.isEmpty() && !query.hasQueryItem(QStringLiteral("service")))
        return refuse(QStringLiteral("it names no database"));
    // Counted before the defaults are appended, so display shows only the options the user gave.
    a.givenOptions = int(a.options.size());
    // A lost server is noticed within seconds instead of the system's
    // minutes.
    auto setDefault = [&](const char* key, const char* value) {
        // A default is added only when the user gave no option with the same key; for example,
        // "connect_timeout=10" keeps 10.
        const QString k = QString::fromLatin1(key) + QLatin1Char('=');
        for (const QString& o : a.options)
            if (o.startsWith(k))
                return;
        a.options << k + QString::fromLatin1(value);
    };
    setDefault("connect_timeout", "5");
    setDefault("tcp_user_timeout", "15000");
    setDefault("keepalives_idle", "30");
    setDefault("application_name", "vyra");
    return a;
}

// Builds libpq's key='value' form. For example, host h, port 5432 and database x give "host='h'
// port='5432' dbname='x'" followed by the options. Empty fields and a port of 0 or below are left
// out.
QString ServerAddress::conninfo() const
{
    // Every value is one word without quotes or backslashes (parseServerUrl).
    QStringList parts;
    const auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts << QString::fromLatin1(key) + QStringLiteral("='") + value + QLatin1Char('\'');
    };
    add("host", host);
    add("port", port > 0 ? QString::number(port) : QString());
    add("dbname", database);
    add("user", user);
    for (const QString& o : options) {
        const qsizetype eq = o.indexOf(QLatin1Char('='));
        // Options are stored as key=value and split at the first '=', so a value may itself
        // contain '='.
        parts << o.left(eq) + QStringLiteral("='") + o.mid(eq + 1) + QLatin1Char('\'');
    }
    return parts.join(QLatin1Char(' '));
}

QString MainDatabaseLocation::display() const
{
    return onServer ? server.display() : filePath;
}

void setMainDatabaseUrl(const QString& url)
{
    commandLineUrl() = url;
}

namespace {
bool& environmentIgnored()
{
    // When set, mainDatabaseLocation skips $VYRA_DATABASE.
    static bool ignored = false;
    return ignored;
}
} // namespace

void setDatabaseEnvironmentIgnored(bool ignored)
{
    environmentIgnored() = ignored;
}

// Removes only the first --database or --database=URL from arguments and records its URL. With
// neither form present it returns true and leaves arguments as they are. An empty URL is an error.
bool takeMainDatabaseOption(QStringList& arguments, QString* error)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--database")) {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty())
                return fail(error, QStringLiteral("--database needs a URL"));
            setMainDatabaseUrl(arguments.at(i + 1));
            arguments.remove(i, 2);
            return true;
        }
        if (a.startsWith(QLatin1String("--database="))) {
            // Skips the 11 characters of "--database=".
            const QString url = a.mid(11);
            if (url.isEmpty())
                return fail(error, QStringLiteral("--database needs a URL"));
            setMainDatabaseUrl(url);
            arguments.remove(i);
            return true;
        }
    }
    return true;
}

std::optional<MainDatabaseLocation> mainDatabaseLocation(const DataFolder& folder, QString* error)
{
    MainDatabaseLocation where;
    QString url = commandLineUrl();
    QString source = QStringLiteral("--database");
    if (url.isEmpty() && !environmentIgnored()) {
        // The environment value is trimmed, while the command-line value is used as given, and
        // parseServerUrl trims it in any case.
        url = qEnvironmentVariable("VYRA_DATABASE").trimmed();
        source = QStringLiteral("VYRA_DATABASE");
    }
    if (url.isEmpty())
        url = configuredUrl(folder, &source);
    if (url.isEmpty()) {
        where.filePath = folder.file(QString::fromLatin1(FileNames::Main));
        return where;
    }
    QString why;
    auto server = parseServerUrl(url, &why);
    if (!server) {
        // The source (--database, VYRA_DATABASE or the file name) is appended so the user can tell
        // which setting is wrong.
        fail(error, QStringLiteral("%1 (%2)").arg(why, source));
        return std::nullopt;
    }
    where.onServer = true;
    where.server = *server;
    where.chosenBy = source;
    return where;
}

QSqlDatabase openServerDatabase(const ServerAddress& server, const QString& connectionName,
                                bool readOnly, QString* error)
{
    // Any earlier connection of this name is closed first, so addDatabase replaces it.
    closeConnection(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(
        store::dialect::driverName(store::dialect::Backend::PostgreSQL), connectionName);
    if (!db.isValid()) {
        QSqlDatabase::removeDatabase(connectionName);
        fail(error, QStringLiteral("the PostgreSQL driver of Qt (package libqt6sql6-psql) is "
                                   "not installed"));
        return {};
    }
    db.setHostName(server.host);
    if (server.port > 0)
        db.setPort(server.port);
    db.setDatabaseName(server.database);
    db.setUserName(server.user);
    QStringList options = server.options;
    // Passes libpq's options keyword, so every transaction on the server starts read-only.
    if (readOnly)
        options << QStringLiteral("options=-cdefault_transaction_read_only=on");
    db.setConnectOptions(options.join(QLatin1Char(';')));
    QString why;
    // Opening, the dialect setup and the schema check run in this order. The first failure leaves
    // its reason in why, and the later steps are skipped.
    if (!db.open()) {
        // libpq's first line says it; the rest are hints for programmers.
        why = db.lastError().databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
        if (why.isEmpty())
            why = db.lastError().text();
    } else if (!store::dialect::afterOpen(db, readOnly, &why))
        db.close();
    else if (!store::ensureSchema(db, store::DbKind::Main, readOnly, &why))
        db.close();
    if (!why.isEmpty()) {
        fail(error, QStringLiteral("%1: %2").arg(server.display(), why.trimmed()));
        // The handle is released before removeDatabase, so no live copy of the connection remains
        // under that name.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return {};
    }
    // A server that stops answering never makes the program wait for ever.
    store::ServerWatch::add(db, server.conninfo());
    return db;
}

QSqlDatabase openMainDatabase(const DataFolder& folder, const QString& connectionName,
                              bool readOnly, QString* error)
{
    const auto where = mainDatabaseLocation(folder, error);
    if (!where)
        return {};
    if (where->onServer)
        return openServerDatabase(where->server, connectionName, readOnly, error);
    return openDatabaseFile(where->filePath, connectionName, store::DbKind::Main, readOnly, error);
}

// The message shown to the user when the server cannot be reached.
QString serverUnreachableText()
{
    return QStringLiteral("無法連線到資料庫伺服器，畫面上的資料沒有更新。\n"
                          "請檢查網路連線與伺服器，然後再試一次。");
}

// A live connection is returned as is; otherwise one reconnect is tried, and its failure goes to
// error.
bool ensureConnected(QSqlDatabase& db, QString* error)
{
    if (store::dialect::connectionAlive(db))
        return true;
    return store::dialect::reconnect(db, error);
}

} // namespace vyra
