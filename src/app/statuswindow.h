#pragma once

#include "device/startupcheck.h"
#include "store/startupcheck.h"

#include <QDialog>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vyra {

class Clock;
class DeviceSession;
class InstrumentLink;

// "系統狀態設定": the start-up status window. It shows the instrument check
// with its lamp test and then the database check; both do their work in
// widget-free objects, the window only displays them. It closes by itself
// after a successful check; otherwise its exit button ends the program.
class StatusWindow : public QDialog
{
    Q_OBJECT
public:
    StatusWindow(DeviceSession& session, InstrumentLink& link, Clock& clock,
                 const DataFolder& folder, QWidget* parent = nullptr);

    // The folder of the delivered database files (empty: found as installed).
    void setDeliveredFolder(const QString& dir) { delivered_ = dir; }
    // The instrument is the simulated one: the window says so.
    void setSimulated(bool simulated);
    // What a user without an instrument can do instead, under the message
    // that none is attached.
    static QString tryTheSimulatorText();

    // Runs both checks; returns whether the system is ready (instrument
    // on-line and databases usable).
    bool runChecks();

    const StartupState& deviceState() const { return device_.state(); }
    QString statusLine() const;
    QPushButton* exitButton() const { return exit_; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override; // Escape does not close it

private:
    void showDevice(const StartupState& s);
    void setLamp(int i, const QColor& c);
    void finishOk(bool fade);

    DeviceSession& session_;
    Clock& clock_;
    DataFolder folder_;
    QString delivered_;
    StartupCheck device_;
    bool started_ = false;
    std::array<QLabel*, 7> lamps_{};
    QLabel* lampLabel_ = nullptr;
    QLabel* serial_ = nullptr;
    QLabel* hardware_ = nullptr;
    QLabel* blink_ = nullptr;
    QTimer* blinkTimer_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* simulatedMark_ = nullptr;
    bool simulated_ = false;
    QPushButton* exit_ = nullptr;
};

} // namespace vyra
