#pragma once

// The Chinese font of the printouts. The system's CJK font maps the Kangxi
// radicals and a few other symbols to the same glyphs as the ideographs they
// look like (U+2F34 and U+9801 both draw 頁). A PDF's text layer records one
// character per glyph, the one with the lowest code, so that a report would
// read "⾴" where it prints 頁. The print font is the same face with those
// look-alike codes taken out of its character map, under a name of its own:
// it draws exactly as the system font and its text reads back as printed.
// Latin characters that the face's shaping draws with other glyphs than its
// character map names (its digits) are mapped straight to those glyphs, for
// the same reason.

#include <QByteArray>
#include <QString>

namespace vyra {

// The family to print Chinese text in: the print font, made and registered
// once per run (regular and bold), or the system's CJK family when it cannot
// be made. Needs the GUI application.
QString printCjkFamily();

// The face `font` (an OpenType or TrueType file's tables, as one sfnt) with
// every character of U+2E80 to U+33FF whose glyph an ideograph of U+3400 to
// U+9FFF also uses taken out of its character map, and renamed `family`.
// Empty when the data is not a usable font.
QByteArray withoutLookAlikes(const QByteArray& font, const QString& family, bool bold);

} // namespace vyra
