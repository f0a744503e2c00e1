#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

namespace vyra {

// Reads input reports on a thread of its own with a blocking read and hands
// each one, as a copy, to the thread of this object, then waits until it
// has been handled before it reads the next. The read function returns the
// number of bytes read, 0 when its timeout passed, below 0 on failure (the
// device is gone), which ends the reading.
class ReportReader : public QObject
{
    Q_OBJECT
public:
    using ReadFunction = std::function<int(unsigned char* buffer, int size, int timeoutMs)>;
    // The longest a read blocks; it bounds stop().
    static constexpr int ReadTimeoutMs = 100;

    ReportReader(ReadFunction read, int reportSize, QObject* parent = nullptr);
    ~ReportReader() override; // stops

    void start();
    // Ends the thread; returns within about ReadTimeoutMs. Reports not yet
    // handed over are dropped.
    void stop();
    // Drops the reports that were read but not yet handed over, and those
    // waiting in the device's queue.
    void flush();
    bool isRunning() const { return thread_.joinable(); }

Q_SIGNALS:
    // On the thread of this object.
    void report(const QByteArray& data);
    void failed();

private:
    void run();

    ReadFunction read_;
    int reportSize_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> epoch_{0};
    std::atomic<bool> drain_{false};
};

} // namespace vyra
