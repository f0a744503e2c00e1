/*
 * Edits one expert program in a dialog. Its fields are loaded from the given program in Change
 * mode or left blank in New mode. On save, fromWindow collects them back and the store writes
 * them. The photo's file bytes live in photo_ apart from any widget: loadPhoto and clearPhoto
 * change photo_ and redraw the frame, and fromWindow copies photo_ into the record. Each of the
 * four link rows has two file choosers and a test button, all bound to the row's index k. The
 * dialog accepts only after a successful write, and it then leaves the stored number in
 * programNo_.
 */
#include "programs/widgets/programeditwindow.h"

#include "core/widgets/launch.h"
#include "core/widgets/messagedialog.h"
#include "programs/programphoto.h"
#include "programs/widgets/programfiles.h"
#include "store/programstore.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vyra {

namespace {

// Linux programs carry no ".exe", so every file is offered first.
const QString programFilter =
    QStringLiteral("All Files (*);;All (*.exe *.com *.bat);;Executable File (*.exe);;Command File "
                   "(*.com);;Batch File (*.bat)");
// In each filter string, entries are separated by ";;", and the first entry is the one selected
// when the chooser opens.
const QString parameterFilter = QStringLiteral("All Files (*)");
const QString pictureFilter =
    QStringLiteral("圖片 (*.bmp *.png *.jpg *.jpeg *.gif);;All Files (*)");

// The box is created without a parent and gets one when its layout is placed in the window.
// maxLength cuts off longer preset text as well as typed text.
QLineEdit* textBox(int maxLength, const QString& name, const QString& text)
{
    auto* box = new QLineEdit(text);
    box->setMaxLength(maxLength);
    box->setObjectName(name);
    // The hint of a box is its text and follows it while it is edited.
    box->setToolTip(text);
    QObject::connect(box, &QLineEdit::textChanged, box,
                     [box](const QString& t) { box->setToolTip(t); });
    return box;
}

} // namespace

