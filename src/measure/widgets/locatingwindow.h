#pragma once

#include "measure/locating.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace vyra {

struct Workspace;

// What the locating window asks outside itself.
struct LocatingWindowLinks
{
    // Whether the instrument is on-line; without it, the link's open device.
    std::function<bool()> instrumentOnLine;
    // Full-scale counts of a register-calibrated instrument; empty for any
    // other instrument.
    std::function<std::optional<FullScalePair>()> modelFullScale;
};

// LocatingWindow, "穴道定位": finds an acupoint by its conductance. The
// locating run does the work; the window shows it and passes on the
// operator's actions, which act during the run.
class LocatingWindow : public QDialog
{
    Q_OBJECT
public:
    LocatingWindow(Workspace& workspace, LocatingWindowLinks links, QWidget* parent = nullptr);
    ~LocatingWindow() override;

    Locating& locating() { return *locating_; }
    enum class Tool
    {
        Start,
        Stop,
        Clear,
        Leave
    };
    QToolButton* toolButton(Tool tool) const;
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* locateButton() const { return locateButton_; }
    QCheckBox* potentialBox() const { return highPotential_; }
    QString stateText() const;

    void startLocating(); // 開始定位
    void stopLocating();  // 停止定位
    void clearHighest();  // 清除數據

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class SegmentMeter;
    class BalanceMeter;
    void buildUi();
    void refresh();
    void refreshTools();
    void blink();

    Workspace& ws_;
    LocatingWindowLinks links_;
    std::unique_ptr<Locating> locating_;
    bool blinkOn_ = true;

    QToolButton* startButton_ = nullptr;
    QToolButton* stopButton_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QToolButton* leaveButton_ = nullptr;
    QLabel* current_ = nullptr;
    QProgressBar* currentBar_ = nullptr;
    QLabel* currentLamp_ = nullptr;
    QLabel* highest_ = nullptr;
    QProgressBar* highestBar_ = nullptr;
    QLabel* highestLamp_ = nullptr;
    SegmentMeter* segment_ = nullptr;
    QLabel* stateLamp_ = nullptr;
    QLabel* state_ = nullptr;
    BalanceMeter* balance_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* locateButton_ = nullptr;
    QLabel* searchLamp_ = nullptr;
    QLabel* locateLamp_ = nullptr;
    QCheckBox* sound_ = nullptr;
    QCheckBox* keep_ = nullptr;
    QCheckBox* highPotential_ = nullptr;
    QSpinBox* sensitivity_ = nullptr;
    QLabel* potentialLamp_ = nullptr;
    QLabel* potentialText_ = nullptr;
};

std::unique_ptr<QDialog> createLocatingWindow(Workspace& workspace, QWidget* parent,
                                              LocatingWindowLinks links);

} // namespace vyra
