#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vyra {

// The HID layer under the instrument link. One object stands for the
// instrument's place on the bus: it finds the instrument (vendor 0xC925,
// product 0xA13F) and takes it for exclusive use, writes output reports,
// delivers input reports and tells when HID devices come and go.
//
// Implementations: the USB backend (hidraw) and the simulated instrument.
class HidDevice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Looks for an attached instrument and takes it. True when it is open
    // afterwards; otherwise errorString() may say why (for instance that
    // another running program holds it).
    virtual bool open() = 0;
    // Releases the instrument; nothing when none is open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Whether the open instrument is still attached.
    virtual bool isPluggedIn() const = 0;

    // Report lengths from the device's capabilities, report ID byte included;
    // 0 while closed.
    virtual int inputReportLength() const = 0;
    virtual int outputReportLength() const = 0;

    // Writes one output report (byte 0 is the report ID) and blocks until it
    // has gone out. False on failure.
    virtual bool writeReport(const QByteArray& report) = 0;
    // Drops input reports that arrived but have not been delivered yet.
    virtual void flushInput() = 0;
    // The USB string descriptor `index` of the open device; empty when it
    // cannot be read.
    virtual QString stringDescriptor(int index) = 0;

    virtual QString errorString() const { return {}; }

    // Why the last open() failed, for the user.
    enum class OpenProblem
    {
        None,
        NotAttached,  // no instrument on the bus
        InUse,        // another running program holds it
        NoPermission, // the device node may not be opened (udev rule missing)
        Other,
    };
    virtual OpenProblem openProblem() const { return OpenProblem::None; }

Q_SIGNALS:
    // The data bytes of one input report (after the report ID), on the
    // thread of this object. The device delivers the next report only after
    // the connected slots have returned.
    void inputReport(const QByteArray& data);
    // An HID device was attached or removed; not necessarily the instrument.
    void deviceChanged();
};

} // namespace vyra
