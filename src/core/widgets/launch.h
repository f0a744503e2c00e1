#pragma once

#include <QString>

class QWidget;

namespace vyra {

// Starts an external program or opens a document, folder or address (see
// LaunchExternal) and, when nothing could be started, tells the user so in
// a warning over `parent`. True when started.
bool LaunchExternalFrom(QWidget* parent, const QString& program, const QString& parameter);

} // namespace vyra
