/*
 * Fades a window's opacity to nothing and then hides it, blocking the caller in a local event loop
 * until the animation finishes.
 */
#include "core/widgets/fade.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QWidget>

namespace vyra {

void fadeOut(QWidget* window, int ms)
{
    if (!window)
        return;
    if (window->isVisible() && ms > 0 &&
        QGuiApplication::platformName() != QLatin1String("offscreen") &&
        QGuiApplication::platformName() != QLatin1String("minimal")) {
        QPropertyAnimation fade(window, "windowOpacity");
        fade.setDuration(ms);
        fade.setStartValue(1.0);
        fade.setEndValue(0.0);
        QEventLoop loop;
        QObject::connect(&fade, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
        fade.start();
        // User input is held back while waiting, so clicks cannot reach the fading window.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    window->hide();
    // Opacity is reset after hiding so the next show is fully opaque.
    window->setWindowOpacity(1.0);
}

} // namespace vyra
