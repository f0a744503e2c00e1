/*
 * Guards PostgreSQL connections against a server that stops answering. Each watched connection is
 * registered under its connection name with its libpq socket, peer address and conninfo. One
 * background thread, started by the first add, periodically sends SELECT 1 to each distinct
 * conninfo on a probe connection of its own. If no answer comes within the silence limit, it shuts
 * down every watched socket to that server, so calls blocked on it fail. Callers add after
 * opening, call reopened after a reconnect, remove when closing, and ask wasCut. Watched entries
 * are shared under one mutex; probes belong to the thread alone.
 */
#include "store/serverwatch.h"

#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vyra::store {

namespace {

using Steady = std::chrono::steady_clock;

// One watched connection: its socket and the peer it was connected to, so
// that a descriptor number reused after a close is never cut.
struct Watched
{
    // Key of the probe connection: entries with equal conninfo text share one probe and are cut
    // together.
    std::string conninfo;
    int fd = -1;
    // Peer address at registration; peerLength stays 0 when getpeername failed.
    sockaddr_storage peer{};
    socklen_t peerLength = 0;
    // Set once the server was judged silent; a cut entry no longer brings its server into a round
    // until add replaces it.
    bool cut = false;
};

class Watch
{
public:
    static Watch& get()
    {
        static Watch w;
        return w;
    }

    // Re-adding a name replaces its entry and so clears its cut flag. The notify wakes the thread,
    // so a new server is asked without waiting out a full period.
    void add(const std::string& name, const std::string& conninfo, int fd)
    {
        Watched w;
        w.conninfo = conninfo;
        w.fd = fd;
        w.peerLength = sizeof(w.peer);
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&w.peer), &w.peerLength) != 0)
            w.peerLength = 0;
        std::lock_guard lock(mutex_);
        watched_[name] = w;
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        wake_.notify_all();
    }

    void remove(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        watched_.erase(name);
    }

    // The conninfo a connection of that name was watched with; empty when
    // it is not watched.
    std::string conninfoOf(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        const auto it = watched_.find(name);
        return it == watched_.end() ? std::string() : it->second.conninfo;
    }

    bool wasCut(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        const auto it = watched_.find(name);
        return it != watched_.end() && it->second.cut;
    }

    // Read by the thread at the start of each round, so a change applies from the next round.
    std::atomic<int> limitMs{ServerWatch::DefaultSilenceLimitMs};

    // stopping_ ends waitFor within about a second and answers after its current try, so the join
    // returns without waiting out the limit; the probes are finished only after the thread that
    // uses them has stopped.
    ~Watch()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wake_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
        for (auto& [info, probe] : probes_)
            PQfinish(probe);
    }

