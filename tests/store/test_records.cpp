// Schema, subjects, measurements, programs and quality scores.

#include "storetestutil.h"

#include "core/daynumber.h"
#include "store/measurementlist.h"
#include "store/measurementstore.h"
#include "store/programstore.h"
#include "store/qualityscore.h"
#include "store/recordops.h"
#include "store/schema.h"
#include "store/subjectlist.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace vyra;

// Each slot that touches a database builds its own TempMainDb, so no test sees rows left by
// another; the two quality-score slots need no database at all.
class TestRecords : public QObject
{
    Q_OBJECT

private:
    // Builds a SubjectRecord with only the number and the name set; every other field keeps its
    // default, which insertSubject must accept.
    static SubjectRecord subject(const QString& no, const QString& name = QStringLiteral("王小明"))
    {
        SubjectRecord s;
        s.CustNo = no;
        s.Name = name;
        return s;
    }
    // Builds a MeasurementRecord for the given subject number and day, with all 24 EK values
    // filled (50 to 73), so the record counts as complete until a test zeroes one of them.
    static MeasurementRecord measurement(const QString& no, double date)
    {
        MeasurementRecord m;
        m.CustNo = no;
        m.EkDate = date;
        for (int i = 0; i < 24; ++i)
            m.EK[size_t(i)] = 50 + i;
        return m;
    }

private Q_SLOTS:
    void schemaHasEveryTableAndVersion()
    {
        TempMainDb t;
        QString error;
        // checkLayout confirms that every expected table and column exists, and the stored version
        // must already be the current one, so a freshly made database needs no upgrade.
        QVERIFY2(store::checkLayout(t.db, store::DbKind::Main, &error), qPrintable(error));
        QCOMPARE(store::storedSchemaVersion(t.db),
                 store::currentSchemaVersion(store::DbKind::Main));
        // Opening again changes nothing.
        QVERIFY(store::ensureSchema(t.db, store::DbKind::Main, false, &error));
    }

    // A database of the layout before the simulated mark gains the field;
    // every measurement it held counts as taken on an instrument.
    void olderLayoutGainsTheSimulatedMark()
    {
        TempMainDb t;
        MeasurementRecord m = measurement(QStringLiteral("A1"), 45001.25);
        // The row is written while the Simulated column still exists; measurement() leaves
        // Simulated at its default, and that value must survive the upgrade.
        QVERIFY(insertMeasurement(t.db, m));
        QSqlQuery q(t.db);
        // Dropping the column and setting Version to 2 turns the new database back into the older
        // layout, so ensureSchema has a real upgrade to perform.
        QVERIFY2(q.exec(QStringLiteral("ALTER TABLE EkData DROP COLUMN Simulated")),
                 qPrintable(q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("UPDATE VyraSchema SET Version = 2")));
        QCOMPARE(store::storedSchemaVersion(t.db), 2);
        QString error;
        // ensureSchema must add the column and raise the version from 2 to 3; checkLayout then
        // confirms the upgraded layout matches a freshly made one.
        QVERIFY2(store::ensureSchema(t.db, store::DbKind::Main, false, &error), qPrintable(error));
        QVERIFY2(store::checkLayout(t.db, store::DbKind::Main, &error), qPrintable(error));
        QCOMPARE(store::storedSchemaVersion(t.db), 3);
        QVERIFY(!loadMeasurement(t.db, m.MKEY)->Simulated);
    }

    void textSizesAreEnforced()
    {
        TempMainDb t;
        // Sixteen characters is one more than insertSubject allows for CustNo, so it answers
        // TooLong and names the field in its message.
        SubjectRecord s = subject(QStringLiteral("1234567890123456"));
        StoreStatus st = insertSubject(t.db, s);
        QCOMPARE(st.code, StoreStatus::TooLong);
        QVERIFY(st.message.contains(QLatin1String("CustNo")));
        // The engine refuses too, for writers that bypass the store.
        QSqlQuery q(t.db);
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO EkCust (CustNo) VALUES ('1234567890123456')")));
        // 15 characters outside the BMP count as 15.
        SubjectRecord wide = subject(QString::fromUtf8("😊😊😊😊😊😊😊😊😊😊😊😊😊😊😊"));
        QVERIFY(insertSubject(t.db, wide));
    }

