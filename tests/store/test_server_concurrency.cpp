// Several workstations on one server: changes to one subject that meet in
// time. Each workstation is a thread with its own connection; a pause
// trigger holds one of them at a chosen point (inside its transaction) while
// the other starts, so that every interleaving below happens for certain.

#include "store/connections.h"
#include "store/dialect.h"
#include "store/mainlocation.h"
#include "store/measurementstore.h"
#include "store/subjectnumber.h"
#include "support/testserver.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace vyra;

namespace {

// Advisory-lock key shared by the trigger function and the holder connection; both sides must use
// the same number, or the trigger would never wait on the holder.
constexpr int PauseLock = 777;

// Every failure ends the whole test run through qFatal, so callers get a valid handle or nothing
// at all and never check the result. The connection name must differ between threads open at the
// same time.
QSqlDatabase openOn(const QString& url, const QString& connection)
{
    QString error;
    const auto server = parseServerUrl(url, &error);
    if (!server)
        qFatal("%s", qPrintable(error));
    QSqlDatabase db = openServerDatabase(*server, connection, false, &error);
    if (!db.isValid())
        qFatal("cannot open %s: %s", qPrintable(url), qPrintable(error));
    return db;
}

// Returns false and logs the statement with the server's error text, so a failed QVERIFY around it
// shows which SQL went wrong.
bool exec(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// Binds are positional and applied in list order. On a failed execution or an empty result it
// returns an invalid QVariant, so toInt() gives 0 and toBool() gives false.
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantList& binds = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

// Each EK slot gets 50 plus its index (slot 0 is 50.0, slot 3 is 53.0), so two records built here
// differ only in subject and date.
MeasurementRecord measurementOf(const QString& custNo, double date)
{
    MeasurementRecord m;
    m.CustNo = custNo;
    m.EkDate = date;
    for (size_t i = 0; i < m.EK.size(); ++i)
        m.EK[i] = 50.0 + double(i);
    return m;
}

// One workstation: a thread with its own connection that runs `work`.
class Workstation
{
public:
    // `unblock` lets a workstation go that a failed test left waiting.
    Workstation(QString url, std::function<StoreStatus(QSqlDatabase&)> work,
                std::function<void()> unblock)
        : url_(std::move(url)), work_(std::move(work)), unblock_(std::move(unblock))
    {
        thread_ = std::thread([this] {
            // The thread id makes the Qt connection name unique, so two workstations never share a
            // connection.
            const QString name =
                QStringLiteral("workstation-%1").arg(quintptr(QThread::currentThreadId()));
            {
                // The inner block ends the handle before closeConnection(name) runs, so no
                // QSqlDatabase copy of this connection remains when it is closed.
                QSqlDatabase db = openOn(url_, name);
                // The pid is stored before started_, so once the constructor returns, backendPid()
                // names this session; serverLostInTheMiddleOfSave terminates that session by it.
                backendPid_ = scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
                // Set after the connection is open but before the work starts, so the test's next
                // waitForWaiters counts a session that already exists.
                started_ = true;
                status_ = work_(db);
            }
            closeConnection(name);
            done_ = true;
        });
        // Spins until the thread's connection is open. openOn never returns on failure, so this
        // loop cannot wait on a thread that gave up.
        while (!started_)
            QThread::msleep(1);
    }
    // A QVERIFY that returns early can leave the holder's lock taken and the thread blocked on it;
    // unblock_ frees it so the join below can finish.
    ~Workstation()
    {
        if (!done_)
            unblock_();
        join();
    }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    bool done() const { return done_; }
    int backendPid() const { return backendPid_; }
    // Joins first, so status_, which only the thread writes, is read after the thread has ended.
    // Repeated calls are fine because join() checks joinable.
    StoreStatus status()
    {
        join();
        return status_;
    }

private:
    QString url_;
    std::function<StoreStatus(QSqlDatabase&)> work_;
    std::function<void()> unblock_;
    std::thread thread_;
    std::atomic<bool> started_{false};
    std::atomic<bool> done_{false};
    // Atomic because the test thread reads it while the workstation thread may still run; status_
    // needs no atomic since it is read only after join.
    std::atomic<int> backendPid_{0};
    StoreStatus status_;
};

} // namespace

class TestServerConcurrency : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::ScratchDatabase> scratch_;
    QSqlDatabase db_;     // the test's own view
    QSqlDatabase holder_; // holds the pause lock inside a transaction

