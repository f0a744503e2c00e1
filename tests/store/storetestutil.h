#pragma once

#include "store/connections.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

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
