// The pieces of the USB backend that run without an instrument: the report
// descriptor, the reader thread's hand-over, and the backend with nothing
// attached.
#include "device/reportdescriptor.h"
#include "device/reportreader.h"
#include "device/usbhiddevice.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

using namespace vyra;

namespace {

// Input reports fed by the test, read by the reader thread.
class FakeSource
{
public:
    // The condition variable is notified after the lock is released, so the woken reader can take
    // the mutex at once.
    void push(QByteArray r)
    {
        {
            std::lock_guard lock(m_);
            queue_.push_back(std::move(r));
        }
        cv_.notify_all();
    }
    void fail()
    {
        {
            std::lock_guard lock(m_);
            failed_ = true;
        }
        cv_.notify_all();
    }
    // A failure is reported as -1 only after the queue is empty, so reports pushed before fail()
    // are still read. A timeout with nothing queued returns 0, and a report longer than size is
    // cut to size.
    int read(unsigned char* buf, int size, int timeoutMs)
    {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [this] { return failed_ || !queue_.empty(); });
        if (failed_ && queue_.empty())
            return -1;
        if (queue_.empty())
            return 0;
        const QByteArray r = queue_.front();
        queue_.pop_front();
        // Counted under the lock but atomic, because the test thread reads this count while the
        // reader thread updates it.
        ++reads;
        const int n = std::min<int>(size, int(r.size()));
        std::memcpy(buf, r.constData(), std::size_t(n));
        return n;
    }
    std::atomic<int> reads{0};

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<QByteArray> queue_;
    bool failed_ = false;
};

// Each int is narrowed to char, so the table can be written with hex values above 0x7F.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

} // namespace

class TestUsb : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reportDescriptor_data()
    {
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("feature");
        QTest::addColumn<bool>("numbered");
        // Vendor page, 8 bytes in, 8 bytes out, no report IDs.
        const QByteArray plain = bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00,
                                        0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x08, 0x09, 0x01,
                                        0x81, 0x02, 0x95, 0x08, 0x09, 0x01, 0x91, 0x02, 0xC0});
        // The expected lengths are one more than the data bytes named in the comments (8 → 9, 63 →
        // 64, 32 → 33). Five feature bits round up to one byte, giving 2.
        QTest::newRow("8 in, 8 out") << plain << 9 << 9 << 0 << false;
        // Report 1: 63 bytes in; report 2: 32 bytes out and 5 bits feature.
        const QByteArray numbered = bytes(
            {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x3F, 0x81,
             0x02, 0x85, 0x02, 0x95, 0x20, 0x91, 0x02, 0x75, 0x01, 0x95, 0x05, 0xB1, 0x02, 0xC0});
        QTest::newRow("numbered reports") << numbered << 64 << 33 << 2 << true;
        // Push and pop keep the globals.
        const QByteArray pushed =
            bytes({0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x10, 0x81, 0x02, 0xB4, 0x91, 0x02});
        QTest::newRow("push and pop") << pushed << 17 << 5 << 0 << false;
        QTest::newRow("truncated item")
            << bytes({0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x96, 0x01}) << 5 << 0 << 0 << false;
        QTest::newRow("long item skipped")
            << bytes({0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x02, 0x91, 0x02}) << 0 << 3
            << 0 << false;
        QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << false;
        QTest::newRow("huge counts stay bounded")
            << bytes({0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81,
                      0x02})
            << (1 << 20) << 0 << 0 << false;
    }
    void reportDescriptor()
    {
        QFETCH(QByteArray, descriptor);
        QFETCH(int, input);
        QFETCH(int, output);
        QFETCH(int, feature);
        QFETCH(bool, numbered);
        const ReportLengths l = parseReportDescriptor(descriptor);
        QCOMPARE(l.input, input);
        QCOMPARE(l.output, output);
        QCOMPARE(l.feature, feature);
        QCOMPARE(l.numbered, numbered);
    }

    void readerHandsOverOneReportAtATime()
    {
        FakeSource source;
        ReportReader reader([&](unsigned char* b, int n, int t) { return source.read(b, n, t); },
                            64);
        QList<QByteArray> got;
        bool overlapped = false;
        // When report k is handled, got holds k-1 entries and exactly k reads have been made. A
        // larger count would mean the reader read ahead before this hand-over finished.
        connect(&reader, &ReportReader::report, this, [&](const QByteArray& d) {
            QCOMPARE(QThread::currentThread(), thread());
            // The reader has not read on while this report is handled.
            overlapped = overlapped || source.reads != got.size() + 1;
            got << d;
        });
        for (int i = 0; i < 20; ++i)
            source.push(QByteArray::number(i));
        // All 20 reports are queued before the reader starts, so it could read them back to back
        // if nothing held it.
        reader.start();
        QTRY_COMPARE_WITH_TIMEOUT(got.size(), 20, 10000);
        QVERIFY(!overlapped);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(got[i], QByteArray::number(i));
    }

    void readerReportsFailureAndStopsWhileAHandOverWaits()
    {
        FakeSource source;
        auto reader = std::make_unique<ReportReader>(
            [&](unsigned char* b, int n, int t) { return source.read(b, n, t); }, 64);
        bool failed = false;
        connect(reader.get(), &ReportReader::failed, this, [&] { failed = true; });
        reader->start();
        // The queue is empty when fail() is called, so the next read returns -1 and the reader
        // must emit failed.
        source.fail();
        QTRY_VERIFY_WITH_TIMEOUT(failed, 10000);

        // A report is waiting to be handed over and this thread does not
        // run events: stopping must not wait for it.
        FakeSource second;
        ReportReader blocked([&](unsigned char* b, int n, int t) { return second.read(b, n, t); },
                             64);
        int delivered = 0;
        connect(&blocked, &ReportReader::report, this, [&] { ++delivered; });
        second.push("x");
        blocked.start();
        // Spins until the reader has taken "x", so that report is waiting for hand-over when
        // stop() is called.
        while (second.reads == 0)
            QThread::yieldCurrentThread();
        blocked.stop();
        // Events are run only after stop() has returned, so a queued delivery would show up here
        // if the report had not been dropped.
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0); // dropped, not delivered after the stop
    }

    void usbBackendWithNothingAttached()
    {
        // This runs against the real USB backend, so it is meaningful only when no instrument is
        // connected.
        if (!UsbHidDevice::attachedInstruments().isEmpty())
            QSKIP("an instrument is attached to this machine");
        UsbHidDevice usb;
        QVERIFY(!usb.open());
        QVERIFY(usb.errorString().contains(QStringLiteral("no instrument")));
        QVERIFY(!usb.isOpen() && !usb.isPluggedIn());
        QCOMPARE(usb.outputReportLength(), 0);
        QVERIFY(!usb.writeReport(QByteArray(9, '\0')));
        QVERIFY(usb.stringDescriptor(3).isEmpty());
        // Called on a device that never opened, to check that these calls return without effect.
        usb.flushInput();
        usb.close();
    }
};

QTEST_GUILESS_MAIN(TestUsb)
#include "test_usb.moc"
