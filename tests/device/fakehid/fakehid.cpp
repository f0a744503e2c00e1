/*
 * Stands in for hidapi and libudev inside the test binary, serving model HidDevice objects as
 * hidraw devices. Bus::attach gives each model a number, empty node files and sysfs descriptor
 * files in a temporary folder, and plugIn announces it to udev monitors, each of which gets one
 * pipe byte per queued event. Reports the model emits go through deliver into the queue of every
 * open handle; hid_read_timeout takes them, and hid_write checks the output layout before passing
 * a report to the model. All shared data lives in one State behind its mutex, with a condition
 * variable for blocked readers. Bus::busy and the wake callback let a clock wait until every
 * report and event has been taken.
 */
#include "fakehid/fakehid.h"

#include "device/hiddevice.h"
#include "fakehid/fakehidstate.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/usbdevice_fs.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// The library functions are defined here for the test binary alone.
#pragma GCC visibility push(hidden)
#include <hidapi.h>
#include <libudev.h>
#pragma GCC visibility pop

namespace vyra::fakehid {

namespace {

// The report layout of the instrument, kept here on its own so that a
// change in the program's framing shows up as a refused report.
constexpr unsigned char InstrumentReportId = 0;
// The bytes after the report ID that carry a command. Every byte after them must be Padding, or
// hid_write refuses the report.
constexpr int CommandBytes = 5;
constexpr char Padding = ' ';
// The longest a read blocks here, whatever the caller asks: short, so that
// stopping the reader never waits long.
constexpr int ReadSliceMs = 5;
// hidraw keeps this many unread reports per open file.
constexpr std::size_t QueueLimit = 64;

// One fake hidraw device. number is its key in State::devices and the N of hidrawN. model is a
// QPointer, so it reads null once the model object is destroyed.
struct Device
{
    int number = 0;
    DeviceSpec spec;
    QPointer<HidDevice> model;
    QMetaObject::Connection connection;
    bool attached = false;
    std::string node;    // …/dev/hidrawN
    std::string sysname; // hidrawN
    std::string usbPath; // the USB device in sysfs
    std::string usbNode; // …/dev/bus/usb/001/00M
    QByteArray reportDescriptor;
    // Copied from the model at plug-in; hid_write requires reports of exactly this length.
    int outputLength = 0; // report ID byte included
    // Every report hid_write accepted, in order, for Bus::written.
    QList<QByteArray> written;
    // Applied to the next delivered report only, then cleared.
    std::function<QByteArray(const QByteArray&)> editInput;
};

// The per-open state behind a hid_device. dead is set by unplug, after which reads fail and writes
// are refused. Handles are owned by whoever opened them and freed in hid_close.
struct Handle
{
    Device* device = nullptr;
    bool dead = false;
    bool everRead = false;
    bool everWritten = false;
    bool taken = false; // a report was read; the reader has not come back
    std::deque<QByteArray> queue;
};

struct Event
{
    // "add" or "remove", returned by udev_device_get_action.
    std::string action;
    std::string devnode;
    std::string sysname;
};

} // namespace
} // namespace vyra::fakehid

// Wraps a Handle as the hidapi handle type.
struct hid_device_
{
    vyra::fakehid::Handle state;
};

struct udev
{
    // Counts references; udev_unref deletes the context when the count drops to zero.
    int refs = 1;
};

struct udev_device
{
    int refs = 1;
    std::string syspath;
    std::string devnode;
    std::string sysname;
    std::string subsystem;
    std::string devtype;
    std::string action;
    // The parent chain is owned through unique_ptr, so freeing a device frees its parents, and a
    // parent returned by a lookup lives as long as its child.
    std::unique_ptr<udev_device> parent;
};

struct udev_monitor
{
    int refs = 1;
    // A pipe: announce writes one byte per queued event and receive reads one, so the read end
    // polls readable while events are queued.
    int fds[2] = {-1, -1};
    bool enabled = false;
    // An empty subsystem matches every event.
    std::string subsystem;
    std::deque<vyra::fakehid::Event> events;
};

