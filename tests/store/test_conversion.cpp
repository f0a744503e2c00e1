// The start-up database check: file moves, conversion of Jet 4 and older
// SQLite databases, the dated backup, PreMea, failures and a killed process.

#include "jetmanifest.h"
#include "storetestutil.h"

#include "store/conversion.h"
#include "store/measurementstore.h"
#include "store/schema.h"
#include "store/startupcheck.h"

#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cmath>
#include <map>

#include <unistd.h>

using namespace vyra;

namespace {

// Fixed date handed to every check through setToday, so the dated backup name is predictable:
// 2026-12-13 yields vyra_20261213_BAK.mdb in the tests below.
const QDate Today(2026, 12, 13);

// VYRA_TEST_DATA is a string literal, so the preprocessor joins it with "/jet/" into one literal
// before the fixture name is appended.
QString fixture(const QString& name)
{
    return QStringLiteral(VYRA_TEST_DATA "/jet/") + name;
}

// The target is removed first because QFile::copy refuses to overwrite an existing file. Owner
// read/write is set afterwards so the copy is writable whatever permissions the fixture carried. A
// failing QVERIFY here returns from put only, not from the calling test.
void put(const QString& from, const QString& to)
{
    QFile::remove(to);
    QVERIFY(QFile::copy(from, to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// Returns -1 when the query fails, for example on a missing table, so a broken table is told apart
// from an empty one (0). The table name is concatenated into the SQL, so only fixed names are
// passed.
int count(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next())
        return q.value(0).toInt();
    return -1;
}

// Folds only A–Z by adding 32 ('B' 66 becomes 'b' 98) and leaves every other character as it is,
// unlike QString::toLower. comparePreMea uses it to match numbers without regard to ASCII letter
// case.
QString asciiLower(QString s)
{
    for (QChar& c : s)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return s;
}

// The fields of optional groups: a group is copied up to its first field
// that the source lacks.
const QList<QStringList>& groups()
{
    // Built once on first call. Order inside a group matters, because cutOff checks every member
    // before the asked field.
    static const QList<QStringList> g = {
        {QStringLiteral("STD")},
        {QStringLiteral("ProFN"), QStringLiteral("ProScrp1"), QStringLiteral("ProScrp2"),
         QStringLiteral("ProScrp3"), QStringLiteral("ProScrp4"), QStringLiteral("ProPrg1"),
         QStringLiteral("ProPrg2"), QStringLiteral("ProPrg3"), QStringLiteral("ProPrg4"),
         QStringLiteral("ProParm1"), QStringLiteral("ProParm2"), QStringLiteral("ProParm3"),
         QStringLiteral("ProParm4")},
        {QStringLiteral("ProGrp")},
        {QStringLiteral("ProAGL"), QStringLiteral("ProAGH"), QStringLiteral("ProFlg"),
         QStringLiteral("PrtFG")},
    };
    return g;
}

// Returns true when the field belongs to a group and the source lacks that field or any field
// listed before it. Example: EkPro with ProFN, ProScrp1 and ProScrp3 but no ProScrp2: for ProScrp3
// (index 3) the loop reaches ProScrp2, finds it missing and returns true. Fields in no group give
// false.
bool cutOff(const QString& table, const QString& field, const QStringList& sourceColumns)
{
    for (const QStringList& g : groups()) {
        const int at = g.indexOf(field);
        if (at < 0)
            continue;
        // PrtFG counts as a group member only in EkPrDt; in other tables it is an ordinary column
        // and is never cut off.
        if (table != QLatin1String("EkPrDt") && field == QLatin1String("PrtFG"))
            return false;
        // The bound includes the field itself, so a field missing from the source also counts as
        // cut off.
        for (int i = 0; i <= at; ++i)
            if (!sourceColumns.contains(g[i]))
                return true;
        // Each name appears in only one group, so the first group that holds the field decides.
        return false;
    }
    return false;
}

} // namespace

// Each private slot is one QtTest test function. The tests drive either the whole start-up check
// on a temporary data folder or convertLegacyDatabase directly on a temporary main database, and
// then compare the result with JSON manifests of the fixtures.
class TestConversion : public QObject
{
    Q_OBJECT

    // Every row of every table of the manifest arrived in the main database,
    // in stored order, after `offset` rows that were there before.
    void compareWithManifest(const QSqlDatabase& db, const JetManifest& m,
                             const std::map<QString, int>& offset = {})
    {
        // Tables are checked in the manifest's order. Each table needs the manifest's column list
        // and types, its rows, and the schema's field list for the main database.
        for (const QString& table : m.tableOrder()) {
            const auto cols = m.columns(table);
            QStringList sourceColumns;
            QMap<QString, QString> types;
            for (const auto& c : cols) {
                sourceColumns << c.first;
                types[c.first] = c.second;
            }
            const QJsonArray rows = m.rows(table);
            // Rows already present before this conversion sit first in rowid order and are skipped
            // by OFFSET.
            const int skip = offset.count(table) ? offset.at(table) : 0;
            QCOMPARE(count(db, table), rows.size() + skip);
            // The SELECT uses the schema's fields rather than the source's, so fields the source
            // lacks are still read and must come back empty.
            const store::TableDef* def = store::findTable(store::DbKind::Main, table);
            QVERIFY(def);
            QSqlQuery q(db);
            // SQLite accepts OFFSET only after LIMIT; LIMIT -1 means no limit. ORDER BY rowid
            // returns the rows in the order they were inserted.
            QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid LIMIT -1 OFFSET %3")
                               .arg(def->fieldNames().join(QStringLiteral(", ")), table)
                               .arg(skip)));
            int n = 0;
            while (q.next()) {
                const QJsonObject expected = rows[n].toObject();
                for (int i = 0; i < q.record().count(); ++i) {
                    const QString field = q.record().fieldName(i);
                    // MKEY is assigned by the target table, and EkCust.PreMea is recomputed after
                    // conversion and checked by comparePreMea instead.
                    if (field == QLatin1String("MKEY") ||
                        (table == QLatin1String("EkCust") && field == QLatin1String("PreMea")))
                        continue;
                    const store::FieldDef* fd = def->field(field);
                    QString type = types.value(field);
                    // A field missing from the source has no manifest type, so the comparison
                    // falls back to yesno for YesNo fields and to text for all others.
                    if (type.isEmpty()) // absent in the source: empty
                        type = fd->type == store::FieldType::YesNo ? QStringLiteral("yesno")
                                                                   : QStringLiteral("text");
                    QJsonValue want = expected.value(field);
                    // The expected value is NULL for a field the source lacks and for a field
                    // whose optional group stops before it.
                    if (!sourceColumns.contains(field) || cutOff(table, field, sourceColumns))
                        want = QJsonValue::Null;
                    // Birth dates keep only the date part; std::trunc rounds toward zero, so -1.25
                    // becomes -1, not -2 as floor would give.
                    if (table == QLatin1String("EkCust") && field == QLatin1String("DBirth") &&
                        !want.isNull())
                        want = std::trunc(want.toDouble());
                    QString why;
                    // sameValue compares according to the source type and writes the reason for a
                    // mismatch into why, which the failure message shows with table, row and
                    // field.
                    QVERIFY2(sameValue(want, q.value(i), type, &why),
                             qPrintable(QStringLiteral("%1 row %2 field %3: %4")
                                            .arg(table)
                                            .arg(n)
                                            .arg(field, why)));
                }
                ++n;
            }
            // Together with the count above, this confirms the query returned exactly the
            // manifest's rows after the skipped ones.
            QCOMPARE(n, rows.size());
        }
    }

