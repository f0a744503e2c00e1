/*
 * Gives the program two clocks behind one interface. RealClock measures time with an elapsed timer
 * started at construction. It waits by running a local event loop, and schedules callbacks with
 * single-shot timers tracked by id. VirtualClock moves time only inside waitUntil and advance. It
 * keeps its callbacks in a map ordered by due time and then id, with a second map from id to due
 * time so that cancel can rebuild the key.
 */
#include "core/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace vyra {

RealClock::RealClock()
{
    timer_.start();
}

RealClock::~RealClock()
{
    // Timers still pending are deleted, so their callbacks never run after the clock is gone.
    for (auto& [id, obj] : pending_)
        delete obj;
}

qint64 RealClock::now() const
{
    return timer_.elapsed();
}

bool RealClock::waitUntil(const Condition& done, qint64 timeoutMs)
{
    const qint64 deadline = now() + std::max<qint64>(0, timeoutMs);
    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, &loop, [] {});
    // A wait that is over at once still lets the pending events run once.
    bool ranEvents = false;
    for (;;) {
        if (done && done())
            return true;
        const qint64 left = deadline - now();
        // With a timeout of 0, the first pass runs the pending events once and checks done again;
        // the next pass returns false.
        if (left <= 0) {
            if (ranEvents)
                return false;
            loop.processEvents(QEventLoop::AllEvents);
            ranEvents = true;
            continue;
        }
        // The cap makes done be checked at least every 50 ms. For example, 120 ms left gives waits
        // of 50, 50 and 20.
        wake.start(int(std::min<qint64>(left, 50)));
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ranEvents = true;
    }
}

int RealClock::schedule(qint64 delayMs, Callback fn)
{
    const int id = nextId_++;
    auto* t = new QTimer(&context_);
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    pending_[id] = t;
    // The entry is removed before f runs, so f may schedule or cancel freely, and a later
    // cancel(id) finds nothing.
    QObject::connect(t, &QTimer::timeout, t, [this, id, t, f = std::move(fn)] {
        pending_.erase(id);
        t->deleteLater();
        f();
    });
    t->start(int(std::max<qint64>(0, delayMs)));
    return id;
}

void RealClock::cancel(int id)
{
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    it->second->deleteLater();
    static_cast<QTimer*>(it->second)->stop();
    // Erased so that the destructor does not delete the timer a second time.
    pending_.erase(it);
}

VirtualClock::VirtualClock(qint64 start) : now_(start) {}

void VirtualClock::flushEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool VirtualClock::runDue()
{
    bool ran = false;
    // Each node is extracted before its callback runs, so a callback may schedule another. One
    // scheduled with delay 0 is due at now_ and runs in this same loop.
    while (!queue_.empty() && queue_.begin()->first.at <= now_) {
        auto node = queue_.extract(queue_.begin());
        dueOf_.erase(node.key().id);
        node.mapped()();
        ran = true;
    }
    return ran;
}

bool VirtualClock::waitUntil(const Condition& done, qint64 timeoutMs)
{
    const qint64 deadline = now_ + std::max<qint64>(0, timeoutMs);
    for (;;) {
        // Posted events run first, then the due callbacks, and only then is done checked.
        flushEvents();
        runDue();
        if (done && done())
            return true;
        if (now_ >= deadline)
            return false;
        // For example, now_ 1000, a timeout of 500 and a callback at 1200: time jumps to 1200 and
        // the callback runs, then time jumps to 1500 and the call returns false unless done holds.
        qint64 next = deadline;
        if (!queue_.empty())
            next = std::min(next, queue_.begin()->first.at);
        // Nothing is due any more at now_, so `next` lies ahead of it.
        now_ = next;
    }
}

int VirtualClock::schedule(qint64 delayMs, Callback fn)
{
    const int id = nextId_++;
    const qint64 at = now_ + std::max<qint64>(0, delayMs);
    queue_.emplace(Key{at, id}, std::move(fn));
    dueOf_[id] = at;
    return id;
}

void VirtualClock::cancel(int id)
{
    auto it = dueOf_.find(id);
    if (it == dueOf_.end())
        return;
    // The key is rebuilt from the stored due time, because queue_ is ordered by time first.
    queue_.erase(Key{it->second, id});
    dueOf_.erase(it);
}

void VirtualClock::advance(qint64 ms)
{
    const qint64 target = now_ + ms;
    while (!queue_.empty() && queue_.begin()->first.at <= target) {
        // Time steps to each callback's due time before it runs, so now() inside a callback equals
        // its due time.
        now_ = std::max(now_, queue_.begin()->first.at);
        runDue();
    }
    now_ = target;
    flushEvents();
}

} // namespace vyra
