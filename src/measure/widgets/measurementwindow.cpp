/*
 * Builds the measuring dialog and keeps it in step with a MeasurementSession that it owns: a tool
 * bar of commands, the subject's fields, the measuring options, a 2 by 12 grid of values or
 * quality scores, the balance chart, the current point's picture and names, and text displays with
 * bars. The session does the measuring and reports through signals; the window marks the displays
 * or the trace as due and draws them in throttled frames on the workspace clock. The workspace's
 * current measurement and subject are the shared state, and the grid, date fields and tool bar are
 * read again from them after each command that may change them. The flags measuring_ and
 * holdsData_ decide which commands are enabled, and the commands that open other windows go
 * through optional links, whose absence leaves their buttons disabled.
 */
#include "measure/widgets/measurementwindow.h"

#include "core/daynumber.h"
#include "core/formats.h"
#include "core/securemode.h"
#include "core/widgets/icons.h"
#include "core/widgets/messagedialog.h"
#include "core/widgets/simulatedmark.h"
#include "core/workspace.h"
#include "device/instrumentlink.h"
#include "measure/pointpicture.h"
#include "measure/widgets/manualentrywindow.h"

#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <limits>
#include <utility>

namespace vyra {

namespace {

// Appended to the tool tip of a command whose link is empty, so the disabled button tells why.
const QString NotYet = QStringLiteral("（此功能尚未提供）");
// Asked before clearMeasurement wipes the measurement in hand and the subject; only a yes from the
// dialog goes on.
const QString ClearQuestion =
    QStringLiteral("確定要清除視窗中的經絡能量數據嗎?\r\n "
                   "(本功能只會清除視窗表格中的資料，不會影響已經儲存的病歷資料)");
const QColor StabilityGreen{53, 210, 45};
const QColor BarYellow{255, 193, 64};

// Age in years of 365 days between two day numbers, e.g. from 36500 to 40150 is 3650 days, giving
// 10. Empty when the birthday is not usable in this window or the end day is zero or negative.
QString ageText(double from, double to)
{
    if (!birthdayKnown(from, BirthdayUse::MeasurementWindow) || to <= 0)
        return {};
    return Format::fixed((to - from) / 365.0, 3, 1);
}

// A display whose text changes with every frame keeps one size, so that a new
// text repaints the display alone and never lays out the window again.
void fixSize(QLabel* label, const QString& widest)
{
    // The current text is kept so the label shows it again after being measured with the widest
    // text.
    const QString text = label->text();
    // Polishing first applies the style sheet, so a label named "display" is measured in its
    // monospace 15px font and not in the default one.
    label->ensurePolished();
    label->setText(widest);
    // expandedTo keeps any minimum width set before, such as the 64 of the value displays, when
    // the widest text needs less.
    label->setFixedSize(label->sizeHint().expandedTo(label->minimumSize()));
    label->setText(text);
}

// Setting an equal text would still repaint the label, and this runs on every frame, so unchanged
// texts are skipped.
void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// The tile of a tool-bar command: the character that says what it does, in
// the colour of its kind (measuring blue, records green, leaving purple).
QString toolGlyph(const QString& caption)
{
    // Captions not in this table fall back to their first non-blank character.
    static const std::pair<const char*, const char*> glyphs[] = {
        {"經絡測量", "測"}, {"停止測量", "停"}, {"能量分析", "析"},
        {"儲存資料", "存"}, {"讀取資料", "讀"}, {"清除數據", "清"},
        {"數據輸入", "輸"}, {"能量比對", "比"}, {"離  開", "離"}};
    for (const auto& [text, glyph] : glyphs)
        if (caption == QString::fromUtf8(text))
            return QString::fromUtf8(glyph);
    return caption.trimmed().left(1);
}

QColor toolColour(const QString& caption)
{
    // The checks run in this order, so a caption is coloured by the first rule it meets; the two
    // captions containing "資料" come out green, those starting with "停" or "清" orange, the rest
    // blue.
    if (caption.startsWith(QStringLiteral("離")))
        return QColor(120, 60, 170);
    if (caption.contains(QStringLiteral("資料")))
        return QColor(40, 150, 80);
    if (caption.startsWith(QStringLiteral("停")) || caption.startsWith(QStringLiteral("清")))
        return QColor(220, 120, 30);
    return QColor(30, 90, 200);
}

} // namespace

// A bar under a display: 0 to 100 per cent of its width in its colour. A new
// value is drawn with the window's next paint, together with everything else
// that changed, never on its own.
class MeasurementWindow::ValueBar : public QWidget
{
public:
    // The fixed height and the horizontal stretch let a bar fill its two grid columns under its
    // display.
    ValueBar(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour)
    {
        setFixedHeight(14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Opaque painting is declared because paintEvent fills every pixel, so Qt need not clear
        // the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int value() const { return value_; }
    void setValue(int value)
    {
        // Out-of-range values are clamped, e.g. 130 shows as a full bar and -5 as an empty one; an
        // unchanged value asks for no repaint.
        value = std::clamp(value, 0, 100);
        if (value == value_)
            return;
        value_ = value;
        update();
    }
    void setColour(const QColor& colour)
    {
        if (colour == colour_)
            return;
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect inside = rect().adjusted(1, 1, -1, -1);
        p.fillRect(rect(), QColor(0x80, 0x90, 0xb0));
        p.fillRect(inside, QColor(0xf4, 0xf6, 0xfb));
        // The filled width uses integer division, e.g. an inside width of 98 at value 50 gives 49
        // pixels, and 0 draws nothing.
        p.fillRect(QRect(inside.topLeft(), QSize(inside.width() * value_ / 100, inside.height())),
                   colour_);
    }

private:
    QColor colour_;
    int value_ = 0;
};

// The balance chart: the session's trace drawn by the shared painter. It is
// repainted on the window's frames (see requestFrame), and keeps the grid,
// which changes only with the size and the point time, in a pixmap.
class MeasurementWindow::ChartView : public QWidget
{
public:
    // Holds a reference to the session, which the window owns for longer than this child widget
    // lives.
    ChartView(const MeasurementSession& s, QWidget* parent) : QWidget(parent), session_(s)
    {
        setMinimumSize(320, 170);
        setToolTip(QStringLiteral("測量平衡圖"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Counts paint events, so a caller can see how many repaints the frame throttling let through.
    int paintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints_;
        const BalanceTrace& trace = session_.trace();
        const qreal ratio = devicePixelRatioF();
        // The grid pixmap is drawn again only when the widget's size in device pixels, the
        // measuring flag or the point time differ from those it was drawn for; e.g. 320 by 170 at
        // a ratio of 1.5 needs a 480 by 255 pixmap. Otherwise only the trace is painted over the
        // cached grid.
        if (grid_.size() != size() * ratio || gridMeasuring_ != trace.measuring ||
            gridPointTime_ != trace.pointTimeMs) {
            grid_ = QPixmap(size() * ratio);
            // With the ratio set, the pixmap is drawn and later placed in logical coordinates, so
            // rect() covers it exactly.
            grid_.setDevicePixelRatio(ratio);
            QPainter gp(&grid_);
            paintBalanceChartGrid(gp, rect(), trace);
            gridMeasuring_ = trace.measuring;
            gridPointTime_ = trace.pointTimeMs;
        }
        QPainter p(this);
        p.drawPixmap(0, 0, grid_);
        paintBalanceChartTrace(p, rect(), trace);
    }

private:
    const MeasurementSession& session_;
    int paints_ = 0;
    QPixmap grid_;
    bool gridMeasuring_ = false;
    // -1 means no grid has been drawn yet, so the first paint always builds one.
    int gridPointTime_ = -1;
};

MeasurementWindow::MeasurementWindow(Workspace& workspace, MeasurementWindowLinks links,
                                     QWidget* parent)
    : QDialog(parent), ws_(workspace), links_(std::move(links))
{
    setObjectName(QStringLiteral("MeasurementWindow"));
    setWindowTitle(QStringLiteral("經絡測量"));
    // The session reaches the user and the other windows only through these services, so the
    // questions it asks are shown as dialogs over this window.
    SessionServices services;
    services.ask = [this](MessageKind kind, const QString& text) {
        return ShowMessageDialog(kind, text, this);
    };
    services.modelFullScale = links_.modelFullScale;
    services.resetAnalysisCharts = links_.resetAnalysisCharts;
    services.onLine = links_.instrumentOnLine;
    // The session is made before buildUi, which reads its options and hands it to the chart.
    session_ = std::make_unique<MeasurementSession>(ws_, services, this);
    buildUi();

    connect(session_.get(), &MeasurementSession::phaseChanged, this, &MeasurementWindow::onPhase);
    connect(session_.get(), &MeasurementSession::pointChanged, this, &MeasurementWindow::showPoint);
    connect(session_.get(), &MeasurementSession::pointStored, this,
            &MeasurementWindow::onPointStored);
    // Display and trace changes only mark what is due; requestFrame decides when they are drawn,
    // so a burst of readings costs at most one redraw per frame time.
    connect(session_.get(), &MeasurementSession::displayChanged, this, [this] {
        displaysDue_ = true;
        requestFrame();
    });
    connect(session_.get(), &MeasurementSession::traceChanged, this, [this] {
        traceDue_ = true;
        requestFrame();
    });
    // A cleared measurement leaves no data to save or clear, and the grid and date fields go
    // blank.
    connect(session_.get(), &MeasurementSession::measurementCleared, this, [this] {
        holdsData_ = false;
        refreshDateFields();
        refreshGrid();
    });

    // Opening: the measurement in hand and its subject.
    valuesGrid_->setEnabled(false);
    // The grid opens disabled and in the value view; it is enabled only while a measurement runs.
    setQualityView(false);
    holdsData_ = !ws_.measurement.isEmpty();
    refreshDateFields();
    refreshSubject();
    refreshToolBar();
    clearPointTexts();
    refreshDisplays();
}

MeasurementWindow::~MeasurementWindow()
{
    // A scheduled frame captures this window, so it is cancelled before the window goes away.
    if (framePending_)
        ws_.clock.cancel(framePending_);
}

// A reading arrives every few milliseconds while a point is measured, and
// each changes the displays and the trace. The window shows them at most
// FrameMs apart on the workspace clock: a change after a quiet spell shows at
// once, later ones are drawn together by one frame at the end of the frame
// time.
void MeasurementWindow::requestFrame()
{
    // With a frame already scheduled, the new change is drawn by it, since the flags it reads are
    // already set.
    if (framePending_)
        return;
    const qint64 now = ws_.clock.now();
    // For instance, with lastFrame_ at 1000, now at 1010 and a FrameMs of 40, the change is not
    // drawn at once; the frame is scheduled 1000 + 40 - 1010 = 30 later, at 1040.
    if (now - lastFrame_ >= FrameMs) {
        drawFrame();
        return;
    }
    framePending_ = ws_.clock.schedule(lastFrame_ + FrameMs - now, [this] {
        // Cleared before drawing, so a change during or after this frame can schedule the next
        // one.
        framePending_ = 0;
        drawFrame();
    });
}

void MeasurementWindow::drawFrame()
{
    // The time is taken when the frame starts, which the next requestFrame measures its gap from.
    lastFrame_ = ws_.clock.now();
    if (displaysDue_) {
        displaysDue_ = false;
        refreshDisplays();
    }
    if (traceDue_) {
        traceDue_ = false;
        // update only schedules a repaint of the chart, which then paints the trace over its
        // cached grid.
        chart_->update();
    }
}

QToolButton* MeasurementWindow::optionButton(const QString& hint, const QStringList& choices,
                                             int current, std::function<void(int)> chosen)
{
    // A button whose menu pops up at once; choosing an entry shows its text on the button and then
    // passes its index to chosen.
    auto* b = new QToolButton(this);
    b->setToolTip(hint);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(92);
    auto* menu = new QMenu(b);
    for (int i = 0; i < choices.size(); ++i) {
        QAction* a = menu->addAction(choices[i]);
        // Each action captures its own index and text, so the callback receives the position in
        // choices, starting at 0.
        connect(a, &QAction::triggered, b, [this, b, text = choices[i], i, chosen] {
            setOptionText(b, text);
            chosen(i);
        });
    }
    b->setMenu(menu);
    // An index outside choices yields an empty string from value, leaving the button without text.
    setOptionText(b, choices.value(current));
    return b;
}

void MeasurementWindow::setOptionText(QToolButton* b, const QString& text)
{
    b->setText(text.trimmed().isEmpty() ? text : text);
}

void MeasurementWindow::buildUi()
{
    setStyleSheet(QStringLiteral(
        "MeasurementWindow{background:#eef1f8;} QLabel#display{background:black;color:#40ff40;"
        "font-family:monospace;font-size:15px;padding:1px 4px;border:1px solid #506080;}"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 4, 6, 4);
    root->setSpacing(4);

    // Tool bar.
    auto* bar = new QToolBar(this);
    Icons::styleToolBar(bar);
    // Makes one tool-bar button with its tile, hint and click handler; the object name lets the
    // button be found by name.
    const auto tool = [&](const char* name, const QString& caption, const QString& hint,
                          std::function<void()> slot) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        Icons::setToolTile(b, toolGlyph(caption), toolColour(caption));
        b->setToolTip(hint);
        b->setMinimumWidth(74);
        connect(b, &QToolButton::clicked, this, [slot] { slot(); });
        bar->addWidget(b);
        return b;
    };
    measureButton_ = tool("measureButton", QStringLiteral("經絡測量"),
                          QStringLiteral("經絡能量數據測量"), [this] { startMeasuring(); });
    stopButton_ = tool("stopButton", QStringLiteral("停止測量"), QStringLiteral("停止經絡能量測量"),
                       [this] { stopMeasuring(); });
    analyseButton_ = tool("analyseButton", QStringLiteral("能量分析"),
                          QStringLiteral("經絡能量分析"), [this] { analyseMeasurement(); });
    saveButton_ = tool("saveButton", QStringLiteral("儲存資料"),
                       QStringLiteral("儲存表格中的能量數據"), [this] { saveMeasurement(); });
    readButton_ = tool("readButton", QStringLiteral("讀取資料"),
                       QStringLiteral("讀取資料庫中的數據"), [this] { readRecords(); });
    clearButton_ = tool("clearButton", QStringLiteral("清除數據"),
                        QStringLiteral("清除表格中的能量數據"), [this] { clearMeasurement(); });
    manualEntryButton_ = tool("manualEntryButton", QStringLiteral("數據輸入"),
                              QStringLiteral("人工輸入數據"), [this] { enterByHand(); });
    compareButton_ = tool("compareButton", QStringLiteral("能量比對"),
                          QStringLiteral("能量比對系統"), [this] { compareMeasurements(); });
    leaveButton_ = tool("leaveButton", QStringLiteral("離  開"), QStringLiteral("離開經絡量測系統"),
                        [this] { close(); });
    // A command whose link is empty gets the note in its tool tip; refreshToolBar keeps these
    // buttons disabled.
    const std::pair<QToolButton*, bool> seams[] = {{analyseButton_, bool(links_.openAnalysis)},
                                                   {saveButton_, bool(links_.openSave)},
                                                   {readButton_, bool(links_.openBrowse)},
                                                   {compareButton_, bool(links_.openCompare)}};
    for (const auto& [b, available] : seams)
        if (!available)
            b->setToolTip(b->toolTip() + NotYet);
    root->addWidget(bar);

    // Subject.
    auto* subject = new QHBoxLayout;
    // Each subject field is a caption followed by a white framed label of a minimum width; the
    // labels are filled by refreshSubject.
    const auto field = [&](const QString& caption, int width) {
        subject->addWidget(new QLabel(caption, this));
        auto* l = new QLabel(this);
        l->setFrameShape(QFrame::StyledPanel);
        l->setMinimumWidth(width);
        l->setStyleSheet(QStringLiteral("background:white;"));
        subject->addWidget(l);
        return l;
    };
    subjectNumber_ = field(QStringLiteral("編號:"), 90);
    subjectName_ = field(QStringLiteral("姓名:"), 90);
    subjectBirthday_ = field(QStringLiteral("生日:"), 80);
    subjectAge_ = field(QStringLiteral("年齡:"), 40);
    subjectPhone_ = field(QStringLiteral("電話:"), 100);
    // Choosing a sex writes straight into the workspace subject; index 0 is male.
    sexButton_ =
        optionButton(QStringLiteral("性別"), {QStringLiteral("男  性"), QStringLiteral("女  性")},
                     0, [this](int i) { ws_.subject.male = i == 0; });
    subject->addWidget(sexButton_);
    subject->addStretch();
    root->addLayout(subject);

    // Options.
    const MeasuringOptions o = session_->options();
    auto* options = new QHBoxLayout;
    // The chosen index maps back to the same order of sounds as the initial index built from the
    // options.
    soundButton_ = optionButton(
        QStringLiteral("檢測音效"),
        {QStringLiteral("標準音"), QStringLiteral("  單音"), QStringLiteral("  靜音")},
        o.sound == MeasuringOptions::Sound::Standard     ? 0
        : o.sound == MeasuringOptions::Sound::SingleTone ? 1
                                                         : 2,
        [this](int i) {
            using S = MeasuringOptions::Sound;
            session_->setSound(i == 0 ? S::Standard : i == 1 ? S::SingleTone : S::Mute);
        });
    // The potential starts from the measurement in hand, not from the options, since it is stored
    // with the measurement.
    potentialButton_ = optionButton(
        QStringLiteral("測量電位"), {QStringLiteral("標準電位"), QStringLiteral(" 高電位")},
        ws_.measurement.highPotential ? 1 : 0, [this](int i) { setPotential(i == 1); });
    pictureButton_ =
        optionButton(QStringLiteral("測定點圖示"),
                     {QStringLiteral(" 照 片"), QStringLiteral(" 圖 像"), QStringLiteral(" 合 成")},
                     o.pictureStyle - 1, [this](int i) {
                         ws_.settings.setInteger(Settings::PictureStyle, i + 1);
                         session_->reloadOptions();
                         // While measuring, the current point is shown again so that its picture
                         // loads in the new style.
                         if (measuring_)
                             showPoint(session_->sequence());
                     });
    modeButton_ = optionButton(QStringLiteral("檢測模式"),
                               {QStringLiteral(" 自 動"), QStringLiteral(" 手 動")},
                               o.automatic ? 0 : 1, [this](int i) {
                                   session_->setAutomatic(i == 0);
                                   refreshDisplays();
                               });
    inputButton_ = optionButton(QStringLiteral("測量訊號通道"),
                                {QStringLiteral("CPDM"), QStringLiteral("Channel 1"),
                                 QStringLiteral("Channel 2"), QStringLiteral("Channel 3"),
                                 QStringLiteral("Channel 4")},
                                o.input, [this](int i) { session_->setInput(i); });
    procedureButton_ = optionButton(QStringLiteral("檢測程序設定"),
                                    {QStringLiteral("預設程序"), QStringLiteral("自行定義")},
                                    o.customProcedure ? 1 : 0, [this](int i) {
                                        // The procedure index is stored as chosen; the LDS and DSS
                                        // boxes then show the times of that procedure and are
                                        // editable only for the custom one.
                                        ws_.settings.setInteger(Settings::MeasureProcedure, i);
                                        session_->reloadOptions();
                                        updateLdsDss();
                                        chart_->update();
                                    });
    for (QToolButton* b : {soundButton_, potentialButton_, pictureButton_, modeButton_,
                           inputButton_, procedureButton_})
        options->addWidget(b);
    // Makes a time box in seconds with one decimal; a change is stored in the setting numbered
    // line in milliseconds, to the tenth of a second.
    const auto timeBox = [&](const QString& caption, double lo, double hi, int line) {
        options->addWidget(new QLabel(caption, this));
        auto* box = new QDoubleSpinBox(this);
        box->setRange(lo, hi);
        box->setSingleStep(0.1);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" s"));
        connect(box, &QDoubleSpinBox::valueChanged, this, [this, box, line](double v) {
            // updateLdsDss disables the boxes while it fills them, so values set by the code are
            // not written back to the settings.
            if (!box->isEnabled())
                return;
            // Seconds become tenths and then milliseconds, e.g. 1.5 gives 15 and is stored as
            // 1500.
            ws_.settings.setInteger(line, int(std::lround(v * 10)) * 100);
            session_->reloadOptions();
            chart_->update();
        });
        options->addWidget(box);
        return box;
    };
    ldsBox_ = timeBox(QStringLiteral("LDS:"), 0.5, 10.0, Settings::LdsTime);
    dssBox_ = timeBox(QStringLiteral("DSS:"), 0.1, 10.0, Settings::DssTime);
    options->addWidget(new QLabel(QStringLiteral("測量靈敏度"), this));
    sensitivitySlider_ = new QSlider(Qt::Horizontal, this);
    // The slider holds tenths, 1 to 50, matching the box's 0.1 to 5.0.
    sensitivitySlider_->setRange(1, 50);
    sensitivitySlider_->setToolTip(QStringLiteral("測量靈敏度"));
    sensitivitySlider_->setMinimumWidth(90);
    sensitivityBox_ = new QDoubleSpinBox(this);
    sensitivityBox_->setRange(0.1, 5.0);
    sensitivityBox_->setSingleStep(0.1);
    sensitivityBox_->setDecimals(1);
    sensitivityBox_->setToolTip(QStringLiteral("default (1.0)"));
    // Both values are set before the two are connected, so opening the window does not write the
    // sensitivity back to the session.
    sensitivitySlider_->setValue(int(std::lround(o.sensitivity * 10)));
    sensitivityBox_->setValue(o.sensitivity);
    // The slider and the box follow each other: moving the slider to 23 sets the box to 2.3, which
    // sets the slider to 23 again with no further signal, since the value is unchanged, and gives
    // the session 2.3.
    connect(sensitivitySlider_, &QSlider::valueChanged, this,
            [this](int v) { sensitivityBox_->setValue(v / 10.0); });
    connect(sensitivityBox_, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        sensitivitySlider_->setValue(int(std::lround(v * 10)));
        session_->setSensitivity(v);
    });
    options->addWidget(sensitivitySlider_);
    options->addWidget(sensitivityBox_);
    options->addStretch();
    root->addLayout(options);
    // Fills the LDS and DSS boxes from the settings and sets whether they can be edited.
    updateLdsDss();

    // Grid, chart, point.
    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* gridHead = new QHBoxLayout;
    gridCaption_ = new QLabel(this);
    gridCaption_->setStyleSheet(QStringLiteral("font-weight:bold;"));
    viewToggle_ = new QPushButton(QStringLiteral("切換檢視"), this);
    viewToggle_->setToolTip(QStringLiteral("經絡能量測定值 / 測量檢定值"));
    connect(viewToggle_, &QPushButton::clicked, this, [this] { setQualityView(!qualityView_); });
    gridHead->addWidget(gridCaption_);
    gridHead->addStretch();
    gridHead->addWidget(new QLabel(QStringLiteral("Avg:"), this));
    avg_ = new QLabel(this);
    avg_->setMinimumWidth(48);
    gridHead->addWidget(avg_);
    gridHead->addWidget(viewToggle_);
    left->addLayout(gridHead);
    auto* halves = new QHBoxLayout;
    // The spacing lines the two captions up past the vertical header of the grid.
    halves->addSpacing(52);
    auto* hands = new QLabel(QStringLiteral("手部"), this);
    auto* feet = new QLabel(QStringLiteral("足部"), this);
    hands->setAlignment(Qt::AlignCenter);
    feet->setAlignment(Qt::AlignCenter);
    halves->addWidget(hands, 1);
    halves->addWidget(feet, 1);
    left->addLayout(halves);

    // Two rows, left and right side, by twelve columns; the cells are for display only and are
    // filled by refreshGrid.
    valuesGrid_ = new QTableWidget(2, 12, this);
    valuesGrid_->setObjectName(QStringLiteral("valuesGrid"));
    valuesGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    valuesGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    valuesGrid_->setVerticalHeaderLabels({QStringLiteral("左  側"), QStringLiteral("右  側")});
    QStringList names;
    for (int k = 1; k <= 12; ++k)
        names << MeridianTable(ws_.settings.tables().ColumnOrder(k)).Name;
    valuesGrid_->setHorizontalHeaderLabels(names);
    valuesGrid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    valuesGrid_->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    valuesGrid_->setFixedHeight(96);
    valuesGrid_->setMinimumWidth(560);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 12; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            valuesGrid_->setItem(r, c, item);
        }
    // Rows and columns start at 1 in the session; a point the session will not take puts the
    // selection back on the current one while measuring.
    connect(valuesGrid_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (session_->choosePoint(row + 1, column + 1))
            return;
        // Not choosable: keep the current point selected while measuring.
        if (measuring_)
            showPoint(session_->sequence());
    });
    left->addWidget(valuesGrid_);