    // PreMea as start-up step 5 leaves it after converting into an empty
    // main database.
    void comparePreMea(const QSqlDatabase& db, const JetManifest& m)
    {
        // newest maps each CustNo to its latest EkDate, with negative dates counted as 0. Example:
        // dates 45000 and 45100.5 give 45100.5.
        std::map<QString, double> newest;
        QStringList folded;
        for (const auto& r : m.rows(QStringLiteral("EkData"))) {
            const QString no = r.toObject().value(QStringLiteral("CustNo")).toString();
            const double d = std::max(0.0, r.toObject().value(QStringLiteral("EkDate")).toDouble());
            newest[no] = std::max(newest.count(no) ? newest[no] : 0.0, d);
            // folded holds every measured CustNo in lower case, repeated once per measurement, for
            // the prefix rule below.
            folded << asciiLower(no);
        }
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT CustNo, PreMea FROM EkCust ORDER BY rowid")));
        int checked = 0;
        while (q.next()) {
            const QString no = q.value(0).toString();
            QVariant want;
            // An exact, case-sensitive match takes the newest date. Otherwise a subject whose
            // lowered number is a prefix of a measured customer's lowered number expects 0; for
            // example B12 gets 0 when B123 has measurements.
            if (newest.count(no))
                want = newest[no];
            else
                for (const QString& f : folded)
                    if (f.startsWith(asciiLower(no)))
                        want = 0.0;
            // A subject with no match at all expects NULL, since the main database was empty
            // before conversion.
            if (want.isNull())
                QVERIFY2(q.value(1).isNull(), qPrintable(no));
            else
                QCOMPARE(q.value(1).toDouble(), want.toDouble());
            ++checked;
        }
        // Stops an empty EkCust from passing without any row being checked.
        QVERIFY(checked > 0);
    }

