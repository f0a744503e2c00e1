#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <map>

namespace vyra {

// Every wait of the system goes through a Clock. The program uses the real
// clock; tests use the virtual one, in which time moves only while the code
// waits, so minutes of measuring take milliseconds.
class Clock
{
public:
    using Condition = std::function<bool()>;
    using Callback = std::function<void()>;

    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start; never goes back.
    virtual qint64 now() const = 0;

    // Lets events run until `done` holds or `timeoutMs` has passed. Returns
    // whether the condition held. A null condition waits the whole time; a
    // timeout of 0 lets the pending events run once.
    virtual bool waitUntil(const Condition& done, qint64 timeoutMs) = 0;

    // Runs `fn` once after `delayMs` on this thread, while events run.
    virtual int schedule(qint64 delayMs, Callback fn) = 0;
    virtual void cancel(int id) = 0;

    void sleep(qint64 ms) { waitUntil(nullptr, ms); }
};

class RealClock final : public Clock
{
public:
    RealClock();
    ~RealClock() override;
    qint64 now() const override;
    bool waitUntil(const Condition& done, qint64 timeoutMs) override;
    int schedule(qint64 delayMs, Callback fn) override;
    void cancel(int id) override;

private:
    QElapsedTimer timer_;
    QObject context_;
    std::map<int, QObject*> pending_;
    int nextId_ = 1;
};

// Time advances only inside waitUntil: posted events run first, then the
// clock jumps to the next scheduled callback or to the deadline, whichever
// comes first.
class VirtualClock final : public Clock
{
public:
    explicit VirtualClock(qint64 start = 1000);
    qint64 now() const override { return now_; }
    bool waitUntil(const Condition& done, qint64 timeoutMs) override;
    int schedule(qint64 delayMs, Callback fn) override;
    void cancel(int id) override;

    // Moves time forward, running every callback that falls due.
    void advance(qint64 ms);
    int pendingCount() const { return int(queue_.size()); }

private:
    bool runDue();
    void flushEvents();

    struct Key
    {
        qint64 at;
        int id;
        bool operator<(const Key& o) const { return at != o.at ? at < o.at : id < o.id; }
    };
    qint64 now_;
    int nextId_ = 1;
    std::map<Key, Callback> queue_;
    std::map<int, qint64> dueOf_;
};

} // namespace vyra