private:
    // Waits for `events` on `fd` until `deadline`; false when it passed.
    bool waitFor(int fd, short events, Steady::time_point deadline)
    {
        // Polls in slices of at most 1000 ms so that stopping_ is seen at least once a second. Any
        // ready event, including an error or hang-up, returns true, and the libpq call that
        // follows then reports the failure; an interrupted poll just loops.
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd, events, 0};
            const int n = ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
            if (n > 0)
                return true;
            if (stopping_)
                return false;
        }
    }

    // Asks the server "SELECT 1" on the watch's own connection; true when
    // it answered before `deadline`. A question that fails at once (the
    // watch's connection was closed by the server, or a connection was
    // refused) is no silence: it is asked again on a new connection until
    // the deadline, so that only a server that stays silent that long
    // counts as gone.
    bool answers(const std::string& conninfo, Steady::time_point deadline)
    {
        for (;;) {
            if (askOnce(conninfo, deadline))
                return true;
            if (stopping_ || Steady::now() >= deadline)
                return false;
            const auto pause = std::min<Steady::duration>(std::chrono::milliseconds(200),
                                                          deadline - Steady::now());
            std::this_thread::sleep_for(pause);
        }
    }

    bool askOnce(const std::string& conninfo, Steady::time_point deadline)
    {
        // One probe per conninfo is kept between rounds; a probe whose connection went bad is
        // dropped and rebuilt.
        PGconn*& probe = probes_[conninfo];
        if (probe && PQstatus(probe) != CONNECTION_OK) {
            PQfinish(probe);
            probe = nullptr;
        }
        if (!probe) {
            // Connects without blocking: each polling state says whether to wait for reading or
            // writing, and all waits share the same deadline.
            probe = PQconnectStart(conninfo.c_str());
            if (!probe)
                return false;
            for (;;) {
                const PostgresPollingStatusType s = PQconnectPoll(probe);
                if (s == PGRES_POLLING_OK)
                    break;
                if (s == PGRES_POLLING_FAILED ||
                    !waitFor(PQsocket(probe), s == PGRES_POLLING_READING ? POLLIN : POLLOUT,
                             deadline)) {
                    PQfinish(probe);
                    probe = nullptr;
                    return false;
                }
            }
            // Non-blocking mode keeps PQsendQuery and PQflush from stalling; PQflush returns 1
            // while output is still queued.
            PQsetnonblocking(probe, 1);
        }
        bool ok = PQsendQuery(probe, "SELECT 1") == 1;
        while (ok && PQflush(probe) == 1)
            ok = waitFor(PQsocket(probe), POLLOUT, deadline);
        while (ok && PQisBusy(probe)) {
            ok = waitFor(PQsocket(probe), POLLIN, deadline) && PQconsumeInput(probe) == 1;
        }
        if (ok) {
            // All results are drained so the probe is idle for the next round; any result other
            // than rows fails the question.
            while (PGresult* r = PQgetResult(probe)) {
                ok = ok && PQresultStatus(r) == PGRES_TUPLES_OK;
                PQclear(r);
            }
        }
        // A failed probe is closed, so the next try opens a new connection.
        if (!ok) {
            PQfinish(probe);
            probe = nullptr;
        }
        return ok;
    }

    // Shuts down every watched socket to the server of `conninfo`.
    void cut(const std::string& conninfo)
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, w] : watched_) {
            if (w.conninfo != conninfo || w.cut)
                continue;
            sockaddr_storage peer{};
            socklen_t length = sizeof(peer);
            // Compares the socket's current peer with the one recorded at add: a descriptor number
            // closed and reused for another peer gives a different address and is left alone. The
            // entry is marked cut either way.
            const bool same =
                ::getpeername(w.fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
                length == w.peerLength && std::memcmp(&peer, &w.peer, length) == 0;
            if (same)
                ::shutdown(w.fd, SHUT_RDWR);
            w.cut = true;
        }
    }

    void run()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            const int limit = limitMs.load();
            // The period is a fifth of the limit but at least 200 ms: a 3000 ms limit asks every
            // 600 ms, a 500 ms limit every 200 ms. A notify from add or the destructor ends the
            // wait early.
            wake_.wait_for(lock, std::chrono::milliseconds(std::max(200, limit / 5)));
            if (stopping_)
                break;
            std::set<std::string> servers;
            for (const auto& [name, w] : watched_)
                if (!w.cut)
                    servers.insert(w.conninfo);
            // The mutex is released while asking, which can take up to the limit per server, so
            // add, remove and wasCut do not wait on the network. Servers are asked one after
            // another, each with its own deadline.
            lock.unlock();
            for (const std::string& s : servers)
                if (!answers(s, Steady::now() + std::chrono::milliseconds(limit)))
                    cut(s);
            lock.lock();
            // Questions of servers no longer watched go.
            for (auto it = probes_.begin(); it != probes_.end();) {
                bool used = false;
                for (const auto& [name, w] : watched_)
                    used = used || w.conninfo == it->first;
                if (used) {
                    ++it;
                } else {
                    PQfinish(it->second);
                    it = probes_.erase(it);
                }
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::string, Watched> watched_;
    std::map<std::string, PGconn*> probes_; // used by the watch's thread only
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

// Returns null for an invalid or closed connection, and for a driver whose handle carries neither
// of the two PGconn type names.
PGconn* pgConnection(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver names libpq's connection type by its struct tag.
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

} // namespace

void ServerWatch::add(const QSqlDatabase& db, const QString& conninfo)
{
    PGconn* conn = pgConnection(db);
    if (!conn || PQsocket(conn) < 0)
        return;
    Watch::get().add(db.connectionName().toStdString(), conninfo.toStdString(), PQsocket(conn));
}

void ServerWatch::reopened(const QSqlDatabase& db)
{
    // Only a name already watched is registered again, with the conninfo kept from add; its new
    // socket and peer replace the old ones and its cut flag is cleared.
    const std::string conninfo = Watch::get().conninfoOf(db.connectionName().toStdString());
    PGconn* conn = pgConnection(db);
    if (conninfo.empty() || !conn || PQsocket(conn) < 0)
        return;
    Watch::get().add(db.connectionName().toStdString(), conninfo, PQsocket(conn));
}

void ServerWatch::remove(const QString& connectionName)
{
    Watch::get().remove(connectionName.toStdString());
}

bool ServerWatch::wasCut(const QString& connectionName)
{
    return Watch::get().wasCut(connectionName.toStdString());
}

void ServerWatch::setSilenceLimit(int ms)
{
    // Limits below 100 ms are raised to 100.
    Watch::get().limitMs = std::max(100, ms);
}

int ServerWatch::silenceLimit()
{
    return Watch::get().limitMs;
}

QString serverSilentText()
{
    // The limit is shown in whole seconds rounded up: 1500 ms gives 2 and 3000 ms gives 3.
    return QStringLiteral("資料庫伺服器超過 %1 秒沒有回應，連線已中斷")
        .arg((ServerWatch::silenceLimit() + 999) / 1000);
}

} // namespace vyra::store
