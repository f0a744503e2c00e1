#pragma once

// A stand-in for the USB bus under the hidapi backend: it provides, at the C
// level, the hidapi and libudev functions that UsbHidDevice calls, and the
// kernel's side of the device nodes it opens itself (open, the report
// descriptor ioctl of hidraw, the string-descriptor control transfer of
// usbfs). A test binary that links this library runs the real backend
// unchanged; behind every attached device sits an instrument model (the
// simulated instrument), which receives the output reports exactly as the
// backend wrote them and whose input reports come back through
// hid_read_timeout on the backend's reader thread.
//
// The nodes and the sysfs folder are real files under a temporary folder,
// so flock and the sysfs reads work as on a real system.
//
// The fake keeps the instrument's report layout apart from the program's
// code: every output report must be exactly as long as the device's report
// descriptor says (report ID byte included), start with report ID 0 and be
// padded with spaces after the five command bytes; any other report is
// refused and recorded in layoutErrors().

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vyra {
class HidDevice;
}

namespace vyra::fakehid {

// How a device presents itself on the bus.
struct DeviceSpec
{
    quint16 vendorId = 0xC925;
    quint16 productId = 0xA13F;
    QString manufacturer = QStringLiteral("Torvix");
    QString product = QStringLiteral("V.Y.R.A.");
    // The text of string descriptor 3 (the instrument's hardware version);
    // the model's descriptor 3 when empty.
    QString string3;
    // Whether the device descriptor names string 3 as its serial number
    // string, so that sysfs shows it; otherwise only a control transfer on
    // the usbfs node reads it.
    bool string3InSysfs = true;
    // The node may not be opened (no udev rule giving the user access).
    bool noPermission = false;
};

struct Bus
{
    // The one bus of the process.
    static Bus& instance();

    // Attaches a device whose reports go to and come from `model` (which
    // stays owned by the caller and is opened now: power on). Returns its
    // number. `announce` sends a udev "add" event, as a plug-in does; a
    // device that is there before the program starts is not announced.
    int attach(HidDevice* model, const DeviceSpec& spec = {}, bool announce = false);
    // Pulls the device out: its open handles fail their reads and writes,
    // it leaves the enumeration, and its node can no longer be opened.
    // `udevRemove` also sends the udev "remove" event.
    void unplug(int device, bool udevRemove = true);
    // Plugs it in again (the instrument starts afresh) and announces it.
    void plug(int device);
    // Some other HID device arrives (a hidraw "add" event for a node that is
    // not an instrument).
    void attachOtherDevice();
    // Detaches every device and forgets all records; between tests.
    void reset();

    // The node ("…/dev/hidraw0") of a device.
    QString nodePath(int device) const;
    // The output reports the device received, as written.
    QList<QByteArray> written(int device) const;
    // Reports that were refused for their layout, with the reason.
    QStringList layoutErrors() const;
    // The next input report of the model is changed by `edit` before it is
    // queued (for instance cut short or lengthened), once.
    void editNextInput(int device, std::function<QByteArray(const QByteArray&)> edit);

    // hid_init calls since start: proves that the backend runs on this bus.
    int initCalls() const;

    // True while an input report or a udev event is on its way to the
    // program: queued for the reader, or read and not yet handled (the
    // reader reads its next report only after the last one was handled).
    bool busy() const;
    // Called, from any thread, when busy() may have turned false.
    void setWake(std::function<void()> wake);
};

} // namespace vyra::fakehid