    void duplicateNumbersIgnoreCase()
    {
        TempMainDb t;
        // The blanks around the number and the name are trimmed on insert, as the next two checks
        // and duplicateName show.
        SubjectRecord a = subject(QStringLiteral("  A0007 "), QStringLiteral(" 林宜堃 "));
        QVERIFY(insertSubject(t.db, a));
        QCOMPARE(a.CustNo, QStringLiteral("A0007"));
        // insertSubject writes the new row's key back into the record it was given.
        QVERIFY(a.rowKey != 0);
        // a0007 differs from the stored A0007 only in letter case, so it is a duplicate; the
        // refusal carries the existing subject's trimmed name.
        SubjectRecord b = subject(QStringLiteral("a0007"));
        StoreStatus st = insertSubject(t.db, b);
        QCOMPARE(st.code, StoreStatus::Duplicate);
        QCOMPARE(st.duplicateName, QStringLiteral("林宜堃"));
        // A number made only of blanks is empty after trimming, so it is Invalid rather than
        // TooLong or Duplicate.
        SubjectRecord empty = subject(QStringLiteral("   "));
        QCOMPARE(insertSubject(t.db, empty).code, StoreStatus::Invalid);
        // Only A to Z fold: Ä and ä are two numbers on both engines.
        SubjectRecord upper = subject(QStringLiteral("Ä7"));
        QVERIFY(insertSubject(t.db, upper));
        SubjectRecord lower = subject(QStringLiteral("ä7"));
        QVERIFY(insertSubject(t.db, lower));
        // Looking up ä7 must return the lower-case row, not Ä7, because only A to Z are folded.
        QCOMPARE(loadSubject(t.db, QStringLiteral("ä7"))->rowKey, lower.rowKey);
        auto found = loadSubject(t.db, QStringLiteral("a0007"));
        QVERIFY(found);
        QCOMPARE(found->Name, QStringLiteral("林宜堃"));
    }

    void changingOnlyTheLetterCaseIsRefused()
    {
        TempMainDb t;
        SubjectRecord a = subject(QStringLiteral("A0007"));
        QVERIFY(insertSubject(t.db, a));
        SubjectRecord changed = a;
        changed.CustNo = QStringLiteral("a0007");
        // Updating A0007 to a0007 is refused as a duplicate, even though the only row it matches
        // is the subject being changed.
        QCOMPARE(updateSubject(t.db, QStringLiteral("A0007"), changed).code,
                 StoreStatus::Duplicate);
        changed.CustNo = QStringLiteral("A0007");
        changed.Name = QStringLiteral("王大明");
        QVERIFY(updateSubject(t.db, QStringLiteral("A0007"), changed));
        QCOMPARE(loadSubject(t.db, QStringLiteral("A0007"))->Name, QStringLiteral("王大明"));
    }

    void renumberingCarriesAllMeasurements()
    {
        TempMainDb t;
        // The apostrophe puts the number through every statement that renumbers, counts and
        // deletes, so quoting mistakes would show up here.
        SubjectRecord a = subject(QStringLiteral("O'B01"));
        QVERIFY(insertSubject(t.db, a));
        for (int i = 0; i < 3; ++i) {
            MeasurementRecord m = measurement(QStringLiteral("O'B01"), 45000 + i);
            QVERIFY(saveMeasurement(t.db, m));
        }
        SubjectRecord other = subject(QStringLiteral("B02"));
        QVERIFY(insertSubject(t.db, other));
        // b02 matches the existing B02 when letter case is ignored, so the renumbering is refused
        // and nothing moves.
        QCOMPARE(renumberSubject(t.db, QStringLiteral("O'B01"), QStringLiteral("b02")).code,
                 StoreStatus::Duplicate);
        QVERIFY(renumberSubject(t.db, QStringLiteral("O'B01"), QStringLiteral("C03")));
        QCOMPARE(countMeasurements(t.db, QStringLiteral("O'B01")), 0);
        QCOMPARE(countMeasurements(t.db, QStringLiteral("C03")), 3);
        QVERIFY(!loadSubject(t.db, QStringLiteral("O'B01")));
        // Deleting C03 also removes its three measurements; B02 had none, so the total becomes 0
        // while B02 remains as the one subject.
        QVERIFY(deleteSubject(t.db, QStringLiteral("C03")));
        QCOMPARE(countAllMeasurements(t.db), 0);
        QCOMPARE(countSubjects(t.db), 1);
    }

