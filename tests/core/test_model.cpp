// The meridian model, day numbers, rounding and the shared formats.
#include "core/daynumber.h"
#include "core/formats.h"
#include "core/meridian.h"

#include <QTest>

using namespace vyra;

class TestModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaultOrderIsIdentity()
    {
        // With the default options the sequence visits points 1 to 24 in turn. Columns 1 to 6 take
        // left points 1 to 6 and right points 7 to 12; columns 7 to 12 take left points 13 to 18
        // and right points 19 to 24. Column 7 thus pairs point 13 with point 19.
        const PointTables t;
        for (int s = 1; s <= 24; ++s)
            QCOMPARE(t.SequencePoint(s), s);
        for (int k = 1; k <= 12; ++k) {
            QCOMPARE(t.ColumnLeftPoint(k), k <= 6 ? k : k + 6);
            QCOMPARE(t.ColumnRightPoint(k), k <= 6 ? k + 6 : k + 12);
        }
    }

    void coupledOrderMeasuresYinThenYang()
    {
        PointTableOptions o;
        o.orderOption = 1;
        const PointTables t(o);
        // In order 1 the second step is point 6, the eighth is point 12 and the fourteenth is
        // point 18. sequenceOfPoint maps 18 back to 14, and that step's meridian is 12.
        QCOMPARE(t.SequencePoint(1), 1);
        QCOMPARE(t.SequencePoint(2), 6);
        QCOMPARE(t.SequencePoint(7), 7);
        QCOMPARE(t.SequencePoint(8), 12);
        QCOMPARE(t.SequencePoint(13), 13);
        QCOMPARE(t.SequencePoint(14), 18);
        QCOMPARE(t.SequenceMeridian(14), 12);
        QCOMPARE(t.sequenceOfPoint(18), 14);
    }

    void customOrderWithFootMeridianInHandHalf()
    {
        PointTableOptions o;
        o.orderOption = 7;
        o.customOrder = {7, 2, 3, 4, 5, 6, 1, 8, 9, 10, 11, 99};
        const PointTables t(o);
        // The custom list puts meridian 7 in column 1, so the first step is its left point 13 and
        // the seventh step its right point 19. Meridian 1, moved to column 7, gives points 1 and 7
        // at steps 13 and 19.
        QCOMPARE(t.ColumnOrder(1), 7);
        QCOMPARE(t.SequencePoint(1), 13);
        QCOMPARE(t.SequencePoint(7), 19);
        QCOMPARE(t.SequencePoint(13), 1);
        QCOMPARE(t.SequencePoint(19), 7);
        // An entry outside 1..12 stays in range: the column's own meridian.
        QCOMPARE(t.ColumnOrder(12), 12);
    }

    void compensation_data()
    {
        QTest::addColumn<int>("factorOption");
        QTest::addColumn<int>("point");
        QTest::addColumn<double>("expected");
        // Each case compensates a reading of 50. Option 1 leaves it at 50, and option 2 uses the
        // custom factors filled with 1.25, so 50 × 1.25 = 62.5.
        QTest::newRow("default LU left") << 0 << 1 << 42.705;
        QTest::newRow("default LR left foot") << 0 << 14 << 62.12;
        QTest::newRow("default ST right foot") << 0 << 24 << 56.94;
        QTest::newRow("all one") << 1 << 14 << 50.0;
        QTest::newRow("custom") << 2 << 2 << 62.5;
    }
    void compensation()
    {
        QFETCH(int, factorOption);
        QFETCH(int, point);
        QFETCH(double, expected);
        PointTableOptions o;
        o.factorOption = factorOption;
        o.customFactors.fill(1.25);
        QVERIFY(qAbs(PointTables(o).compensate(point, 50.0) - expected) < 1e-9);
    }

    void pointNumbering()
    {
        // The points of every meridian map back to it, and left points are told apart from right
        // ones.
        for (int m = 1; m <= 12; ++m) {
            QCOMPARE(meridianOfPoint(leftPoint(m)), m);
            QCOMPARE(meridianOfPoint(rightPoint(m)), m);
            QVERIFY(isLeftPoint(leftPoint(m)));
            QVERIFY(!isLeftPoint(rightPoint(m)));
        }
        QCOMPARE(MeridianTable(10).SourcePoint, QStringLiteral("束骨 BL65"));
        QCOMPARE(MeridianTable(2).Hours, QStringLiteral("7pm-9pm"));
    }

    void dayNumbers_data()
    {
        QTest::addColumn<double>("day");
        QTest::addColumn<QDateTime>("when");
        // Day 0 is midnight of 1899-12-30 and the fraction is the time of day, so 45000.5 is noon.
        // Before day 0 the whole part counts back while the fraction still counts forward: -1.25
        // is 06:00 on the 29th, not 18:00 on the 28th.
        QTest::newRow("epoch") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("noon") << 45000.5 << QDateTime(QDate(2023, 3, 15), QTime(12, 0));
        QTest::newRow("before epoch") << -198.0 << QDateTime(QDate(1899, 6, 15), QTime(0, 0));
        QTest::newRow("before epoch with time")
            << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
        QTest::newRow("1905 unknown") << 1901.0 << QDateTime(QDate(1905, 3, 15), QTime(0, 0));
    }
    void dayNumbers()
    {
        QFETCH(double, day);
        QFETCH(QDateTime, when);
        QCOMPARE(DayNumber::toDateTime(day), when);
        QCOMPARE(DayNumber::fromDateTime(when), day);
    }

    void dayNumbersExactForWholeSeconds()
    {
        QDateTime t(QDate(1968, 5, 20), QTime(14, 30, 0));
        // Every seventh second across three days survives the round trip unchanged.
        for (int i = 0; i < 86400 * 3; i += 7) {
            const QDateTime w = t.addSecs(i);
            QCOMPARE(DayNumber::toDateTime(DayNumber::fromDateTime(w)), w);
        }
        // The whole day number 4000 counts as unknown, while the same day with a time part counts
        // as known.
        QVERIFY(!DayNumber::isKnown(4000));
        QVERIFY(DayNumber::isKnown(4000.5));
    }

    // Which birthday counts as recorded where: the lists and what shows a
    // subject among others hide the old placeholders up to 4000; what works
    // on the subject in hand takes anything above 0.
    void birthdayRules_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<double>("birthday");
        QTest::addColumn<bool>("known");
        const std::pair<BirthdayUse, const char*> listed[] = {
            {BirthdayUse::SubjectList, "subject list"},
            {BirthdayUse::MeasurementList, "measurement list"},
            {BirthdayUse::EditWindow, "edit window"},
            {BirthdayUse::ConditionPage, "analysis window"},
            {BirthdayUse::Report, "report"},
            {BirthdayUse::Progress, "progress"}};
        const std::pair<BirthdayUse, const char*> inHand[] = {
            {BirthdayUse::SaveWindow, "save window"},
            {BirthdayUse::MeasurementWindow, "measurement window"},
            {BirthdayUse::Analysis, "analysis"}};
        // Lists and views that show a subject among others treat 4000 and below as not recorded.
        // Views of the subject in hand accept anything above 0.
        for (const auto& [use, name] : listed) {
            QTest::addRow("%s, 0", name) << int(use) << 0.0 << false;
            QTest::addRow("%s, 1910-12-13", name) << int(use) << 4000.0 << false;
            QTest::addRow("%s, 1910-12-14", name) << int(use) << 4001.0 << true;
        }
        for (const auto& [use, name] : inHand) {
            QTest::addRow("%s, 0", name) << int(use) << 0.0 << false;
            QTest::addRow("%s, 1900-01-01", name) << int(use) << 2.0 << true;
            QTest::addRow("%s, 1910-12-13", name) << int(use) << 4000.0 << true;
        }
    }
    void birthdayRules()
    {
        QFETCH(int, use);
        QFETCH(double, birthday);
        QFETCH(bool, known);
        QCOMPARE(birthdayKnown(birthday, BirthdayUse(use)), known);
    }

    void roundingAndFormats()
    {
        // Halves go to the even neighbour, negatives included: 2.5 becomes 2, 3.5 becomes 4 and
        // -2.5 becomes -2. Rounded to one decimal, 0.25 becomes 0.2 and 0.35 becomes 0.4.
        QCOMPARE(roundHalfEven(2.5), 2);
        QCOMPARE(roundHalfEven(3.5), 4);
        QCOMPARE(roundHalfEven(-2.5), -2);
        QCOMPARE(roundHalfEven(2.6), 3);
        QCOMPARE(roundHalfEvenTo(0.25, 1), 0.2);
        QCOMPARE(roundHalfEvenTo(0.35, 1), 0.4);
        // The width counts the whole text, including the sign and the thousands separators:
        // -1234.5 at width 10 becomes two spaces followed by "-1,234.5".
        QCOMPARE(Format::fixed(5.24, 5, 1), QStringLiteral("  5.2"));
        QCOMPARE(Format::f3_1(123.45), QStringLiteral("123.5"));
        QCOMPARE(Format::integer(42, 6), QStringLiteral("    42"));
        QCOMPARE(Format::number(1234567.0, 8, 0), QStringLiteral("1,234,567"));
        QCOMPARE(Format::number(-1234.5, 10, 1), QStringLiteral("  -1,234.5"));
        QCOMPARE(Format::number(999, 8, 0), QStringLiteral("     999"));
        QCOMPARE(Format::shortDate(45000.5), QStringLiteral("2023/03/15"));
        QCOMPARE(Format::dateTime(45000.5), QStringLiteral("2023/03/15 12:00:00"));
    }
};

QTEST_GUILESS_MAIN(TestModel)
#include "test_model.moc"