namespace vyra::fakehid {

namespace {

class State
{
public:
    State()
    {
        // Holds the dev and sys trees; the folder is removed when State is destroyed at program
        // exit.
        root =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/fakehid-XXXXXX"));
    }

    // Guards every field below and the fields of the devices, handles and monitors they point to.
    mutable std::mutex m;
    std::condition_variable cv;
    std::unique_ptr<QTemporaryDir> root;
    std::map<int, std::unique_ptr<Device>> devices;
    // Borrowed pointers; hid_open_path adds them and hid_close removes them.
    std::vector<hid_device*> handles;
    std::vector<udev_monitor*> monitors;
    QStringList layoutErrors;
    std::function<void()> wake;
    int initCalls = 0;
    int nextNumber = 0;
    // Counts foreign devices, named from hidraw90 upward so they do not clash with real device
    // numbers.
    int otherDevices = 0;

    // Finds a device by node path with a linear search; callers hold the lock.
    Device* byPath(const char* path)
    {
        for (auto& [n, d] : devices)
            if (d->node == path)
                return d.get();
        return nullptr;
    }

    // Queues a udev event on every monitor that watches hidraw; the caller
    // holds the lock.
    void announce(const std::string& action, const std::string& devnode, const std::string& sysname)
    {
        for (udev_monitor* mon : monitors) {
            // Skips monitors that are not receiving yet, or that are filtered to another
            // subsystem.
            if (!mon->enabled || (!mon->subsystem.empty() && mon->subsystem != "hidraw"))
                continue;
            mon->events.push_back({action, devnode, sysname});
            const char byte = 1;
            // The pipe is non-blocking, so this write cannot stall while the lock is held.
            [[maybe_unused]] const ssize_t n = ::write(mon->fds[1], &byte, 1);
        }
    }