    // Waits until `n` sessions of the database wait for a lock, or `alsoDone`
    // says the work ended without waiting (the fault the tests look for).
    bool waitForWaiters(int n, const std::function<bool()>& alsoDone = {})
    {
        // At most 1000 polls 10 ms apart, about 10 s, before giving up.
        for (int i = 0; i < 1000; ++i) {
            // PostgreSQL reports waits on advisory locks and waits on row locks alike as
            // wait_event_type 'Lock', so both kinds of blocked workstation are counted.
            const int waiting =
                scalar(db_, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                           "current_database() AND wait_event_type = 'Lock'"))
                    .toInt();
            // alsoDone ends the wait when a workstation finished without blocking. The test then
            // fails on its own assertions instead of timing out here.
            if (waiting >= n || (alsoDone && alsoDone()))
                return true;
            QThread::msleep(10);
        }
        return false;
    }
    // A trigger that makes every INSERT or UPDATE of a table wait for the
    // pause lock, which the holder takes.
    void pauseOn(const char* event, const char* table = "EkData")
    {
        // The function waits until the holder releases the lock. Then it keeps the lock until its
        // own transaction ends, so any later session that reaches the trigger waits for that
        // transaction as well.
        QVERIFY(exec(
            db_, QStringLiteral("CREATE OR REPLACE FUNCTION vyra_test_pause() RETURNS trigger "
                                "LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_advisory_xact_lock(%1); "
                                "RETURN NEW; END $$")
                     .arg(PauseLock)));
        // A BEFORE row trigger, so the pause happens inside the writer's open transaction, before
        // the row is written.
        QVERIFY(exec(db_, QStringLiteral("CREATE TRIGGER vyra_test_pause BEFORE %1 ON %2 "
                                         "FOR EACH ROW EXECUTE FUNCTION vyra_test_pause()")
                              .arg(QLatin1String(event), QLatin1String(table))));
        // The lock is taken inside a transaction, so it lasts until releasePause commits or
        // unblock rolls back.
        QVERIFY(holder_.transaction());
        QVERIFY(exec(holder_, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(PauseLock)));
    }
    void releasePause(const char* table = "EkData")
    {
        // Commit comes before the drop. Dropping the trigger needs a table lock that conflicts
        // with the workstations' open writes, so dropping first would wait on them while they wait
        // on the holder.
        holder_.commit();
        exec(db_, QStringLiteral("DROP TRIGGER IF EXISTS vyra_test_pause ON %1")
                      .arg(QLatin1String(table)));
    }
    std::function<void()> unblock()
    {
        // Rolling back ends the holder's transaction and with it the advisory lock, which lets any
        // waiting workstation go on.
        return [this] {
            if (holder_.isOpen())
                holder_.rollback();
        };
    }
    SubjectRecord addSubject(const QString& number)
    {
        // Inserted through db_ with autocommit, so it is visible to every workstation before the
        // race starts.
        SubjectRecord s;
        s.CustNo = number;
        s.Name = QStringLiteral("陳大文");
        const StoreStatus st = insertSubject(db_, s);
        if (!st)
            qFatal("%s", qPrintable(st.message));
        return s;
    }
    int measurementsOf(const QString& number)
    {
        // Matches the number in normalised form, trimmed and lower-cased on the server and passed
        // through subjectNumberKey on the client.
        return scalar(db_,
                      QStringLiteral("SELECT count(*) FROM EkData WHERE lower(trim(CustNo)) = ?"),
                      {subjectNumberKey(number)})
            .toInt();
    }

