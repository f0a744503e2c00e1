#pragma once

// Building database files outside the program's run: the delivered files
// (from the readable sources in data/) and large realistic databases for
// benchmarks and for trying the windows at scale. Used by tools/mkdata.

#include <QJsonArray>
#include <QString>

namespace vyra::store {

// "EkSpa_60.mdb": the main layout, no rows.
bool buildTemplate(const QString& path, QString* error);
// "vyraTw.mdb" from the rows of data/advice/advice.json, enciphered.
bool buildAdvice(const QString& path, const QJsonArray& rows, QString* error);
// "vyraMTW.mdb" from data/library/programs.json.
bool buildLibrary(const QString& path, const QJsonArray& programs, QString* error);

struct GeneratorOptions
{
    int subjects = 1000;
    int measurements = 10000;
    quint32 seed = 1;
    // Write the layout of the previous generation (no schema version, no
    // PreMea, STD, link fields or EKProGP), for conversion tests.
    bool legacyLayout = false;
    int programs = 50;
};
// A main database with realistic subjects (Chinese names and addresses,
// unknown birthdays now and then) and measurements spread over 2003-2025,
// appended in time order. PreMea is set as the program would.
bool generateDatabase(const QString& path, const GeneratorOptions& options, QString* error);

} // namespace vyra::store
