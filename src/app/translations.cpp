/*
 * Loads Qt's own qtbase translations for Chinese in Traditional script, Taiwan, from Qt's
 * translations directory and installs them on the application. A failed load deletes the
 * translator and returns false.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vyra {

bool installQtTranslations(QCoreApplication& app)
{
    // The translator lives as long as the application.
    auto* translator = new QTranslator(&app);
    const QLocale traditional(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    if (!translator->load(traditional, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace vyra
