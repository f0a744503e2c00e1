// A server that stops answering while its machine's kernel still does (its
// processes stopped): the program's wait on it ends after the silence
// limit, with the server-unreachable message and nothing written, while a
// long statement of a server that answers still finishes. The server sits
// behind a small relay of the test that can stop passing bytes, as a
// stopped server would, without stopping the server the other suites use.

#include "storetestutil.h"
#include "support/testserver.h"
#include "transferrows.h"

#include "app/cli/commands.h"
#include "store/mainlocation.h"
#include "store/serverwatch.h"
#include "store/transfer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace vyra;
using namespace vyra::store;
using namespace transferrows;

namespace {

// Passes bytes between its clients and the server until frozen; frozen, it
// keeps every connection open and reads nothing, like a stopped server
// whose kernel still accepts and acknowledges. A frozen relay thaws by
// itself after `thawAfter`, so that a program that would wait for ever
// makes the test fail instead of hang.
class Relay
{
public:
    // The address is zero-filled and port 0 is never set, so the kernel picks a free loopback
    // port, which getsockname reads back. The thread starts last, after listen_ and port_ are
    // ready.
    Relay(const QString& host, int port) : upstreamPort_(port)
    {
        upstreamHost_ = host.toStdString();
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::listen(listen_, 16);
        socklen_t n = sizeof(a);
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // run() checks stop_ at least every 50 ms, because of the poll timeout. The pairs are closed
    // only after the join, since run() alone changes them while it runs.
    ~Relay()
    {
        stop_ = true;
        thread_.join();
        for (const auto& [c, u] : pairs_) {
            ::close(c);
            ::close(u);
        }
        ::close(listen_);
    }
    int port() const { return port_; }
    void freeze(std::chrono::seconds thawAfter)
    {
        // The deadline is written before the atomic flag, so a run() that sees frozen_ set also
        // sees this deadline.
        thawAt_ = std::chrono::steady_clock::now() + thawAfter;
        frozen_ = true;
    }
    void thaw() { frozen_ = false; }
    // Freezes once `bytes` more have gone from the clients to the server.
    void freezeAfter(qint64 bytes, std::chrono::seconds thawAfter)
    {
        // Written before the atomic freezeAt_, so run() sees the matching thaw time when it
        // reaches the threshold.
        thawAfter_ = thawAfter;
        freezeAt_ = sent_ + bytes;
    }

private:
    // A blocking connect to the real server; returns -1 so the caller can drop the client that
    // asked for it.
    int connectUpstream() const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(upstreamPort_));
        ::inet_pton(AF_INET, upstreamHost_.c_str(), &a.sin_addr);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            ::close(s);
            return -1;
        }
        return s;
    }
    void run()
    {
        char buffer[65536];
        while (!stop_) {
            // The relay thaws itself, so a program that never gives up makes the test fail instead
            // of hang.
            if (frozen_ && std::chrono::steady_clock::now() >= thawAt_)
                frozen_ = false;
            std::vector<pollfd> fds;
            // While frozen, no descriptor is polled and nothing is read. Unread bytes fill the
            // kernel buffers, and clients' writes stall while every connection stays open.
            if (!frozen_) {
                fds.push_back({listen_, POLLIN, 0});
                for (const auto& [c, u] : pairs_) {
                    fds.push_back({c, POLLIN, 0});
                    fds.push_back({u, POLLIN, 0});
                }
            }
            ::poll(fds.data(), fds.size(), 50);
            if (frozen_)
                continue;
            for (const pollfd& p : fds) {
                // Hang-ups and errors are handled as readable, so the read below returns 0 or -1
                // and the pair is closed.
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (p.fd == listen_) {
                    const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                    // A client is kept only when its server connection also opens; otherwise the
                    // client is closed at once.
                    const int u = c >= 0 ? connectUpstream() : -1;
                    if (u >= 0)
                        pairs_.emplace_back(c, u);
                    else if (c >= 0)
                        ::close(c);
                    continue;
                }
                for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
                    if (it->first != p.fd && it->second != p.fd)
                        continue;
                    const int other = it->first == p.fd ? it->second : it->first;
                    const ssize_t n = ::read(p.fd, buffer, sizeof(buffer));
                    // A failed read, a failed send or a short send all close both ends.
                    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
                    if (n <= 0 || ::send(other, buffer, size_t(n), MSG_NOSIGNAL) != n) {
                        ::close(it->first);
                        ::close(it->second);
                        // The erase invalidates the iterator, which is why the loop breaks right
                        // after.
                        pairs_.erase(it);
                    } else if (p.fd == it->first) {
                        // Only bytes from client to server count towards freezeAfter.
                        sent_ += n;
                        if (freezeAt_ > 0 && sent_ >= freezeAt_) {
                            // Cleared first, so the threshold freezes the relay only once.
                            freezeAt_ = 0;
                            freeze(thawAfter_);
                        }
                    }
                    break;
                }
            }
        }
    }

    std::string upstreamHost_;
    int upstreamPort_;
    int listen_ = -1;
    int port_ = 0;
    // Pairs of client descriptor and server descriptor.
    std::vector<std::pair<int, int>> pairs_;
    std::atomic<bool> frozen_{false};
    std::atomic<qint64> sent_{0};
    // Zero means no freeze is pending.
    std::atomic<qint64> freezeAt_{0};
    std::chrono::seconds thawAfter_{30};
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point thawAt_;
    std::thread thread_;
};

} // namespace