    // Copies the callback under the lock and calls it outside, so the callback may call back into
    // the Bus without deadlocking.
    void wakeUp()
    {
        std::function<void()> w;
        {
            std::lock_guard lock(m);
            w = wake;
        }
        if (w)
            w();
    }
};

// Function-local static: built on first use and shared by every caller.
State& state()
{
    static State s;
    return s;
}

// Report lengths include the report ID byte, so each count is length − 1, clamped to 1..255 to fit
// one byte; for example, a 65-byte input report gives a count of 64.
QByteArray reportDescriptor(int inputLength, int outputLength)
{
    // Vendor page, one application collection, 8-bit fields, no report IDs.
    const int in = std::clamp(inputLength - 1, 1, 255);
    const int out = std::clamp(outputLength - 1, 1, 255);
    const unsigned char d[] = {0x06, 0x00,
                               0xFF, 0x09,
                               0x01, 0xA1,
                               0x01, 0x15,
                               0x00, 0x26,
                               0xFF, 0x00,
                               0x75, 0x08,
                               0x95, (unsigned char)in,
                               0x09, 0x01,
                               0x81, 0x02,
                               0x95, (unsigned char)out,
                               0x09, 0x01,
                               0x91, 0x02,
                               0xC0};
    return QByteArray(reinterpret_cast<const char*>(d), sizeof d);
}

// Creates missing parent folders first. A file that cannot be opened is silently left unwritten.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

// Index 1 is the manufacturer, 2 the product, and 3 the spec's own string or else the model's
// descriptor 3. Any other index is empty, which deviceIoctl answers with a stall.
QString stringOf(const Device& d, int index)
{
    switch (index) {
    case 1:
        return d.spec.manufacturer;
    case 2:
        return d.spec.product;
    case 3:
        if (!d.spec.string3.isEmpty())
            return d.spec.string3;
        return d.model ? d.model->stringDescriptor(3) : QString();
    default:
        return {};
    }
}

// The sysfs folder of the USB device: its device descriptor and the
// strings it names.
void writeSysfs(const Device& d)
{
    const QString dir = QString::fromStdString(d.usbPath);
    QByteArray desc(18, '\0');
    desc[0] = 18;
    desc[1] = 1; // device
    desc[2] = 0x00;
    desc[3] = 0x02; // USB 2.0
    desc[7] = 64;
    // Vendor and product IDs go in little-endian: vendor 0x1234 gives byte 8 = 0x34 and byte 9 =
    // 0x12.
    desc[8] = char(d.spec.vendorId & 0xFF);
    desc[9] = char(d.spec.vendorId >> 8);
    desc[10] = char(d.spec.productId & 0xFF);
    desc[11] = char(d.spec.productId >> 8);
    desc[14] = 1;
    desc[15] = 2;
    // Names string 3 only when it also appears in sysfs, matching the serial file written or
    // removed below.
    desc[16] = d.spec.string3InSysfs ? 3 : 0;
    desc[17] = 1;
    writeFile(dir + QStringLiteral("/descriptors"), desc);
    writeFile(dir + QStringLiteral("/manufacturer"), stringOf(d, 1).toUtf8() + '\n');
    writeFile(dir + QStringLiteral("/product"), stringOf(d, 2).toUtf8() + '\n');
    if (d.spec.string3InSysfs)
        writeFile(dir + QStringLiteral("/serial"), stringOf(d, 3).toUtf8() + '\n');
    else
        QFile::remove(dir + QStringLiteral("/serial"));
}

// An input report of the model, to every open file of its node, as hidraw
// does.
void deliver(Device* d, const QByteArray& data)
{
    State& s = state();
    {
        std::lock_guard lock(s.m);
        QByteArray report = data;
        // The edit is used up even when the device is detached and the report is dropped.
        if (d->editInput) {
            report = d->editInput(report);
            d->editInput = nullptr;
        }
        // A detached device delivers nothing.
        if (!d->attached)
            return;
        for (hid_device* h : s.handles) {
            if (h->state.device != d || h->state.dead)
                continue;
            if (h->state.queue.size() >= QueueLimit)
                h->state.queue.pop_front();
            h->state.queue.push_back(report);
        }
    }
    // Notifies after unlocking, so readers woken from wait_for can take the lock at once.
    s.cv.notify_all();
}

// Compares the device and inode of the open descriptor with the path's, so a descriptor matches
// however the node was opened. An empty path never matches.
bool sameFile(int fd, const std::string& path)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    return !path.empty() && ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void plugIn(int device, bool announce);

// wcsdup allocates with malloc; hid_free_enumeration releases the copy with free.
wchar_t* wide(const QString& text)
{
    const std::wstring w = text.toStdWString();
    return ::wcsdup(w.c_str());
}

} // namespace

Bus& Bus::instance()
{
    static Bus bus;
    return bus;
}

// Numbers only grow, reset included, so node names are never reused. Device 0 gets hidraw0, sysfs
// folder usb1/1-1 and USB node 001/002 (the number plus 2, three digits). Returns the number that
// the other Bus calls take.
int Bus::attach(HidDevice* model, const DeviceSpec& spec, bool announce)
{
    State& s = state();
    auto d = std::make_unique<Device>();
    d->number = s.nextNumber++;
    d->spec = spec;
    d->model = model;
    const QString root = s.root->path();
    d->sysname = "hidraw" + std::to_string(d->number);
    d->node = (root + QStringLiteral("/dev/")).toStdString() + d->sysname;
    d->usbPath = QStringLiteral("%1/sys/devices/pci0000:00/0000:00:14.0/usb1/1-%2")
                     .arg(root)
                     .arg(d->number + 1)
                     .toStdString();
    d->usbNode = QStringLiteral("%1/dev/bus/usb/001/%2")
                     .arg(root)
                     .arg(d->number + 2, 3, 10, QLatin1Char('0'))
                     .toStdString();
    writeFile(QString::fromStdString(d->node), {});
    writeFile(QString::fromStdString(d->usbNode), {});
    Device* raw = d.get();
    // The captured pointer stays valid while the device is in the map; reset disconnects before
    // clearing the map. Using model as context also drops the connection if the model goes first.
    d->connection = QObject::connect(model, &HidDevice::inputReport, model,
                                     [raw](const QByteArray& data) { deliver(raw, data); });
    {
        std::lock_guard lock(s.m);
        // Stored before plugIn, which looks the device up by number.
        s.devices[raw->number] = std::move(d);
    }
    plugIn(raw->number, announce);
    return raw->number;
}

void Bus::plug(int device)
{
    plugIn(device, true);
}

namespace {

void plugIn(int device, bool announce)
{
    State& s = state();
    Device* d = nullptr;
    {
        std::lock_guard lock(s.m);
        auto it = s.devices.find(device);
        // Unknown or already attached devices are left alone, so a second plug does nothing.
        if (it == s.devices.end() || it->second->attached)
            return;
        d = it->second.get();
    }
    if (d->model) {
        // Close then open restarts the model from power-on. The lock is not held during model
        // calls and sysfs writes.
        d->model->close();
        d->model->open(); // power on
        d->reportDescriptor =
            reportDescriptor(d->model->inputReportLength(), d->model->outputReportLength());
        d->outputLength = d->model->outputReportLength();
    }
    writeSysfs(*d);
    {
        std::lock_guard lock(s.m);
        // Marked attached and announced under one lock, so no monitor sees "add" before the node
        // can be opened.
        d->attached = true;
        if (announce)
            s.announce("add", d->node, d->sysname);
    }
}

} // namespace

// Marks every open handle dead and empties its queue. Readers blocked in wait_for wake and get -1.
// With udevRemove false, the device vanishes with no remove event.
void Bus::unplug(int device, bool udevRemove)
{
    State& s = state();
    {
        std::lock_guard lock(s.m);
        auto it = s.devices.find(device);
        if (it == s.devices.end() || !it->second->attached)
            return;
        Device* d = it->second.get();
        d->attached = false;
        for (hid_device* h : s.handles)
            if (h->state.device == d) {
                h->state.dead = true;
                h->state.queue.clear();
            }
        if (udevRemove)
            s.announce("remove", d->node, d->sysname);
        if (d->model)
            d->model->close();
    }
    s.cv.notify_all();
}

void Bus::attachOtherDevice()
{
    State& s = state();
    std::lock_guard lock(s.m);
    // Only an add event is sent, for a node that has no Device, so opening or looking it up finds
    // nothing.
    const std::string name = "hidraw" + std::to_string(90 + s.otherDevices++);
    s.announce("add", (s.root->path() + QStringLiteral("/dev/")).toStdString() + name, name);
}

// Unplugs everything without remove events, cuts the model connections and forgets the devices.
void Bus::reset()
{
    State& s = state();
    std::vector<int> numbers;
    {
        std::lock_guard lock(s.m);
        for (auto& [n, d] : s.devices)
            numbers.push_back(n);
    }
    for (int n : numbers)
        unplug(n, false);
    std::lock_guard lock(s.m);
    for (auto& [n, d] : s.devices)
        QObject::disconnect(d->connection);
    // Handles still open stay valid (dead) until the backend closes them.
    for (hid_device* h : s.handles)
        h->state.device = nullptr;
    s.devices.clear();
    for (udev_monitor* mon : s.monitors)
        while (!mon->events.empty()) {
            char byte;
            [[maybe_unused]] const ssize_t r = ::read(mon->fds[0], &byte, 1);
            mon->events.pop_front();
        }
    s.layoutErrors.clear();
}

// Returns an empty string for an unknown number.
QString Bus::nodePath(int device) const
{
    State& s = state();
    std::lock_guard lock(s.m);
    auto it = s.devices.find(device);
    return it == s.devices.end() ? QString() : QString::fromStdString(it->second->node);
}

QList<QByteArray> Bus::written(int device) const
{
    State& s = state();
    std::lock_guard lock(s.m);
    auto it = s.devices.find(device);
    return it == s.devices.end() ? QList<QByteArray>() : it->second->written;
}

QStringList Bus::layoutErrors() const
{
    State& s = state();
    std::lock_guard lock(s.m);
    return s.layoutErrors;
}

// Sets the edit for the next report delivered to this device; an unknown number is ignored.
void Bus::editNextInput(int device, std::function<QByteArray(const QByteArray&)> edit)
{
    State& s = state();
    std::lock_guard lock(s.m);
    auto it = s.devices.find(device);
    if (it != s.devices.end())
        it->second->editInput = std::move(edit);
}

int Bus::initCalls() const
{
    State& s = state();
    std::lock_guard lock(s.m);
    return s.initCalls;
}

// True while a read-side handle that is not dead has a queued report, or has taken one and not
// called read again, or an enabled monitor has unread events. A fresh handle counts as read-side.
bool Bus::busy() const
{
    State& s = state();
    std::lock_guard lock(s.m);
    for (hid_device* h : s.handles) {
        // A handle that the program only writes to holds up nothing.
        const bool readSide = h->state.everRead || !h->state.everWritten;
        if (readSide && !h->state.dead && (!h->state.queue.empty() || h->state.taken))
            return true;
    }
    for (udev_monitor* mon : s.monitors)
        if (mon->enabled && !mon->events.empty())
            return true;
    return false;
}

void Bus::setWake(std::function<void()> wake)
{
    State& s = state();
    std::lock_guard lock(s.m);
    s.wake = std::move(wake);
}

namespace detail {

// For a known node, returns true with an error code: ENOENT once it is detached, EACCES when the
// spec denies permission. Otherwise it returns false, and the open goes ahead.
bool refuseOpen(const char* path, int* error)
{
    if (!path)
        return false;
    State& s = state();
    std::lock_guard lock(s.m);
    for (auto& [n, d] : s.devices) {
        if (d->node != path)
            continue;
        if (!d->attached) {
            *error = ENOENT;
            return true;
        }
        if (d->spec.noPermission) {
            *error = EACCES;
            return true;
        }
        return false;
    }
    return false;
}

// Returns true when fd is one of the fake nodes, with result and errno set; false leaves the call
// to the real system.
bool deviceIoctl(int fd, unsigned long request, void* arg, int* result)
{
    State& s = state();
    std::lock_guard lock(s.m);
    for (auto& [n, dp] : s.devices) {
        Device& d = *dp;
        if (sameFile(fd, d.node)) {
            if (!d.attached) {
                errno = ENODEV;
                *result = -1;
            } else if (request == HIDIOCGRDESCSIZE) {
                *static_cast<int*>(arg) = int(d.reportDescriptor.size());
                *result = 0;
            } else if (request == HIDIOCGRDESC) {
                auto* rd = static_cast<hidraw_report_descriptor*>(arg);
                // Copies at most the caller's buffer size and reports back how many bytes it
                // copied.
                const int size = std::min<int>(int(rd->size), int(d.reportDescriptor.size()));
                std::memcpy(rd->value, d.reportDescriptor.constData(), std::size_t(size));
                rd->size = quint32(size);
                *result = 0;
            } else {
                errno = ENOTTY;
                *result = -1;
            }
            return true;
        }
        if (sameFile(fd, d.usbNode)) {
            auto* c = static_cast<usbdevfs_ctrltransfer*>(arg);
            // Only a standard GET_DESCRIPTOR request for a string is answered; anything else on a
            // live device fails with EPIPE.
            const bool getString = request == USBDEVFS_CONTROL && c->bRequestType == 0x80 &&
                                   c->bRequest == 0x06 && (c->wValue >> 8) == 0x03;
            if (!d.attached || !getString) {
                errno = d.attached ? EPIPE : ENODEV;
                *result = -1;
                return true;
            }
            const int index = c->wValue & 0xFF;
            QByteArray desc;
            if (index == 0) {
                desc = QByteArray("\x04\x03\x09\x04", 4); // English (US)
            } else {
                const QString text = stringOf(d, index);
                if (text.isEmpty()) {
                    errno = EPIPE; // the device stalls
                    *result = -1;
                    return true;
                }
                // Length byte, type byte, then UTF-16LE: "AB" gives 6, 3, 'A', 0, 'B', 0.
                desc.append(char(2 + 2 * text.size()));
                desc.append(char(0x03));
                for (QChar ch : text) {
                    desc.append(char(ch.unicode() & 0xFF));
                    desc.append(char(ch.unicode() >> 8));
                }
            }
            // Cut to the caller's wLength; the result is the number of bytes copied.
            const int size = std::min<int>(int(desc.size()), c->wLength);
            std::memcpy(c->data, desc.constData(), std::size_t(size));
            *result = size;
            return true;
        }
    }
    return false;
}

} // namespace detail

} // namespace vyra::fakehid

