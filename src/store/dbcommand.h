#pragma once

// The "db" commands of vyra-cli, windowless:
//   db check [--data-dir DIR] [--share-dir DIR]
//       runs the start-up database check and prints each step, what was
//       converted and the row counts; exit 0 when ready, 1 otherwise.
//   db stats [--data-dir DIR]
//       prints the row count of every table of the three databases.
// The app's command table calls dbCommand with the arguments after "db".

#include <QStringList>
#include <QTextStream>

namespace vyra::store {

int dbCommand(QStringList args, QTextStream& out, QTextStream& err);

} // namespace vyra::store
