// Qt's own dialogs speak Traditional Chinese inside the Chinese interface.
#include "app/translations.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTest>

using namespace vyra;

class TestTranslations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void standardDialogsSpeakChinese()
    {
        // The Traditional Chinese catalogue of qtbase; without it there is nothing to install, so
        // the test is skipped, not failed.
        const QString file =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_TW.qm");
        if (!QFileInfo::exists(file))
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        // Before installing, the text comes back untranslated, so any change below comes from
        // installQtTranslations.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"),
                 QStringLiteral("Look in:"));
        QVERIFY(installQtTranslations(*QCoreApplication::instance()));
        // Strings from three contexts, covering the file dialog, the print dialog and the platform
        // theme's buttons.
        for (const auto& [context, text] :
             {std::pair{"QFileDialog", "Look in:"}, std::pair{"QFileDialog", "File &name:"},
              std::pair{"QPrintDialog", "Print"}, std::pair{"QPlatformTheme", "Cancel"}}) {
            const QString shown = QCoreApplication::translate(context, text);
            QVERIFY2(shown != QString::fromLatin1(text), text);
            // Differing is not enough: the text must hold a character from the CJK Unified
            // Ideographs range, U+4E00 to U+9FFF.
            QVERIFY2(
                std::any_of(shown.begin(), shown.end(),
                            [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }),
                qPrintable(shown));
        }
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