using vyra::fakehid::state;
using vyra::fakehid::State;

extern "C" {

// ---- hidapi ----

int hid_init(void)
{
    State& s = state();
    std::lock_guard lock(s.m);
    // Counted for Bus::initCalls.
    ++s.initCalls;
    return 0;
}

int hid_exit(void)
{
    return 0;
}

// A zero vendor or product ID matches any. Only attached devices are listed, in device-number
// order, and a serial appears only when it is in sysfs.
hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    State& s = state();
    std::lock_guard lock(s.m);
    hid_device_info* first = nullptr;
    hid_device_info** tail = &first;
    for (auto& [n, d] : s.devices) {
        if (!d->attached || (vendor_id && vendor_id != d->spec.vendorId) ||
            (product_id && product_id != d->spec.productId))
            continue;
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        info->path = ::strdup(d->node.c_str());
        info->vendor_id = d->spec.vendorId;
        info->product_id = d->spec.productId;
        info->serial_number = vyra::fakehid::wide(
            d->spec.string3InSysfs ? vyra::fakehid::stringOf(*d, 3) : QString());
        info->manufacturer_string = vyra::fakehid::wide(d->spec.manufacturer);
        info->product_string = vyra::fakehid::wide(d->spec.product);
        info->usage_page = 0xFF00;
        info->usage = 1;
        info->bus_type = HID_API_BUS_USB;
        *tail = info;
        tail = &info->next;
    }
    return first;
}