private Q_SLOTS:
    void initTestCase() { VYRA_REQUIRE_SERVER(); }

    void init()
    {
        // Each test function gets a fresh database, so triggers and rows from one test never reach
        // the next.
        scratch_ = std::make_unique<test::ScratchDatabase>();
        QVERIFY2(scratch_->isValid(), qPrintable(scratch_->error()));
        db_ = openOn(scratch_->url(), QStringLiteral("test"));
        // A separate connection for the lock, so its open transaction never covers the test's own
        // setup and checks on db_.
        holder_ = openOn(scratch_->url(), QStringLiteral("holder"));
    }

    void cleanup()
    {
        // The handles are dropped before closeConnection so no copies remain. The scratch database
        // is reset last, after the connections to it are closed.
        db_ = QSqlDatabase();
        holder_ = QSqlDatabase();
        closeConnection(QStringLiteral("test"));
        closeConnection(QStringLiteral("holder"));
        scratch_.reset();
    }

    // Both land; the newer date stays in PreMea whichever commits last.
    void twoSavesForOneSubject()
    {
        const SubjectRecord s = addSubject(QStringLiteral("A100"));
        const double older = 46000.25, newer = 46001.75;
        // The first save stops at its insert into EkData while it waits for the holder.
        pauseOn("INSERT");
        Workstation first(
            scratch_->url(),
            [&](QSqlDatabase& db) {
                MeasurementRecord m = measurementOf(s.CustNo, newer);
                return saveMeasurement(db, m, s.rowKey);
            },
            unblock());
        // The first workstation is now blocked inside its transaction, so the second is certain to
        // start while the first's save is still open.
        QVERIFY(waitForWaiters(1));
        Workstation second(
            scratch_->url(),
            [&](QSqlDatabase& db) {
                MeasurementRecord m = measurementOf(s.CustNo, older);
                return saveMeasurement(db, m, s.rowKey);
            },
            unblock());
        // Two waiters means the second is also held up, either by the trigger or by the first's
        // locks.
        QVERIFY(waitForWaiters(2, [&] { return second.done(); }));
        releasePause();
        QVERIFY2(first.status(), qPrintable(first.status().message));
        QVERIFY2(second.status(), qPrintable(second.status().message));
        QCOMPARE(measurementsOf(s.CustNo), 2);
        // The later date, 46001.75, must win over 46000.25, whichever of the two transactions
        // commits last.
        QCOMPARE(loadSubject(db_, s.CustNo)->PreMea, newer);
    }

    // The second workstation sees the first's subject and is refused, even
    // when the first has checked the number and not yet committed.
    void twoNewSubjectsWithOneNumber()
    {
        pauseOn("INSERT", "EkCust");
        // Returns a work function that captures the number and name by value, so it stays valid
        // after the call returns.
        auto add = [](const QString& number, const QString& name) {
            return [=](QSqlDatabase& db) {
                SubjectRecord s;
                s.CustNo = number;
                s.Name = name;
                return insertSubject(db, s);
            };
        };
        Workstation a(scratch_->url(), add(QStringLiteral("B7"), QStringLiteral("甲")), unblock());
        QVERIFY(waitForWaiters(1));
        // " b7" has a leading space and a lower-case letter. The test expects it to count as the
        // same number as "B7".
        Workstation b(scratch_->url(), add(QStringLiteral(" b7"), QStringLiteral("乙")), unblock());
        QVERIFY(waitForWaiters(2, [&] { return b.done(); }));
        releasePause("EkCust");
        const StoreStatus sa = a.status(), sb = b.status();
        QVERIFY2(sa, qPrintable(sa.message));
        QCOMPARE(sb.code, StoreStatus::Duplicate);
        // The refusal names the subject that was first to hold the number.
        QCOMPARE(sb.duplicateName, QStringLiteral("甲"));
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM EkCust")).toInt(), 1);
    }

    // A renumbering and a save of one subject on two workstations: every
    // measurement ends under the new number, whichever holds the other up.
    void renumberWhileSaving_data()
    {
        QTest::addColumn<bool>("renumberFirst");
        QTest::newRow("the renumbering is under way when the save starts") << true;
        QTest::newRow("the save is under way when the renumbering starts") << false;
    }
    void renumberWhileSaving()
    {
        QFETCH(bool, renumberFirst);
        const SubjectRecord s = addSubject(QStringLiteral("C1"));
        // A measurement saved before the race gives the renumbering a row to move, so the final
        // count under C2 is 2.
        MeasurementRecord earlier = measurementOf(s.CustNo, 45990.5);
        QVERIFY(saveMeasurement(db_, earlier, s.rowKey));
        // The lambdas capture by reference. This is sound because the Workstations are declared
        // later and are destroyed, and their threads joined, before s and the lambdas.
        auto renumber = [&](QSqlDatabase& db) {
            return renumberSubject(db, QStringLiteral("C1"), QStringLiteral("C2"));
        };
        auto save = [&](QSqlDatabase& db) {
            MeasurementRecord m = measurementOf(s.CustNo, 46000.5);
            return saveMeasurement(db, m, s.rowKey);
        };
        // The one that starts first stops inside its transaction, right
        // where it writes measurements.
        pauseOn(renumberFirst ? "UPDATE" : "INSERT");
        Workstation first(scratch_->url(),
                          renumberFirst ? std::function(renumber) : std::function(save), unblock());
        QVERIFY(waitForWaiters(1));
        Workstation second(scratch_->url(),
                           renumberFirst ? std::function(save) : std::function(renumber),
                           unblock());
        QVERIFY(waitForWaiters(2, [&] { return second.done(); }));
        releasePause();
        QVERIFY2(first.status(), qPrintable(first.status().message));
        QVERIFY2(second.status(), qPrintable(second.status().message));
        // No row may stay under the old number, whichever side committed first.
        QCOMPARE(measurementsOf(QStringLiteral("C1")), 0);
        QCOMPARE(measurementsOf(QStringLiteral("C2")), 2);
        // PreMea comes from the newer measurement, 46000.5, not from 45990.5.
        QCOMPARE(loadSubject(db_, QStringLiteral("C2"))->PreMea, 46000.5);
    }

    // A deletion that meets a save takes the new measurement with it.
    void deleteWhileSaving()
    {
        const SubjectRecord s = addSubject(QStringLiteral("D1"));
        pauseOn("INSERT");
        Workstation saving(
            scratch_->url(),
            [&](QSqlDatabase& db) {
                MeasurementRecord m = measurementOf(s.CustNo, 46000.5);
                return saveMeasurement(db, m, s.rowKey);
            },
            unblock());
        QVERIFY(waitForWaiters(1));
        // The deletion starts while the save is held inside its transaction, before its insert.
        Workstation deleting(
            scratch_->url(),
            [&](QSqlDatabase& db) { return deleteSubject(db, s.CustNo, s.rowKey); }, unblock());
        QVERIFY(waitForWaiters(2, [&] { return deleting.done(); }));
        releasePause();
        QVERIFY2(saving.status(), qPrintable(saving.status().message));
        QVERIFY2(deleting.status(), qPrintable(deleting.status().message));
        // The new measurement is gone together with its subject.
        QCOMPARE(measurementsOf(s.CustNo), 0);
        QCOMPARE(scalar(db_, QStringLiteral("SELECT count(*) FROM EkCust")).toInt(), 0);
    }

    // The connection breaks in the middle of a save: nothing is written, the
    // save says the server is unreachable, and the same measurement saves
    // once the server answers again.
    void serverLostInTheMiddleOfSave()
    {
        const SubjectRecord s = addSubject(QStringLiteral("E1"));
        pauseOn("INSERT");
        // The flag keeps the thread and its connection alive after the failed save, so the retry
        // runs on the same QSqlDatabase handle.
        std::atomic<bool> again{false};
        StoreStatus firstTry;
        Workstation ws(
            scratch_->url(),
            [&](QSqlDatabase& db) {
                MeasurementRecord m = measurementOf(s.CustNo, 46000.5);
                firstTry = saveMeasurement(db, m, s.rowKey);
                while (!again)
                    QThread::msleep(5);
                return saveMeasurement(db, m, s.rowKey);
            },
            unblock());
        QVERIFY(waitForWaiters(1));
        // Ends the workstation's server session while it waits inside its transaction. The call
        // returns true only if such a session was found and signalled.
        QVERIFY(scalar(db_, QStringLiteral("SELECT pg_terminate_backend(?)"), {ws.backendPid()})
                    .toBool());
        // Releases the lock; the terminated session is already gone, so only the test's own
        // objects are affected.
        releasePause();
        // Ends as soon as the first save's status leaves Ok, or after 500 polls of 10 ms, about 5
        // s.
        for (int i = 0; i < 500 && firstTry.code == StoreStatus::Ok; ++i)
            QThread::msleep(10);
        QCOMPARE(firstTry.code, StoreStatus::Unreachable);
        QCOMPARE(measurementsOf(s.CustNo), 0);
        // PreMea is still zero, as it was when the subject was added, so nothing of the cut save
        // was committed.
        QCOMPARE(loadSubject(db_, s.CustNo)->PreMea, 0.0);
        // The retry runs on the same handle after the session behind it was terminated.
        again = true;
        QVERIFY2(ws.status(), qPrintable(ws.status().message));
        QCOMPARE(measurementsOf(s.CustNo), 1);
        QCOMPARE(loadSubject(db_, s.CustNo)->PreMea, 46000.5);
    }

    // Two workstations starting together on an empty database: the layout
    // is made once, both start.
    void migrationByTwoProcesses()
    {
        // This test works on a database of its own, so the fixture's connections are closed first.
        db_ = QSqlDatabase();
        holder_ = QSqlDatabase();
        closeConnection(QStringLiteral("test"));
        closeConnection(QStringLiteral("holder"));
        test::ScratchDatabase empty;
        QVERIFY2(empty.isValid(), qPrintable(empty.error()));
        // A third program holds the layout lock, so that both start waiting
        // on an empty database and then run one after the other.
        QSqlDatabase check = test::addServerConnection(empty.url(), QStringLiteral("check"));
        QVERIFY(check.open());
        QString error;
        // While the check connection holds the layout lock, both programs block before they create
        // any tables.
        QVERIFY2(store::dialect::lockSchema(check, &error), qPrintable(error));
        QTemporaryDir a, b;
        QProcess pa, pb;
        // Each program has its own temporary data folder, so they share only the server database.
        for (auto [p, dir] : {std::pair{&pa, &a}, std::pair{&pb, &b}}) {
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QStringLiteral(VYRA_CLI_EXE),
                     {QStringLiteral("--database"), empty.url(), QStringLiteral("db"),
                      QStringLiteral("check"), QStringLiteral("--data-dir"), dir->path()});
        }
        bool waiting = false;
        // Both programs must be counted as lock waiters, so the race on the empty database happens
        // for certain.
        for (int i = 0; i < 1000 && !waiting; ++i) {
            waiting = scalar(check, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                   "datname = current_database() AND "
                                                   "wait_event_type = 'Lock'"))
                          .toInt() >= 2;
            if (!waiting)
                QThread::msleep(10);
        }
        // Unlocked before the assertion, so a failed wait does not leave both programs blocked
        // until their 60-second timeout.
        store::dialect::unlockSchema(check);
        QVERIFY(waiting);
        for (QProcess* p : {&pa, &pb}) {
            QVERIFY(p->waitForFinished(60000));
            // Output is merged into one channel, so a failing program's messages appear in the
            // failure text.
            QVERIFY2(p->exitCode() == 0, p->readAll().constData());
        }
        // A single row means the layout was made once, not once by each program.
        QCOMPARE(scalar(check, QStringLiteral("SELECT count(*) FROM VyraSchema")).toInt(), 1);
        QCOMPARE(scalar(check, QStringLiteral("SELECT max(Version) FROM VyraSchema")).toInt(),
                 store::currentSchemaVersion(store::DbKind::Main));
        check = QSqlDatabase();
        closeConnection(QStringLiteral("check"));
        init(); // the connections cleanup() closes
    }
};

// Runs the tests with a Qt event loop and no GUI.
QTEST_GUILESS_MAIN(TestServerConcurrency)
#include "test_server_concurrency.moc"
