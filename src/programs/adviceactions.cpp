/*
 * Maps the eight library-text buttons to their captions and to the program's stored texts, turns
 * stored CR LF line breaks into plain ones, and appends a copied selection to the treatment notes.
 */
#include "programs/adviceactions.h"

namespace vyra {

QString libraryTextCaption(LibraryText t)
{
    switch (t) {
    case LibraryText::Acupuncture:
        return QStringLiteral("針  灸");
    case LibraryText::Herbal:
        return QStringLiteral("漢  方");
    case LibraryText::MedicalMassage:
        return QStringLiteral("按  摩");
    case LibraryText::Nutrients:
        return QStringLiteral("營養素");
    case LibraryText::Taboos:
        return QStringLiteral("禁  忌");
    case LibraryText::MedicinalDiet:
        return QStringLiteral("藥  膳");
    case LibraryText::HerbalTea:
        return QStringLiteral("花草茶");
    case LibraryText::Massage:
        return QStringLiteral("按  摩");
    }
    return {};
}

QString libraryText(const ExpertProgram& program, LibraryText t)
{
    const int i = int(t);
    // Depends on the enum order: values 0..2 index ProMed and 3..7 index ProHel; for example,
    // Taboos (4) reads ProHel[1].
    return paneText(i < 3 ? program.ProMed[size_t(i)] : program.ProHel[size_t(i - 3)]);
}

QString appendedToNotes(const QString& notes, const QString& text)
{
    // The notes are lines; a final line break does not start another one.
    QString out = notes;
    // For example, notes "a\n" and text "b" become "a", then "a\n", and the result is "a\n\nb".
    // Empty notes give "\nb".
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    if (!out.isEmpty())
        out += QLatin1Char('\n');
    return out + QLatin1Char('\n') + text;
}

QString paneText(const QString& stored)
{
    QString t = stored;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

} // namespace vyra
