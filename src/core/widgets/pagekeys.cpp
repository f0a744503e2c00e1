/*
 * Gives a tab widget window-wide shortcuts that step to the nearest enabled page in either
 * direction, wrapping round the ends.
 */
#include "core/widgets/pagekeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>

namespace vyra {

namespace {

void turn(QTabWidget* pages, int step)
{
    const int count = pages->count();
    // Tries each other page once. With fewer than two pages, or no other enabled page, the current
    // page stays.
    for (int i = 1; i < count; ++i) {
        // The double modulo keeps negative steps in range: with 4 pages, current 0 and step -1,
        // (-1 % 4 + 4) % 4 = 3.
        const int page = ((pages->currentIndex() + step * i) % count + count) % count;
        if (pages->isTabEnabled(page)) {
            pages->setCurrentIndex(page);
            return;
        }
    }
}

} // namespace

void keepPageKeys(QTabWidget* pages)
{
    const struct
    {
        QKeyCombination key;
        int step;
    } keys[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(QKeySequence(k.key), pages);
        // Fires wherever the focus is in the pages' window. The shortcut is a child of pages and
        // goes with it.
        shortcut->setContext(Qt::WindowShortcut);
        const int step = k.step;
        QObject::connect(shortcut, &QShortcut::activated, pages,
                         [pages, step] { turn(pages, step); });
    }
}

} // namespace vyra
