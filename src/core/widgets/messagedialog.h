#pragma once

#include "core/messagekind.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;

namespace vyra {

// The button of a question that Enter presses: "是" for ordinary questions,
// "否" for a question whose "是" destroys data, so that a stray Enter
// destroys nothing.
enum class DefaultAnswer
{
    Yes,
    No,
};

// The one message dialog of the system. The kind fixes caption, picture and
// buttons (see MessageKind). The close box answers false.
class MessageDialog : public QDialog
{
    Q_OBJECT
public:
    // 385 x 200 pixels; taller when the text needs it.
    static constexpr int Width = 385;
    static constexpr int MinimumHeight = 200;

    MessageDialog(MessageKind kind, const QString& text, QWidget* parent = nullptr,
                  DefaultAnswer defaultAnswer = DefaultAnswer::Yes);
    bool answer() const { return answer_; }

    static QString caption(MessageKind kind);

    // Tests answer dialogs without a person: the queued answers are taken in
    // order instead of showing the dialog. Every call is recorded.
    static void setNextAnswer(bool answer);
    struct Shown
    {
        MessageKind kind;
        QString text;
        DefaultAnswer defaultAnswer = DefaultAnswer::Yes;
    };
    static QList<Shown>& history();
    // Clears answers and history. With `headless`, no dialog is ever shown:
    // notices answer true, questions take the next queued answer or false.
    static void resetForTests(bool headless = true);

private:
    void finish(bool answer);
    bool answer_ = false;
};

// The notice of a window whose options could not be written to the settings
// file when it closed; the reason follows it on a line of its own.
QString settingsNotSavedText();

bool ShowMessageDialog(MessageKind kind, const QString& text, QWidget* parent = nullptr,
                       DefaultAnswer defaultAnswer = DefaultAnswer::Yes);

} // namespace vyra
