/*
 * Shows a dialog with a meridian list on the left and five tab pages on the right, and refills
 * every field whenever a list entry is clicked or the list's row changes. showMeridian is the one
 * path that writes the widgets. It asks advice_ for the meridian's row and passes it to
 * explainMeridian. It then spreads the result over the five attribute boxes, the three point
 * boxes, nine read-only text panes, the picture and the status line. Every pane is watched by this
 * dialog: a key or mouse release in a pane empties the clipboard. A clipboard-change signal also
 * takes back any selection this program still owns.
 */
#include "programs/widgets/meridianexplanationwindow.h"

#include "core/meridian.h"

#include <QClipboard>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vyra {

MeridianExplanationWindow::MeridianExplanationWindow(AdviceSource advice, QWidget* parent)
    : QDialog(parent), advice_(std::move(advice))
{
    setObjectName(QStringLiteral("MeridianExplanationWindow"));
    setWindowTitle(QStringLiteral("經絡圖示解說"));
    resize(1000, 720);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    auto* exit = new QToolButton(bar);
    exit->setObjectName(QStringLiteral("exitButton"));
    exit->setText(QStringLiteral("  離  開  "));
    exit->setToolTip(QStringLiteral("離開本系統"));
    exit->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(exit, &QToolButton::clicked, this, &QDialog::accept);
    bar->addWidget(exit);
    outer->addWidget(bar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(8, 8, 8, 8);
    outer->addLayout(body, 1);

    // Left: the list, the attributes and the points.
    auto* left = new QVBoxLayout;
    auto* caption = new QLabel(QStringLiteral("經絡名稱"), this);
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    left->addWidget(caption);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("meridianList"));
    // Entries are added in meridian order 1..MeridianCount, so list row r stands for meridian r +
    // 1, which both list connections below rely on.
    for (int m = 1; m <= MeridianCount; ++m)
        list_->addItem(meridianListEntry(m));
    list_->setFixedWidth(230);
    // The list is made tall enough for every row to show without scrolling. For example, with
    // 20-pixel rows, 12 entries and a 1-pixel frame: 20 × 12 + 2 + 4 = 246 pixels.
    list_->setMinimumHeight(list_->sizeHintForRow(0) * MeridianCount + 2 * list_->frameWidth() + 4);
    left->addWidget(list_);
    auto* form = new QFormLayout;
    // Each box is read-only and gets its own object name, so each field can be found by name.
    auto addField = [&](const QString& label, const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        form->addRow(label, e);
        return e;
    };
    static const char* const attributeNames[] = {"interiorExterior", "pairedMeridian",
                                                 "heavenlyStem", "element", "meridianClock"};
    // The loops run over the array sizes, 5 and 3. attributeNames and pointNames therefore hold
    // exactly that many names, and the label lists must hold at least as many.
    for (size_t i = 0; i < attributes_.size(); ++i)
        attributes_[i] = addField(attributeLabels()[i], QLatin1String(attributeNames[i]));
    static const char* const pointNames[] = {"measuringPoint", "sedationPoint",
                                             "tonificationPoint"};
    for (size_t i = 0; i < points_.size(); ++i)
        points_[i] = addField(pointLabels()[i], QLatin1String(pointNames[i]));
    left->addLayout(form);
    left->addStretch(1);
    body->addLayout(left);

    // Right: the five pages.
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    body->addWidget(pages_, 1);
    // Five tabs are added, so captions is indexed 0..4 and must have at least five entries.
    const auto& captions = explanationPages();

    pictureArea_ = new QScrollArea;
    pictureArea_->setObjectName(QStringLiteral("pictureArea"));
    pictureArea_->setAlignment(Qt::AlignCenter);
    picture_ = new QLabel;
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setAlignment(Qt::AlignCenter);
    pictureArea_->setWidget(picture_);
    // The label keeps its own size instead of filling the area, so a drawing larger than the tab
    // scrolls. This is why showMeridian calls adjustSize after each change of picture.
    pictureArea_->setWidgetResizable(false);
    pages_->addTab(pictureArea_, captions[0]);

    // The layout installed on the page here is the one that addPane reaches through
    // page->layout(). A page without a layout cannot take panes.
    auto page = [&](const QString& name, const QString& title) {
        auto* w = new QWidget;
        w->setObjectName(name);
        new QVBoxLayout(w);
        pages_->addTab(w, title);
        return w;
    };
    QWidget* meridianPage = page(QStringLiteral("meridianPage"), captions[1]);
    general_ = addPane(meridianPage, QStringLiteral("generalPane"), QStringLiteral("經絡說明"));
    excess_ = addPane(meridianPage, QStringLiteral("excessPane"), QStringLiteral("實證"));
    deficiency_ = addPane(meridianPage, QStringLiteral("deficiencyPane"), QStringLiteral("虛證"));
    QWidget* ryodorakuPage = page(QStringLiteral("ryodorakuPage"), captions[2]);
    ryodorakuExcess_ =
        addPane(ryodorakuPage, QStringLiteral("ryodorakuExcessPane"), QStringLiteral("數值偏高"));
    ryodorakuDeficiency_ = addPane(ryodorakuPage, QStringLiteral("ryodorakuDeficiencyPane"),
                                   QStringLiteral("數值偏低"));
    QWidget* prescriptionPage = page(QStringLiteral("prescriptionPage"), captions[3]);
    prescriptionExcess_ =
        addPane(prescriptionPage, QStringLiteral("prescriptionExcessPane"), QStringLiteral("實證"));
    prescriptionDeficiency_ = addPane(
        prescriptionPage, QStringLiteral("prescriptionDeficiencyPane"), QStringLiteral("虛證"));
    QWidget* dietPage = page(QStringLiteral("dietPage"), captions[4]);
    dietExcess_ =
        addPane(dietPage, QStringLiteral("dietExcessPane"), QStringLiteral("一般 / 實證"));
    dietDeficiency_ =
        addPane(dietPage, QStringLiteral("dietDeficiencyPane"), QStringLiteral("虛證"));

    auto* statusBar = new QStatusBar(this);
    status_ = new QLabel(statusBar);
    status_->setObjectName(QStringLiteral("statusLine"));
    statusBar->addWidget(status_, 1);
    statusBar->setSizeGripEnabled(false);
    outer->addWidget(statusBar);

    // A click on an entry shows it, also when it is the current one.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showMeridian(list_->row(item) + 1); });
    // This covers keyboard moves through the list. A row of -1, meaning no current row, is
    // ignored.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            showMeridian(row + 1);
    });

    // A pane hands its selection to the selection clipboard when the mouse
    // button is released, after the release has passed the event filter, and
    // when the keyboard selects: take it back as soon as it is there.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::changed, this,
                &MeridianExplanationWindow::takeBackSelection);

    pages_->setCurrentIndex(0);
    status_->setText(explanationStatusText());
    // Opens on the first meridian, so the panes are already filled when the dialog first appears.
    showMeridian(1);
}

