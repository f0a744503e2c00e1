#pragma once

// Secure mode ("隱私模式"): while it is on, the windows show names,
// telephones, addresses and e-mail addresses masked, so that a patient in
// the room sees no other patient's data; the subject's number stays.
// Printing is not affected. One rule here, used by every view.

#include "core/datafolder.h"

#include <QString>

namespace vyra {

// "王小明" -> "王○○": the first character, every other one masked.
QString maskName(const QString& name);
// "0912-345-678" -> "****-***-678": the last three digits stay.
QString maskTelephone(const QString& telephone);
// "臺北市中正區忠孝西路1號" -> "臺北市＊＊＊＊": the city stays.
QString maskAddress(const QString& address);
// "wang@example.com" -> "＊＊＊@example.com"
QString maskEmail(const QString& email);

// The state is kept apart from the settings file, in "vyra-view.conf" of
// the data folder; off when the file is absent or unreadable.
bool loadSecureMode(const DataFolder& folder);
bool saveSecureMode(const DataFolder& folder, bool on, QString* error = nullptr);

} // namespace vyra
