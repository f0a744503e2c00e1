#pragma once

// Every connection to a database server is watched while it is open, so
// that a server that stops answering (its processes stopped, its machine
// hanging while its kernel still answers) never makes the program wait for
// ever. A wait on a statement cannot be bounded by a statement timeout,
// because a legitimate import or copy may run for minutes, and TCP
// keepalives and tcp_user_timeout never fire while the server's kernel
// acknowledges every packet. Instead a thread asks the server itself, on a
// small connection of its own, whether it answers ("SELECT 1") every few
// seconds. While the server answers, the program's statements, however
// long, are left to finish. When it has not answered for the silence limit
// (15 s), the program's connections to it are cut (their sockets shut
// down): the statement waiting on one fails at once, its transaction is
// not committed, and the caller shows that the server is unreachable.

#include <QSqlDatabase>
#include <QString>

namespace vyra::store {

class ServerWatch
{
public:
    static constexpr int DefaultSilenceLimitMs = 15000;

    // Starts watching the open server connection `db` (its current socket);
    // `conninfo` reaches the same server for the watch's own questions. A
    // connection watched under the same name is replaced.
    static void add(const QSqlDatabase& db, const QString& conninfo);
    // A watched connection was opened again (a new socket): watched anew.
    static void reopened(const QSqlDatabase& db);
    // Stops watching the connection, before it is closed.
    static void remove(const QString& connectionName);
    // The connection was cut because the server stopped answering (until
    // it is watched again after a new opening).
    static bool wasCut(const QString& connectionName);
    // How long the server may stay silent; for tests.
    static void setSilenceLimit(int ms);
    static int silenceLimit();
};

// "資料庫伺服器超過 15 秒沒有回應": the server went silent, named in seconds.
QString serverSilentText();

} // namespace vyra::store
