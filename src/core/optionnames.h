#pragma once

// Options on the command line: the one that was meant when a name was
// mistyped.

#include <QString>
#include <QStringList>

namespace vyra {

// The known option closest to `given` ("--data-dri" → "--data-dir"), when
// it is close enough to be the one meant; empty otherwise.
QString closestOption(const QString& given, const QStringList& known);

// "unknown option --data-dri (did you mean --data-dir?)"
QString unknownOptionText(const QString& given, const QStringList& known);

} // namespace vyra