    auto* chartBox = new QGroupBox(QStringLiteral("測量平衡圖"), this);
    auto* chartLayout = new QVBoxLayout(chartBox);
    chart_ = new ChartView(*session_, chartBox);
    chartLayout->addWidget(chart_, 1);
    auto* rate = new QHBoxLayout;
    rate->addWidget(new QLabel(QStringLiteral("Sampling Rate:"), chartBox));
    samplingRate_ = new QLabel(QStringLiteral("0"), chartBox);
    samplingRate_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The sampling rate and countdown change with every frame, so their size is fixed to that of
    // their widest text.
    fixSize(samplingRate_, QStringLiteral("00000"));
    rate->addWidget(samplingRate_);
    rate->addStretch();
    countdown_ = new QLabel(chartBox);
    countdown_->setObjectName(QStringLiteral("display"));
    countdown_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fixSize(countdown_, QStringLiteral("00.0 Sec"));
    rate->addWidget(countdown_);
    lamp_ = new QLabel(chartBox);
    lamp_->setFixedSize(18, 18);
    lamp_->setToolTip(QStringLiteral("測量燈號"));
    rate->addWidget(lamp_);
    chartLayout->addLayout(rate);
    left->addWidget(chartBox, 1);
    middle->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    auto* pointBox = new QGroupBox(QStringLiteral("測量狀態"), this);
    auto* pg = new QGridLayout(pointBox);
    const auto textRow = [&](int row, const QString& caption) {
        pg->addWidget(new QLabel(caption, pointBox), row, 0);
        auto* l = new QLabel(pointBox);
        l->setMinimumWidth(120);
        l->setStyleSheet(QStringLiteral("color:#1030a0;font-weight:bold;"));
        pg->addWidget(l, row, 1);
        return l;
    };
    position_ = textRow(0, QStringLiteral("測量位置:"));
    meridianName_ = textRow(1, QStringLiteral("經絡名稱:"));
    pointName_ = textRow(2, QStringLiteral("測定點名稱:"));
    right->addWidget(pointBox);
    englishName_ = new QLabel(this);
    englishName_->setAlignment(Qt::AlignCenter);
    picture_ = new QLabel(this);
    picture_->setToolTip(QStringLiteral("代表測定點圖示"));
    // The picture label has the fixed size of the point pictures.
    picture_->setFixedSize(PointPicture::Width, PointPicture::Height);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setFrameShape(QFrame::StyledPanel);
    pictureCaption_ = new QLabel(this);
    pictureCaption_->setAlignment(Qt::AlignCenter);
    right->addWidget(englishName_);
    right->addWidget(picture_, 0, Qt::AlignHCenter);
    right->addWidget(pictureCaption_);
    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    startButton_->setToolTip(QStringLiteral("啟動檢測功能"));
    startButton_->setEnabled(false);
    // Start is enabled only while measuring and when the session allows it; see refreshDisplays.
    connect(startButton_, &QPushButton::clicked, this, [this] { session_->pressStart(); });
    right->addWidget(startButton_);
    right->addStretch();
    middle->addLayout(right, 1);
    root->addLayout(middle, 1);

