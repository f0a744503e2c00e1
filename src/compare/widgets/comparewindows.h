#pragma once

// What the comparison windows share for the whole run: the multiple
// comparison's set, the printer with its set-up, the print-abort window and
// the instrument's sound cues. The program owns one CompareState and hands
// it to every comparison window it opens.

#include "compare/comparisonset.h"

#include <QSqlDatabase>

#include <functional>
#include <memory>

class QPrinter;

namespace vyra {

class PrintAbortWindow;

struct CompareState
{
    CompareState();
    ~CompareState();
    CompareState(const CompareState&) = delete;
    CompareState& operator=(const CompareState&) = delete;

    ComparisonSet set; // empty at the start of the run
    std::unique_ptr<QPrinter> printer;
    // Shown while a comparison is printed; may be left null.
    PrintAbortWindow* abortWindow = nullptr;
    std::function<void(int cue)> playSoundCue;
    // The database; the main database connection when left invalid.
    QSqlDatabase db;

    QSqlDatabase database() const;
    void playCue(int cue) const
    {
        if (playSoundCue)
            playSoundCue(cue);
    }
};

} // namespace vyra
