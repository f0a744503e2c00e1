// The delivered files generated at build time from data/, and their copying
// into the data folder.

#include "storetestutil.h"

#include "store/advicestore.h"
#include "store/programstore.h"
#include "store/schema.h"
#include "store/startupcheck.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace vyra;

class TestDelivered : public QObject
{
    Q_OBJECT

    const QString built = QStringLiteral(VYRA_BUILD_DIR "/data");

private Q_SLOTS:
    void cleanup() { CloseDatabases(); }

    void adviceTextsDecipherToTheirSource()
    {
        QString error;
        QSqlDatabase db = openDatabaseFile(built + QStringLiteral("/vyraTw.mdb"), QStringLiteral("Advice"),
                                           store::DbKind::Advice, true, &error);
        QVERIFY2(db.isValid(), qPrintable(error));
        QFile src(QStringLiteral(VYRA_SOURCE_DIR "/data/advice/advice.json"));
        QVERIFY(src.open(QIODevice::ReadOnly));
        const QJsonArray rows = QJsonDocument::fromJson(src.readAll()).array();
        const auto all = loadAllAdvice(db);
        QCOMPARE(int(all.size()), rows.size());
        const QJsonObject lu = rows[0].toObject();
        const auto row = loadAdvice(db, lu.value(QStringLiteral("MKEY")).toInt());
        QVERIFY(row);
        QVERIFY(row->undecipherable.isEmpty());
        QCOMPARE(row->DtPot[0], lu.value(QStringLiteral("DtPot1")).toString());
        QStringList lines;
        for (const auto& l : lu.value(QStringLiteral("DtMA1")).toArray())
            lines << l.toString();
        QCOMPARE(row->DtMA[0], lines.join(QStringLiteral("\r\n")));
        // Stored enciphered, not as plain text.
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT DtPot1 FROM EKMTDB WHERE MKEY = 1")) && q.next());
        QVERIFY(q.value(0).toString() != row->DtPot[0]);
        QVERIFY(!loadAdvice(db, 99));
        db = QSqlDatabase();
        closeConnection(QStringLiteral("Advice"));
    }

    void libraryProgramsWithAdviceFields()
    {
        QString error;
        QSqlDatabase db = openDatabaseFile(built + QStringLiteral("/vyraMTW.mdb"), QStringLiteral("Library"),
                                           store::DbKind::ProgramLibrary, true, &error);
        QVERIFY2(db.isValid(), qPrintable(error));
        const auto programs = loadPrograms(db);
        QCOMPARE(programs.size(), size_t(2));
        QCOMPARE(programs[0].ProNo, QStringLiteral("L0001"));
        QVERIFY(programs[0].ProMed[0].startsWith(QStringLiteral("針灸")));
        QVERIFY(!programs[1].ProHel[3].isEmpty());
        QCOMPARE(programs[1].conditions.size(), size_t(2));
        QCOMPARE(programs[1].conditions[1].ProAGL, 20);
        QCOMPARE(findProgramByName(db, QStringLiteral(" 肝膽鬱熱 "))->ProNo, QStringLiteral("L0002"));
        db = QSqlDatabase();
        closeConnection(QStringLiteral("Library"));
    }

    void missingFilesAreCopiedAndTheCheckOpensThem()
    {
        QTemporaryDir dir;
        // One file already there in other letter case stays as it is.
        QVERIFY(QFile::copy(built + QStringLiteral("/vyraTw.mdb"), dir.filePath(QStringLiteral("VYRATW.MDB"))));
        QStringList copied;
        QString error;
        QVERIFY2(installDeliveredFiles(DataFolder(dir.path()), built, &copied, &error), qPrintable(error));
        QCOMPARE(copied, (QStringList{QStringLiteral("EkSpa_60.mdb"), QStringLiteral("vyraMTW.mdb")}));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("vyraMTW.mdb"))).isWritable());
        DatabaseCheck check{DataFolder(dir.path())};
        QVERIFY(check.run());
        QCOMPARE(loadPrograms(programLibraryDb()).size(), size_t(2));
        QVERIFY(loadAdvice(adviceDb(), 13));
        QVERIFY(store::checkLayout(mainDb(), store::DbKind::Main, &error));
    }

    void theCheckInstallsFromTheDeliveredFolder()
    {
        QTemporaryDir dir;
        DatabaseCheck check{DataFolder(dir.filePath(QStringLiteral("new")))};
        check.setDeliveredFolder(built);
        QVERIFY(check.run());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("new/vyra6.mdb"))));
        QVERIFY(check.report().steps.join(QLatin1Char('\n')).contains(QLatin1String("installed vyraTw.mdb")));
    }

    void openingFailsClearlyWithoutTheAdviceFile()
    {
        QTemporaryDir dir;
        QVERIFY(installDeliveredFiles(DataFolder(dir.path()), built));
        QFile::remove(dir.filePath(QStringLiteral("vyraTw.mdb")));
        DatabaseCheck check{DataFolder(dir.path())};
        QVERIFY(!check.run());
        QVERIFY(check.report().messages.join(QString()).startsWith(DatabaseCheck::openFailedText()));
        QVERIFY(check.report().messages.join(QString()).contains(QLatin1String("vyraTw.mdb")));
        QVERIFY(!databasesOpen());
    }
};

QTEST_GUILESS_MAIN(TestDelivered)
#include "test_delivered.moc"