void hid_free_enumeration(hid_device_info* devs)
{
    while (devs) {
        hid_device_info* next = devs->next;
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->manufacturer_string);
        std::free(devs->product_string);
        std::free(devs);
        devs = next;
    }
}

hid_device* hid_open_path(const char* path)
{
    State& s = state();
    std::lock_guard lock(s.m);
    vyra::fakehid::Device* d = s.byPath(path);
    // Fails for unknown, detached or permission-denied nodes, without setting any error.
    if (!d || !d->attached || d->spec.noPermission)
        return nullptr;
    auto* h = new hid_device;
    h->state.device = d;
    s.handles.push_back(h);
    return h;
}

void hid_close(hid_device* dev)
{
    if (!dev)
        return;
    State& s = state();
    {
        std::lock_guard lock(s.m);
        s.handles.erase(std::remove(s.handles.begin(), s.handles.end(), dev), s.handles.end());
    }
    // Waking lets the clock look at busy() again, since the closed handle no longer counts.
    delete dev;
    s.wakeUp();
}

// Checks the length, then the report ID, then the padding. A refused report is logged with its hex
// dump in layoutErrors and returns -1.
int hid_write(hid_device* dev, const unsigned char* data, size_t length)
{
    State& s = state();
    QPointer<vyra::HidDevice> model;
    QByteArray report(reinterpret_cast<const char*>(data), qsizetype(length));
    {
        std::lock_guard lock(s.m);
        vyra::fakehid::Device* d = dev->state.device;
        if (!d || dev->state.dead || !d->attached)
            return -1;
        // Marks the handle as used for writing, so busy() ignores it unless it is also read.
        dev->state.everWritten = true;
        QString error;
        if (int(length) != d->outputLength)
            error = QStringLiteral("%1 bytes written, the descriptor says %2")
                        .arg(length)
                        .arg(d->outputLength);
        else if (data[0] != vyra::fakehid::InstrumentReportId)
            error = QStringLiteral("report ID %1").arg(data[0]);
        else
            for (std::size_t i = 1 + vyra::fakehid::CommandBytes; i < length; ++i)
                if (data[i] != vyra::fakehid::Padding)
                    error = QStringLiteral("byte %1 is 0x%2, not a space")
                                .arg(i)
                                .arg(data[i], 2, 16, QLatin1Char('0'));
        if (!error.isEmpty()) {
            s.layoutErrors << error + QStringLiteral(": ") + QString::fromLatin1(report.toHex(' '));
            return -1;
        }
        // An accepted report is recorded even if the model's writeReport then fails.
        d->written << report;
        model = d->model;
    }
    // Called outside the lock: writeReport may emit inputReport, which runs deliver and takes the
    // same non-recursive mutex.
    if (model && !model->writeReport(report))
        return -1;
    return int(length);
}

