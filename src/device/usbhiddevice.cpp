/*
 * Drives the real instrument through its Linux hidraw node. open() finds candidate nodes by vendor
 * and product ID, and take() claims the first that opens. An exclusive flock on a raw descriptor
 * claims the instrument for this process, the report descriptor gives the report lengths, and two
 * hidapi handles separate writing from a ReportReader that reads and emits reports. A udev monitor
 * or the reader's failure marks the open device removed, and string descriptors come from sysfs or
 * from a usbfs control transfer.
 */
#include "device/usbhiddevice.h"

#include "device/protocol.h"
#include "device/reportreader.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <hidapi.h>
#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/usbdevice_fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vyra {

namespace {

QString systemError(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}

QByteArray readReportDescriptor(int fd)
{
    int size = 0;
    // Returns empty when the size query fails or reports nothing; the copy is capped at the
    // kernel's maximum descriptor size.
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0)
        return {};
    hidraw_report_descriptor rd{};
    rd.size = quint32(std::min(size, HID_MAX_DESCRIPTOR_SIZE));
    if (ioctl(fd, HIDIOCGRDESC, &rd) < 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(rd.value), int(rd.size));
}

// A string descriptor through usbfs (a control transfer on the device's
// default pipe): for indices that sysfs does not show.
QString usbfsString(const QString& node, int index)
{
    if (node.isEmpty())
        return {};
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return {};
    auto get = [fd](int idx, int lang, unsigned char* buf) {
        usbdevfs_ctrltransfer c{};
        c.bRequestType = 0x80; // device to host, standard, device
        c.bRequest = 0x06;     // GET_DESCRIPTOR
        c.wValue = quint16((0x03 << 8) | idx);
        c.wIndex = quint16(lang);
        c.wLength = 255;
        c.timeout = 1000;
        c.data = buf;
        return ioctl(fd, USBDEVFS_CONTROL, &c);
    };
    unsigned char buf[256] = {};
    QString out;
    // String index 0 returns the language IDs; the first one, little-endian in bytes 2 and 3, is
    // used for the real request, so at least 4 bytes are needed.
    if (get(0, 0, buf) >= 4) {
        const int lang = buf[2] | (buf[3] << 8);
        std::memset(buf, 0, sizeof buf);
        const int n = get(index, lang, buf);
        // Byte 0 is the descriptor length and byte 1 must be the string type. The text is UTF-16LE
        // from byte 2, so a length of 8 holds three characters; the length is also capped at what
        // the ioctl returned.
        if (n >= 2 && buf[1] == 0x03) {
            const int len = std::min<int>(n, buf[0]);
            for (int i = 2; i + 1 < len; i += 2)
                out += QChar(char16_t(buf[i] | (buf[i + 1] << 8)));
        }
    }
    ::close(fd);
    return out;
}

QString readSysfs(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = f.readAll();
    // Trailing newlines of the sysfs attribute are stripped.
    while (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}

} // namespace

UsbHidDevice::UsbHidDevice(QObject* parent) : HidDevice(parent)
{
    hid_init();
    udev_ = udev_new();
    if (udev_)
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    // Hot-plug notices need every step to succeed; otherwise no notifier exists and removal is
    // seen only through reader failure.
    if (monitor_ &&
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) >= 0 &&
        udev_monitor_enable_receiving(monitor_) >= 0) {
        notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &UsbHidDevice::udevEvent);
    }
}