ProgramEditWindow::ProgramEditWindow(QSqlDatabase db, Mode mode, const ExpertProgram& current,
                                     std::function<void(int)> playSoundCue, QWidget* parent)
    : QDialog(parent), db_(std::move(db)), mode_(mode), playSoundCue_(std::move(playSoundCue))
{
    setObjectName(QStringLiteral("ProgramEditWindow"));
    setWindowTitle(QStringLiteral("專家療程異動"));
    resize(900, 640);
    // In New mode every field starts from a default program, and current_ stays default, so
    // fromWindow builds the new record from blank fields.
    const ExpertProgram shown = mode == Mode::Change ? current : ExpertProgram{};
    if (mode == Mode::Change)
        current_ = current;
    // The given program's number is kept in both modes, so a window left without saving still
    // reports the program that was current.
    programNo_ = current.ProNo;
    // photo_ holds the picture file's bytes as they were read, not a decoded image, so saving
    // writes those same bytes back.
    photo_ = shown.ProPict;

    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("療程編號:")), 0, 0);
    numberBox_ = textBox(12, QStringLiteral("numberBox"), shown.ProNo);
    // In Change mode the number cannot be typed over, and fromWindow also takes the number from
    // current_ rather than from the box.
    numberBox_->setReadOnly(mode == Mode::Change);
    fields->addWidget(numberBox_, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("（不得重複）")), 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("療程名稱:")), 1, 0);
    nameBox_ = textBox(24, QStringLiteral("nameBox"), shown.ProName);
    fields->addWidget(nameBox_, 1, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("療程說明")), 2, 0, 1, 3);
    descriptionBox_ = new QPlainTextEdit(shown.ProData);
    descriptionBox_->setObjectName(QStringLiteral("descriptionBox"));
    fields->addWidget(descriptionBox_, 3, 0, 1, 3);
    top->addLayout(fields, 1);

    auto* photoBox = new QVBoxLayout;
    photoView_ = new ProgramPhotoView;
    photoView_->setFixedSize(240, 200);
    photoBox->addWidget(photoView_);
    auto* photoButtons = new QHBoxLayout;
    auto* load = new QPushButton(QStringLiteral("異  動"));
    load->setObjectName(QStringLiteral("loadPhotoButton"));
    auto* clear = new QPushButton(QStringLiteral("X"));
    clear->setObjectName(QStringLiteral("clearPhotoButton"));
    scaleBox_ = new QCheckBox(QStringLiteral("原圖大小( 1 : 1 )"));
    scaleBox_->setObjectName(QStringLiteral("scaleBox"));
    scaleBox_->setChecked(shown.ProScal);
    photoButtons->addWidget(load);
    photoButtons->addWidget(clear);
    photoButtons->addWidget(scaleBox_);
    photoBox->addLayout(photoButtons);
    photoBox->addStretch();
    top->addLayout(photoBox);
    v->addLayout(top, 1);
    connect(load, &QPushButton::clicked, this, &ProgramEditWindow::loadPhoto);
    connect(clear, &QPushButton::clicked, this, &ProgramEditWindow::clearPhoto);
    connect(scaleBox_, &QCheckBox::toggled, photoView_, &ProgramPhotoView::setOwnSize);

    auto* links = new QGroupBox;
    auto* grid = new QGridLayout(links);
    for (int k = 0; k < 4; ++k) {
        const auto i = size_t(k);
        const QString n = QString::number(k + 1);
        enableBoxes_[i] = new QCheckBox(QStringLiteral("程式 ") + n);
        enableBoxes_[i]->setObjectName(QStringLiteral("enableBox") + n);
        // Character k of ProFN switches link k+1 on when it is "1". For example, "1010" checks
        // links 1 and 3. A ProFN shorter than four characters leaves the remaining boxes
        // unchecked, because mid returns an empty string past the end.
        enableBoxes_[i]->setChecked(shown.ProFN.mid(k, 1) == QLatin1String("1"));
        scrpBoxes_[i] = textBox(150, QStringLiteral("descriptionBox") + n, shown.ProScrp[i]);
        prgBoxes_[i] = textBox(150, QStringLiteral("programBox") + n, shown.ProPrg[i]);
        parmBoxes_[i] = textBox(150, QStringLiteral("parameterBox") + n, shown.ProParm[i]);
        auto* choosePrg = new QToolButton;
        choosePrg->setText(QStringLiteral("…"));
        choosePrg->setToolTip(QStringLiteral("設定執行程式或功能"));
        choosePrg->setObjectName(QStringLiteral("chooseProgram") + n);
        auto* chooseParm = new QToolButton;
        chooseParm->setText(QStringLiteral("…"));
        chooseParm->setToolTip(QStringLiteral("設定參數或外部檔案"));
        chooseParm->setObjectName(QStringLiteral("chooseParameter") + n);
        auto* test = new QPushButton(QStringLiteral("連結功能測試"));
        test->setObjectName(QStringLiteral("testButton") + n);
        // Each link takes two grid rows, a description row and a program/parameter row. For
        // example, link 3 (k = 2) uses rows 4 and 5.
        const int r = 2 * k;
        grid->addWidget(enableBoxes_[i], r, 0);
        grid->addWidget(new QLabel(QStringLiteral("說明")), r, 1);
        grid->addWidget(scrpBoxes_[i], r, 2, 1, 4);
        grid->addWidget(test, r, 6);
        grid->addWidget(new QLabel(QStringLiteral("執行功能程式")), r + 1, 1);
        grid->addWidget(prgBoxes_[i], r + 1, 2);
        grid->addWidget(choosePrg, r + 1, 3);
        grid->addWidget(new QLabel(QStringLiteral("參數與檔案")), r + 1, 4);
        grid->addWidget(parmBoxes_[i], r + 1, 5);
        grid->addWidget(chooseParm, r + 1, 6);
        // k is captured by value, so each row's buttons act on their own row after the loop has
        // moved on.
        connect(choosePrg, &QToolButton::clicked, this, [this, k] { chooseProgram(k); });
        connect(chooseParm, &QToolButton::clicked, this, [this, k] { chooseParameter(k); });
        connect(test, &QPushButton::clicked, this, [this, k] { testLink(k); });
    }
    v->addWidget(links);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    saveButton_ = new QPushButton(QStringLiteral("儲存資料  "));
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    auto* exit = new QPushButton(QStringLiteral("   離  開   "));
    exit->setObjectName(QStringLiteral("exitButton"));
    buttons->addWidget(saveButton_);
    buttons->addWidget(exit);
    v->addLayout(buttons);
    connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // The save button follows the number box: it is enabled only while the number has non-blank
    // text.
    connect(numberBox_, &QLineEdit::textChanged, this, &ProgramEditWindow::refreshSaveButton);

    // setChecked ran before the toggled connection existed, so the view is given the starting
    // scale here. Without this call it would stay stretched until the box was toggled.
    photoView_->setOwnSize(shown.ProScal);
    showPhoto();
    refreshSaveButton();
}

void ProgramEditWindow::refreshSaveButton()
{
    saveButton_->setEnabled(!numberBox_->text().trimmed().isEmpty());
}

