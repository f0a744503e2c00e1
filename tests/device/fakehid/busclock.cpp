#include "fakehid/busclock.h"

#include "fakehid/fakehid.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace vyra::fakehid {

BusClock::BusClock()
{
    QAbstractEventDispatcher* dispatcher =
        QAbstractEventDispatcher::instance(QThread::currentThread());
    Bus::instance().setWake([dispatcher] {
        if (dispatcher)
            dispatcher->wakeUp();
    });
    // Wakes the wait below now and then in case a hand-over went unnoticed.
    guard_.setInterval(20);
    QObject::connect(&guard_, &QTimer::timeout, &guard_, [] {});
}

BusClock::~BusClock()
{
    Bus::instance().setWake(nullptr);
}

void BusClock::settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!Bus::instance().busy())
        return;
    guard_.start();
    // A bound against a hand-over that never comes, so that a fault in the
    // backend fails its test instead of hanging it.
    const QDeadlineTimer limit(10000);
    while (Bus::instance().busy() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    guard_.stop();
    if (Bus::instance().busy())
        qWarning("fake bus: a report was not handed over within 10 s");
}

bool BusClock::waitUntil(const Condition& done, qint64 timeoutMs)
{
    const qint64 deadline = now() + std::max<qint64>(0, timeoutMs);
    for (;;) {
        settle();
        if (done && done())
            return true;
        const qint64 left = deadline - now();
        if (left <= 0)
            return false;
        virtual_.waitUntil([&] { return (done && done()) || Bus::instance().busy(); }, left);
    }
}

} // namespace vyra::fakehid
