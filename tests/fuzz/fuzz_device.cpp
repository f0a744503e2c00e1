// libFuzzer target over everything that reads bytes coming from outside:
// the input-report path of the link with every decoder behind it, the
// instrument's side of an output report (the simulator's command parser),
// the HID report descriptor and the scenario reader.
#include "core/clock.h"
#include "device/instrumentlink.h"
#include "device/reportdescriptor.h"
#include "device/scenario.h"
#include "device/simulatedinstrument.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

using namespace vyra;

namespace {

// A device that answers every report with the fuzzer's bytes, at once.
class EchoDevice final : public HidDevice
{
public:
    QByteArray answer;
    bool open() override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    bool isPluggedIn() const override { return true; }
    int inputReportLength() const override { return 65; }
    int outputReportLength() const override { return 9; }
    bool writeReport(const QByteArray&) override
    {
        Q_EMIT inputReport(answer);
        return true;
    }
    void flushInput() override {}
    QString stringDescriptor(int) override { return QString::fromLatin1(answer); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static VirtualClock clock(0);
    static EchoDevice echo;
    static InstrumentLink link(clock);
    static bool ready = false;
    if (!ready) {
        link.setDevice(&echo);
        ready = true;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // The input-report path and the decoders on whatever it stored.
    echo.answer = bytes;
    link.HidCtlDeviceData(bytes);
    const int probe = link.ReadProbeValue();
    if (probe < 0 || probe > 0xFFF)
        __builtin_trap();
    link.ReadSerialNumber();
    link.ReadUsageCounter();
    link.IncrementUsageCounter();
    link.ReadTrims();
    link.ReadModelFullScale(true);
    int value = 0;
    decodeRegisterByte(link.LastAnswer(), &value);
    isRegisterCalibratedVersion(echo.stringDescriptor(3));

    // The instrument's side: the bytes as an output report.
    {
        Scenario s;
        s.operatorModel.enabled = false;
        SimulatedInstrument sim(clock, s);
        sim.open();
        sim.writeReport(bytes);
        clock.advance(5);
    }
    decodeOutputReport(bytes, InstrumentShiftKey);

    // The report descriptor of a device.
    const ReportLengths l = parseReportDescriptor(bytes);
    if (l.input < 0 || l.output < 0 || l.feature < 0)
        __builtin_trap();

    // A scenario file.
    if (size > 0 && data[0] == '{') {
        Scenario s;
        QString error;
        Scenario::fromJson(QJsonDocument::fromJson(bytes).object(), &s, &error);
    }
    return 0;
}