    // Displays and bars.
    auto* displays = new QGridLayout;
    // Each display takes two grid columns: caption at col * 2 and value at col * 2 + 1 in row 0,
    // with its bar across both in row 1.
    const auto display = [&](int col, const QString& caption, QLabel** value, ValueBar** barOut,
                             const QColor& colour) {
        displays->addWidget(new QLabel(caption, this), 0, col * 2);
        *value = new QLabel(QStringLiteral("0.0"), this);
        (*value)->setObjectName(QStringLiteral("display"));
        (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (*value)->setMinimumWidth(64);
        fixSize(*value, QStringLiteral("000.0"));
        displays->addWidget(*value, 0, col * 2 + 1);
        *barOut = new ValueBar(colour, this);
        displays->addWidget(*barOut, 1, col * 2, 1, 2);
    };
    display(0, QStringLiteral("測量進度:"), &remaining_, &timeBar_, QColor(80, 120, 255));
    display(1, QStringLiteral("測量值:"), &measured_, &measuredBar_, QColor(62, 62, 255));
    display(2, QStringLiteral("補償值:"), &compensated_, &compensatedBar_, QColor(255, 146, 64));
    display(3, QStringLiteral("測量檢定:"), &stability_, &stabilityBar_, QColor(64, 200, 64));
    // Date, time and age at the measurement share row 2 with the same column pairs;
    // refreshDateFields fills them.
    const auto dateField = [&](int col, const QString& caption, const char* name) {
        displays->addWidget(new QLabel(caption, this), 2, col * 2);
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        displays->addWidget(l, 2, col * 2 + 1);
        return l;
    };
    date_ = dateField(0, QStringLiteral("測量日期:"), "measuredDate");
    time_ = dateField(1, QStringLiteral("測量時間:"), "measuredTime");
    age_ = dateField(2, QStringLiteral("測量年齡:"), "measuredAge");
    root->addLayout(displays);

    status_ = new QLabel(this);
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setMinimumHeight(22);
    root->addWidget(status_);
    resize(980, 700);
    // Marks the window when the workspace reports a simulated instrument.
    markSimulatedInstrument(this, root, ws_.simulatedInstrument);
}

QToolButton* MeasurementWindow::toolButton(Tool tool) const
{
    // A value outside the listed tools falls through to nullptr.
    switch (tool) {
    case Tool::Analyse:
        return analyseButton_;
    case Tool::Clear:
        return clearButton_;
    case Tool::Save:
        return saveButton_;
    case Tool::Read:
        return readButton_;
    case Tool::ManualEntry:
        return manualEntryButton_;
    case Tool::Compare:
        return compareButton_;
    case Tool::Stop:
        return stopButton_;
    case Tool::Leave:
        return leaveButton_;
    case Tool::Measure:
        return measureButton_;
    }
    return nullptr;
}

QLabel* MeasurementWindow::display(Display which) const
{
    switch (which) {
    case Display::Remaining:
        return remaining_;
    case Display::Measured:
        return measured_;
    case Display::Compensated:
        return compensated_;
    case Display::Stability:
        return stability_;
    case Display::Countdown:
        return countdown_;
    }
    return nullptr;
}

int MeasurementWindow::chartPaintCount() const
{
    return chart_->paintCount();
}

QString MeasurementWindow::avgText() const
{
    return avg_->text();
}
QString MeasurementWindow::statusText() const
{
    return status_->text();
}

// Paints the whole chart, grid and trace, into a new image of the size asked for, without the
// widget or its cached grid.
QImage MeasurementWindow::chartImage(const QSize& size) const
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    paintBalanceChart(p, img.rect(), session_->trace());
    return img;
}

