#pragma once

// The input side of `vyra-cli analyse`: the options and the JSON case lines
// of a batch, read into an AnalysisInput and checked against what an
// instrument and a calendar can give.

#include "analysis/analysis.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace vyra::cli {

struct Case
{
    AnalysisInput input;
    QByteArray id; // the case's "id" as valid JSON text; empty when none
    QString error;
};

// One line of a batch: a JSON object. Unknown members are skipped; the case
// is checked with checkAnalysisInput.
Case caseFromJson(const char* line, qsizetype length, const AnalysisInput& defaults);

// Empty when the input can be analysed; otherwise what is wrong with it.
// Values 0 to 409.5 uA (4095 counts at the lowest full scale), quality
// scores -999.9 to 100, factors above 0 up to 10, dates from the year 100 to
// 9999 (a measuring time not before 1899-12-30).
QString checkAnalysisInput(const AnalysisInput& in);

// "YYYY-MM-DD" with an optional " HH:MM[:SS]" (or "T" between).
std::optional<double> parseDayText(QStringView t, bool withTime);
// A date as text or a day number.
std::optional<double> parseDate(const QString& text);
std::optional<double> parseDateTime(const QString& text);
// Numbers separated by commas or blanks, over one or more arguments.
// The numbers of `parts`, separated by commas or blanks; nothing when one
// is no number, `bad` then names it.
std::optional<std::vector<double>> parseNumbers(const QStringList& parts, QString* bad = nullptr);
// "default", "one" or twelve numbers.
bool parseFactors(const QString& text, std::array<double, 12>& factors, QString* error);

// A JSON string literal for `text`, escaped, in UTF-8.
QByteArray jsonString(const QString& text);

} // namespace vyra::cli
