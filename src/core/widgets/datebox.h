#pragma once

#include <QDate>
#include <QLineEdit>

namespace vyra {

// A date field that takes a date as people type one, "yyyy/MM/dd": after
// Ctrl+A, or after Backspace has cleared digits, the digits typed fill the
// field from where the cursor stands ("19650312", or "1965/3/12" with the
// slashes moving on to the next part). The button at its right picks the
// date from a calendar. An incomplete or impossible date is put back to the
// last good one when the field is left or Enter is pressed.
class DateBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    // The date typed when it is complete and possible, else the last good one.
    QDate date() const;
    void setDate(const QDate& date);
    void setMinimumDate(const QDate& date) { minimum_ = date; }
    QDate minimumDate() const { return minimum_; }

    // The date a text stands for, when it is a whole and possible one.
    static QDate parse(const QString& text, const QDate& minimum);

    // Shows the calendar under the field.
    void showCalendar();

Q_SIGNALS:
    void dateChanged(const QDate& date);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void settle();

    QDate date_;
    QDate minimum_{1800, 1, 1};
};

} // namespace vyra
