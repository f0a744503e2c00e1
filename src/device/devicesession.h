#pragma once

#include "device/hiddevice.h"
#include "device/protocol.h"

#include <QObject>
#include <QString>

namespace vyra {

class HidDevice;
class InstrumentLink;
class Settings;

// The texts of the tray hint and balloons that name the product. The
// program sets its own; these stand in until it does.
struct SessionBranding
{
    QString title = QStringLiteral("VYRA");
    QString product = QStringLiteral("V.Y.R.A.");
    QString maker = QStringLiteral("Torvix");
};

// A tray balloon to show.
struct Balloon
{
    enum class Kind
    {
        Information,
        Error
    };
    Kind kind = Kind::Information;
    QString title;
    QString text;
    int durationMs = 10000;
};

// The instrument session: taking the instrument when it is attached,
// releasing it when it is removed, the on-line flag that every measuring
// function checks, the identity read when it comes on-line and the
// full-scale counts in force. It shows nothing itself: the tray follows its
// signals.
class DeviceSession : public QObject
{
    Q_OBJECT
public:
    DeviceSession(HidDevice& device, InstrumentLink& link, const Settings& settings,
                  QObject* parent = nullptr);
    ~DeviceSession() override;

    void setBranding(const SessionBranding& branding) { branding_ = branding; }
    const SessionBranding& branding() const { return branding_; }

    // Registers for device changes and searches once at once: an instrument
    // that is already attached is found, without the "connected" balloon.
    void start();
    // The device-change handler: takes an attached instrument when none is
    // open, releases the open one when it is gone, else does nothing.
    void HidCtlDeviceChange();

    bool InstrumentOnLine() const { return onLine_; }
    // Clears InstrumentOnLine (the start-up check found the instrument
    // unusable, or its exit button was pressed). The device stays taken.
    void setOffLine();
    // An instrument is taken (it may still be unusable).
    bool instrumentOpen() const;
    // Why the last search took nothing (for instance: held by another
    // running program); empty when it found none or took one.
    const QString& searchError() const { return searchError_; }
    HidDevice::OpenProblem openProblem() const { return device_.openProblem(); }

    // Identity, read when the instrument came on-line.
    const QString& HardwareVersion() const { return hardwareVersion_; }
    bool RegisterCalibratedModel() const { return model_; }
    const QString& SerialNumber() const { return serialNumber_; }

    // Full-scale counts (standard, high). The model's pair comes from its
    // registers; the probe and patch pairs from the settings file.
    FullScalePair modelFullScale() const { return modelFullScale_; }
    FullScalePair probeFullScale() const;
    FullScalePair patchFullScale() const;
    // The pair a measuring function uses: the model's on a register-
    // calibrated instrument, else the patch pair when a patch channel is in
    // use, else the probe pair.
    FullScalePair fullScaleInForce(bool patchChannel) const;

    QString trayHint() const;
    HidDevice& device() const { return device_; }
    InstrumentLink& link() const { return link_; }

Q_SIGNALS:
    void onLineChanged(bool onLine);
    void trayChanged(bool onLine, const QString& hint);
    void balloonRequested(const vyra::Balloon& balloon);
    void balloonHidden();
    // Hardware version, model flag, serial number or model counts were read.
    void identityChanged();

private:
    void take(bool firstSearch);
    void release();
    void probeFaultChanged(bool shown);

    HidDevice& device_;
    InstrumentLink& link_;
    const Settings& settings_;
    SessionBranding branding_;
    bool started_ = false;
    bool onLine_ = false;
    QString searchError_;
    QString hardwareVersion_;
    bool model_ = false;
    QString serialNumber_;
    FullScalePair modelFullScale_{ModelFullScaleDefault, ModelFullScaleDefault};
};

} // namespace vyra