    // One subject whatever the blanks and letter case of its stored number
    // and of its measurements' numbers (rows from conversion or import keep
    // the form they came in): lists, counts, PreMea, the duplicate check,
    // saving, renumbering and deleting all see the same measurements.
    void subjectNumbersMatchTrimmedWithoutLetterCase_data()
    {
        QTest::addColumn<QString>("subjectNo");
        QTest::addColumn<QString>("measurementNo");
        QTest::addColumn<QString>("typed"); // what a user types for the subject
        // Each row stores the subject in one form and its measurement in another, and the third
        // value is yet another spelling a user might type; all three must name the same subject.
        QTest::newRow("AB7 / ab7") << "AB7"
                                   << "ab7"
                                   << "Ab7";
        QTest::newRow("Ab7 / AB7") << "Ab7"
                                   << "AB7"
                                   << "AB7";
        QTest::newRow("' AB7 ' / AB7") << " AB7 "
                                       << "AB7"
                                       << "ab7";
        QTest::newRow("'AB7 ' / ab7") << "AB7 "
                                      << "ab7"
                                      << "AB7";
        QTest::newRow("AB7 / ' AB7 '") << "AB7"
                                       << " AB7 "
                                       << "aB7";
    }
    void subjectNumbersMatchTrimmedWithoutLetterCase()
    {
        QFETCH(QString, subjectNo);
        QFETCH(QString, measurementNo);
        QFETCH(QString, typed);
        TempMainDb t;
        // A raw INSERT bypasses insertSubject's trimming, so the stored number keeps exactly the
        // blanks and letter case from the data row.
        QSqlQuery q(t.db);
        q.prepare(QStringLiteral(
            "INSERT INTO EkCust (CustNo, Name, Sex, PreMea) VALUES (?, 'Old', 1, 0)"));
        q.addBindValue(subjectNo);
        QVERIFY(q.exec());
        // AB70 begins with AB7; its measurement on day 45100 must never be counted for AB7. Prefix
        // matching would give a count of 2 and a newest date of 45100.
        SubjectRecord other = subject(QStringLiteral("AB70"));
        QVERIFY(insertSubject(t.db, other));
        MeasurementRecord stored = measurement(measurementNo, 45000);
        QVERIFY(insertMeasurement(t.db, stored));
        MeasurementRecord unrelated = measurement(QStringLiteral("AB70"), 45100);
        QVERIFY(insertMeasurement(t.db, unrelated));

        // Every spelling must reach the single measurement on day 45000 through counting, loading,
        // the newest date, loadSubject and a MeasurementList.
        for (const QString& no : {subjectNo, measurementNo, typed}) {
            QCOMPARE(countMeasurements(t.db, no), 1);
            QCOMPARE(loadMeasurements(t.db, no).size(), size_t(1));
            QCOMPARE(newestMeasurementDate(t.db, no), 45000.0);
            QCOMPARE(loadSubject(t.db, no)->Name, QStringLiteral("Old"));
            MeasurementList list(t.db);
            QVERIFY(list.open(no, 0));
            QCOMPARE(list.count(), 1);
            QCOMPARE(list.measurementAt(0)->MKEY, stored.MKEY);
        }
        SubjectList subjects(t.db);
        QVERIFY(subjects.open(1));
        QCOMPARE(subjects.subjectAt(subjects.findNumber(typed))->Name, QStringLiteral("Old"));

        // The duplicate check.
        SubjectRecord twin = subject(typed);
        QCOMPARE(insertSubject(t.db, twin).code, StoreStatus::Duplicate);

        // PreMea: refreshed, raised by saving, and after deleting a measurement.
        QVERIFY(refreshPreMea(t.db, typed));
        QCOMPARE(loadSubject(t.db, subjectNo)->PreMea, 45000.0);
        // Saving a newer measurement (45050) raises PreMea. Deleting that measurement brings
        // PreMea back to 45000, the newest one left.
        MeasurementRecord saved = measurement(typed, 45050);
        QVERIFY(saveMeasurement(t.db, saved));
        QCOMPARE(loadSubject(t.db, subjectNo)->PreMea, 45050.0);
        QVERIFY(deleteMeasurementOfSubject(t.db, saved.MKEY, subjectNo));
        QCOMPARE(loadSubject(t.db, subjectNo)->PreMea, 45000.0);
        // With every PreMea cleared, recomputeAllPreMea must still find this subject's measurement
        // despite the differing spelling.
        QVERIFY(q.exec(QStringLiteral("UPDATE EkCust SET PreMea = NULL")));
        QVERIFY(recomputeAllPreMea(t.db));
        QCOMPARE(loadSubject(t.db, subjectNo)->PreMea, 45000.0);

        // Renumbering carries the measurement; deleting the subject takes it.
        QVERIFY(renumberSubject(t.db, subjectNo, QStringLiteral("C9")));
        QCOMPARE(loadMeasurement(t.db, stored.MKEY)->CustNo, QStringLiteral("C9"));
        // The lower-case c9 still reaches C9, and deleting it takes the carried measurement along.
        QVERIFY(deleteSubject(t.db, QStringLiteral("c9")));
        QVERIFY(!loadMeasurement(t.db, stored.MKEY));
        QCOMPARE(countAllMeasurements(t.db), 1); // AB70's stays
        QCOMPARE(countSubjects(t.db), 1);
    }