bool MeasurementWindow::checkOnLine()
{
    // The link's own test is used when it is set, else whether the workspace has a link with its
    // device open; an offline instrument is reported to the user before false is returned.
    const bool online =
        links_.instrumentOnLine ? links_.instrumentOnLine() : ws_.link && ws_.link->isDeviceOpen();
    if (!online)
        ShowMessageDialog(MessageKind::Error, MeasureTexts::Offline, this);
    return online;
}

void MeasurementWindow::updateLdsDss()
{
    // Read from the settings and not from the session, so a box shows what was stored even before
    // the session reloads its options.
    const MeasuringOptions o = MeasuringOptions::fromSettings(ws_.settings);
    const bool custom = o.customProcedure;
    for (QDoubleSpinBox* b : {ldsBox_, dssBox_})
        b->setEnabled(false); // no writes while the values are set
    ldsBox_->setValue(o.ldsMs() / 1000.0);
    dssBox_->setValue(o.dssMs() / 1000.0);
    // Editable only for the custom procedure and never while measuring; lockOptions depends on
    // measuring_ already having its new value.
    ldsBox_->setEnabled(custom && !measuring_);
    dssBox_->setEnabled(custom && !measuring_);
}

void MeasurementWindow::lockOptions(bool locked)
{
    // Potential and procedure cannot change during a measurement; the time boxes follow measuring_
    // through updateLdsDss.
    potentialButton_->setEnabled(!locked);
    procedureButton_->setEnabled(!locked);
    updateLdsDss();
}

