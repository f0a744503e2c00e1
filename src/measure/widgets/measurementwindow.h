#pragma once

#include "measure/measurementsession.h"

#include <QDialog>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QDoubleSpinBox;
class QTableWidget;
class QToolButton;
class QMenu;

namespace vyra {

struct Workspace;
struct FullScalePair;

// What the measurement window opens and asks outside itself. An opener left
// empty keeps its tool-bar entry disabled with a hint that the function is
// not available yet. Each opener shows its window modally over `parent` and
// returns when it has closed.
struct MeasurementWindowLinks
{
    std::function<void(QWidget* parent)> openAnalysis; // "能量分析"
    std::function<void(QWidget* parent)> openSave;     // "儲存資料"
    std::function<void(QWidget* parent)> openBrowse;   // "讀取資料": may load a measurement
    std::function<void(QWidget* parent)> openCompare;  // "能量比對"
    // Whether the instrument is on-line; without it, the link's open device.
    std::function<bool()> instrumentOnLine;
    // Full-scale counts of a register-calibrated instrument (see the session).
    std::function<std::optional<FullScalePair>()> modelFullScale;
    // The analysis window's chart choice goes back to its first chart.
    std::function<void()> resetAnalysisCharts;
    // The point pictures delivered with the program (share/vyra/Data), read
    // when the data folder's "Data" lacks a picture.
    QString installedPictures;
};

// MeasurementWindow, "經絡測量": measures the 24 points and holds the measurement in
// hand. The session does the measuring; the window shows it and passes on
// the operator's actions.
class MeasurementWindow : public QDialog
{
    Q_OBJECT
public:
    MeasurementWindow(Workspace& workspace, MeasurementWindowLinks links,
                      QWidget* parent = nullptr);
    ~MeasurementWindow() override;

    MeasurementSession& session() { return *session_; }
    QTableWidget* grid() const { return valuesGrid_; }
    bool holdsData() const { return holdsData_; }
    bool qualityView() const { return qualityView_; }
    QString avgText() const;
    QString statusText() const;
    enum class Tool
    {
        Measure,
        Stop,
        Analyse,
        Save,
        Read,
        Clear,
        ManualEntry,
        Compare,
        Leave
    };
    QToolButton* toolButton(Tool tool) const;
    // The number displays under the chart and the lift countdown.
    enum class Display
    {
        Remaining,   // 測量進度
        Measured,    // 測量值
        Compensated, // 補償值
        Stability,   // 測量檢定
        Countdown
    };
    QLabel* display(Display which) const;
    // How often the balance chart has been painted on screen.
    int chartPaintCount() const;
    // The balance chart as the window draws it.
    QImage chartImage(const QSize& size) const;
    QString pictureFile() const { return pictureFile_; }

    // Tool-bar actions, also reachable from tests.
    void startMeasuring();      // 經絡測量
    void stopMeasuring();       // 停止測量
    void analyseMeasurement();  // 能量分析
    void saveMeasurement();     // 儲存資料
    void readRecords();         // 讀取資料
    void clearMeasurement();    // 清除數據
    void enterByHand();         // 數據輸入
    void compareMeasurements(); // 能量比對
    void setQualityView(bool on);
    void setPotential(bool high);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    class ChartView;
    class ValueBar;
    void buildUi();
    QToolButton* optionButton(const QString& hint, const QStringList& choices, int current,
                              std::function<void(int)> chosen);
    void setOptionText(QToolButton* b, const QString& text);
    bool checkOnLine();
    void refreshGrid();
    void refreshToolBar();
    void refreshSubject();
    void refreshDateFields();
    void refreshDisplays();
    void requestFrame();
    void drawFrame();
    void showPoint(int sequence);
    void clearPointTexts();
    void onPhase(MeasurementSession::Phase phase);
    void onPointStored(int point);
    void lockOptions(bool locked);
    void updateLdsDss();
    void runHidden(const std::function<void()>& fn);

    Workspace& ws_;
    MeasurementWindowLinks links_;
    std::unique_ptr<MeasurementSession> session_;
    bool holdsData_ = false;
    bool qualityView_ = false;
    bool measuring_ = false;
    QString pictureFile_;
    int shownStability_ = -1;
    int shownLamp_ = -1;
    // The frame of the displays and the chart.
    static constexpr qint64 FrameMs = 40;
    qint64 lastFrame_ = std::numeric_limits<qint64>::min() / 2;
    int framePending_ = 0;
    bool displaysDue_ = false;
    bool traceDue_ = false;

    QToolButton* measureButton_ = nullptr;
    QToolButton* stopButton_ = nullptr;
    QToolButton* analyseButton_ = nullptr;
    QToolButton* saveButton_ = nullptr;
    QToolButton* readButton_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QToolButton* manualEntryButton_ = nullptr;
    QToolButton* compareButton_ = nullptr;
    QToolButton* leaveButton_ = nullptr;
    QTableWidget* valuesGrid_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* viewToggle_ = nullptr;
    QToolButton* sexButton_ = nullptr;
    QToolButton* soundButton_ = nullptr;
    QToolButton* potentialButton_ = nullptr;
    QToolButton* pictureButton_ = nullptr;
    QToolButton* modeButton_ = nullptr;
    QToolButton* inputButton_ = nullptr;
    QToolButton* procedureButton_ = nullptr;
    QDoubleSpinBox* ldsBox_ = nullptr;
    QDoubleSpinBox* dssBox_ = nullptr;
    QSlider* sensitivitySlider_ = nullptr;
    QDoubleSpinBox* sensitivityBox_ = nullptr;
    QLabel* gridCaption_ = nullptr;
    QLabel* avg_ = nullptr;
    QLabel* position_ = nullptr;
    QLabel* meridianName_ = nullptr;
    QLabel* pointName_ = nullptr;
    QLabel* englishName_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* pictureCaption_ = nullptr;
    ChartView* chart_ = nullptr;
    QLabel* samplingRate_ = nullptr;
    QLabel* remaining_ = nullptr;
    QLabel* measured_ = nullptr;
    QLabel* compensated_ = nullptr;
    QLabel* stability_ = nullptr;
    ValueBar* timeBar_ = nullptr;
    ValueBar* measuredBar_ = nullptr;
    ValueBar* compensatedBar_ = nullptr;
    ValueBar* stabilityBar_ = nullptr;
    QLabel* countdown_ = nullptr;
    QLabel* lamp_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* age_ = nullptr;
    QLabel* subjectNumber_ = nullptr;
    QLabel* subjectName_ = nullptr;
    QLabel* subjectBirthday_ = nullptr;
    QLabel* subjectAge_ = nullptr;
    QLabel* subjectPhone_ = nullptr;
    QLabel* status_ = nullptr;
};

// The factory the main window opens "經絡測量" with.
std::unique_ptr<QDialog> createMeasurementWindow(Workspace& workspace, QWidget* parent,
                                                 MeasurementWindowLinks links);

} // namespace vyra