UsbHidDevice::~UsbHidDevice()
{
    // close() runs first, so the reader and handles go before the udev objects they might use.
    close();
    delete notifier_;
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

QStringList UsbHidDevice::attachedInstruments()
{
    hid_init();
    QStringList paths;
    // Paths are deduplicated, and each enumeration list is freed after use.
    auto collect = [&paths](hid_device_info* list) {
        for (hid_device_info* d = list; d; d = d->next)
            if (d->vendor_id == InstrumentVendorId && d->product_id == InstrumentProductId &&
                !paths.contains(QString::fromLocal8Bit(d->path)))
                paths << QString::fromLocal8Bit(d->path);
        hid_free_enumeration(list);
    };
    // First by the two IDs; when that finds nothing, by walking every device.
    collect(hid_enumerate(InstrumentVendorId, InstrumentProductId));
    // hid_enumerate(0, 0) lists every device, which is then filtered by the same two IDs.
    if (paths.isEmpty())
        collect(hid_enumerate(0, 0));
    return paths;
}

bool UsbHidDevice::open()
{
    if (isOpen())
        return true;
    const QStringList paths = attachedInstruments();
    if (paths.isEmpty()) {
        problem_ = OpenProblem::NotAttached;
        error_ = QStringLiteral("no instrument attached (USB %1:%2)")
                     .arg(InstrumentVendorId, 4, 16, QLatin1Char('0'))
                     .arg(InstrumentProductId, 4, 16, QLatin1Char('0'));
        return false;
    }
    // Candidates are tried in order; when all fail, problem_ and error_ describe the last failure.
    for (const QString& p : paths)
        if (take(p))
            return true;
    return false;
}

bool UsbHidDevice::take(const QString& path)
{
    const QByteArray node = QFile::encodeName(path);
    // This raw descriptor exists to hold the lock and read the report descriptor; hidapi opens its
    // own handles below.
    const int fd = ::open(node.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        // EPERM also counts as a permission problem, but only EACCES gets the udev-rule text.
        problem_ = e == EACCES || e == EPERM ? OpenProblem::NoPermission : OpenProblem::Other;
        error_ = e == EACCES
                     ? QStringLiteral("no permission to open %1: install the udev rule "
                                      "70-vyra.rules (see README) and plug the instrument in again")
                           .arg(path)
                     : QStringLiteral("cannot open %1: %2").arg(path, systemError(e));
        return false;
    }
    // LOCK_NB makes a second program fail with EWOULDBLOCK instead of waiting; the lock lasts as
    // long as lockFd_ stays open.
    if (flock(fd, LOCK_EX | LOCK_NB) < 0) {
        const int e = errno;
        ::close(fd);
        problem_ = e == EWOULDBLOCK ? OpenProblem::InUse : OpenProblem::Other;
        error_ =
            e == EWOULDBLOCK
                ? QStringLiteral("the instrument (%1) is in use by another running VYRA program; "
                                 "close that program first")
                      .arg(path)
                : QStringLiteral("cannot lock %1: %2").arg(path, systemError(e));
        return false;
    }
    lengths_ = parseReportDescriptor(readReportDescriptor(fd));
    // A descriptor that yields no length falls back to 65 bytes each way.
    if (lengths_.output == 0)
        lengths_.output = 65; // one full-speed packet and the report ID
    if (lengths_.input == 0)
        lengths_.input = 65;
    writer_ = hid_open_path(node.constData());
    // Reads use their own handle while writes use writer_. If either open fails, both handles and
    // the lock descriptor are closed, so no partial state is left.
    readHandle_ = writer_ ? hid_open_path(node.constData()) : nullptr;
    if (!readHandle_) {
        problem_ = OpenProblem::Other;
        error_ = QStringLiteral("cannot open %1 through hidapi").arg(path);
        if (writer_)
            hid_close(writer_);
        writer_ = nullptr;
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    path_ = path;
    removed_ = false;
    error_.clear();
    problem_ = OpenProblem::None;

    usbSysPath_.clear();
    usbNode_.clear();
    // The parent USB device's sysfs path and device node serve stringDescriptor; when udev or the
    // lookup fails they stay empty.
    if (udev_) {
        const QByteArray name = QFileInfo(path).fileName().toLocal8Bit();
        if (udev_device* dev =
                udev_device_new_from_subsystem_sysname(udev_, "hidraw", name.constData())) {
            if (udev_device* usb =
                    udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")) {
                usbSysPath_ = QString::fromLocal8Bit(udev_device_get_syspath(usb));
                usbNode_ = QString::fromLocal8Bit(udev_device_get_devnode(usb));
            }
            udev_device_unref(dev);
        }
    }

    hid_device* h = readHandle_;
    const bool numbered = lengths_.numbered;
    reader_ = new ReportReader(
        [h](unsigned char* buf, int size, int timeoutMs) {
            return hid_read_timeout(h, buf, std::size_t(size), timeoutMs);
        },
        lengths_.input, this);
    connect(reader_, &ReportReader::report, this, [this, numbered](const QByteArray& data) {
        // With numbered reports the first byte is the report ID and is removed, so listeners see
        // data only.
        Q_EMIT inputReport(numbered ? data.mid(1) : data);
    });
    connect(reader_, &ReportReader::failed, this, &UsbHidDevice::readerFailed);
    reader_->start();
    return true;
}

void UsbHidDevice::close()
{
    if (!isOpen())
        return;
    // The reader may be the one reporting the failure that led here: stop
    // its thread now, delete it once its signal has returned.
    reader_->stop();
    // Disconnecting here keeps any report or failure from the stopping reader away from this
    // object.
    reader_->disconnect(this);
    reader_->deleteLater();
    reader_ = nullptr;
    hid_close(readHandle_);
    hid_close(writer_);
    readHandle_ = writer_ = nullptr;
    ::close(lockFd_); // releases the lock
    lockFd_ = -1;
    path_.clear();
    removed_ = false;
}

bool UsbHidDevice::writeReport(const QByteArray& report)
{
    // An empty report is refused before reaching hidapi; success means hid_write did not return
    // -1.
    if (!isPluggedIn() || report.isEmpty())
        return false;
    return hid_write(writer_, reinterpret_cast<const unsigned char*>(report.constData()),
                     std::size_t(report.size())) >= 0;
}

void UsbHidDevice::flushInput()
{
    if (reader_)
        reader_->flush();
}

QString UsbHidDevice::stringDescriptor(int index)
{
    if (!isPluggedIn() || usbSysPath_.isEmpty() || index <= 0)
        return {};
    // sysfs shows the three strings that the device descriptor names;
    // another index takes a control transfer.
    QFile f(usbSysPath_ + QStringLiteral("/descriptors"));
    if (f.open(QIODevice::ReadOnly)) {
        // The standard device descriptor is 18 bytes, with the manufacturer, product and serial
        // string indices in bytes 14, 15 and 16. A matching index reads the sysfs file of that
        // name.
        const QByteArray d = f.read(18);
        static const char* const names[] = {"manufacturer", "product", "serial"};
        for (int k = 0; k < 3 && d.size() >= 17; ++k)
            if (uchar(d[14 + k]) == index)
                return readSysfs(usbSysPath_ + QLatin1Char('/') + QLatin1String(names[k]));
    }
    return usbfsString(usbNode_, index);
}

void UsbHidDevice::udevEvent()
{
    udev_device* dev = udev_monitor_receive_device(monitor_);
    if (!dev)
        return;
    const char* action = udev_device_get_action(dev);
    const char* node = udev_device_get_devnode(dev);
    // Every hidraw event is announced, but only removal of the node this object holds marks it
    // removed.
    if (action && node && std::strcmp(action, "remove") == 0 && isOpen() &&
        QString::fromLocal8Bit(node) == path_)
        removed_ = true;
    udev_device_unref(dev);
    Q_EMIT deviceChanged();
}

void UsbHidDevice::readerFailed()
{
    // Only the first failure of an open device is reported; later failures, and failures after a
    // udev removal, change nothing.
    if (!isOpen() || removed_)
        return;
    removed_ = true;
    Q_EMIT deviceChanged();
}

} // namespace vyra
