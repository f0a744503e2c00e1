// The virtual clock: time moves only while the code waits.
#include "core/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace vyra;

class TestClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void waitJumpsToDeadline()
    {
        // There is nothing to wait for, so the virtual time jumps straight to the one-hour
        // deadline and the call returns false. Less than a second of real time passes.
        VirtualClock c(0);
        QElapsedTimer wall;
        wall.start();
        QVERIFY(!c.waitUntil(nullptr, 3'600'000));
        QCOMPARE(c.now(), 3'600'000);
        QVERIFY(wall.elapsed() < 1000);
    }

    void scheduledCallbacksRunInOrderAndEndTheWait()
    {
        VirtualClock c(0);
        QList<int> order;
        // Delays count from the clock's time when each callback is scheduled. The callback at 10
        // schedules another one 5 later, which runs at 15, and the cancelled one at 20 never runs.
        // The wait stops at 30, once three entries are in.
        c.schedule(30, [&] { order << 30; });
        c.schedule(10, [&] {
            order << 10;
            c.schedule(5, [&] { order << 15; });
        });
        const int dropped = c.schedule(20, [&] { order << 20; });
        c.cancel(dropped);
        QVERIFY(c.waitUntil([&] { return order.size() == 3; }, 1000));
        QCOMPARE(order, (QList<int>{10, 15, 30}));
        QCOMPARE(c.now(), 30);
    }

    void nestedWaitsShareOneTime()
    {
        VirtualClock c(0);
        bool inner = false;
        c.schedule(10, [&] {
            // The sleep inside the handler advances the same clock, so the outer wait ends at 10 +
            // 100 = 110.
            c.sleep(100); // a handler that waits itself
            inner = true;
        });
        QVERIFY(c.waitUntil([&] { return inner; }, 1000));
        QCOMPARE(c.now(), 110);
    }

    void postedEventsRunDuringWait()
    {
        VirtualClock c(0);
        bool ran = false;
        QMetaObject::invokeMethod(
            qApp, [&] { ran = true; }, Qt::QueuedConnection);
        // The queued call runs during the wait. Since the condition already holds then, the time
        // stays at 0.
        QVERIFY(c.waitUntil([&] { return ran; }, 100));
        QCOMPARE(c.now(), 0);
    }

    // A wait that is over at once still lets the pending events run (the
    // start-up check pumps window events this way, so that its progress is
    // painted).
    void zeroWaitRunsPendingEvents()
    {
        RealClock real;
        VirtualClock virtualClock(0);
        for (Clock* c : {static_cast<Clock*>(&real), static_cast<Clock*>(&virtualClock)}) {
            bool ran = false;
            QMetaObject::invokeMethod(
                qApp, [&] { ran = true; }, Qt::QueuedConnection);
            // A zero wait returns false on both clocks, yet the queued call has run.
            QVERIFY(!c->waitUntil(nullptr, 0));
            QVERIFY(ran);
        }
    }

    void realClockWaitsAndSchedules()
    {
        RealClock c;
        bool hit = false;
        c.schedule(0, [&] { hit = true; });
        // A zero delay fires within the wait. The second callback is cancelled, so hit stays true
        // and the zero wait returns false.
        QVERIFY(c.waitUntil([&] { return hit; }, 5000));
        const int dropped = c.schedule(0, [&] { hit = false; });
        c.cancel(dropped);
        QVERIFY(!c.waitUntil([&] { return !hit; }, 0));
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"