int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    State& s = state();
    bool acked = false;
    int result = 0;
    {
        std::unique_lock lock(s.m);
        vyra::fakehid::Handle& h = dev->state;
        h.everRead = true;
        // A report taken by the previous call counts as handed over once the reader comes back, so
        // the clock is woken below.
        acked = h.taken;
        h.taken = false;
        // Waits only when nothing is queued, the handle is live and a timeout is asked for; for a
        // positive timeout the wait lasts at most ReadSliceMs.
        if (h.queue.empty() && !h.dead && milliseconds != 0)
            s.cv.wait_for(
                lock,
                std::chrono::milliseconds(std::clamp(milliseconds, 0, vyra::fakehid::ReadSliceMs)),
                [&h] { return !h.queue.empty() || h.dead; });
        if (!h.queue.empty()) {
            const QByteArray r = h.queue.front();
            h.queue.pop_front();
            // A report longer than the buffer is cut short; the result is the number of bytes
            // copied.
            result = std::min<int>(int(length), int(r.size()));
            std::memcpy(data, r.constData(), std::size_t(result));
            h.taken = true;
        } else if (h.dead) {
            // A dead handle with nothing queued reads -1; an empty live handle reads 0.
            result = -1;
        }
    }
    if (acked || result < 0)
        s.wakeUp();
    return result;
}