    // The check gets the fixed date before run, so backup names match Today. run's return value is
    // ignored; callers inspect state() and report(). The returned pointer owns the check.
    std::unique_ptr<DatabaseCheck> runCheck(const QString& dir)
    {
        auto check = std::make_unique<DatabaseCheck>(DataFolder(dir));
        check->setToday(Today);
        check->run();
        return check;
    }

private Q_SLOTS:
    // QtTest calls cleanup after every test function, so each test ends with CloseDatabases
    // called.
    void cleanup() { CloseDatabases(); }

    // Only an upper-case VYRA4.MDB is present. After a successful check, neither it nor vyra.mdb
    // remains, the dated backup exists, all seven lamps are green and progress is 100.
    void onlyVyra4_isMovedConvertedAndBackedUp()
    {
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        put(fixture(QStringLiteral("vyra4-oldgen.mdb")), dir.filePath(QStringLiteral("VYRA4.MDB")));
        auto check = runCheck(dir.path());
        QVERIFY2(check->state().ready, qPrintable(check->report().steps.join(QLatin1Char('\n'))));
        QVERIFY(check->report().converted);
        QCOMPARE(check->report().counts.EkCust, 40);
        QCOMPARE(check->report().counts.EkData, 300);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra_20261213_BAK.mdb"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("vyra.mdb"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("VYRA4.MDB"))));
        for (int i = 0; i < 7; ++i)
            QCOMPARE(check->state().lamps[size_t(i)], DatabaseCheck::Lamp::Green);
        QCOMPARE(check->state().progress, 100);
        QCOMPARE(check->state().label, QStringLiteral("DBT Prog:"));
        const JetManifest m = JetManifest::load(fixture(QStringLiteral("vyra4-oldgen.mdb.json")));
        compareWithManifest(mainDb(), m);
        comparePreMea(mainDb(), m);
        // Chinese text outside Big5 and surrogate pairs are intact.
        const auto a1 = loadSubject(mainDb(), QStringLiteral("A0001"));
        QVERIFY(a1->Memo.contains(QString::fromUtf8("😊")) &&
                a1->Memo.contains(QString::fromUtf8("𠮷")));
        QCOMPARE(a1->Name, QString::fromUtf8("林宜堃"));
        // The next start finds nothing to convert.
        CloseDatabases();
        auto again = runCheck(dir.path());
        QVERIFY(!again->report().converted);
        QCOMPARE(count(mainDb(), QStringLiteral("EkData")), 300);
    }

