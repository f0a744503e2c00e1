/*
 * Follows the HID instrument for the session: it opens the device at start and on each device
 * change, binds it to the InstrumentLink, and reports through signals for the tray, balloons,
 * on-line state and identity. take and release are the two transitions, and setOffLine signals
 * only a real change. The full-scale pair in force comes from the instrument when model_ is set,
 * and from the settings otherwise.
 */
#include "device/devicesession.h"

#include "core/settings.h"
#include "device/hiddevice.h"
#include "device/instrumentlink.h"

namespace vyra {

DeviceSession::DeviceSession(HidDevice& device, InstrumentLink& link, const Settings& settings,
                             QObject* parent)
    : QObject(parent), device_(device), link_(link), settings_(settings)
{
    connect(&link_, &InstrumentLink::probeFaultChanged, this, &DeviceSession::probeFaultChanged);
}

DeviceSession::~DeviceSession() = default;

void DeviceSession::start()
{
    // Only the first call connects and searches, so the deviceChanged connection is never made
    // twice.
    if (started_)
        return;
    started_ = true;
    connect(&device_, &HidDevice::deviceChanged, this, &DeviceSession::HidCtlDeviceChange);
    // take(true) marks the first search, which comes on-line without the information balloon.
    if (!device_.isOpen() && device_.open())
        take(true);
    else
        searchError_ = device_.errorString();
}

bool DeviceSession::instrumentOpen() const
{
    return device_.isOpen();
}

void DeviceSession::HidCtlDeviceChange()
{
    // A closed device is opened again; an open one that is no longer plugged in is released.
    if (!device_.isOpen()) {
        if (device_.open())
            take(false);
        else
            searchError_ = device_.errorString();
    } else if (!device_.isPluggedIn()) {
        release();
    }
}

void DeviceSession::take(bool firstSearch)
{
    searchError_.clear();
    // The link gets the device before any signal goes out, so receivers of onLineChanged find it
    // bound.
    link_.setDevice(&device_);
    onLine_ = true;
    Q_EMIT trayChanged(true, trayHint());
    if (!firstSearch)
        Q_EMIT balloonRequested({Balloon::Kind::Information,
                                 branding_.title + QStringLiteral(" Information"),
                                 branding_.title + QStringLiteral(" 已連線")});
    Q_EMIT onLineChanged(true);
    // Identity is read after the on-line signals and announced by identityChanged. String
    // descriptor 3 decides model_, which is then passed to ReadModelFullScale.
    hardwareVersion_ = device_.stringDescriptor(3).trimmed();
    model_ = isRegisterCalibratedVersion(hardwareVersion_);
    serialNumber_ = link_.ReadSerialNumber();
    modelFullScale_ = link_.ReadModelFullScale(model_);
    Q_EMIT identityChanged();
}

void DeviceSession::release()
{
    // Pending input is flushed before closing, and the link is unbound before the off-line
    // signals.
    device_.flushInput();
    device_.close();
    link_.setDevice(nullptr);
    Q_EMIT trayChanged(false, trayHint());
    Q_EMIT balloonRequested({Balloon::Kind::Error, branding_.title + QStringLiteral(" Information"),
                             branding_.title + QStringLiteral(" 已中斷連線！")});
    setOffLine();
}

void DeviceSession::setOffLine()
{
    // A second release, or a release before any take, emits nothing here.
    if (!onLine_)
        return;
    onLine_ = false;
    Q_EMIT onLineChanged(false);
}

void DeviceSession::probeFaultChanged(bool shown)
{
    if (shown)
        Q_EMIT balloonRequested({Balloon::Kind::Error,
                                 branding_.title + QStringLiteral(" Information"),
                                 branding_.product + QStringLiteral(" 檢測棒異常！請檢查..")});
    else
        Q_EMIT balloonHidden();
}

QString DeviceSession::trayHint() const
{
    // Reads isPluggedIn at the moment of the call, so the hints from take and from release each
    // show the state at that time.
    return branding_.maker + QLatin1Char('\n') + branding_.product +
           (device_.isPluggedIn() ? QStringLiteral(" is on-line.")
                                  : QStringLiteral(" is off-line !!"));
}

FullScalePair DeviceSession::probeFullScale() const
{
    return {settings_.fullScaleCount(false, false), settings_.fullScaleCount(false, true)};
}

FullScalePair DeviceSession::patchFullScale() const
{
    return {settings_.fullScaleCount(true, false), settings_.fullScaleCount(true, true)};
}

FullScalePair DeviceSession::fullScaleInForce(bool patchChannel) const
{
    // When model_ is set, the instrument's own pair applies to both channels; otherwise the
    // settings' pair for the chosen channel applies.
    if (model_)
        return modelFullScale_;
    return patchChannel ? patchFullScale() : probeFullScale();
}

} // namespace vyra