int hid_read(hid_device* dev, unsigned char* data, size_t length)
{
    return hid_read_timeout(dev, data, length, -1);
}

// ---- libudev ----

struct udev* udev_new(void)
{
    return new udev;
}

struct udev* udev_unref(struct udev* u)
{
    if (u && --u->refs == 0)
        delete u;
    return nullptr;
}

struct udev_monitor* udev_monitor_new_from_netlink(struct udev*, const char*)
{
    auto* mon = new udev_monitor;
    // A non-blocking, close-on-exec pipe; if it cannot be made, no monitor is created.
    if (::pipe2(mon->fds, O_NONBLOCK | O_CLOEXEC) < 0) {
        delete mon;
        return nullptr;
    }
    State& s = state();
    std::lock_guard lock(s.m);
    s.monitors.push_back(mon);
    return mon;
}

int udev_monitor_filter_add_match_subsystem_devtype(struct udev_monitor* mon, const char* subsystem,
                                                    const char*)
{
    // A null subsystem means no filter. The devtype argument is ignored.
    mon->subsystem = subsystem ? subsystem : "";
    return 0;
}

int udev_monitor_enable_receiving(struct udev_monitor* mon)
{
    State& s = state();
    std::lock_guard lock(s.m);
    // Events announced before this call never reach the monitor.
    mon->enabled = true;
    return 0;
}

