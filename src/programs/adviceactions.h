#pragma once

// What the advice pages do with their texts besides showing them: the eight
// buttons that switch between the texts of a library program, and copying a
// selection into the treatment notes.

#include "core/records.h"

#include <QString>

#include <array>

namespace vyra {

// The buttons of a library program's texts: three on "醫方資料", five on
// "養生建議".
enum class LibraryText
{
    Acupuncture,    // "針  灸", ProMed1
    Herbal,         // "漢  方", ProMed2
    MedicalMassage, // "按  摩", ProMed3 (not shown)
    Nutrients,      // "營養素", ProHel1
    Taboos,         // "禁  忌", ProHel2
    MedicinalDiet,  // "藥  膳", ProHel3
    HerbalTea,      // "花草茶", ProHel4
    Massage,        // "按  摩", ProHel5
};
inline constexpr int LibraryTextCount = 8;
inline constexpr std::array<LibraryText, 3> PrescriptionTexts{
    LibraryText::Acupuncture, LibraryText::Herbal, LibraryText::MedicalMassage};
inline constexpr std::array<LibraryText, 5> LifestyleTexts{
    LibraryText::Nutrients, LibraryText::Taboos, LibraryText::MedicinalDiet, LibraryText::HerbalTea,
    LibraryText::Massage};

QString libraryTextCaption(LibraryText t);
// The program's text behind the button, with plain line breaks.
QString libraryText(const ExpertProgram& program, LibraryText t);

// The treatment notes after copying `text` into them: an empty line, then the
// text, each as lines of their own below the notes.
QString appendedToNotes(const QString& notes, const QString& text);

// A stored text as a pane shows it: plain line breaks instead of CR LF.
QString paneText(const QString& stored);

} // namespace vyra
