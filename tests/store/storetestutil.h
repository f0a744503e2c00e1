#pragma once

#include "store/connections.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Empty delivered files (template, advice, library) in `dir`.
inline void makeDeliveredFiles(const QString& dir)
{
    using vyra::store::DbKind;
    const std::pair<const char*, DbKind> files[] = {{"EkSpa_60.mdb", DbKind::Main},
                                                    {"vyraTw.mdb", DbKind::Advice},
                                                    {"vyraMTW.mdb", DbKind::ProgramLibrary}};
    for (const auto& [name, kind] : files) {
        QString error;
        {
            QSqlDatabase db =
                vyra::openDatabaseFile(dir + QLatin1Char('/') + QLatin1String(name),
                                       QStringLiteral("MakeDelivered"), kind, false, &error);
            if (!db.isValid())
                qFatal("cannot make %s: %s", name, qPrintable(error));
        }
        vyra::closeConnection(QStringLiteral("MakeDelivered"));
    }
}

// A fresh main database in a temporary folder.
struct TempMainDb
{
    QTemporaryDir dir;
    QSqlDatabase db;
    explicit TempMainDb(const QString& connection = QStringLiteral("TestMain"))
    {
        QString error;
        db = vyra::openDatabaseFile(dir.filePath(QStringLiteral("vyra6.mdb")), connection,
                                    vyra::store::DbKind::Main, false, &error);
        if (!db.isValid())
            qFatal("cannot open the test database: %s", qPrintable(error));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = OFF")); // speed only
    }
    ~TempMainDb()
    {
        const QString name = db.connectionName();
        db = QSqlDatabase();
        vyra::closeConnection(name);
    }
};