int udev_monitor_get_fd(struct udev_monitor* mon)
{
    return mon->fds[0];
}

struct udev_monitor* udev_monitor_unref(struct udev_monitor* mon)
{
    if (!mon || --mon->refs > 0)
        return nullptr;
    State& s = state();
    {
        std::lock_guard lock(s.m);
        s.monitors.erase(std::remove(s.monitors.begin(), s.monitors.end(), mon), s.monitors.end());
    }
    ::close(mon->fds[0]);
    ::close(mon->fds[1]);
    delete mon;
    s.wakeUp();
    return nullptr;
}

struct udev_device* udev_monitor_receive_device(struct udev_monitor* mon)
{
    State& s = state();
    udev_device* dev = nullptr;
    {
        std::lock_guard lock(s.m);
        char byte;
        // Returns null when nothing is queued; otherwise it reads one pipe byte so fd readiness
        // keeps following the queue.
        if (mon->events.empty() || ::read(mon->fds[0], &byte, 1) != 1)
            return nullptr;
        const vyra::fakehid::Event e = mon->events.front();
        mon->events.pop_front();
        dev = new udev_device;
        dev->action = e.action;
        dev->devnode = e.devnode;
        dev->sysname = e.sysname;
        dev->subsystem = "hidraw";
    }
    // Waking lets the clock see that the event has been taken.
    s.wakeUp();
    return dev;
}

// Finds only attached hidraw devices. The parent is a usb_device carrying the sysfs folder and USB
// node, the path from a hidraw device to its descriptors.
struct udev_device* udev_device_new_from_subsystem_sysname(struct udev*, const char* subsystem,
                                                           const char* sysname)
{
    State& s = state();
    std::lock_guard lock(s.m);
    if (!subsystem || !sysname || std::strcmp(subsystem, "hidraw") != 0)
        return nullptr;
    for (auto& [n, d] : s.devices) {
        if (!d->attached || d->sysname != sysname)
            continue;
        auto* dev = new udev_device;
        dev->sysname = d->sysname;
        dev->devnode = d->node;
        dev->subsystem = "hidraw";
        dev->parent = std::make_unique<udev_device>();
        dev->parent->syspath = d->usbPath;
        dev->parent->devnode = d->usbNode;
        dev->parent->subsystem = "usb";
        dev->parent->devtype = "usb_device";
        return dev;
    }
    return nullptr;
}

struct udev_device* udev_device_get_parent_with_subsystem_devtype(struct udev_device* dev,
                                                                  const char* subsystem,
                                                                  const char* devtype)
{
    // Walks up the parents. A null subsystem never matches; a null devtype matches any.
    for (udev_device* p = dev ? dev->parent.get() : nullptr; p; p = p->parent.get())
        if (subsystem && p->subsystem == subsystem && (!devtype || p->devtype == devtype))
            return p;
    return nullptr;
}

const char* udev_device_get_syspath(struct udev_device* dev)
{
    // An empty field is returned as null.
    return dev && !dev->syspath.empty() ? dev->syspath.c_str() : nullptr;
}

const char* udev_device_get_devnode(struct udev_device* dev)
{
    return dev && !dev->devnode.empty() ? dev->devnode.c_str() : nullptr;
}

const char* udev_device_get_action(struct udev_device* dev)
{
    return dev && !dev->action.empty() ? dev->action.c_str() : nullptr;
}

struct udev_device* udev_device_unref(struct udev_device* dev)
{
    // Deletes at zero references, and the parent chain goes with it.
    if (dev && --dev->refs == 0)
        delete dev;
    return nullptr;
}

} // extern "C"
