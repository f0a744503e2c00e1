#pragma once

// The words that mark the simulated instrument and what it produced. A
// measurement taken on it holds invented values: every window, list and
// printed page that shows one says so in these words.

#include <QString>

namespace vyra::Simulated {

// After the program's title while the simulated instrument is in use.
inline QString titleSuffix()
{
    return QStringLiteral("（模擬儀器）");
}
// The mark of the instrument, in the status bar and the measuring windows.
inline QString instrumentText()
{
    return QStringLiteral("模擬儀器：示範用，數值並非真實測量");
}
// The mark of a simulated measurement, in lists, windows and page headings.
inline QString dataText()
{
    return QStringLiteral("模擬數據");
}
// The style of a mark: white on plum, so that it is never taken for data.
inline QString markStyle()
{
    return QStringLiteral("color: white; background: rgb(160,40,120); padding: 1px 6px;");
}

} // namespace vyra::Simulated
