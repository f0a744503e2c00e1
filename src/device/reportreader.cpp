/*
 * Runs a reading thread that calls the read function with a timeout. It posts each report to the
 * object's thread as a queued call and blocks on a semaphore until that call has run. An epoch
 * counter, raised by flush() and stop(), lets a queued call drop a report that was read before the
 * raise. The drain flag makes the thread empty the device queue with zero-timeout reads.
 */
#include "device/reportreader.h"

#include <QSemaphore>

#include <memory>
#include <vector>

namespace vyra {

ReportReader::ReportReader(ReadFunction read, int reportSize, QObject* parent)
    : QObject(parent), read_(std::move(read)), reportSize_(std::max(1, reportSize))
{
}

ReportReader::~ReportReader()
{
    stop();
}

void ReportReader::start()
{
    if (thread_.joinable())
        return;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void ReportReader::stop()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    ++epoch_; // whatever is on its way is dropped
    thread_.join();
}

void ReportReader::flush()
{
    ++epoch_;
    drain_ = true;
}

void ReportReader::run()
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(reportSize_));
    while (!stop_) {
        if (drain_.exchange(false))
            while (!stop_ && read_(buffer.data(), reportSize_, 0) > 0) {
            }
        // This is taken before the read, so a flush during the read or the hand-over drops this
        // report.
        const int epoch = epoch_;
        const int n = read_(buffer.data(), reportSize_, ReadTimeoutMs);
        if (n == 0)
            continue;
        if (n < 0) {
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT failed(); }, Qt::QueuedConnection);
            return;
        }
        const QByteArray data(reinterpret_cast<const char*>(buffer.data()), n);
        // The semaphore is shared so the queued call can still release it after run() has
        // returned.
        auto handled = std::make_shared<QSemaphore>();
        QMetaObject::invokeMethod(
            this,
            [this, data, epoch, handled] {
                if (epoch == epoch_)
                    Q_EMIT report(data);
                handled->release();
            },
            Qt::QueuedConnection);
        // Wait for the hand-over, but never past a stop: the receiving
        // thread may be the one that is stopping us.
        while (!handled->tryAcquire(1, ReadTimeoutMs))
            if (stop_)
                return;
    }
}

} // namespace vyra
