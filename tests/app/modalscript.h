#pragma once

// Plays the operator through the real program: each modal window is handed
// to the step expected for it, in the order the windows open.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace vyra::testing {

// Plays the operator at each modal window in the order the windows open.
// A window is handled once; whatever its step leaves open (a failed check
// returns early) is closed afterwards, and a window no step expects is
// closed and remembered, so that no exec() is left waiting.
class ModalScript : public QObject
{
public:
    using Step = std::function<void(QDialog*)>;

    ModalScript() { next(); }
    void expect(const QString& window, Step step) { steps_.append({window, std::move(step)}); }
    const QStringList& unexpected() const { return unexpected_; }
    int pending() const { return int(steps_.size()); }

private:
    // A fresh timer each time: a repeating timer does not fire again while
    // its own slot waits in a window's exec().
    void next() { QTimer::singleShot(1, this, &ModalScript::check); }
    void check()
    {
        next();
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->property("walkHandled").toBool())
            return;
        d->setProperty("walkHandled", true);
        QPointer<QDialog> alive(d);
        if (steps_.isEmpty() || steps_.first().first != d->objectName()) {
            unexpected_ << d->objectName();
        } else {
            const Step step = steps_.takeFirst().second;
            // The window the operator works in is the active one, with its
            // focus settled before the first click.
            QApplication::setActiveWindow(d);
            QCoreApplication::processEvents();
            step(d); // may open further windows, handled from the nested loop
        }
        if (alive && alive->isVisible())
            alive->reject();
    }

    QList<QPair<QString, Step>> steps_;
    QStringList unexpected_;
};

} // namespace vyra::testing