    // A Jet 4 file under the current main name is converted in place: afterwards vyra6.mdb is
    // SQLite and the dated backup keeps the Jet 4 original.
    void jetUnderTheCurrentName_isConvertedWithItsBackup()
    {
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        put(fixture(QStringLiteral("vyra6-current.mdb")),
            dir.filePath(QStringLiteral("vyra6.mdb")));
        auto check = runCheck(dir.path());
        QVERIFY2(check->state().ready, qPrintable(check->report().steps.join(QLatin1Char('\n'))));
        QVERIFY(check->report().converted);
        QCOMPARE(check->report().legacyFormat, store::FileFormat::Jet4);
        QCOMPARE(store::detectFormat(dir.filePath(QStringLiteral("vyra6.mdb"))),
                 store::FileFormat::SQLite);
        QCOMPARE(store::detectFormat(dir.filePath(QStringLiteral("vyra_20261213_BAK.mdb"))),
                 store::FileFormat::Jet4);
        const JetManifest m = JetManifest::load(fixture(QStringLiteral("vyra6-current.mdb.json")));
        compareWithManifest(mainDb(), m);
        comparePreMea(mainDb(), m);
        // The stale and the NULL PreMea are recomputed; B12, a prefix of
        // B123 with no measurements, gets 0.
        QCOMPARE(loadSubject(mainDb(), QStringLiteral("A0021"))->PreMea, 42328.8225);
        QSqlQuery q(mainDb());
        QVERIFY(q.exec(QStringLiteral("SELECT PreMea FROM EkCust WHERE CustNo = 'B12'")) &&
                q.next());
        QCOMPARE(q.value(0).toDouble(), 0.0);
        QVERIFY(!q.value(0).isNull());
    }