// The pane and its caption are appended to the page's vertical layout in call order, which gives
// the top-to-bottom order of each tab.
QPlainTextEdit* MeridianExplanationWindow::addPane(QWidget* page, const QString& name,
                                                   const QString& caption)
{
    auto* label = new QLabel(caption, page);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    page->layout()->addWidget(label);
    auto* pane = new QPlainTextEdit(page);
    pane->setObjectName(name);
    pane->setReadOnly(true);
    // The texts stay in this window: no menu to copy them and nothing to
    // drag out.
    pane->setContextMenuPolicy(Qt::NoContextMenu);
    pane->viewport()->setAcceptDrops(false);
    // Key events reach the pane itself, while mouse events reach its viewport, so the filter is
    // installed on both to see every release.
    pane->installEventFilter(this);
    pane->viewport()->installEventFilter(this);
    page->layout()->addWidget(pane);
    return pane;
}

// Every pane write goes through here, including the empty string used when a text is withheld.
void MeridianExplanationWindow::fill(QPlainTextEdit* pane, const QString& text)
{
    // The pane is not painted while it changes, so that no half-filled text
    // shows. Its visibility is left alone: a pane on a page in the
    // background is not shown now, but must be when its page is.
    pane->setUpdatesEnabled(false);
    pane->clear();
    pane->setPlainText(text);
    pane->setUpdatesEnabled(true);
}

