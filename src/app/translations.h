#pragma once

class QCoreApplication;

namespace vyra {

// Qt's own Traditional Chinese translations, so that the standard dialogs
// (the file chooser, the print dialog and its preview, the buttons of a
// message box) speak the interface's language. False when they are not
// installed (package qt6-translations-l10n): those dialogs then stay in
// English.
bool installQtTranslations(QCoreApplication& app);

} // namespace vyra
