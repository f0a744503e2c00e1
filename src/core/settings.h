#pragma once

#include "core/meridian.h"

#include <QString>
#include <QStringList>

#include <array>

namespace vyra {

// The 78 values of the settings file "EkDefTw6c.ini", one enciphered line
// each, in a fixed order. Values are kept as the text that the file holds,
// already passed through their reading rule; the typed getters convert.
class Settings
{
public:
    enum Line : int
    {
        ProbeFullScaleStandard = 1,
        ProbeFullScaleHigh = 2,
        PatchFullScaleStandard = 3,
        PatchFullScaleHigh = 4,
        PrintOptions = 5,
        MeasureSensitivity = 6,
        CalibrationDate = 7,
        SystemTitle = 8,
        ReportTitle = 9,
        PracticeText1 = 10,
        PracticeText2 = 11,
        ReservedText = 12,
        LocateSound = 13,
        LocateKeepHighest = 14,
        LocateSensitivity = 15,
        LocateHighest = 16,
        LocateHighPotential = 17,
        PictureStyle = 18,
        MeasureSound = 19,
        CalibrationSound = 20,
        ReservedNumber = 21,
        MeasureMode = 22,
        MeasureInput = 23,
        MeasureProcedure = 24,
        LdsTime = 25,
        DssTime = 26,
        ExternalEnable = 27,
        ExternalCaption1 = 28,
        ExternalHint1 = 34,
        ExternalProgram1 = 40,
        ExternalParameter1 = 46,
        ColumnOrderOption = 52,
        CustomOrder1 = 53,
        FactorOption = 65,
        CustomFactor1 = 66,
        IndexDisplay = 78,
    };
    static constexpr int LineCount = 78;
    static constexpr int PrintOptionsLength = 43;
    static const char* const FileName; // "EkDefTw6c.ini"
    static QString defaultPrintOptions();

    enum class Kind
    {
        Integer,
        Real,
        Flag,
        Text
    };

    // Every value set to its default for a new file.
    Settings();

    static QString name(int line);          // "probe_full_scale_standard"
    static int lineOf(const QString& name); // 0 when unknown
    static Kind kind(int line);
    static QString defaultValue(int line);

    // The value's text as held (after its reading rule).
    QString value(int line) const { return values_[std::size_t(line - 1)]; }
    int integer(int line) const;
    double real(int line) const;
    bool flag(int line) const { return value(line) == QLatin1String("1"); }

    // Sets a value: numbers and flags by the line's reading rule, texts as
    // given. Fails, with a message and no change, for text that the Big5
    // file cannot hold.
    bool set(int line, const QString& text, QString* error = nullptr);
    void setInteger(int line, int v);
    void setReal(int line, double v);
    void setFlag(int line, bool v);

    // The print option at position 1..43 ("1" ticked).
    bool printOption(int position) const;
    void setPrintOption(int position, bool on);
    void setPrintOptionChar(int position, QChar c);

    // External function k = 1..6.
    bool externalEnabled(int k) const;
    QString externalCaption(int k) const { return value(ExternalCaption1 + k - 1); }
    QString externalHint(int k) const { return value(ExternalHint1 + k - 1); }
    QString externalProgram(int k) const { return value(ExternalProgram1 + k - 1); }
    QString externalParameter(int k) const { return value(ExternalParameter1 + k - 1); }

    // The full-scale count for an input (0 probe, else patch) and potential.
    int fullScaleCount(bool patch, bool highPotential) const;

    PointTableOptions pointTableOptions() const;
    // Rebuilt after every load and save.
    const PointTables& tables() const { return tables_; }
    void rebuildTables() { tables_ = BuildPointTables(pointTableOptions()); }

    // File access. Errors come back as text; a missing or damaged line falls
    // back by its reading rule. Saving writes a new file and renames it over
    // the old one, so a crash leaves either the old or the new file.
    bool load(const QString& path, QString* error = nullptr);
    bool save(const QString& path, QString* error = nullptr);
    // Loads the file of the folder, or writes the defaults when it is missing.
    bool startup(const QString& folder, QString* error = nullptr);

    // The text of a line converted by its reading rule.
    static QString applyReadingRule(int line, const QString& raw);

private:
    std::array<QString, LineCount> values_;
    PointTables tables_;
};

} // namespace vyra