void MeridianExplanationWindow::showMeridian(int m)
{
    // A number outside 1..MeridianCount changes nothing, and shown_ keeps the last valid meridian.
    if (m < 1 || m > MeridianCount)
        return;
    shown_ = m;
    // An unset advice_ passes no row at all, and explainMeridian's result decides what every field
    // shows.
    const MeridianExplanation e = explainMeridian(advice_ ? advice_(m) : std::nullopt);
    for (size_t i = 0; i < attributes_.size(); ++i)
        attributes_[i]->setText(e.attributes[i]);
    for (size_t i = 0; i < points_.size(); ++i)
        points_[i]->setText(e.points[i]);
    fill(general_, e.general);
    fill(excess_, e.excess);
    fill(deficiency_, e.deficiency);
    fill(ryodorakuExcess_, e.ryodorakuExcess);
    fill(ryodorakuDeficiency_, e.ryodorakuDeficiency);
    // When e.found is false, the two prescription panes and the general/excess diet pane are
    // emptied instead of showing their texts.
    fill(prescriptionExcess_, e.found ? e.prescriptionExcess : QString());
    fill(prescriptionDeficiency_, e.found ? e.prescriptionDeficiency : QString());
    fill(dietExcess_, e.found ? e.dietExcess : QString());
    fill(dietDeficiency_, e.dietDeficiency);

    // fromData finds the format from the bytes' header. Empty or undecodable bytes give a null
    // image, and the label then shows a text instead of a drawing.
    const QImage image = QImage::fromData(e.picture);
    if (image.isNull()) {
        picture_->setPixmap({});
        picture_->setText(QStringLiteral("（無圖例）"));
    } else {
        picture_->setText({});
        picture_->setPixmap(QPixmap::fromImage(image));
    }
    picture_->adjustSize();
    // The status line carries either the usual explanation text or, when the row was not found,
    // the missing-text message for meridian m.
    status_->setText(e.found ? explanationStatusText() : missingExplanationText(m));
}

void MeridianExplanationWindow::emptyClipboard()
{
    // With no application clipboard there is nothing to empty.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear(QClipboard::Clipboard);
    // The selection exists only on platforms that support it, while the normal clipboard is
    // cleared everywhere.
    if (clipboard->supportsSelection())
        clipboard->clear(QClipboard::Selection);
}

void MeridianExplanationWindow::takeBackSelection(QClipboard::Mode mode)
{
    // Only what this program itself has just put there: a selection made in
    // another program while this window is open stays.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only selection changes are acted on, only while this dialog is visible, and only when this
    // program owns the selection.
    if (mode != QClipboard::Selection || !clipboard || !isVisible() || !clipboard->ownsSelection())
        return;
    const QMimeData* data = clipboard->mimeData(QClipboard::Selection);
    // Clearing the selection can raise another change signal. By then the selection holds no
    // formats, so the clear is not repeated.
    if (data && !data->formats().isEmpty())
        clipboard->clear(QClipboard::Selection);
}

bool MeridianExplanationWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Whatever a key or a click in a pane may have copied is taken back:
    // the clipboard and the selection that a middle click pastes.
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease)
        emptyClipboard();
    // The event is not consumed, so the pane still handles the key or click itself before anything
    // is cleared.
    return QDialog::eventFilter(watched, event);
}

} // namespace vyra
