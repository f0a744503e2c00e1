#include "analysis/report/printfont.h"

#include "analysis/charts/chartpaint.h"

#include <QFont>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace vyra {

namespace {

using Tables = std::map<QByteArray, QByteArray>; // by four-letter tag

// The look-alikes: radicals, strokes, Hangzhou numerals and the like...
constexpr char32_t LookAlikeFirst = 0x2E80, LookAlikeLast = 0x33FF;
// ...when they share a glyph with an ideograph of these.
constexpr char32_t IdeographFirst = 0x3400, IdeographLast = 0x9FFF;

// The tables of a face that the print font takes over; "cmap" is rewritten
// and "name" replaced.
const char* const CopiedTables[] = {"BASE", "CFF ", "GDEF", "GPOS", "GSUB", "OS/2", "VORG",
                                    "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea",
                                    "hmtx", "loca", "maxp", "post", "prep", "vhea", "vmtx"};

quint32 u32(const QByteArray& d, qsizetype at)
{
    if (at < 0 || at + 4 > d.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(d.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

quint16 u16(const QByteArray& d, qsizetype at)
{
    if (at < 0 || at + 2 > d.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(d.constData() + at);
    return quint16(p[0] << 8 | p[1]);
}

void put32(QByteArray& d, quint32 v)
{
    d.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void put16(QByteArray& d, quint16 v)
{
    d.append(char(v >> 8)).append(char(v));
}

struct Group
{
    char32_t first, last;
    quint32 glyph; // of `first`; the rest follow one by one
};

// The Unicode character map of a cmap table, as runs of characters whose
// glyphs follow one another.
std::vector<Group> readCmap(const QByteArray& cmap)
{
    std::vector<Group> groups;
    const int count = u16(cmap, 2);
    qsizetype format4 = -1, format12 = -1;
    for (int i = 0; i < count; ++i) {
        const int platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i);
        const qsizetype at = u32(cmap, 8 + 8 * i);
        const int format = u16(cmap, at);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (unicode && format == 12 && format12 < 0)
            format12 = at;
        if (unicode && format == 4 && format4 < 0)
            format4 = at;
    }
    if (format12 >= 0) {
        const quint32 n = u32(cmap, format12 + 12);
        for (quint32 k = 0; k < n; ++k) {
            const qsizetype g = format12 + 16 + 12 * qsizetype(k);
            if (g + 12 > cmap.size())
                break;
            groups.push_back({u32(cmap, g), u32(cmap, g + 4), u32(cmap, g + 8)});
        }
        return groups;
    }
    if (format4 < 0)
        return groups;
    const int segments = u16(cmap, format4 + 6) / 2;
    const qsizetype ends = format4 + 14, starts = ends + 2 * segments + 2;
    const qsizetype deltas = starts + 2 * segments, offsets = deltas + 2 * segments;
    for (int s = 0; s < segments; ++s) {
        const char32_t start = u16(cmap, starts + 2 * s), end = u16(cmap, ends + 2 * s);
        const quint16 delta = u16(cmap, deltas + 2 * s);
        const quint16 offset = u16(cmap, offsets + 2 * s);
        for (char32_t c = start; c <= end && c != 0xFFFF; ++c) {
            quint32 glyph = 0;
            if (offset == 0) {
                glyph = quint16(c + delta);
            } else {
                const qsizetype at = offsets + 2 * s + offset + 2 * qsizetype(c - start);
                glyph = u16(cmap, at);
                if (glyph != 0)
                    glyph = quint16(glyph + delta);
            }
            if (glyph == 0)
                continue;
            if (!groups.empty() && groups.back().last + 1 == c &&
                groups.back().glyph + (groups.back().last - groups.back().first) + 1 == glyph)
                groups.back().last = c;
            else
                groups.push_back({c, c, glyph});
        }
    }
    return groups;
}

// A cmap with one format 12 table of the groups, listed as Unicode and as
// Windows Unicode: a CFF face without the first gets a character map made
// up from its glyph names, which the font engine would take instead.
QByteArray writeCmap(const std::vector<Group>& groups)
{
    QByteArray d;
    put16(d, 0); // version
    put16(d, 2); // two entries for the one table
    put16(d, 0); // Unicode
    put16(d, 4); // all planes
    put32(d, 20);
    put16(d, 3);  // Windows
    put16(d, 10); // Unicode, all planes
    put32(d, 20);
    put16(d, 12); // format
    put16(d, 0);
    put32(d, quint32(16 + 12 * groups.size()));
    put32(d, 0); // language
    put32(d, quint32(groups.size()));
    for (const Group& g : groups) {
        put32(d, g.first);
        put32(d, g.last);
        put32(d, g.glyph);
    }
    return d;
}

// Characters the face draws with another glyph than its character map
// names (the shaping replaces its digits in Latin text): the glyph drawn.
using Drawn = std::map<char32_t, quint32>;

// The groups without the look-alikes of the ideographs, and with each
// character of `drawn` mapped straight to the glyph drawn for it, so that
// the glyph maps back to its character.
std::vector<Group> dropLookAlikes(const std::vector<Group>& groups, const Drawn& drawn)
{
    std::vector<quint32> ideographGlyphs;
    for (const Group& g : groups)
        for (char32_t c = std::max(g.first, IdeographFirst); c <= std::min(g.last, IdeographLast);
             ++c)
            ideographGlyphs.push_back(g.glyph + (c - g.first));
    std::sort(ideographGlyphs.begin(), ideographGlyphs.end());
    const auto isIdeographGlyph = [&](quint32 glyph) {
        return std::binary_search(ideographGlyphs.begin(), ideographGlyphs.end(), glyph);
    };
    std::vector<Group> out;
    for (const Group& g : groups) {
        for (char32_t c = g.first; c <= g.last; ++c) {
            const auto d = drawn.find(c);
            const quint32 glyph = d != drawn.end() ? d->second : g.glyph + (c - g.first);
            if (c >= LookAlikeFirst && c <= LookAlikeLast && isIdeographGlyph(glyph))
                continue;
            if (!out.empty() && out.back().last + 1 == c &&
                out.back().glyph + (out.back().last - out.back().first) + 1 == glyph)
                out.back().last = c;
            else
                out.push_back({c, c, glyph});
            if (c == g.last)
                break;
        }
    }
    return out;
}

// A name table naming the family, the style and the PostScript name.
QByteArray writeName(const QString& family, bool bold)
{
    const QString style = bold ? QStringLiteral("Bold") : QStringLiteral("Regular");
    QString postscript = family + QLatin1Char('-') + style;
    postscript.remove(QLatin1Char(' '));
    const std::array<std::pair<int, QString>, 4> names{{
        {1, family},
        {2, style},
        {4, family + QLatin1Char(' ') + style},
        {6, postscript},
    }};
    QByteArray strings;
    QByteArray d;
    put16(d, 0);
    put16(d, quint16(names.size()));
    put16(d, quint16(6 + 12 * names.size()));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (const QChar c : text)
            put16(utf16, c.unicode());
        put16(d, 3);      // Windows
        put16(d, 1);      // Unicode
        put16(d, 0x0409); // English
        put16(d, quint16(id));
        put16(d, quint16(utf16.size()));
        put16(d, quint16(strings.size()));
        strings += utf16;
    }
    return d + strings;
}

quint32 checksum(const QByteArray& table)
{
    quint32 sum = 0;
    QByteArray padded = table;
    while (padded.size() % 4)
        padded.append('\0');
    for (qsizetype at = 0; at < padded.size(); at += 4)
        sum += u32(padded, at);
    return sum;
}

// One sfnt file of the tables.
QByteArray writeSfnt(const Tables& tables)
{
    const auto n = quint16(tables.size());
    quint16 power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray d;
    put32(d, tables.count("CFF ") ? 0x4F54544F : 0x00010000); // 'OTTO' or TrueType
    put16(d, n);
    put16(d, quint16(power * 16));
    put16(d, log2);
    put16(d, quint16(n * 16 - power * 16));
    quint32 offset = 12 + 16 * quint32(n);
    for (const auto& [tag, table] : tables) {
        d += tag;
        put32(d, checksum(table));
        put32(d, offset);
        put32(d, quint32(table.size()));
        offset += quint32((table.size() + 3) / 4 * 4);
    }
    for (const auto& [tag, table] : tables) {
        d += table;
        while (d.size() % 4)
            d.append('\0');
    }
    return d;
}

QByteArray build(Tables tables, const QString& family, bool bold, const Drawn& drawn = {})
{
    const auto cmap = tables.find("cmap");
    if (cmap == tables.end() || !(tables.count("CFF ") || tables.count("glyf")))
        return {};
    const std::vector<Group> groups = readCmap(cmap->second);
    if (groups.empty())
        return {};
    cmap->second = writeCmap(dropLookAlikes(groups, drawn));
    tables["name"] = writeName(family, bold);
    return writeSfnt(tables);
}

const QString PrintFamily = QStringLiteral("VYRA Print Sans CJK");

// The Latin characters that the face in `font` draws with a glyph of its
// own choice.
Drawn drawnGlyphs(const QFont& font, const QRawFont& face)
{
    Drawn drawn;
    for (char16_t c = 0x21; c < 0x250; ++c) {
        const QString s(QChar{c});
        const QList<quint32> mapped = face.glyphIndexesForString(s);
        if (mapped.size() != 1 || mapped.front() == 0)
            continue;
        // In Latin words: digits alone are shaped as common text and keep
        // the glyph of the character map.
        QTextLayout layout(QLatin1Char('a') + s, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1 || runs.front().glyphIndexes().size() != 2 ||
            runs.front().rawFont().familyName() != face.familyName())
            continue;
        const quint32 glyph = runs.front().glyphIndexes().back();
        if (glyph != mapped.front() && glyph != 0)
            drawn[c] = glyph;
    }
    return drawn;
}

} // namespace

QByteArray withoutLookAlikes(const QByteArray& font, const QString& family, bool bold)
{
    Tables tables;
    const int n = u16(font, 4);
    for (int i = 0; i < n; ++i) {
        const qsizetype entry = 12 + 16 * qsizetype(i);
        const QByteArray tag = font.mid(entry, 4);
        const qsizetype offset = u32(font, entry + 8), length = u32(font, entry + 12);
        if (tag.size() != 4 || offset + length > font.size())
            return {};
        if (tag != "name" && tag != "DSIG")
            tables[tag] = font.mid(offset, length);
    }
    return build(tables, family, bold);
}

QString printCjkFamily()
{
    static const QString family = [] {
        const QString system = ChartPaint::defaultFont().family();
        bool registered = false;
        for (bool bold : {false, true}) {
            QFont f(system);
            f.setBold(bold);
            const QRawFont raw = QRawFont::fromFont(f, QFontDatabase::TraditionalChinese);
            if (!raw.isValid() || raw.familyName() != system)
                continue;
            Tables tables;
            for (const char* tag : CopiedTables) {
                QByteArray table = raw.fontTable(tag);
                if (!table.isEmpty())
                    tables[QByteArray(tag)] = std::move(table);
            }
            const QByteArray font =
                build(std::move(tables), PrintFamily, bold, drawnGlyphs(f, raw));
            if (font.isEmpty())
                continue;
            const int id = QFontDatabase::addApplicationFontFromData(font);
            registered =
                registered || QFontDatabase::applicationFontFamilies(id).contains(PrintFamily);
        }
        return registered ? PrintFamily : system;
    }();
    return family;
}

} // namespace vyra