void MeasurementWindow::setPotential(bool high)
{
    // The potential belongs to the measurement in hand, so it is written there and the button
    // shows it.
    ws_.measurement.highPotential = high;
    setOptionText(potentialButton_, high ? QStringLiteral(" 高電位") : QStringLiteral("標準電位"));
}

void MeasurementWindow::setQualityView(bool on)
{
    qualityView_ = on;
    gridCaption_->setText(on ? QStringLiteral("測量檢定值  Data Quality Score")
                             : QStringLiteral("經絡能量測定值  Meridian Energy Values"));
    // Redraws the cells and the Avg at once in the chosen view.
    refreshGrid();
}

void MeasurementWindow::refreshGrid()
{
    const CurrentMeasurement& m = ws_.measurement;
    const PointTables& t = ws_.settings.tables();
    double sum = 0;
    int count = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 12; ++c) {
            // A cell maps to a point number, starting at 1, through the point tables; values and
            // quality are indexed by point number minus 1.
            const int p = r == 0 ? t.ColumnLeftPoint(c + 1) : t.ColumnRightPoint(c + 1);
            const double v = m.values[std::size_t(p - 1)];
            const double q = m.quality[std::size_t(p - 1)];
            QTableWidgetItem* item = valuesGrid_->item(r, c);
            QString text;
            QColor colour = Qt::black;
            // In the value view a zero value shows blank and is left out of the average.
            if (!qualityView_) {
                if (v != 0) {
                    text = Format::fixed(v, 3, 0);
                    sum += v;
                    ++count;
                }
            } else if (v > 0) {
                text = q > 0 ? Format::fixed(q, 3, 1) : QStringLiteral("0.0");
                colour = q < 60 ? QColor(Qt::red) : q < 80 ? QColor(128, 128, 0) : StabilityGreen;
                if (q > 0)
                    sum += q;
                ++count;
            }
            item->setText(text.trimmed());
            item->setForeground(colour);
        }
    // Avg is empty when no cell counted, which also avoids dividing by zero.
    avg_->setText(count > 0 ? Format::fixed(sum / count, 3, 1).trimmed() : QString());
}

