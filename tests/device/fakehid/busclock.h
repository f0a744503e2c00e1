#pragma once

#include "core/clock.h"

#include <QTimer>

namespace vyra::fakehid {

// The virtual clock for programs on the fake bus. Time moves only while the
// program waits, as on VirtualClock, but never while an input report or a
// udev event is on its way: the backend's reader is a real thread, so the
// clock first lets events run until the bus has handed everything over.
// An exchange thus takes its virtual answer time whatever the machine's
// speed.
class BusClock final : public Clock
{
public:
    BusClock();
    ~BusClock() override;

    qint64 now() const override { return virtual_.now(); }
    bool waitUntil(const Condition& done, qint64 timeoutMs) override;
    int schedule(qint64 delayMs, Callback fn) override { return virtual_.schedule(delayMs, fn); }
    void cancel(int id) override { virtual_.cancel(id); }

private:
    void settle();

    VirtualClock virtual_;
    QTimer guard_;
};

} // namespace vyra::fakehid