    // A change that the database refuses half-way is a database error, not
    // a lost server, and leaves everything as it was.
    void refusedRenumberingIsNotALostServer()
    {
        TempMainDb t;
        SubjectRecord s = subject(QStringLiteral("K1"));
        QVERIFY(insertSubject(t.db, s));
        MeasurementRecord m = measurement(QStringLiteral("K1"), 45000);
        QVERIFY(insertMeasurement(t.db, m));
        // Changes to EkData are made to fail here, so the renumbering cannot complete; the result
        // must be DatabaseError, and K1 must still load with its one measurement.
        failChanges(t.db, QStringLiteral("EkData"), QStringLiteral("UPDATE"));
        const StoreStatus st = renumberSubject(t.db, QStringLiteral("K1"), QStringLiteral("K2"));
        QCOMPARE(st.code, StoreStatus::DatabaseError);
        QVERIFY(loadSubject(t.db, QStringLiteral("K1")));
        QCOMPARE(countMeasurements(t.db, QStringLiteral("K1")), 1);
    }

    // Every subject's PreMea is written, in however many statements the
    // engine takes them: more subjects than one statement holds.
    void recomputingWritesEverySubject()
    {
        TempMainDb t;
        // 1100 subjects with two measurements each, 2200 rows, enough to need more than one
        // statement.
        constexpr int Subjects = 1100;
        // One transaction around all 3300 inserts, committed just before the recompute.
        QVERIFY(t.db.transaction());
        QSqlQuery s(t.db), m(t.db);
        s.prepare(QStringLiteral(
            "INSERT INTO EkCust (CustNo, Name, Sex, PreMea) VALUES (?, 'N', 1, NULL)"));
        m.prepare(QStringLiteral("INSERT INTO EkData (CustNo, EkDate, EkVota, PrtFG) "
                                 "VALUES (?, ?, 0, 0)"));
        for (int i = 0; i < Subjects; ++i) {
            // Numbers run from R00000 to R01099. Subject i has measurements on days 45000+i and
            // 45000.5+i, so its PreMea must become 45000.5+i; for example, R00007 becomes 45007.5.
            const QString no = QStringLiteral("R%1").arg(i, 5, 10, QLatin1Char('0'));
            s.addBindValue(no);
            QVERIFY(s.exec());
            for (int k = 0; k < 2; ++k) {
                m.addBindValue(no);
                m.addBindValue(45000.0 + i + k * 0.5);
                QVERIFY2(m.exec(), qPrintable(m.lastError().text()));
            }
        }
        // A number that only begins another's measurement gets 0; one that
        // matches nothing keeps what it had.
        QSqlQuery extra(t.db);
        // 'q1 ' trims and folds to Q1, which is only a prefix of Q10, so its PreMea drops from 123
        // to 0. Z9 has no measurements and keeps 77.
        QVERIFY(extra.exec(QStringLiteral("INSERT INTO EkCust (CustNo, Name, Sex, PreMea) "
                                          "VALUES ('q1 ', 'Prefix', 1, 123)")));
        QVERIFY(extra.exec(QStringLiteral("INSERT INTO EkCust (CustNo, Name, Sex, PreMea) "
                                          "VALUES ('Z9', 'Alone', 1, 77)")));
        QVERIFY(extra.exec(QStringLiteral("INSERT INTO EkData (CustNo, EkDate, EkVota, PrtFG) "
                                          "VALUES ('Q10', 45999, 0, 0)")));
        QVERIFY(t.db.commit());
        const auto written = recomputeAllPreMea(t.db);
        QVERIFY(written);
        // The count covers only rows whose value changed: the 1100 numbered subjects plus q1. Z9
        // is not counted.
        QCOMPARE(*written, Subjects + 1);
        QCOMPARE(loadSubject(t.db, QStringLiteral("Q1"))->PreMea, 0.0);
        QCOMPARE(loadSubject(t.db, QStringLiteral("Z9"))->PreMea, 77.0);
        QSqlQuery check(t.db);
        // This query matches CustNo exactly, so q1 and Z9 are excluded (the max over no rows is
        // NULL), and the count must equal the 1100 numbered subjects.
        QVERIFY(check.exec(QStringLiteral("SELECT count(*) FROM EkCust WHERE PreMea = "
                                          "(SELECT max(EkDate) FROM EkData WHERE "
                                          "EkData.CustNo = EkCust.CustNo)")));
        QVERIFY(check.next());
        QCOMPARE(check.value(0).toInt(), Subjects);
        // A second run finds every value already correct and reports no changes.
        QCOMPARE(*recomputeAllPreMea(t.db), 0); // nothing left to change
    }

