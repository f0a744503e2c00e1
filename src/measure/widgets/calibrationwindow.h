#pragma once

#include "measure/calibration.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QToolButton;
class QWidget;

namespace vyra {

struct Workspace;

// What the calibration window asks outside itself.
struct CalibrationWindowLinks
{
    // Whether the instrument is on-line; without it, the link's open device.
    std::function<bool()> instrumentOnLine;
    // Full-scale counts of a register-calibrated instrument; empty for any
    // other instrument.
    std::function<std::optional<FullScalePair>()> modelFullScale;
};

// CalibrationWindow, "DCS 數位校準": calibrates the instrument against the
// reference of its metal grip. The calibration does the work; the window
// shows it and passes on the operator's actions.
class CalibrationWindow : public QDialog
{
    Q_OBJECT
public:
    CalibrationWindow(Workspace& workspace, CalibrationWindowLinks links,
                      QWidget* parent = nullptr);
    ~CalibrationWindow() override;

    Calibration& calibration() { return *calibration_; }
    enum class Tool
    {
        Start,
        Stop,
        Target,
        Sound,
        Leave
    };
    QToolButton* toolButton(Tool tool) const;
    bool trimPanelShown() const;
    QString displayText(bool high) const;
    QString statusText() const;

    void startCalibration(); // 開始校準
    void stopCalibration();  // 停止校準
    void chooseTarget(Calibration::Target target);
    void chooseSound(Calibration::Sound sound);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class ChartView;
    void buildUi();
    void refresh();
    void refreshTools();
    void blink();

    Workspace& ws_;
    CalibrationWindowLinks links_;
    std::unique_ptr<Calibration> calibration_;
    bool running_ = false;
    bool blinkOn_ = true;

    QToolButton* startButton_ = nullptr;
    QToolButton* stopButton_ = nullptr;
    QToolButton* targetButton_ = nullptr;
    QToolButton* soundButton_ = nullptr;
    QToolButton* leaveButton_ = nullptr;
    ChartView* standardChart_ = nullptr;
    ChartView* highChart_ = nullptr;
    struct RowWidgets
    {
        QLabel* lamp = nullptr;
        QProgressBar* bar = nullptr;
        QLabel* display = nullptr;
    };
    RowWidgets standardRow_;
    RowWidgets highRow_;
    std::array<QLabel*, 4> countdownLamps_{};
    QLabel* countdown_ = nullptr;
    QLabel* standardPair_ = nullptr;
    QLabel* highPair_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* meters_ = nullptr;
    QProgressBar* standardMeter_ = nullptr;
    QProgressBar* highMeter_ = nullptr;
    QWidget* trimPanel_ = nullptr;
    std::array<QLabel*, 4> previousTrims_{};
    std::array<QLabel*, 4> currentTrims_{};
};

std::unique_ptr<QDialog> createCalibrationWindow(Workspace& workspace, QWidget* parent,
                                                 CalibrationWindowLinks links);

} // namespace vyra