class TestServerSilence : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        VYRA_REQUIRE_SERVER();
        // Set once for the whole suite, before any connection is opened. The 2.5-second statement
        // below must last longer than this limit.
        ServerWatch::setSilenceLimit(1000);
    }

    void silentServerEndsTheWait()
    {
        test::ScratchDatabase scratch;
        QVERIFY2(scratch.isValid(), qPrintable(scratch.error()));
        QUrl direct(scratch.url());
        // Falls back to port 5432 when the URL names no port.
        Relay relay(direct.host(), direct.port(5432));
        QUrl relayed = direct;
        relayed.setHost(QStringLiteral("127.0.0.1"));
        relayed.setPort(relay.port());
        QString error;
        const auto server = parseServerUrl(relayed.toString(), &error);
        QVERIFY2(server, qPrintable(error));
        {
            QSqlDatabase db = openServerDatabase(*server, QStringLiteral("Silent"), false, &error);
            QVERIFY2(db.isValid(), qPrintable(error));

            // A statement longer than the silence limit, on a server that
            // answers: it finishes.
            QSqlQuery sleep(db);
            // While the server sleeps, nothing arrives on the socket, yet the server is still
            // answering, so the connection must not be marked as cut.
            QVERIFY2(sleep.exec(QStringLiteral("SELECT pg_sleep(2.5)")),
                     qPrintable(sleep.lastError().text()));
            QVERIFY(!ServerWatch::wasCut(QStringLiteral("Silent")));

            // An import into the server, which goes silent half-way.
            QTemporaryDir medium, data;
            makeDeliveredFiles(data.path());
            {
                QSqlDatabase from =
                    openDatabaseFile(data.filePath(QStringLiteral("vyra6.mdb")),
                                     QStringLiteral("From"), DbKind::Main, false, &error);
                // Twenty subjects, each with measurements, so the import has rows to write after
                // the freeze.
                for (int s = 0; s < 20; ++s) {
                    addSubject(from, QStringLiteral("S%1").arg(s), QStringLiteral("名"));
                    addMeasurement(from, QStringLiteral("S%1").arg(s), 40000.0 + s, 20);
                }
                QVERIFY(
                    exportTransfer(from, DataFolder(data.path()), medium.path(), {false, true}).ok);
            }
            // Closed after its handle's scope has ended, so no copy of the connection remains.
            closeConnection(QStringLiteral("From"));
            TransferCallbacks cb;
            cb.stage = [&](const QString& stage) {
                // Freezing when the EkCust stage begins lets the earlier stages reach the server,
                // while the rows do not.
                if (stage == QLatin1String("EkCust"))
                    relay.freeze(std::chrono::seconds(30));
                return true;
            };
            const TransferResult r = importTransfer(db, DataFolder(data.path()), medium.path(),
                                                    {false, true}, ImportMode::Append, cb);
            // Thawed at once, so closing the connection and the checks below do not wait for the
            // 30-second self-thaw.
            relay.thaw();
            QVERIFY2(!r.ok, "the import waited until the server answered again");
            QVERIFY2(r.message.contains(QStringLiteral("沒有回應")), qPrintable(r.message));
            QVERIFY(ServerWatch::wasCut(QStringLiteral("Silent")));
        }
        closeConnection(QStringLiteral("Silent"));

        // Nothing was written.
        const auto directServer = parseServerUrl(scratch.url(), &error);
        {
            // Opened directly, bypassing the relay, so the check sees what the server actually
            // committed.
            QSqlDatabase db =
                openServerDatabase(*directServer, QStringLiteral("Look"), true, &error);
            QVERIFY2(db.isValid(), qPrintable(error));
            QCOMPARE(count(db, QStringLiteral("EkCust")), 0);
            QCOMPARE(count(db, QStringLiteral("EkData")), 0);
        }
        closeConnection(QStringLiteral("Look"));
    }

    // db copy into a server that goes silent half-way: it says so, and the
    // server holds nothing of the copy.
    void copyToASilentServer()
    {
        test::ScratchDatabase scratch;
        QVERIFY2(scratch.isValid(), qPrintable(scratch.error()));
        QUrl direct(scratch.url());
        Relay relay(direct.host(), direct.port(5432));
        QUrl relayed = direct;
        relayed.setHost(QStringLiteral("127.0.0.1"));
        relayed.setPort(relay.port());
        QTemporaryDir data;
        makeDeliveredFiles(data.path());
        QString error;
        {
            QSqlDatabase from =
                openDatabaseFile(data.filePath(QStringLiteral("vyra6.mdb")), QStringLiteral("From"),
                                 DbKind::Main, false, &error);
            QVERIFY(from.transaction());
            // 400 subjects with 5 measurements each, 2000 EkData rows, enough to carry the copy
            // past the freeze threshold.
            for (int s = 0; s < 400; ++s) {
                addSubject(from, QStringLiteral("S%1").arg(s), QStringLiteral("名"));
                for (int m = 0; m < 5; ++m)
                    addMeasurement(from, QStringLiteral("S%1").arg(s), 40000.0 + s + m, 20);
            }
            QVERIFY(from.commit());
        }
        closeConnection(QStringLiteral("From"));
        // Past the opening and the layout, into the rows.
        relay.freezeAfter(150000, std::chrono::seconds(30));
        QString out, err;
        {
            QTextStream o(&out), e(&err);
            const int rc = cli::run({QStringLiteral("db"), QStringLiteral("copy"),
                                     QStringLiteral("--data-dir"), data.path(),
                                     QStringLiteral("--to"), relayed.toString()},
                                    {o, e});
            // Thawed before the checks, so the later direct connection and closing the relay's
            // pairs are not held up.
            relay.thaw();
            e.flush();
            QCOMPARE(rc, 1);
        }
        // The error stream must carry the server-unreachable message, not a generic failure.
        QVERIFY2(err.contains(QStringLiteral("沒有回應")), qPrintable(err));
        const auto directServer = parseServerUrl(scratch.url(), &error);
        {
            QSqlDatabase db =
                openServerDatabase(*directServer, QStringLiteral("Look"), true, &error);
            QVERIFY2(db.isValid(), qPrintable(error));
            // No measurement of the copy may be left on the server.
            QCOMPARE(count(db, QStringLiteral("EkData")), 0);
        }
        closeConnection(QStringLiteral("Look"));
    }
};

// Runs the tests with a Qt event loop and no GUI.
QTEST_GUILESS_MAIN(TestServerSilence)
#include "test_server_silence.moc"