    void savingReadsBackTheKeyAndRaisesPreMea()
    {
        TempMainDb t;
        SubjectRecord a = subject(QStringLiteral("A1"));
        QVERIFY(insertSubject(t.db, a));
        MeasurementRecord m1 = measurement(QStringLiteral("A1"), 45000.5);
        QVERIFY(saveMeasurement(t.db, m1));
        MeasurementRecord m2 = m1;
        // m2 is a copy of the saved m1, including its MKEY, yet saveMeasurement still inserts a
        // new row with a new key.
        QVERIFY(saveMeasurement(t.db, m2));
        QVERIFY(m1.MKEY > 0);
        QVERIFY(m2.MKEY != m1.MKEY);
        QCOMPARE(loadSubject(t.db, QStringLiteral("A1"))->PreMea, 45000.5);
        MeasurementRecord older = measurement(QStringLiteral("A1"), 44000);
        // An older date never lowers PreMea; it stays at 45000.5.
        QVERIFY(saveMeasurement(t.db, older));
        QCOMPARE(loadSubject(t.db, QStringLiteral("A1"))->PreMea, 45000.5);
        // Deleting and refreshing.
        QVERIFY(deleteMeasurement(t.db, m1.MKEY));
        QVERIFY(deleteMeasurement(t.db, m2.MKEY));
        // After the two newer rows are deleted, refreshPreMea falls back to 44000. With no
        // measurements left, it sets 0.
        QVERIFY(refreshPreMea(t.db, QStringLiteral("A1")));
        QCOMPARE(loadSubject(t.db, QStringLiteral("A1"))->PreMea, 44000.0);
        QVERIFY(deleteMeasurement(t.db, older.MKEY));
        QVERIFY(refreshPreMea(t.db, QStringLiteral("A1")));
        QCOMPARE(loadSubject(t.db, QStringLiteral("A1"))->PreMea, 0.0);
        // Deleting a key that is already gone answers NotFound.
        QCOMPARE(deleteMeasurement(t.db, older.MKEY).code, StoreStatus::NotFound);
    }

    void measurementRoundTrip()
    {
        TempMainDb t;
        MeasurementRecord m = measurement(QStringLiteral("A1"), 45001.25);
        m.EkVota = true;
        // The CRLF inside the memo must come back unchanged.
        m.MEMO1 = QStringLiteral("第一行\r\n第二行");
        // Encoding an all-zero score array still yields a full 120-character text.
        m.STD = QualityScoreText::encode({}).text;
        m.Simulated = true;
        QVERIFY(insertMeasurement(t.db, m));
        auto back = loadMeasurement(t.db, m.MKEY);
        QVERIFY(back);
        QCOMPARE(back->EK, m.EK);
        QCOMPARE(back->MEMO1, m.MEMO1);
        QVERIFY(back->EkVota);
        QVERIFY(back->Simulated);
        QVERIFY(!back->MEMO2);
        // Zeroing a single EK value is enough to make the stored measurement count as incomplete.
        back->EK[3] = 0;
        QVERIFY(updateMeasurement(t.db, *back));
        QVERIFY(!loadMeasurement(t.db, m.MKEY)->isComplete());
        // updateMeasurementNotes rewrites MEMO1 alone, by key.
        QVERIFY(updateMeasurementNotes(t.db, m.MKEY, QStringLiteral("處置")));
        QCOMPARE(loadMeasurement(t.db, m.MKEY)->MEMO1, QStringLiteral("處置"));
    }

