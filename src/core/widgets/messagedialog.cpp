/*
 * Builds the program's modal message dialog and ShowMessageDialog, the one call that callers use
 * to tell or ask the user. The kind picks the caption, the picture and the buttons. Each button
 * calls finish, which stores the answer that ShowMessageDialog reads once exec returns. Two
 * process-wide pieces of state let tests answer without a window: a queue of prepared answers and
 * a headless flag. Every call is appended to history() first.
 */
#include "core/widgets/messagedialog.h"

#include "core/widgets/fade.h"
#include "core/widgets/pictures.h"
#include "core/widgets/placement.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QQueue>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vyra {

namespace {
// A function-local static, so the queue is created on first use and every call in the process
// shares it.
QQueue<bool>& nextAnswers()
{
    static QQueue<bool> q;
    return q;
}
// Stays off until resetForTests sets it, so in a normal run a dialog is shown unless an answer is
// queued.
bool headlessMode = false;
} // namespace

QString MessageDialog::caption(MessageKind kind)
{
    // Kinds are grouped in pairs. ImportantQuestion, Error and any value not listed fall through
    // to the last caption.
    switch (kind) {
    case MessageKind::Question:
    case MessageKind::Information:
        return QStringLiteral("詢問資訊");
    case MessageKind::WarningQuestion:
    case MessageKind::Warning:
        return QStringLiteral("注意");
    case MessageKind::ImportantQuestion:
    case MessageKind::Error:
        break;
    }
    return QStringLiteral("重要資訊");
}

MessageDialog::MessageDialog(MessageKind kind, const QString& text, QWidget* parent,
                             DefaultAnswer defaultAnswer)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageDialog"));
    setWindowTitle(caption(kind));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedWidth(Width);
    setModal(true);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture"));
    // The picture follows the caption rather than the kind, so both kinds of a pair share one
    // picture: Information gets Question's picture, WarningQuestion gets Caution, and every kind
    // with the last caption gets Important.
    const auto pic = caption(kind) == caption(MessageKind::Question) ? Pictures::Message::Question
                     : caption(kind) == caption(MessageKind::Warning)
                         ? Pictures::Message::Caution
                         : Pictures::Message::Important;
    picture->setPixmap(Pictures::message(pic, 48));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* message = new QLabel(text, this);
    message->setObjectName(QStringLiteral("Message"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setStyleSheet(QStringLiteral("color: rgb(128,0,0); font-size: 11pt;"));

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    // A long text (a path, a server's answer) makes the dialog taller rather
    // than being cut; beyond the screen's height it scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MessageArea"));
    scroll->setWidget(message);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    top->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* first = nullptr;
    if (isQuestion(kind)) {
        auto* yes = new QPushButton(QStringLiteral("是"), this);
        yes->setObjectName(QStringLiteral("YesButton"));
        auto* no = new QPushButton(QStringLiteral("否"), this);
        no->setObjectName(QStringLiteral("NoButton"));
        connect(yes, &QPushButton::clicked, this, [this] { finish(true); });
        connect(no, &QPushButton::clicked, this, [this] { finish(false); });
        buttons->addWidget(yes);
        buttons->addWidget(no);
        // Only questions honour defaultAnswer; with No, Enter presses 否.
        first = defaultAnswer == DefaultAnswer::No ? no : yes;
    } else {
        auto* ok = new QPushButton(QStringLiteral("確  定"), this);
        ok->setObjectName(QStringLiteral("OkButton"));
        connect(ok, &QPushButton::clicked, this, [this] { finish(true); });
        buttons->addWidget(ok);
        first = ok;
    }
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    // The chosen button becomes the default and takes focus, so Enter answers with it.
    first->setDefault(true);
    first->setFocus();

    // The height the text needs at the dialog's width, at least the usual
    // 200 pixels, at most what the screen holds.
    const int textWidth = Width - picture->sizeHint().width() -
                          2 * layout->contentsMargins().left() - top->spacing() - 4;
    // The width is floored at 100, so a wide picture cannot leave the word-wrapped label a
    // near-zero width to measure at.
    const int textHeight = message->heightForWidth(std::max(100, textWidth));
    const QMargins m = layout->contentsMargins();
    // Everything outside the text: the outer margins, the gap between rows, the button row and 8
    // spare pixels. For example, a text needing 300 pixels with 70 of chrome gives 370, while a
    // 60-pixel text gives 130, which is raised to MinimumHeight 200.
    const int chrome = m.top() + m.bottom() + layout->spacing() + buttons->sizeHint().height() + 8;
    int height = std::max(MinimumHeight, textHeight + chrome);
    // The cap leaves 60 pixels of the available height free, and without a primary screen nothing
    // caps the height. Text beyond the cap scrolls.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        height = std::min(height, screen->availableGeometry().height() - 60);
    setFixedHeight(height);
    // setPlacement only records the choice on the widget; the dialog is placed when it is shown.
    setPlacement(this, Placement::CentredOnScreen);
}

void MessageDialog::finish(bool answer)
{
    // Stored before done(), because exec() returns from done() and the caller then reads answer().
    // The close box never passes here, so answer_ keeps its false.
    answer_ = answer;
    fadeOut(this, 300);
    done(answer ? Accepted : Rejected);
}

void MessageDialog::setNextAnswer(bool answer)
{
    nextAnswers().enqueue(answer);
}

QList<MessageDialog::Shown>& MessageDialog::history()
{
    static QList<Shown> h;
    return h;
}

void MessageDialog::resetForTests(bool headless)
{
    nextAnswers().clear();
    history().clear();
    headlessMode = headless;
}

QString settingsNotSavedText()
{
    return QStringLiteral("設定檔無法儲存，本次變更的選項在下次啟動時不會保留。");
}

bool ShowMessageDialog(MessageKind kind, const QString& text, QWidget* parent,
                       DefaultAnswer defaultAnswer)
{
    // Recorded before any branch, so calls that show nothing still appear in history().
    MessageDialog::history().append({kind, text, defaultAnswer});
    // Headless notices return true without touching the queue, which leaves the queued answers for
    // questions.
    if (!isQuestion(kind) && headlessMode)
        return true;
    // Queued answers are taken in order: by questions, and outside headless mode by notices too.
    if (!nextAnswers().isEmpty())
        return nextAnswers().dequeue();
    // Headless with nothing queued: the question is answered false.
    if (headlessMode)
        return false;
    MessageDialog dialog(kind, text, parent, defaultAnswer);
    // Blocks until a button or the close box ends it; the dialog is destroyed on return.
    dialog.exec();
    return dialog.answer();
}

} // namespace vyra