void MeasurementWindow::refreshDateFields()
{
    const double d = ws_.measurement.date;
    // Without data, or with a date of zero, the three fields are emptied.
    if (!holdsData_ || d == 0) {
        date_->clear();
        time_->clear();
        age_->clear();
        return;
    }
    date_->setText(Format::shortDate(d));
    time_->setText(DayNumber::toDateTime(d).toString(QLatin1String(Format::LongTime)));
    age_->setText(ageText(ws_.subject.birthday, d).trimmed());
}

void MeasurementWindow::refreshSubject()
{
    const CurrentSubject& s = ws_.subject;
    subjectNumber_->setText(s.number);
    // Secure mode masks the name and the telephone here as everywhere.
    subjectName_->setText(ws_.secureMode ? maskName(s.name) : s.name);
    subjectBirthday_->setText(birthdayKnown(s.birthday, BirthdayUse::MeasurementWindow)
                                  ? Format::shortDate(s.birthday)
                                  : QString());
    // The age here is today's age; the age at the measurement is in the date fields.
    subjectAge_->setText(ageText(s.birthday, DayNumber::today()).trimmed());
    subjectPhone_->setText(ws_.secureMode ? maskTelephone(s.telephone) : s.telephone);
    setOptionText(sexButton_, s.male ? QStringLiteral("男  性") : QStringLiteral("女  性"));
}

