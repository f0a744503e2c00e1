// The delivered files generated at build time from data/, and their copying
// into the data folder.

#include "storetestutil.h"

#include "store/advicestore.h"
#include "store/programstore.h"
#include "store/schema.h"
#include "store/startupcheck.h"

#include "core/meridian.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace vyra;

namespace {

// Counts the programs in the source JSON array; -1 when the file can't be opened, which never
// equals a loaded count.
int sourceProgramCount()
{
    QFile src(QStringLiteral(VYRA_SOURCE_DIR "/data/library/programs.json"));
    if (!src.open(QIODevice::ReadOnly))
        return -1;
    return int(QJsonDocument::fromJson(src.readAll()).array().size());
}

} // namespace

// Checks the files built under the build's data folder against their sources, and how
// installDeliveredFiles and DatabaseCheck put them into a data folder.
class TestDelivered : public QObject
{
    Q_OBJECT

    const QString built = QStringLiteral(VYRA_BUILD_DIR "/data");

private Q_SLOTS:
    // Closes whatever DatabaseCheck left open, so each test starts with no databases open.
    void cleanup() { CloseDatabases(); }

    // Advice texts stored in vyraTw.mdb must decipher to the source JSON: same row count, and the
    // first source row's DtPot1 and DtMA1 match after loading.
    void adviceTextsDecipherToTheirSource()
    {
        QString error;
        QSqlDatabase db =
            openDatabaseFile(built + QStringLiteral("/vyraTw.mdb"), QStringLiteral("Advice"),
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
        // In the source DtMA1 is an array of lines; the loaded text joins them with CR LF.
        for (const auto& l : lu.value(QStringLiteral("DtMA1")).toArray())
            lines << l.toString();
        QCOMPARE(row->DtMA[0], lines.join(QStringLiteral("\r\n")));
        // Stored enciphered, not as plain text.
        QSqlQuery q(db);
        // The raw column read by SQL differs from the deciphered text.
        QVERIFY(q.exec(QStringLiteral("SELECT DtPot1 FROM EKMTDB WHERE MKEY = 1")) && q.next());
        QVERIFY(q.value(0).toString() != row->DtPot[0]);
        // A key with no row gives an empty result.
        QVERIFY(!loadAdvice(db, 99));
        db = QSqlDatabase();
        closeConnection(QStringLiteral("Advice"));
    }

    // Every row the analysis and the explanation window read is complete:
    // the twelve meridians with every text and their drawing, the five
    // whole-body rows with the four texts they show; nothing fails to
    // decipher.
    void everyAdviceRowIsComplete()
    {
        QString error;
        QSqlDatabase db =
            openDatabaseFile(built + QStringLiteral("/vyraTw.mdb"), QStringLiteral("Advice"),
                             store::DbKind::Advice, true, &error);
        QVERIFY2(db.isValid(), qPrintable(error));
        const auto all = loadAllAdvice(db);
        // 17 rows: twelve meridians and five whole-body rows, keys 1 to 17 with none missing.
        QCOMPARE(int(all.size()), 17);
        for (int mkey = 1; mkey <= 17; ++mkey) {
            QVERIFY(all.count(mkey));
            const AdviceRow& row = all.at(mkey);
            QVERIFY2(row.undecipherable.isEmpty(), qPrintable(row.undecipherable.join(u',')));
            // Names the empty field through qFail and also returns false, so the QVERIFY around it
            // stops the test.
            auto filled = [&](const QString& text, const char* field) {
                if (text.trimmed().isEmpty())
                    QTest::qFail(
                        qPrintable(
                            QStringLiteral("row %1: %2 empty").arg(mkey).arg(QLatin1String(field))),
                        __FILE__, __LINE__);
                return !text.trimmed().isEmpty();
            };
            // Keys 13 to 17 are the whole-body rows; only their four shown texts must be filled.
            if (mkey > 12) {
                QVERIFY(filled(row.DtMA[0], "DtMA1") && filled(row.DtMA[1], "DtMA2") &&
                        filled(row.DtMH[0], "DtMH1") && filled(row.DtML[0], "DtML1"));
                continue;
            }
            for (const QString& t : row.DtEA)
                QVERIFY(filled(t, "DtEA"));
            for (const QString& t : row.DtPot)
                QVERIFY(filled(t, "DtPot"));
            for (const QString& t : row.DtMA)
                QVERIFY(filled(t, "DtMA"));
            for (const QString& t : row.DtMH)
                QVERIFY(filled(t, "DtMH"));
            for (const QString& t : row.DtML)
                QVERIFY(filled(t, "DtML"));
            // The measuring point and the element agree with the meridian table.
            QCOMPARE(row.DtPot[0], MeridianTable(mkey).SourcePoint);
            QCOMPARE(row.DtEA[3], MeridianTable(mkey).Phase);
            // DtGpM must decode as an image of at least 400 by 500 pixels.
            const QImage picture = QImage::fromData(row.DtGpM);
            QVERIFY2(!picture.isNull(), qPrintable(QStringLiteral("row %1: no drawing").arg(mkey)));
            QVERIFY(picture.width() >= 400 && picture.height() >= 500);
        }
        db = QSqlDatabase();
        closeConnection(QStringLiteral("Advice"));
    }

    // vyraMTW.mdb holds every program of programs.json, at least 20, each with ProData, every
    // ProMed and ProHel text, and conditions whose ProCond and ProAnd strings are 24 characters.
    void libraryProgramsWithAdviceFields()
    {
        QString error;
        QSqlDatabase db =
            openDatabaseFile(built + QStringLiteral("/vyraMTW.mdb"), QStringLiteral("Library"),
                             store::DbKind::ProgramLibrary, true, &error);
        QVERIFY2(db.isValid(), qPrintable(error));
        const auto programs = loadPrograms(db);
        QCOMPARE(int(programs.size()), sourceProgramCount());
        QVERIFY(programs.size() >= 20);
        for (const ExpertProgram& p : programs) {
            QVERIFY2(!p.ProData.isEmpty(), qPrintable(p.ProNo));
            for (const QString& t : p.ProMed)
                QVERIFY2(!t.isEmpty(), qPrintable(p.ProNo));
            for (const QString& t : p.ProHel)
                QVERIFY2(!t.isEmpty(), qPrintable(p.ProNo));
            QVERIFY2(!p.conditions.empty(), qPrintable(p.ProNo));
            for (const ProgramCondition& c : p.conditions) {
                QCOMPARE(c.ProCond.size(), 24);
                QCOMPARE(c.ProAnd.size(), 24);
            }
        }
        // Lines of a text are joined with CR LF; a program is found by its
        // trimmed name.
        QVERIFY(programs[0].ProData.contains(QStringLiteral("\r\n")));
        // Spaces around the name are ignored by the lookup.
        QCOMPARE(findProgramByName(db, QStringLiteral(" 肝膽鬱熱 "))->ProNo,
                 QStringLiteral("L0002"));
        db = QSqlDatabase();
        closeConnection(QStringLiteral("Library"));
    }

    // installDeliveredFiles copies only missing files and lists them; an existing VYRATW.MDB
    // counts as vyraTw.mdb, so copied holds just EkSpa_60.mdb and vyraMTW.mdb.
    void missingFilesAreCopiedAndTheCheckOpensThem()
    {
        QTemporaryDir dir;
        // One file already there in other letter case stays as it is.
        QVERIFY(QFile::copy(built + QStringLiteral("/vyraTw.mdb"),
                            dir.filePath(QStringLiteral("VYRATW.MDB"))));
        QStringList copied;
        QString error;
        QVERIFY2(installDeliveredFiles(DataFolder(dir.path()), built, &copied, &error),
                 qPrintable(error));
        QCOMPARE(copied,
                 (QStringList{QStringLiteral("EkSpa_60.mdb"), QStringLiteral("vyraMTW.mdb")}));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("vyraMTW.mdb"))).isWritable());
        // After the check, the program library, advice and main connections are open and readable.
        DatabaseCheck check{DataFolder(dir.path())};
        QVERIFY(check.run());
        QCOMPARE(int(loadPrograms(programLibraryDb()).size()), sourceProgramCount());
        QVERIFY(loadAdvice(adviceDb(), 13));
        QVERIFY(store::checkLayout(mainDb(), store::DbKind::Main, &error));
    }

    // A data folder that doesn't exist yet: with a delivered folder set, the check installs the
    // files, creates vyra6.mdb and reports installing vyraTw.mdb.
    void theCheckInstallsFromTheDeliveredFolder()
    {
        QTemporaryDir dir;
        DatabaseCheck check{DataFolder(dir.filePath(QStringLiteral("new")))};
        check.setDeliveredFolder(built);
        QVERIFY(check.run());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("new/vyra6.mdb"))));
        QVERIFY(check.report()
                    .steps.join(QLatin1Char('\n'))
                    .contains(QLatin1String("installed vyraTw.mdb")));
    }

    // Without vyraTw.mdb the check fails, its message starts with openFailedText and names the
    // file, and no database is left open.
    void openingFailsClearlyWithoutTheAdviceFile()
    {
        QTemporaryDir dir;
        QVERIFY(installDeliveredFiles(DataFolder(dir.path()), built));
        QFile::remove(dir.filePath(QStringLiteral("vyraTw.mdb")));
        DatabaseCheck check{DataFolder(dir.path())};
        QVERIFY(!check.run());
        QVERIFY(
            check.report().messages.join(QString()).startsWith(DatabaseCheck::openFailedText()));
        QVERIFY(check.report().messages.join(QString()).contains(QLatin1String("vyraTw.mdb")));
        QVERIFY(!databasesOpen());
    }
};

QTEST_GUILESS_MAIN(TestDelivered)
#include "test_delivered.moc"
