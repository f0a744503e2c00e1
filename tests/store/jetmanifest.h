/*
 * Reads a JSON manifest describing Jet fixtures and checks database values against it. JetManifest
 * keeps the parsed root object and looks up a table's object, rows, (name, type) column pairs and
 * the table order. sameValue compares one value read from a database with the manifest's value,
 * choosing the comparison by a column type such as columns() returns. A missing key yields an
 * empty object, array or list rather than an error.
 */
#pragma once

// Reading the JSON manifests of the Jet fixtures (tests/data/jet/README.md).

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariant>

struct JetManifest
{
    QJsonObject root;
    static JetManifest load(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        // If the file is not valid JSON or its top level is not an object, root is empty and every
        // later lookup returns empty results instead of failing.
        return {QJsonDocument::fromJson(f.readAll()).object()};
    }
    QJsonObject table(const QString& name) const
    {
        return root.value(QStringLiteral("tables")).toObject().value(name).toObject();
    }
    QJsonArray rows(const QString& name) const
    {
        return table(name).value(QStringLiteral("rows")).toArray();
    }
    QStringList tableOrder() const
    {
        QStringList out;
        for (const auto& v : root.value(QStringLiteral("table_order")).toArray())
            out << v.toString();
        return out;
    }
    // Pairs come in manifest order; a column without "type" gets an empty type, which sameValue
    // reports as unknown.
    QList<QPair<QString, QString>> columns(const QString& name) const
    {
        QList<QPair<QString, QString>> out;
        for (const auto& v : table(name).value(QStringLiteral("columns")).toArray())
            out << qMakePair(v.toObject().value(QStringLiteral("name")).toString(),
                             v.toObject().value(QStringLiteral("type")).toString());
        return out;
    }
};

// True when a value read from a database equals the manifest's value of the
// given manifest type; `why` tells what differs.
inline bool sameValue(const QJsonValue& expected, const QVariant& actual, const QString& type,
                      QString* why)
{
    // Stores the reason and returns false, so `why` must point somewhere on every failing path.
    auto fail = [&](const QString& text) {
        *why = text;
        return false;
    };
    if (expected.isNull()) {
        // For yesno columns, an expected null means false: a stored false passes, and so does
        // NULL, since a null QVariant converts to false.
        if (type == QLatin1String("yesno"))
            return actual.toBool() == false ? true : fail(QStringLiteral("expected false"));
        return actual.isNull()
                   ? true
                   : fail(QStringLiteral("expected NULL, got %1").arg(actual.toString()));
    }
    if (actual.isNull())
        return fail(QStringLiteral("got NULL, expected %1").arg(expected.toVariant().toString()));
    if (type == QLatin1String("text") || type == QLatin1String("memo")) {
        if (actual.toString() != expected.toString())
            return fail(QStringLiteral("text differs: %1 vs %2")
                            .arg(actual.toString().left(60), expected.toString().left(60)));
        return true;
    }
    if (type == QLatin1String("yesno"))
        return actual.toBool() == expected.toBool() ? true : fail(QStringLiteral("yes/no differs"));
    if (type == QLatin1String("long") || type == QLatin1String("autonumber"))
        return actual.toLongLong() == expected.toInteger()
                   ? true
                   : fail(QStringLiteral("integer differs"));
    // Dates are compared as plain doubles with exact equality. The message prints 17 significant
    // digits, so a difference in the last bits still shows.
    if (type == QLatin1String("double") || type == QLatin1String("datetime"))
        return actual.toDouble() == expected.toDouble()
                   ? true
                   : fail(QStringLiteral("number differs: %1 vs %2")
                              .arg(actual.toDouble(), 0, 'g', 17)
                              .arg(expected.toDouble(), 0, 'g', 17));
    // The manifest holds the bytes as hex. toHex() writes lowercase digits, so uppercase hex in
    // the manifest never matches.
    if (type == QLatin1String("ole"))
        return actual.toByteArray().toHex() == expected.toString().toLatin1()
                   ? true
                   : fail(QStringLiteral("binary differs"));
    return fail(QStringLiteral("unknown type ") + type);
}
