#pragma once

// The data folder holds health records: it is readable by its owner only
// (0700) and every file the program writes there is 0600, whatever the
// umask of the session that started the program.

#include "core/datafolder.h"

#include <QString>
#include <QStringList>

namespace vyra {

inline constexpr unsigned PrivateFolderMode = 0700;
inline constexpr unsigned PrivateFileMode = 0600;

// Sets a folder to 0700 and a regular file to 0600 (a link is not
// followed). False when `path` is missing or its mode cannot be set.
bool makePrivate(const QString& path);

// Creates `path` as an empty 0600 file when it does not exist (a file that
// a database engine is about to fill). True when the file exists after.
bool createPrivateFile(const QString& path);

// Takes group and other access away from the data folder, its regular files
// and its backup folder with the files in it. Returns the names (relative
// to the folder, "." for the folder itself) that were readable or writable
// by others and are now private.
QStringList tightenDataFolder(const DataFolder& folder);

// "已將 N 個其他使用者可讀取的檔案改為僅限本人存取": the one line that
// tells the operator what the tightening did.
QString tightenedText(const QStringList& names);

} // namespace vyra