    // QtTest runs transferFilesConvertToo once for each row added here, taking the file name from
    // the row.
    void transferFilesConvertToo_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("current") << QStringLiteral("EkTran-current.mdb");
        QTest::newRow("old") << QStringLiteral("EkTran-old.mdb");
    }
    // Converts directly into a temporary main database, without the start-up check, file moves or
    // backup.
    void transferFilesConvertToo()
    {
        QFETCH(QString, file);
        TempMainDb t;
        const auto r = store::convertLegacyDatabase(t.db, fixture(file));
        QVERIFY2(r.ok, qPrintable(r.error));
        compareWithManifest(t.db, JetManifest::load(fixture(file + QStringLiteral(".json"))));
    }

    // Only the delivered files plus a copy of the template EkSpa_60.mdb named vyra_60.mdb are
    // present. The check ends ready with vyra6.mdb in place, vyra_60.mdb gone, nothing converted
    // and EkCust empty.
    void freshInstallation()
    {
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        QVERIFY(QFile::copy(dir.filePath(QStringLiteral("EkSpa_60.mdb")),
                            dir.filePath(QStringLiteral("vyra_60.mdb"))));
        auto check = runCheck(dir.path());
        QVERIFY(check->state().ready);
        QVERIFY(!check->report().converted);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra6.mdb"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("vyra_60.mdb"))));
        QCOMPARE(check->state().lamps[2], DatabaseCheck::Lamp::Dark);
        QCOMPARE(count(mainDb(), QStringLiteral("EkCust")), 0);
    }

    // Without the template EkSpa_60.mdb, run returns false and an error message carries
    // templateMissingText. The check is built directly because no dated file is involved. A
    // failing QCOMPARE inside the lambda returns from the lambda only.
    void templateMissing()
    {
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        QFile::remove(dir.filePath(QStringLiteral("EkSpa_60.mdb")));
        QStringList messages;
        DatabaseCheck check{DataFolder(dir.path())};
        connect(&check, &DatabaseCheck::messageRequested, this,
                [&](MessageKind kind, const QString& text) {
                    QCOMPARE(kind, MessageKind::Error);
                    messages << text;
                });
        QVERIFY(!check.run());
        QVERIFY(messages.contains(DatabaseCheck::templateMissingText()));
    }

    // Both an existing SQLite vyra6.mdb and a new vyra_60.mdb are present; the old main database's
    // data must end up in the new one, with a dated backup.
    void newAndCurrentMain_oldOneIsConvertedIntoTheNew()
    {
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        // An existing current-generation main database with one subject.
        {
            // The inner scope destroys the temporary database once its file has been copied.
            // close() comes before the copy so the copy is taken from a closed file.
            TempMainDb t;
            SubjectRecord s;
            s.CustNo = QStringLiteral("OLD1");
            QVERIFY(insertSubject(t.db, s));
            MeasurementRecord m;
            m.CustNo = QStringLiteral("OLD1");
            m.EkDate = 45000.25;
            QVERIFY(saveMeasurement(t.db, m));
            t.db.close();
            put(t.dir.filePath(QStringLiteral("vyra6.mdb")),
                dir.filePath(QStringLiteral("vyra6.mdb")));
        }
        QVERIFY(QFile::copy(dir.filePath(QStringLiteral("EkSpa_60.mdb")),
                            dir.filePath(QStringLiteral("vyra_60.mdb"))));
        auto check = runCheck(dir.path());
        QVERIFY2(check->state().ready, qPrintable(check->report().steps.join(QLatin1Char('\n'))));
        QVERIFY(check->report().converted);
        QCOMPARE(check->report().legacyFormat, store::FileFormat::SQLite);
        QCOMPARE(count(mainDb(), QStringLiteral("EkCust")), 1);
        // PreMea is recomputed from the only measurement, 45000.25.
        QCOMPARE(loadSubject(mainDb(), QStringLiteral("OLD1"))->PreMea, 45000.25);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra_20261213_BAK.mdb"))));
    }

    // Two runs on the same day: the first converts EkTran-old.mdb, the second vyra4-oldgen.mdb
    // into the same main database. The backup's size matching each source in turn shows the second
    // run replaced the day's backup.
    void vyra4AppendsToAnExistingMain_andTheSameDayBackupIsReplaced()
    {
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        put(fixture(QStringLiteral("EkTran-old.mdb")), dir.filePath(QStringLiteral("vyra4.mdb")));
        auto first = runCheck(dir.path());
        QVERIFY(first->report().converted);
        CloseDatabases();
        const QString backup = dir.filePath(QStringLiteral("vyra_20261213_BAK.mdb"));
        QCOMPARE(QFileInfo(backup).size(),
                 QFileInfo(fixture(QStringLiteral("EkTran-old.mdb"))).size());
        put(fixture(QStringLiteral("vyra4-oldgen.mdb")), dir.filePath(QStringLiteral("vyra4.mdb")));
        auto second = runCheck(dir.path());
        QVERIFY(second->report().converted);
        QCOMPARE(count(mainDb(), QStringLiteral("EkCust")), 10 + 40);
        QCOMPARE(count(mainDb(), QStringLiteral("EkData")), 40 + 300);
        // The day's backup now holds the second file.
        QCOMPARE(QFileInfo(backup).size(),
                 QFileInfo(fixture(QStringLiteral("vyra4-oldgen.mdb"))).size());
        // The offsets are the rows the first file contributed (10 EkCust, 40 EkData, 2 EkPro, 3
        // EkPrDt); the second file's rows must follow them in order.
        compareWithManifest(mainDb(),
                            JetManifest::load(fixture(QStringLiteral("vyra4-oldgen.mdb.json"))),
                            {{QStringLiteral("EkCust"), 10},
                             {QStringLiteral("EkData"), 40},
                             {QStringLiteral("EkPro"), 2},
                             {QStringLiteral("EkPrDt"), 3}});
    }

    // 5000 bytes of 'x' are not a database in any format. The check reports conversionFailedText
    // as its last message, leaves vyra.mdb present, writes no backup and leaves EkCust empty.
    void notADatabase_leavesEverythingInPlace()
    {
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        QFile junk(dir.filePath(QStringLiteral("vyra4.mdb")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(5000, 'x'));
        junk.close();
        auto check = runCheck(dir.path());
        QVERIFY(!check->report().converted);
        QVERIFY(!check->report().messages.isEmpty());
        QVERIFY(check->report().messages.last().startsWith(DatabaseCheck::conversionFailedText()));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra.mdb"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("vyra_20261213_BAK.mdb"))));
        QCOMPARE(count(mainDb(), QStringLiteral("EkCust")), 0);
    }

    // A SQLite vyra4.mdb whose EkCust lacks Sex and which has no EkData table. The report must
    // name both gaps, and nothing may reach the main database.
    void missingFieldsAreRefusedBeforeAnythingIsWritten()
    {
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        {
            // The block ends the query and database handles before closeConnection removes the
            // connection.
            QString error;
            QSqlDatabase old = openRawFile(dir.filePath(QStringLiteral("vyra4.mdb")),
                                           QStringLiteral("Old"), false, &error);
            QSqlQuery q(old);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE EkCust (CustNo TEXT, Name TEXT)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO EkCust VALUES ('A', 'B')")));
        }
        closeConnection(QStringLiteral("Old"));
        auto check = runCheck(dir.path());
        QVERIFY(!check->report().converted);
        const QString msg = check->report().messages.join(QLatin1Char('\n'));
        QVERIFY2(msg.contains(QLatin1String("EkCust.Sex")) &&
                     msg.contains(QLatin1String("table EkData")),
                 qPrintable(msg));
        QCOMPARE(count(mainDb(), QStringLiteral("EkCust")), 0);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra.mdb"))));
    }

    // A hand-built older SQLite generation. EkPro lacks ProScrp2, so ProScrp3 is not copied
    // although present; EkPrDt has only ProAGL of its group; EkData has no STD column.
    void olderSqliteGeneration_optionalGroupsStopAtTheFirstMissingField()
    {
        TempMainDb t;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.mdb"));
        {
            QString error;
            QSqlDatabase old = openRawFile(path, QStringLiteral("Old"), false, &error);
            QSqlQuery q(old);
            QStringList ek;
            // Builds the column list "EK1 DOUBLE, …, EK24 DOUBLE" for the measurement values.
            for (int i = 1; i <= 24; ++i)
                ek << QStringLiteral("EK%1 DOUBLE").arg(i);
            QVERIFY(q.exec(QStringLiteral(
                "CREATE TABLE EkCust (CustNo TEXT, Name TEXT, Sex INT, DBirth DOUBLE, Addr TEXT, "
                "Tel TEXT, Tel2 TEXT, Tel3 TEXT, EMail TEXT, BType TEXT, Height DOUBLE, Weight "
                "DOUBLE, Memo TEXT, CustCat TEXT, CustFG TEXT, PrtFG INT)")));
            QVERIFY(q.exec(
                QStringLiteral(
                    "CREATE TABLE EkData (MKEY INTEGER PRIMARY KEY, CustNo TEXT, EkDate DOUBLE, "
                    "EkVota INT, %1, MEMO1 TEXT, MEMO2 TEXT, AutoKey TEXT, PrtFG INT)")
                    .arg(ek.join(QStringLiteral(", ")))));
            // ProScrp2 missing: the group stops there, ProScrp3 is not copied.
            QVERIFY(
                q.exec(QStringLiteral("CREATE TABLE EkPro (MKEY INTEGER PRIMARY KEY, ProNo TEXT, "
                                      "ProName TEXT, ProData TEXT, ProPict BLOB, ProScal INT, "
                                      "PrtFG INT, ProFN TEXT, ProScrp1 TEXT, ProScrp3 TEXT)")));
            QVERIFY(q.exec(QStringLiteral(
                "CREATE TABLE EkPrDt (MKEY INTEGER PRIMARY KEY, ProNo TEXT, ProSubN TEXT, ProNote "
                "TEXT, ProAnd TEXT, ProCond TEXT, ProEng DOUBLE, ProAGL INT)")));
            QVERIFY(q.exec(
                QStringLiteral("INSERT INTO EkCust VALUES ('C1', '林宜堃', 1, -1.25, '', NULL, "
                               "NULL, NULL, NULL, NULL, 170, NULL, 'memo', NULL, NULL, 1)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO EkData (CustNo, EkDate, EkVota, EK1, MEMO1) "
                                          "VALUES ('C1', 45000.5, 1, 12.5, 'x')")));
            QVERIFY(q.exec(
                QStringLiteral("INSERT INTO EkPro (ProNo, ProName, ProFN, ProScrp1, ProScrp3, "
                               "ProScal, PrtFG) VALUES ('P1', 'n', '1000', 's1', 's3', 1, 0)")));
            QVERIFY(q.exec(QStringLiteral(
                "INSERT INTO EkPrDt (ProNo, ProCond, ProEng, ProAGL) VALUES ('P1', '1', 50, 40)")));
        }
        closeConnection(QStringLiteral("Old"));
        const auto r = store::convertLegacyDatabase(t.db, path);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.format, store::FileFormat::SQLite);
        // One row each in EkCust, EkData, EkPro and EkPrDt gives 4.
        QCOMPARE(r.counts.total(), 4);
        auto s = loadSubject(t.db, QStringLiteral("C1"));
        QCOMPARE(s->DBirth, -1.0); // date only
        QCOMPARE(s->Name, QStringLiteral("林宜堃"));
        QVERIFY(s->PrtFG);
        QCOMPARE(*s->Height, 170.0);
        auto m = loadMeasurement(t.db, 1);
        // STD is missing in the source, so it arrives empty.
        QVERIFY(m && m->EkVota && m->STD.isEmpty());
        QCOMPARE(m->EK[0], 12.5);
        QSqlQuery q(t.db);
        QVERIFY(q.exec(QStringLiteral("SELECT ProFN, ProScrp1, ProScrp2, ProScrp3 FROM EkPro")) &&
                q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("1000"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("s1"));
        QVERIFY(q.value(2).isNull());
        QVERIFY(q.value(3).isNull());
        QVERIFY(q.exec(QStringLiteral("SELECT ProAGL, ProAGH FROM EkPrDt")) && q.next());
        QCOMPARE(q.value(0).toInt(), 40);
        QVERIFY(q.value(1).isNull());
        // The same file again is recognised and not copied twice.
        const auto again = store::convertLegacyDatabase(t.db, path);
        QVERIFY(again.ok && again.alreadyConverted);
        QCOMPARE(count(t.db, QStringLiteral("EkData")), 1);
    }

    // Conversion into a database limited to eight pages beyond its current size must fail and
    // leave every table, including VyraConversion, empty. Nothing is kept from a partial run.
    void aFullDiskRollsBackEverything()
    {
        TempMainDb t;
        QSqlQuery q(t.db);
        // The engine's own limit stands in for a full disk: writing beyond
        // it fails with "database or disk is full".
        QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
        const int pages = q.value(0).toInt();
        QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 8)));
        q.finish();
        const auto r =
            store::convertLegacyDatabase(t.db, fixture(QStringLiteral("vyra6-current.mdb")));
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QLatin1String("full")), qPrintable(r.error));
        for (const char* table :
             {"EkCust", "EkData", "EkPro", "EkPrDt", "EKProGP", "VyraConversion"})
            QCOMPARE(count(t.db, QString::fromLatin1(table)), 0);
        // With room again the same file converts.
        QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = 1000000")));
        q.finish();
        const auto again =
            store::convertLegacyDatabase(t.db, fixture(QStringLiteral("vyra6-current.mdb")));
        // The failed attempt left no record, so the retry converts rather than reporting
        // alreadyConverted, and all 500 measurements arrive.
        QVERIFY2(again.ok && !again.alreadyConverted, qPrintable(again.error));
        QCOMPARE(count(t.db, QStringLiteral("EkData")), 500);
    }

    void preMeaPrefixRule()
    {
        TempMainDb t;
        // QVERIFY inside these lambdas returns from the lambda only; the test goes on after a
        // failed insert.
        auto subject = [&](const char* no, double preMea) {
            SubjectRecord s;
            s.CustNo = QString::fromLatin1(no);
            s.PreMea = preMea;
            QVERIFY(insertSubject(t.db, s));
        };
        auto measure = [&](const char* no, double date) {
            MeasurementRecord m;
            m.CustNo = QString::fromLatin1(no);
            m.EkDate = date;
            QVERIFY(insertMeasurement(t.db, m));
        };
        subject("B12", 41000); // prefix of B123, no measurements: 0
        subject("B123", 0);    // own measurements: newest
        subject("Z9", 42000);  // nothing at all: unchanged
        subject("b1", 43000);  // prefix (letter case ignored): 0
        subject("C1", 44000);  // only EkDate 0: 0
        measure("B123", 45000);
        measure("B123", 45100.5);
        measure("C1", 0);
        // Recomputes PreMea for every subject in one call; the expected values follow the comments
        // on each subject.
        QVERIFY(recomputeAllPreMea(t.db));
        QCOMPARE(loadSubject(t.db, QStringLiteral("B12"))->PreMea, 0.0);
        QCOMPARE(loadSubject(t.db, QStringLiteral("B123"))->PreMea, 45100.5);
        QCOMPARE(loadSubject(t.db, QStringLiteral("Z9"))->PreMea, 42000.0);
        QCOMPARE(loadSubject(t.db, QStringLiteral("b1"))->PreMea, 0.0);
        QCOMPARE(loadSubject(t.db, QStringLiteral("C1"))->PreMea, 0.0);
    }

    // Each row names the point at which the helper process dies: during EkData, before the commit,
    // or after it.
    void killedDuringConversion_convertsExactlyOnceAtTheNextStart_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("in the middle") << QStringLiteral("EkData");
        QTest::newRow("before the commit") << QStringLiteral("commit");
        QTest::newRow("after the commit") << QStringLiteral("committed");
    }
    // The helper program converts the folder and must end by crashing at the given stage. The
    // normal check afterwards must end with exactly 40 subjects and 300 measurements, finding the
    // conversion already done only when the crash came after the commit.
    void killedDuringConversion_convertsExactlyOnceAtTheNextStart()
    {
        QFETCH(QString, stage);
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        put(fixture(QStringLiteral("vyra4-oldgen.mdb")), dir.filePath(QStringLiteral("vyra4.mdb")));
        QProcess helper;
        helper.start(QStringLiteral(CONVERT_HELPER_EXE), {dir.path(), stage});
        // Waits up to 60 seconds for the helper to end.
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra.mdb"))));
        auto check = runCheck(dir.path());
        QVERIFY2(check->state().ready, qPrintable(check->report().steps.join(QLatin1Char('\n'))));
        QCOMPARE(check->report().alreadyConverted, stage == QLatin1String("committed"));
        QCOMPARE(count(mainDb(), QStringLiteral("EkCust")), 40);
        QCOMPARE(count(mainDb(), QStringLiteral("EkData")), 300);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("vyra_20261213_BAK.mdb"))));
        comparePreMea(mainDb(),
                      JetManifest::load(fixture(QStringLiteral("vyra4-oldgen.mdb.json"))));
    }

    // A path below a plain file can never be created as a folder, so the check must stop not ready
    // with readOnlyFolderText.
    void dataFolderThatCannotBeCreated()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("plainfile")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto check = runCheck(dir.filePath(QStringLiteral("plainfile/vyra")));
        QVERIFY(!check->state().ready);
        QVERIFY(
            check->report().messages.join(QString()).contains(DatabaseCheck::readOnlyFolderText()));
    }

    void readOnlyFolder()
    {
        // root ignores the owner permission bits, so the folder would still be writable and the
        // test could not fail as intended.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        makeDeliveredFiles(dir.path());
        // Removing the owner's write bit while keeping read and search makes the data folder
        // read-only.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        auto check = runCheck(dir.path());
        // Permissions are restored before any assertion, so QTemporaryDir can delete the folder
        // even when a QVERIFY below returns early.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!check->state().ready);
        QVERIFY(
            check->report().messages.join(QString()).contains(DatabaseCheck::readOnlyFolderText()));
    }
};

// Creates a QCoreApplication-based main for the test class. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestConversion)
#include "test_conversion.moc"