void ProgramEditWindow::showPhoto()
{
    photoView_->setPhoto(programPhoto(photo_));
}

ExpertProgram ProgramEditWindow::fromWindow() const
{
    // Starting from current_ keeps any record fields that this window does not show.
    ExpertProgram p = current_;
    p.ProNo = mode_ == Mode::New ? numberBox_->text().trimmed() : current_.ProNo;
    p.ProName = nameBox_->text();
    p.ProData = descriptionBox_->toPlainText();
    p.ProPict = photo_;
    p.ProScal = scaleBox_->isChecked();
    // ProFN is rebuilt as exactly four characters, one '0' or '1' per link box in order.
    p.ProFN.clear();
    for (size_t i = 0; i < 4; ++i) {
        p.ProFN += enableBoxes_[i]->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        p.ProScrp[i] = scrpBoxes_[i]->text();
        p.ProPrg[i] = prgBoxes_[i]->text();
        p.ProParm[i] = parmBoxes_[i]->text();
    }
    return p;
}

bool ProgramEditWindow::save()
{
    // save is public and can be called while the button is disabled, so the blank-number check is
    // repeated here.
    if (numberBox_->text().trimmed().isEmpty())
        return false;
    ExpertProgram p = fromWindow();
    StoreStatus st;
    if (mode_ == Mode::New) {
        // A new number that already belongs to a program is refused before any insert, and that
        // program's trimmed name is carried for the message.
        if (const auto holder = findProgramByNo(db_, p.ProNo)) {
            st = StoreStatus::failure(StoreStatus::Duplicate, QString());
            st.duplicateName = holder->ProName.trimmed();
        } else {
            st = insertProgram(db_, p);
        }
    } else {
        // An update can report Duplicate too, and it gets the same warning below.
        st = updateProgram(db_, p);
    }
    // On a duplicate, sound cue 1 plays, a warning names the other holder, and focus returns to
    // the number box. The window stays open for another number.
    if (st.code == StoreStatus::Duplicate) {
        if (playSoundCue_)
            playSoundCue_(1);
        ShowMessageDialog(MessageKind::Warning,
                          QStringLiteral("您所輸入的群組編號已經與另一群組 [ ") + st.duplicateName +
                              QStringLiteral(" ] 重覆!!請重新指定另一個編號。"),
                          this);
        numberBox_->setFocus();
        return false;
    }
    // Any other failed status shows the store's message and also keeps the window open.
    if (!st) {
        ShowMessageDialog(MessageKind::Error, QStringLiteral("療程資料無法儲存：") + st.message,
                          this);
        return false;
    }
    // Only a stored record updates programNo_; in New mode this is the trimmed number just
    // inserted.
    programNo_ = p.ProNo;
    accept();
    return true;
}

void ProgramEditWindow::loadPhoto()
{
    const QString name = chooseProgramFile(this, QStringLiteral("照片"), pictureFilter);
    // An empty name means the chooser was cancelled, and the photo stays as it is.
    if (name.isEmpty())
        return;
    QString failure;
    // A refused file leaves photo_ and the shown picture unchanged, and only the reason is shown.
    if (const auto bytes = readPictureFile(name, &failure)) {
        photo_ = *bytes;
        showPhoto();
    } else {
        ShowMessageDialog(MessageKind::Warning, failure, this);
    }
}

void ProgramEditWindow::clearPhoto()
{
    // Empty bytes decode to a null image, so the frame is drawn without a picture, and an empty
    // photo is saved.
    photo_.clear();
    showPhoto();
}

void ProgramEditWindow::testLink(int k)
{
    const auto i = size_t(k);
    // The test launches whatever the boxes hold now, trimmed, whether or not the row's enable box
    // is checked and before anything is saved.
    LaunchExternalFrom(this, prgBoxes_[i]->text().trimmed(), parmBoxes_[i]->text().trimmed());
}

void ProgramEditWindow::chooseProgram(int k)
{
    const QString name =
        chooseProgramFile(this, QStringLiteral("設定執行程式或功能"), programFilter);
    // A cancelled chooser leaves the box's text unchanged.
    if (!name.isEmpty())
        prgBoxes_[size_t(k)]->setText(name);
}

void ProgramEditWindow::chooseParameter(int k)
{
    const QString name =
        chooseProgramFile(this, QStringLiteral("設定參數或外部檔案"), parameterFilter);
    if (!name.isEmpty())
        parmBoxes_[size_t(k)]->setText(name);
}

} // namespace vyra