void MeasurementWindow::refreshToolBar()
{
    // A complete measurement allows analysing and comparing; any data at all allows saving and
    // clearing.
    const bool complete = ws_.measurement.isComplete();
    measureButton_->setEnabled(!measuring_);
    stopButton_->setEnabled(measuring_);
    // Each command needing a link also needs that link to be set, and every command but Stop is
    // off while measuring.
    analyseButton_->setEnabled(!measuring_ && complete && links_.openAnalysis);
    compareButton_->setEnabled(!measuring_ && complete && links_.openCompare);
    saveButton_->setEnabled(!measuring_ && holdsData_ && links_.openSave);
    clearButton_->setEnabled(!measuring_ && holdsData_);
    readButton_->setEnabled(!measuring_ && links_.openBrowse);
    manualEntryButton_->setEnabled(!measuring_);
    leaveButton_->setEnabled(!measuring_);
}

void MeasurementWindow::refreshDisplays()
{
    // Texts go through setText so that only changed texts repaint; bars ignore unchanged values on
    // their own.
    const SessionDisplay& d = session_->display();
    setText(status_, d.status);
    setText(remaining_, d.remaining.trimmed());
    setText(measured_, d.measured.trimmed());
    setText(compensated_, d.compensated.trimmed());
    setText(stability_, d.stability.trimmed());
    timeBar_->setValue(d.timeBar);
    measuredBar_->setValue(d.measuredBar);
    compensatedBar_->setValue(d.compensatedBar);
    stabilityBar_->setValue(d.stabilityBar);
    static const QColor stabilityColours[] = {QColor(64, 255, 64), QColor(255, 255, 0),
                                              QColor(255, 64, 64)};
    static const QColor barColours[] = {QColor(64, 200, 64), BarYellow, QColor(255, 64, 64)};
    // Style sheets are costly: they change only with the colour.
    const int sc = int(d.stabilityColour);
    if (sc != shownStability_) {
        shownStability_ = sc;
        stability_->setStyleSheet(QStringLiteral("color:%1;").arg(stabilityColours[sc].name()));
        stabilityBar_->setColour(barColours[sc]);
    }
    setText(samplingRate_, d.samplingRate);
    setText(countdown_, d.countdown);
    countdown_->setVisible(d.countdownVisible);
    // The lamp index selects one of these four colours and, like the stability colour, sets a
    // style sheet only on change.
    static const char* const lampColours[] = {"#7a7a7a", "#9dff9d", "#ff2020", "#20d020"};
    if (int(d.lamp) != shownLamp_) {
        shownLamp_ = int(d.lamp);
        lamp_->setStyleSheet(
            QStringLiteral("background:%1;border-radius:9px;border:1px solid #404040;")
                .arg(QLatin1String(lampColours[shownLamp_])));
    }
    startButton_->setEnabled(measuring_ && d.startEnabled);
}

void MeasurementWindow::showPoint(int s)
{
    const PointTables& t = ws_.settings.tables();
    // A sequence number gives both the point, for the picture, and the meridian, for the names.
    const int p = t.SequencePoint(s);
    const int m = t.SequenceMeridian(s);
    const MeridianRecord& r = MeridianTable(m);
    const int style = MeasuringOptions::fromSettings(ws_.settings).pictureStyle;
    pictureFile_ = PointPicture::fileName(style, p);
    picture_->setPixmap(
        QPixmap::fromImage(PointPicture::load(ws_.folder, style, p, links_.installedPictures)));
    picture_->setVisible(true);
    // Row 1 of the sequence is the left side; the meridian decides hand or foot.
    const bool left = MeasurementSession::rowOfSequence(s) == 1;
    position_->setText(QString(left ? QStringLiteral("左  ") : QStringLiteral("右  ")) +
                       (isHandMeridian(m) ? QStringLiteral("手") : QStringLiteral("腳")));
    meridianName_->setText(r.Channel + QLatin1Char(' ') + r.Name);
    pointName_->setText(r.SourcePoint);
    englishName_->setText(r.EnglishName);
    pictureCaption_->setText(r.SourcePoint);
    // Selecting the cell of the sequence keeps the grid's highlight on the point being measured.
    valuesGrid_->setCurrentCell(MeasurementSession::rowOfSequence(s) - 1,
                                MeasurementSession::columnOfSequence(s) - 1);
    if (session_->phase() == MeasurementSession::Phase::Waiting)
        refreshGrid(); // "Avg:" of the points so far
}