    void qualityScoreText_data()
    {
        // Each score becomes a 5-character field, right-aligned with one decimal (7.5 is written
        // as "  7.5"). Values outside -99.9 to 100.0 are clamped and flagged, since -100.0 would
        // need 6 characters.
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("clamped");
        QTest::newRow("100") << 100.0 << "100.0" << false;
        QTest::newRow("7.5") << 7.5 << "  7.5" << false;
        QTest::newRow("0") << 0.0 << "  0.0" << false;
        QTest::newRow("-99.9") << -99.9 << "-99.9" << false;
        QTest::newRow("-12.3") << -12.3 << "-12.3" << false;
        QTest::newRow("-100") << -100.0 << "-99.9" << true;
        QTest::newRow("-5000") << -5000.0 << "-99.9" << true;
        QTest::newRow("above 100") << 150.0 << "100.0" << true;
    }
    void qualityScoreText()
    {
        QFETCH(double, score);
        QFETCH(QString, text);
        QFETCH(bool, clamped);
        bool c = false;
        QCOMPARE(QualityScoreText::field(score, &c), text);
        QCOMPARE(c, clamped);
        std::array<double, 24> scores{};
        scores[5] = score;
        const auto e = QualityScoreText::encode(scores);
        // 24 fields of 5 characters each make 120.
        QCOMPARE(e.text.size(), 120);
        QCOMPARE(e.clamped[5], clamped);
        // Decoding reads the trimmed field back as a number, so a clamped score returns as its
        // clamped value.
        QCOMPARE(QualityScoreText::decode(e.text)[5], text.trimmed().toDouble());
    }

    void qualityScoreDecodingOfOddTexts()
    {
        QCOMPARE(QualityScoreText::decode(QString()), (std::array<double, 24>{}));
        // Split into 5-character fields: " 12.5" gives 12.5, "  x.y" does not parse and gives 0,
        // and " 1 0 " gives 10 once its inner blanks are dropped. Positions past the text stay 0.
        const auto v = QualityScoreText::decode(QStringLiteral(" 12.5  x.y 1 0 "));
        QCOMPARE(v[0], 12.5);
        QCOMPARE(v[1], 0.0);
        QCOMPARE(v[2], 10.0);
        QCOMPARE(v[3], 0.0);
    }

    void programsInEkProBOrderWithConditions()
    {
        TempMainDb t;
        // Numbers in byte order: capitals before small letters.
        for (const char* no : {"P0002", "p0000", "P0001", "P0003"}) {
            ExpertProgram p;
            p.ProNo = QString::fromLatin1(no);
            p.ProName = QStringLiteral("療程") + p.ProNo;
            QVERIFY(insertProgram(t.db, p));
            ProgramCondition c;
            c.ProNo = p.ProNo;
            c.ProCond = QStringLiteral("100002000000000000000012");
            c.ProAnd = QStringLiteral("000001000000000000000000");
            c.ProAGL = 40;
            QVERIFY(insertCondition(t.db, c));
            QVERIFY(c.MKEY > 0);
        }
        // p0001 matches P0001 when letter case is ignored, so the insert is refused and the
        // existing program's name comes back.
        ExpertProgram dup;
        dup.ProNo = QStringLiteral("p0001");
        const StoreStatus st = insertProgram(t.db, dup);
        QCOMPARE(st.code, StoreStatus::Duplicate);
        QCOMPARE(st.duplicateName, QStringLiteral("療程P0001"));
        const auto all = loadPrograms(t.db);
        QCOMPARE(all.size(), size_t(4));
        QCOMPARE(all[0].ProNo, QStringLiteral("P0001"));
        QCOMPARE(all[2].ProNo, QStringLiteral("P0003"));
        QCOMPARE(all[3].ProNo, QStringLiteral("p0000"));
        QCOMPARE(all[0].conditions.size(), size_t(1));
        QCOMPARE(all[0].conditions[0].ProAGL, 40);
        // Deleting P0001 also deletes its condition, leaving three of the four in EkPrDt.
        QVERIFY(deleteProgram(t.db, all[0].MKEY));
        QSqlQuery q(t.db);
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM EkPrDt")) && q.next());
        QCOMPARE(q.value(0).toInt(), 3);
    }
};

VYRA_BOTH_BACKENDS_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
