#include "core/widgets/placement.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vyra {

namespace {

const char* const PlacementProperty = "vyraPlacement";
const char* const PlacedProperty = "vyraPlaced";
// From a showing until the window system has framed the window: Again (the
// window is placed anew with its real frame: its first showing) or Hold (it
// is only held on the screen).
const char* const SettlingProperty = "vyraSettling";
enum Settling : int
{
    Settled = 0,
    Again = 1,
    Hold = 2,
};

bool placeable(const QWidget* w)
{
    if (!w || !w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool)
        return false;
    return !(w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

QMargins frameOf(const QWidget* w)
{
    const QRect inner = w->geometry();
    const QRect outer = w->frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The frame the window system gives `w`: its own once it has one, else that
// of the window it opens over, else that of any window on the screen.
QMargins expectedFrame(const QWidget* w)
{
    if (const QMargins own = frameOf(w); !own.isNull())
        return own;
    if (const QWidget* p = w->parentWidget(); p && p->window()->isVisible())
        if (const QMargins m = frameOf(p->window()); !m.isNull())
            return m;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != w && other->isVisible() && other->isWindow())
            if (const QMargins m = frameOf(other); !m.isNull())
                return m;
    return {};
}

void place(QWidget* window, bool first);

int held(int start, int length, int areaStart, int areaLength)
{
    // A window larger than the area keeps its top left corner (and so its
    // title bar) on the screen.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

class PlacementWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::WindowActivate &&
            type != QEvent::Paint)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!placeable(w))
            return false;
        if (type == QEvent::Show) {
            const bool first = !w->property(PlacedProperty).toBool();
            place(w, first);
            w->setProperty(SettlingProperty, first ? Again : Hold);
        } else if (const int settling = w->property(SettlingProperty).toInt();
                   settling != Settled && !frameOf(w).isNull()) {
            // The window system has framed it now: the real frame, not the
            // one expected, goes where the window belongs.
            w->setProperty(SettlingProperty, Settled);
            place(w, settling == Again);
        }
        return false;
    }
};

} // namespace

void setPlacement(QWidget* window, Placement placement)
{
    window->setProperty(PlacementProperty, int(placement));
}

void placeWindow(QWidget* window)
{
    place(window, !window->property(PlacedProperty).toBool());
}

namespace {

void place(QWidget* window, bool first)
{
    if (!placeable(window))
        return;
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen* screen = window->screen();
    if (parent && parent->isVisible())
        screen = parent->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = expectedFrame(window);
    QRect outer(QPoint(), window->size().grownBy(frame));

    if (first) {
        const auto placement =
            Placement(window->property(PlacementProperty).toInt()); // OverParent when never chosen
        const bool overParent = placement == Placement::OverParent && parent && parent->isVisible();
        outer.moveCenter(overParent ? parent->frameGeometry().center() : area.center());
        window->setProperty(PlacedProperty, true);
    } else {
        outer.moveTopLeft(window->geometry().topLeft() - QPoint(frame.left(), frame.top()));
    }
    outer.moveTopLeft({held(outer.left(), outer.width(), area.left(), area.width()),
                       held(outer.top(), outer.height(), area.top(), area.height())});
    const QPoint inner = outer.topLeft() + QPoint(frame.left(), frame.top());
    // The geometry names the inside of the frame, whether or not the window
    // has been created yet.
    if (inner != window->geometry().topLeft() || first)
        window->setGeometry(QRect(inner, window->size()));
}

} // namespace

void placeWindowsWhenShown()
{
    static QPointer<PlacementWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new PlacementWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace vyra
