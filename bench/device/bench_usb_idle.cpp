// CPU used by the USB backend with nothing attached, while the program sits
// in its event loop: it should be none (no timer, no thread, only the udev
// socket watched).
#include "device/usbhiddevice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace vyra;

namespace {

// Process-wide user and system CPU time and voluntary context switches, as `getrusage` reports
// them.
struct Usage
{
    double cpuSeconds = 0;
    long wakeups = 0; // voluntary context switches
};

Usage usage()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    // Seconds and microseconds are summed separately and then joined, e.g. user 1 s 600,000 µs and
    // system 0 s 500,000 µs give 1 + 1.1 = 2.1 s.
    return {double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6,
            r.ru_nvcsw};
}

void idle(benchmark::State& state, bool withBackend)
{
    std::unique_ptr<UsbHidDevice> usb;
    if (withBackend) {
        usb = std::make_unique<UsbHidDevice>();
        // A successful open means an instrument is present, so the figure would not be of an empty
        // bus; the run is marked as errored.
        if (usb->open())
            state.SkipWithError("an instrument is attached");
    }
    double cpu = 0;
    long wakeups = 0;
    for (auto _ : state) {
        const Usage before = usage();
        QEventLoop loop;
        // Each iteration idles in a local event loop for 2 s; the rates below divide by that fixed
        // 2 s per iteration, not by measured time.
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        const Usage after = usage();
        cpu += after.cpuSeconds - before.cpuSeconds;
        wakeups += after.wakeups - before.wakeups;
    }
    const double seconds = 2.0 * double(state.iterations());
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
    state.counters["wakeups_per_s"] = double(wakeups) / seconds;
    // The counter is 1 only when the backend exists and reports that it is monitoring.
    state.counters["udev_monitor"] = usb && usb->isMonitoring() ? 1 : 0;
}

void BM_EventLoopIdle_WithUsbBackend(benchmark::State& state)
{
    idle(state, true);
}
BENCHMARK(BM_EventLoopIdle_WithUsbBackend)
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_EventLoopIdle_Bare(benchmark::State& state)
{
    idle(state, false);
}
BENCHMARK(BM_EventLoopIdle_Bare)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
