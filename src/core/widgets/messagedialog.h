#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;

namespace vyra {

// The one message dialog of the system. The kind fixes caption, picture and
// buttons: 1 to 3 ask "是"/"否", 4 to 6 only inform with "確  定"; 1 and 4
// ask, 2 and 5 warn, 3 and 6 are important. The close box answers false.
class MessageDialog : public QDialog
{
    Q_OBJECT
public:
    MessageDialog(int kind, const QString& text, QWidget* parent = nullptr);
    bool answer() const { return answer_; }

    static QString caption(int kind);

    // Tests answer dialogs without a person: the queued answers are taken in
    // order instead of showing the dialog. Every call is recorded.
    static void setNextAnswer(bool answer);
    struct Shown
    {
        int kind;
        QString text;
    };
    static QList<Shown>& history();
    // Clears answers and history. With `headless`, no dialog is ever shown:
    // notices answer true, questions take the next queued answer or false.
    static void resetForTests(bool headless = true);

private:
    void finish(bool answer);
    bool answer_ = false;
};

bool ShowMessageDialog(int kind, const QString& text, QWidget* parent = nullptr);

} // namespace vyra
