#pragma once

#include "device/hiddevice.h"
#include "device/reportdescriptor.h"

#include <QString>

struct hid_device_;
struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace vyra {

class ReportReader;

// The instrument on USB through hidapi's hidraw backend.
//
// - Enumeration by vendor and product ID; the report lengths come from the
//   report descriptor (hidraw's HIDIOCGRDESC).
// - Exclusive use: hidraw has none, so the device node is held with an
//   advisory lock (flock) while it is open; a second running program finds
//   it taken and says so.
// - Input reports are read by a ReportReader thread on a handle of their
//   own and handed to this object's thread one at a time; writes go through
//   a second handle on the calling thread.
// - Arrival and removal come from a libudev monitor on the hidraw
//   subsystem, watched by a QSocketNotifier. With nothing attached nothing
//   runs: no timer, no thread.
class UsbHidDevice final : public HidDevice
{
    Q_OBJECT
public:
    explicit UsbHidDevice(QObject* parent = nullptr);
    ~UsbHidDevice() override;

    bool open() override;
    void close() override;
    bool isOpen() const override { return writer_ != nullptr; }
    bool isPluggedIn() const override { return isOpen() && !removed_; }
    int inputReportLength() const override { return isOpen() ? lengths_.input : 0; }
    int outputReportLength() const override { return isOpen() ? lengths_.output : 0; }
    bool writeReport(const QByteArray& report) override;
    void flushInput() override;
    QString stringDescriptor(int index) override;
    QString errorString() const override { return error_; }
    OpenProblem openProblem() const override { return problem_; }

    // The hidraw node of the open instrument ("/dev/hidraw3").
    QString path() const { return path_; }
    // Whether arrival and removal are being watched (false where the udev
    // monitor cannot be had, for instance in some containers).
    bool isMonitoring() const { return notifier_ != nullptr; }

    // The hidraw nodes of attached instruments.
    static QStringList attachedInstruments();

private:
    bool take(const QString& path);
    void udevEvent();
    void readerFailed();

    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    hid_device_* writer_ = nullptr;
    hid_device_* readHandle_ = nullptr;
    ReportReader* reader_ = nullptr;
    int lockFd_ = -1;
    QString path_;
    QString usbSysPath_;
    QString usbNode_;
    ReportLengths lengths_;
    bool removed_ = false;
    QString error_;
    OpenProblem problem_ = OpenProblem::None;
};

} // namespace vyra
