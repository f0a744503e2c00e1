/*
 * Keeps a yyyy/MM/dd date in a masked line edit, with a last good date held behind the typed text.
 * Typing changes only the text. Leaving the field or pressing Enter calls settle, which reads the
 * text through parse and date and writes the result back through setDate. setDate reformats the
 * text and signals only a real change, and the calendar popup feeds its pick straight into
 * setDate.
 */
#include "core/widgets/datebox.h"

#include "core/widgets/icons.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>

namespace vyra {

namespace {
// setDate writes its text in this form, so a set date fills the mask's places exactly: 1965-03-12
// becomes 1965/03/12.
const QString Format = QStringLiteral("yyyy/MM/dd");
}

DateBox::DateBox(QWidget* parent) : QLineEdit(parent)
{
    // Digits only, in their places; a blank shows as "_" while typed.
    setInputMask(QStringLiteral("0000/00/00;_"));
    QAction* calendar = addAction(Icons::toolIcon(QStringLiteral("曆"), QColor(60, 120, 200)),
                                  QLineEdit::TrailingPosition);
    calendar->setObjectName(QStringLiteral("calendarButton"));
    calendar->setToolTip(QStringLiteral("由月曆選擇日期"));
    connect(calendar, &QAction::triggered, this, &DateBox::showCalendar);
    // date_ is still null here, so this first call counts as a change and emits dateChanged before
    // anything outside can connect.
    setDate(QDate::currentDate());
}

QDate DateBox::parse(const QString& text, const QDate& minimum)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return {};
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        QString digits = parts[i];
        // The mask's blank, as '_' or a space, is stripped from each part. A part typed short
        // still reads, so "1965/03/1_" gives day 1, while a part left all blank becomes empty and
        // fails toInt.
        digits.remove(QLatin1Char('_')).remove(QLatin1Char(' '));
        bool ok = false;
        numbers[i] = digits.toInt(&ok);
        // Only the year must be exactly four digits; QDate judges the month and day ranges.
        if (!ok || (i == 0 && digits.size() != 4))
            return {};
    }
    const QDate d(numbers[0], numbers[1], numbers[2]);
    // An impossible day such as 2023/02/30 gives a null date, and so does a date before the
    // minimum, which is 1800-01-01 unless set.
    return d.isValid() && d >= minimum ? d : QDate();
}

QDate DateBox::date() const
{
    const QDate typed = parse(text(), minimum_);
    return typed.isValid() ? typed : date_;
}

void DateBox::setDate(const QDate& date)
{
    if (!date.isValid())
        return;
    // The text is rewritten even when the date is unchanged, which puts a partly typed field back
    // to its full form; only a differing date emits.
    const bool changed = date != date_;
    date_ = date;
    setText(date.toString(Format));
    if (changed)
        Q_EMIT dateChanged(date_);
}

void DateBox::settle()
{
    setDate(date()); // the typed date, or the last good one back
}

void DateBox::focusOutEvent(QFocusEvent* event)
{
    settle();
    QLineEdit::focusOutEvent(event);
}

void DateBox::keyPressEvent(QKeyEvent* event)
{
    // Settling before the base class handles the key means anything reacting to Enter already sees
    // the corrected text.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        settle();
    QLineEdit::keyPressEvent(event);
}

void DateBox::showCalendar()
{
    auto* calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setWindowFlags(Qt::Popup);
    // The popup is deleted once it closes, so each call builds a fresh one.
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setMinimumDate(minimum_);
    calendar->setSelectedDate(date());
    // A mouse click and a keyboard activation both set the date and close the popup.
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](const QDate& d) {
        setDate(d);
        calendar->close();
    });
    connect(calendar, &QCalendarWidget::activated, this, [this, calendar](const QDate& d) {
        setDate(d);
        calendar->close();
    });
    calendar->adjustSize();
    // Places the popup just below the field's bottom-left corner, in screen coordinates.
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
    calendar->setFocus();
}

} // namespace vyra
