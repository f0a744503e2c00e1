/*
 * Provides the form used to add or change a subject record: a tool bar with store and leave, line
 * edits with typing limits, a birthday check box with a date picker, a sex choice and notes. The
 * constructor builds the widgets, fills them from the given record according to the mode, and lets
 * storing happen only while the number is non-blank. store collects the form into a record, writes
 * it with insertSubject or updateSubject, and on success keeps it in result_ with stored_ set
 * before accepting. An event filter on the form fields turns Enter into moving to the next field,
 * with special steps around the birthday.
 */
#include "store/widgets/subjecteditwindow.h"

#include "core/daynumber.h"
#include "core/widgets/icons.h"
#include "core/widgets/messagedialog.h"
#include "store/measurementstore.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vyra {

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

bool isEnter(const QEvent* event)
{
    // Any event that is not a key press is refused before the cast, so the static_cast only ever
    // sees key events; both the main Return key and the keypad Enter count.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// original_ keeps the record passed in: in Change mode collect starts from it and store updates
// the row under its number.
SubjectEditWindow::SubjectEditWindow(Mode mode, QSqlDatabase db, const SubjectRecord& current,
                                     std::function<void(int)> playSoundCue, QWidget* parent)
    : QDialog(parent), mode_(mode), db_(std::move(db)), original_(current),
      playSoundCue_(std::move(playSoundCue))
{
    setObjectName(QStringLiteral("SubjectEditWindow"));
    build();
    // fill must come before updateSaveAction so the save action reflects the number just filled
    // in.
    fill(current);
    updateSaveAction();
}

void SubjectEditWindow::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(24, 24));
    saveAction_ = bar->addAction(Icons::toolIcon(text("存"), QColor(40, 120, 200)), text("儲  存"));
    saveAction_->setObjectName(QStringLiteral("saveButton"));
    saveAction_->setToolTip(text("儲存受測者資料"));
    leaveAction_ =
        bar->addAction(Icons::toolIcon(text("離"), QColor(200, 90, 60)), text("    離  開    "));
    leaveAction_->setObjectName(QStringLiteral("leaveButton"));
    leaveAction_->setToolTip(text("離開受測者資料異動"));
    connect(saveAction_, &QAction::triggered, this, &SubjectEditWindow::store);
    connect(leaveAction_, &QAction::triggered, this, &SubjectEditWindow::leave);
    layout->addWidget(bar);

    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(14, 12, 14, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Every line edit gets its typing limit and this window as event filter, so Enter in it
    // reaches eventFilter.
    auto box = [this](const char* name, int limit) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(limit);
        e->installEventFilter(this);
        return e;
    };
    number_ = box("CustNo", 15);
    name_ = box("Name", 20);
    address_ = box("Addr", 50);
    email_ = box("EMail", 50);
    telephone_ = box("Tel", 30);
    mobile_ = box("Tel2", 30);
    fax_ = box("Tel3", 30);
    number_->setMaximumWidth(180);
    name_->setMaximumWidth(240);

    birthdayBox_ = new QCheckBox(this);
    birthdayBox_->setObjectName(QStringLiteral("birthdayBox"));
    birthdayBox_->installEventFilter(this);
    birthday_ = new DateBox(this);
    birthday_->setObjectName(QStringLiteral("DBirth"));
    birthday_->setMinimumDate(QDate(1800, 1, 1));
    birthday_->setMaximumWidth(160);
    birthday_->installEventFilter(this);
    // The picker is enabled only while the box is checked; eventFilter relies on this when it
    // checks the box from the name field.
    connect(birthdayBox_, &QCheckBox::toggled, birthday_, &QWidget::setEnabled);

    int row = 0;
    auto label = [&](const char* caption) {
        auto* l = new QLabel(text(caption), body);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    grid->addWidget(label("編號:"), row, 0);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(number_);
    auto* required = new QLabel(text("(請務必輸入)"), body);
    required->setStyleSheet(QStringLiteral("color: #c00000;"));
    numberRow->addWidget(required);
    numberRow->addStretch();
    grid->addLayout(numberRow, row++, 1);
    grid->addWidget(label("姓名:"), row, 0);
    grid->addWidget(name_, row++, 1);
    grid->addWidget(label("生日:"), row, 0);
    auto* birthdayRow = new QHBoxLayout;
    birthdayRow->addWidget(birthdayBox_);
    birthdayRow->addWidget(birthday_);
    birthdayRow->addStretch();
    grid->addLayout(birthdayRow, row++, 1);
    grid->addWidget(label("地址:"), row, 0);
    grid->addWidget(address_, row++, 1);
    grid->addWidget(label("E-Mail:"), row, 0);
    grid->addWidget(email_, row++, 1);
    grid->addWidget(label("電話:"), row, 0);
    grid->addWidget(telephone_, row++, 1);
    grid->addWidget(label("行動:"), row, 0);
    grid->addWidget(mobile_, row++, 1);
    grid->addWidget(label("傳真:"), row, 0);
    grid->addWidget(fax_, row++, 1);

    auto* sex = new QGroupBox(text("性別"), body);
    auto* sexRow = new QHBoxLayout(sex);
    male_ = new QRadioButton(text("男  性"), sex);
    male_->setObjectName(QStringLiteral("maleButton"));
    female_ = new QRadioButton(text("女  性"), sex);
    female_->setObjectName(QStringLiteral("femaleButton"));
    male_->installEventFilter(this);
    female_->installEventFilter(this);
    sexRow->addWidget(male_);
    sexRow->addWidget(female_);
    sexRow->addStretch();
    grid->addWidget(sex, row++, 0, 1, 2);

    auto* notesLabel = new QLabel(text("備註欄"), body);
    grid->addWidget(notesLabel, row++, 0, 1, 2);
    notes_ = new QPlainTextEdit(body);
    notes_->setObjectName(QStringLiteral("Memo"));
    // Tab leaves the notes instead of typing a tab; the notes have no event filter, so Enter there
    // still inserts a line break.
    notes_->setTabChangesFocus(true);
    notes_->setMinimumHeight(90);
    grid->addWidget(notes_, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    layout->addWidget(body, 1);
    // Tab goes down the form as it stands on the screen.
    QWidget* const order[] = {number_,    name_,   birthdayBox_, birthday_, address_, email_,
                              telephone_, mobile_, fax_,         male_,     female_,  notes_};
    // Each widget is linked to the one before it, so the twelve widgets give eleven setTabOrder
    // calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    status_ = new QStatusBar(this);
    status_->setSizeGripEnabled(false);
    layout->addWidget(status_);

    connect(number_, &QLineEdit::textChanged, this, &SubjectEditWindow::updateSaveAction);
    resize(520, 560);
}

void SubjectEditWindow::fill(const SubjectRecord& current)
{
    // Today is taken through DayNumber, the same way eventFilter recognizes the preset date.
    const QDate today = DayNumber::toDate(DayNumber::today());
    if (mode_ == Mode::Change) {
        setWindowTitle(text("受測者資料修改"));
        status_->showMessage(text("修改受測者基本資料，確認後請將資料儲存。"));
        // The typing limits hold for what is typed; a stored text that is
        // longer (from conversion or import) is shown and kept whole.
        const auto show = [](QLineEdit* box, const QString& stored) {
            // A limit is only ever raised: a stored name of 25 characters lifts the name limit
            // from 20 to 25, while a shorter one leaves 20.
            box->setMaxLength(std::max(box->maxLength(), int(stored.size())));
            box->setText(stored);
        };
        // The number is shown trimmed; store compares against the trimmed original to bring back
        // its stored form.
        show(number_, current.CustNo.trimmed());
        show(name_, current.Name);
        show(address_, current.Addr);
        show(email_, current.EMail);
        show(telephone_, current.Tel);
        show(mobile_, current.Tel2);
        show(fax_, current.Tel3);
        notes_->setPlainText(current.Memo);
        const bool known = birthdayKnown(current.DBirth, BirthdayUse::EditWindow);
        // An unknown birthday shows today, disabled, and pickerPresetToday_ marks that date as a
        // preset rather than a value.
        birthday_->setDate(known ? DayNumber::toDate(current.DBirth) : today);
        birthdayBox_->setChecked(known);
        birthday_->setEnabled(known);
        pickerPresetToday_ = !known;
    } else {
        setWindowTitle(text("受測者資料新增"));
        status_->showMessage(text("新增受測者資料，編號及性別部分務必輸入，其他部分則不限定。"
                                  "確認後請將資料儲存。"));
        // A new subject starts with no birthday: today in a disabled picker, marked as a preset.
        birthday_->setDate(today);
        birthdayBox_->setChecked(false);
        birthday_->setEnabled(false);
        pickerPresetToday_ = true;
    }
    (current.Sex ? male_ : female_)->setChecked(true);
    number_->setFocus();
}

QString SubjectEditWindow::statusText() const
{
    return status_->currentMessage();
}

QString SubjectEditWindow::duplicateMessage(const QString& holderName)
{
    return text("您所輸入的受測者編號已經與姓名為") + QLatin1Char('\n') + QStringLiteral("[ ") +
           holderName.trimmed() + QStringLiteral(" ]") + QLatin1Char('\n') +
           text("重覆!!請重新指定另一個編號。");
}

void SubjectEditWindow::updateSaveAction()
{
    // Storing needs a non-blank number; this runs on every change of the number.
    saveAction_->setEnabled(!number_->text().trimmed().isEmpty());
}

SubjectRecord SubjectEditWindow::collect() const
{
    // The fields no window shows (and the row identity) stay as they were.
    SubjectRecord s = mode_ == Mode::Change ? original_ : SubjectRecord{};
    s.CustNo = number_->text().trimmed();
    s.Name = name_->text().trimmed();
    s.Sex = male_->isChecked();
    // An unchecked box stores 0.0, whatever date the picker shows.
    s.DBirth = birthdayBox_->isChecked() ? DayNumber::fromDate(birthday_->date()) : 0.0;
    s.Addr = address_->text().trimmed();
    s.EMail = email_->text().trimmed();
    s.Tel = telephone_->text().trimmed();
    s.Tel2 = mobile_->text().trimmed();
    s.Tel3 = fax_->text().trimmed();
    // The notes are kept as typed, not trimmed.
    s.Memo = notes_->toPlainText();
    if (mode_ != Mode::Change)
        s.PreMea = 0;
    return s;
}

void SubjectEditWindow::showFailure(const QString& detail)
{
    ShowMessageDialog(MessageKind::Error,
                      text("受測者資料無法儲存，資料庫沒有任何變更。") + QLatin1Char('\n') + detail,
                      this);
}

void SubjectEditWindow::store()
{
    // store can be called directly, so the blank-number rule is checked again here and not only
    // through the disabled action.
    if (number_->text().trimmed().isEmpty())
        return;
    SubjectRecord s = collect();
    StoreStatus st;
    if (mode_ == Mode::Change)
        st = updateSubject(db_, original_.CustNo, s);
    else
        st = insertSubject(db_, s);

    // A number already held by another subject: cue 1 plays, a warning names the holder, Change
    // mode puts the original number back, and the number is selected for retyping while the window
    // stays open.
    if (st.code == StoreStatus::Duplicate) {
        if (playSoundCue_)
            playSoundCue_(1);
        ShowMessageDialog(MessageKind::Warning, duplicateMessage(st.duplicateName), this);
        if (mode_ == Mode::Change)
            number_->setText(original_.CustNo.trimmed());
        number_->setFocus();
        number_->selectAll();
        return;
    }
    // Any other failure shows its detail and leaves the window open with the form as typed.
    if (!st) {
        showFailure(st.message);
        return;
    }
    if (mode_ == Mode::Change && s.CustNo == original_.CustNo.trimmed())
        s.CustNo = original_.CustNo; // the stored number keeps its form
    // The caller reads result_ and stored_ after exec returns.
    result_ = s;
    stored_ = true;
    accept();
}

void SubjectEditWindow::leave()
{
    // stored_ is cleared so a caller never takes a left form as stored.
    stored_ = false;
    reject();
}

bool SubjectEditWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!isEnter(event))
        return QDialog::eventFilter(watched, event);
    // Enter on the name checks the birthday box, which enables the picker through the toggled
    // connection, and moves into the picker.
    if (watched == name_) {
        birthdayBox_->setChecked(true);
        birthday_->setFocus();
        return true;
    }
    // For example, adding a subject: Enter on the name checks the box and the picker shows today;
    // pressing Enter again without changing the date unchecks the box, so no birthday is stored.
    if (watched == birthday_ && pickerPresetToday_ && birthdayBox_->isChecked() &&
        birthday_->date() == DayNumber::toDate(DayNumber::today())) {
        // Still the preset date: no birthday is known after all.
        birthdayBox_->setChecked(false);
        address_->setFocus();
        return true;
    }
    // In every other case Enter on the picker moves on to the address, keeping the box as it is.
    if (watched == birthday_) {
        address_->setFocus();
        return true;
    }
    // Enter on any other filtered field moves focus onward; returning true keeps the key from the
    // field and from the dialog's default handling.
    focusNextChild();
    return true;
}

} // namespace vyra
