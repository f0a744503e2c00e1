// Round trips of the instrument link per second on the real clock, against
// a simulated instrument that answers at once: the cost the link adds to an
// exchange (USB itself needs about a millisecond).
#include "core/clock.h"
#include "device/instrumentlink.h"
#include "device/simulatedinstrument.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace vyra;

namespace {

// Simulator scenario with the operator model off and no answer delay.
Scenario immediate()
{
    Scenario s;
    s.operatorModel.enabled = false;
    s.answerDelayMs = 0; // the answer comes in the next event-loop pass
    return s;
}

// A device that answers inside the write: what is left is the link itself.
class InstantDevice final : public HidDevice
{
public:
    // The device is always open and plugged in, with fixed 9-byte reports in each direction.
    bool open() override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    bool isPluggedIn() const override { return true; }
    int inputReportLength() const override { return 9; }
    int outputReportLength() const override { return 9; }
    // The outgoing report is decoded and the encoded answer is emitted before `writeReport`
    // returns, so the link receives its answer inside its own write and no event-loop pass is
    // needed.
    bool writeReport(const QByteArray& report) override
    {
        Q_EMIT inputReport(
            encodeAnswer(decodeOutputReport(report, InstrumentShiftKey), 8, InstrumentShiftKey));
        return true;
    }
    void flushInput() override {}
    QString stringDescriptor(int) override { return {}; }
};

void BM_SendCommand_SimulatorRealClock(benchmark::State& state)
{
    RealClock clock;
    // The simulator is opened before it is handed to the link; the same order holds in every
    // benchmark below.
    SimulatedInstrument sim(clock, immediate());
    sim.open();
    InstrumentLink link(clock);
    link.setDevice(&sim);
    const QString command = QStringLiteral("D0000");
    // A command without an answer marks the run as errored, so a silent link cannot pass as a fast
    // one.
    for (auto _ : state)
        if (!link.SendCommand(command))
            state.SkipWithError("no answer");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendCommand_SimulatorRealClock)->UseRealTime()->MinTime(2.0);

void BM_ReadProbeValue_SimulatorRealClock(benchmark::State& state)
{
    RealClock clock;
    SimulatedInstrument sim(clock, immediate());
    sim.open();
    InstrumentLink link(clock);
    link.setDevice(&sim);
    // The probe is touched and one command is sent before timing, so the loop measures only
    // `ReadProbeValue`.
    sim.touchPoint(1);
    link.SendCommand(QStringLiteral("K0001"));
    for (auto _ : state)
        benchmark::DoNotOptimize(link.ReadProbeValue());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadProbeValue_SimulatorRealClock)->UseRealTime()->MinTime(2.0);

void BM_SendCommand_InstantDevice(benchmark::State& state)
{
    RealClock clock;
    // Here the results of `SendCommand` are not checked: the device answers every write.
    InstantDevice device;
    InstrumentLink link(clock);
    link.setDevice(&device);
    const QString command = QStringLiteral("D0000");
    for (auto _ : state)
        link.SendCommand(command);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendCommand_InstantDevice)->UseRealTime();

void BM_SendCommand_SimulatorVirtualClock(benchmark::State& state)
{
    // The simulator answers after 1 ms of a virtual clock that starts at 0, while the benchmark
    // still measures real time.
    VirtualClock clock(0);
    Scenario s = immediate();
    s.answerDelayMs = 1;
    SimulatedInstrument sim(clock, s);
    sim.open();
    InstrumentLink link(clock);
    link.setDevice(&sim);
    const QString command = QStringLiteral("D0000");
    for (auto _ : state)
        link.SendCommand(command);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendCommand_SimulatorVirtualClock)->UseRealTime();

void BM_DecodeAnswer(benchmark::State& state)
{
    // One answer is encoded with length 64 outside the loop; the loop times decoding the answer
    // and then the probe value.
    const QByteArray report = encodeAnswer(QStringLiteral("D0FA0"), 64, InstrumentShiftKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeProbeValue(decodeAnswer(report, InstrumentShiftKey)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAnswer);

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before any benchmark creates the link and the simulators.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