void MeasurementWindow::clearPointTexts()
{
    picture_->clear();
    picture_->setVisible(false);
    pictureFile_.clear();
    position_->clear();
    meridianName_->clear();
    pointName_->clear();
    englishName_->clear();
    pictureCaption_->clear();
}

void MeasurementWindow::onPhase(MeasurementSession::Phase phase)
{
    // Only the start of a measurement is handled here; its end is handled where session_->run()
    // returns in startMeasuring.
    if (phase != MeasurementSession::Phase::Starting)
        return;
    // A measurement begins.
    measuring_ = true;
    viewToggle_->setEnabled(false);
    // A measurement always shows values, and the toggle stays off until it ends.
    setQualityView(false);
    lockOptions(true);
    valuesGrid_->setEnabled(true);
    valuesGrid_->setFocus();
    refreshToolBar();
    chart_->update();
}

void MeasurementWindow::onPointStored(int point)
{
    // Any stored point means there is data to save or clear; the date fields show the date of the
    // measurement.
    holdsData_ = true;
    refreshGrid();
    Q_UNUSED(point);
    refreshDateFields();
}

void MeasurementWindow::startMeasuring()
{
    if (measuring_)
        return;
    // run returns only when the measurement is over, or at once with false when it is refused.
    const bool ran = session_->run();
    if (!ran) {
        // Refused before anything changed; a cleared record still shows so.
        refreshToolBar();
        return;
    }
    // The end of the measurement.
    measuring_ = false;
    clearPointTexts();
    viewToggle_->setEnabled(true);
    valuesGrid_->clearSelection();
    valuesGrid_->setCurrentItem(nullptr);
    valuesGrid_->setEnabled(false);
    lockOptions(false);
    refreshToolBar();
    // The final displays at once, and no frame left to come.
    if (framePending_)
        ws_.clock.cancel(std::exchange(framePending_, 0));
    displaysDue_ = traceDue_ = false;
    refreshDisplays();
    chart_->update();
}

void MeasurementWindow::stopMeasuring()
{
    // Asks the session to stop; the clean-up runs in startMeasuring once run returns.
    session_->stop();
}

void MeasurementWindow::analyseMeasurement()
{
    if (!links_.openAnalysis || !checkOnLine())
        return;
    links_.openAnalysis(this);
    // The instrument counts a measurement when it has been analysed.
    CountAnalysedMeasurement(ws_.measurement, ws_.link);
    refreshGrid();
}

void MeasurementWindow::saveMeasurement()
{
    if (!links_.openSave)
        return;
    // The value view is shown before saving, and the subject, dates and tool bar are read again
    // afterwards, since the save window may change them.
    setQualityView(false);
    links_.openSave(this);
    // The age at the measurement follows the subject it was stored for.
    refreshSubject();
    refreshDateFields();
    refreshToolBar();
}

void MeasurementWindow::readRecords()
{
    // Reading needs the instrument on line; after browsing, the potential, data flag and subject
    // follow the measurement that may have been loaded.
    if (!links_.openBrowse || !checkOnLine())
        return;
    links_.openBrowse(this);
    setQualityView(false);
    setPotential(ws_.measurement.highPotential);
    holdsData_ = !ws_.measurement.isEmpty();
    refreshSubject();
    refreshDateFields();
    refreshToolBar();
}

void MeasurementWindow::clearMeasurement()
{
    if (!ShowMessageDialog(MessageKind::Question, ClearQuestion, this))
        return;
    CurrentMeasurement& m = ws_.measurement;
    m.clear();
    // Clearing also resets the subject sort column to 1 and the analysis charts when a reset link
    // is set.
    ws_.subjectSortColumn = 1;
    if (links_.resetAnalysisCharts)
        links_.resetAnalysisCharts();
    // The subject is replaced by an empty one, so the subject fields clear too.
    ws_.subject = CurrentSubject{};
    holdsData_ = false;
    setQualityView(false);
    refreshDateFields();
    refreshSubject();
    refreshToolBar();
}

void MeasurementWindow::enterByHand()
{
    if (!checkOnLine())
        return;
    // The result is not used: whether the entry was saved or not, the state below is read again
    // from the measurement in hand.
    runManualEntry(ws_, this, [this] { ws_.analysisView.resetChoices(); });
    holdsData_ = !ws_.measurement.isEmpty();
    setPotential(ws_.measurement.highPotential);
    refreshGrid();
    refreshDateFields();
    refreshToolBar();
}

void MeasurementWindow::compareMeasurements()
{
    if (!links_.openCompare || !checkOnLine())
        return;
    links_.openCompare(this);
    // Comparing may change the measurement in hand, so the tool bar is checked again.
    refreshToolBar();
}

void MeasurementWindow::closeEvent(QCloseEvent* event)
{
    // The window cannot be closed during a measurement; the user stops it first.
    if (measuring_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void MeasurementWindow::reject()
{
    // Esc reaches reject and not closeEvent, so it needs the same guard.
    if (measuring_)
        return; // Esc or the close box while measuring: stop first
    // The potential stays with the measurement; the options go to the file.
    if (QString error; !ws_.saveSettings(&error))
        ShowMessageDialog(MessageKind::Warning, settingsNotSavedText() + QLatin1Char('\n') + error,
                          this);
    QDialog::reject();
}

std::unique_ptr<QDialog> createMeasurementWindow(Workspace& workspace, QWidget* parent,
                                                 MeasurementWindowLinks links)
{
    // The parent is passed last, matching the constructor's order and not this function's.
    return std::make_unique<MeasurementWindow>(workspace, std::move(links), parent);
}

} // namespace vyra
