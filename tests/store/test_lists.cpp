// SubjectList, MeasurementList and SubjectSortColumn.

#include "storetestutil.h"

#include "core/daynumber.h"
#include "store/measurementlist.h"
#include "store/measurementstore.h"
#include "store/subjectlist.h"

#include <QColor>
#include <QFont>
#include <QSqlError>

using namespace vyra;

class TestLists : public QObject
{
    Q_OBJECT

    static void add(const QSqlDatabase& db, const QString& no, const QString& name, bool male,
                    double birth, const QString& tel = {})
    {
        SubjectRecord s;
        s.CustNo = no;
        s.Name = name;
        s.Sex = male;
        s.DBirth = birth;
        s.Tel = tel;
        QVERIFY(insertSubject(db, s));
    }
    static void measure(const QSqlDatabase& db, const QString& no, double date, bool hi = false)
    {
        MeasurementRecord m;
        m.CustNo = no;
        m.EkDate = date;
        m.EkVota = hi;
        for (int i = 0; i < 24; ++i)
            m.EK[size_t(i)] = 24.0;
        QVERIFY(saveMeasurement(db, m));
    }

private Q_SLOTS:
    void init() { SubjectSortColumn::reset(); }

    void sortRules()
    {
        QCOMPARE(SubjectSortColumn::afterClick(1, 0), -1); // column 0 counts as 1
        QCOMPARE(SubjectSortColumn::afterClick(-1, 1), 1);
        QCOMPARE(SubjectSortColumn::afterClick(-1, 4), -4); // direction kept
        QCOMPARE(SubjectSortColumn::afterClick(4, 2), 2);
        SubjectSortColumn::setValue(0);
        QCOMPARE(SubjectSortColumn::forOpening(), -1);
        QCOMPARE(SubjectSortColumn::queryText(-2),
                 QStringLiteral("select * from EkCust ORDER BY Name DESC"));
        QCOMPARE(SubjectSortColumn::queryText(5),
                 QStringLiteral("select * from EkCust ORDER BY DBirth"));
        for (int c : {1, 2, 4, 7, 8, 9, 10, 11})
            QVERIFY(SubjectSortColumn::searchable(c));
        for (int c : {3, 5, 6})
            QVERIFY(!SubjectSortColumn::searchable(c));
    }

    void directionSurvivesWindows()
    {
        TempMainDb t;
        add(t.db, QStringLiteral("A1"), QStringLiteral("甲"), true, 0);
        {
            SubjectList browse(t.db);
            QVERIFY(browse.open());
            browse.headerClicked(2, QStringLiteral("A1"));
            browse.headerClicked(2, QStringLiteral("A1")); // twice: reversed
            QCOMPARE(browse.sortValue(), -2);
        }
        SubjectList save(t.db); // another window
        QVERIFY(save.open());
        QCOMPARE(save.sortValue(), -2);
        save.headerClicked(2, QStringLiteral("A1"));
        QCOMPARE(SubjectSortColumn::value(), 2); // twice returns to the first direction
    }

    void orderLocateSearchAndDerivedColumns()
    {
        TempMainDb t;
        const double b1970 = DayNumber::fromDate(QDate(1970, 5, 1));
        add(t.db, QStringLiteral("B123"), QStringLiteral("Chen"), true, b1970,
            QStringLiteral("02-1"));
        add(t.db, QStringLiteral("b12"), QStringLiteral("anna"), false, 0, QStringLiteral("03-1"));
        add(t.db, QStringLiteral("A0001"), QStringLiteral("王小明"), true, 1901);
        add(t.db, QStringLiteral("O'B01"), QStringLiteral("Bob"), false,
            DayNumber::fromDate(QDate(1980, 1, 2)));
        SubjectList list(t.db);
        list.setNow(b1970 + 365 * 10);
        QVERIFY(list.open(1));
        QCOMPARE(list.rowCount(), 4);
        QStringList order;
        for (int r = 0; r < 4; ++r)
            order << list.data(list.index(r, 1)).toString();
        QCOMPARE(order, (QStringList{QStringLiteral("A0001"), QStringLiteral("b12"),
                                     QStringLiteral("B123"), QStringLiteral("O'B01")}));
        QCOMPARE(list.data(list.index(0, 0)).toInt(), 1); // RENO
        // Unknown birthdays, 0 and <= 4000, show empty birthday and age.
        QCOMPARE(list.data(list.index(0, 4)).toString(), QString());
        QCOMPARE(list.data(list.index(0, 5)).toString(), QString());
        QCOMPARE(list.data(list.index(2, 4)).toString(), QStringLiteral("1970/05/01"));
        QCOMPARE(list.data(list.index(2, 5)).toString(), QStringLiteral("10.0"));
        QCOMPARE(list.data(list.index(1, 3)).toString(), QStringLiteral("女"));
        QCOMPARE(list.data(list.index(1, 3), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(list.headerData(6, Qt::Horizontal).toString(), QStringLiteral("最近測量時間"));

        QCOMPARE(list.locate(QStringLiteral("B12")), 1);
        QCOMPARE(list.findNumber(QStringLiteral("B12")), 1);
        QCOMPARE(list.findNumber(QStringLiteral("o'b01")), 3);
        QCOMPARE(list.locate(QStringLiteral("Z")), -1);
        auto found = list.search(QStringLiteral("b1"));
        QCOMPARE(found.state, SubjectList::SearchState::Found);
        QCOMPARE(found.row, 1);

        // Descending by name; the current subject is found again.
        QCOMPARE(list.headerClicked(2, QStringLiteral("B123")), 2);
        QCOMPARE(list.headerClicked(2, QStringLiteral("B123")), 1);
        QCOMPARE(list.sortValue(), -2);
        QCOMPARE(list.data(list.index(0, 2)).toString(), QStringLiteral("王小明"));
        QCOMPARE(list.search(QStringLiteral(" ANN ")).row, 3);

        // Birthday column: by date; a text that is not a date finds nothing.
        list.headerClicked(4, QString());
        QVERIFY(list.searchByDate());
        QVERIFY(list.searchHint().startsWith(QStringLiteral("範例：")));
        QCOMPARE(list.search(QStringLiteral("1980/01/02")).state, SubjectList::SearchState::Found);
        QCOMPARE(list.search(QStringLiteral("1980/01/03")).state,
                 SubjectList::SearchState::NotFound);
        QCOMPARE(list.search(QStringLiteral("not a date")).state,
                 SubjectList::SearchState::NotFound);
        list.headerClicked(3, QString());
        QVERIFY(!list.searchEnabled());
        QCOMPARE(list.search(QStringLiteral("男")).state, SubjectList::SearchState::NotPossible);
    }

    // Names that order differently under a language's collation, in UTF-16
    // or without the row identity as the last key, each as (name, its place
    // in the ascending list). Both engines compare the folded texts (A to Z
    // only) byte by byte in UTF-8, NULL as empty, equal ones in row order.
    static std::vector<std::pair<QVariant, int>> trickyNames()
    {
        return {{QStringLiteral("ab"), 6},    {QVariant(QMetaType::fromType<QString>()), 0},
                {QStringLiteral("AB"), 7},    {QStringLiteral(""), 1},
                {QStringLiteral("aB"), 8},    {QStringLiteral("王"), 13},
                {QString(QChar(0xFFFF)), 14}, {QString::fromUtf8("𠀀"), 15},
                {QStringLiteral(" b"), 2},    {QStringLiteral("10"), 3},
                {QStringLiteral("9"), 4},     {QStringLiteral("Ab"), 9},
                {QStringLiteral("ä"), 12},    {QStringLiteral("Ä"), 11},
                {QStringLiteral("b"), 10},    {QStringLiteral("_x"), 5}};
    }
    static void addTrickyNames(const QSqlDatabase& db)
    {
        // Straight into the table: the store trims names and stores no NULL.
        int n = 0;
        for (const auto& [name, place] : trickyNames()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO EkCust (CustNo, Name) VALUES (?, ?)"));
            q.addBindValue(QStringLiteral("T%1").arg(++n, 2, 10, QLatin1Char('0')));
            q.addBindValue(name);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }

    void trickyTextsInByteOrder()
    {
        TempMainDb t;
        addTrickyNames(t.db);
        const auto names = trickyNames();
        QStringList expected(int(names.size()));
        for (size_t i = 0; i < names.size(); ++i)
            expected[names[i].second] = QStringLiteral("T%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        for (int sort : {2, -2}) {
            // Read backwards from the end and forwards from the start.
            SubjectList list(t.db);
            QVERIFY(list.open(sort));
            QStringList order(int(names.size()));
            for (int r = int(names.size()) - 1; r >= 0; --r)
                order[r] = list.subjectAt(r)->CustNo;
            SubjectList forward(t.db);
            QVERIFY(forward.open(sort));
            for (int r = 0; r < int(names.size()); ++r)
                QCOMPARE(forward.subjectAt(r)->CustNo, order[r]);
            QStringList want = expected;
            if (sort < 0)
                std::reverse(want.begin(), want.end());
            QCOMPARE(order, want);
            // Each row is found again where it was read.
            for (int r = 0; r < int(names.size()); ++r)
                QCOMPARE(list.findNumber(order[r]), r);
        }
    }

    void trickyTextsFoundByPrefix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("place"); // in the ascending list; -1: none
        QTest::newRow("a: the first of four equal") << "a" << 6;
        QTest::newRow("AB") << "AB" << 6;
        QTest::newRow("blanks around are dropped") << " b " << 10;
        QTest::newRow("1 finds 10") << "1" << 3;
        QTest::newRow("9") << "9" << 4;
        QTest::newRow("_") << "_" << 5;
        QTest::newRow("Ä is not folded") << "Ä" << 11;
        QTest::newRow("ä") << "ä" << 12;
        QTest::newRow("Chinese") << "王" << 13;
        QTest::newRow("U+FFFF") << QString(QChar(0xFFFF)) << 14;
        QTest::newRow("astral") << QString::fromUtf8("𠀀") << 15;
        QTest::newRow("none") << "c" << -1;
        QTest::newRow("longer than any") << "abc" << -1;
    }
    void trickyTextsFoundByPrefix()
    {
        QFETCH(QString, typed);
        QFETCH(int, place);
        TempMainDb t;
        addTrickyNames(t.db);
        const int last = int(trickyNames().size()) - 1;
        for (int sort : {2, -2}) {
            SubjectList list(t.db);
            QVERIFY(list.open(sort));
            const auto found = list.search(typed);
            QCOMPARE(found.state, place < 0 ? SubjectList::SearchState::NotFound
                                            : SubjectList::SearchState::Found);
            if (place < 0)
                continue;
            // Descending, the first match in the list is the last of the
            // equal names in row order; here only "a" and "AB" have several.
            const int expect = sort > 0 ? place : last - (place == 6 ? 9 : place);
            QCOMPARE(found.row, expect);
        }
    }

    void manyRowsReadInPagesInBothDirections()
    {
        TempMainDb t;
        for (int i = 0; i < 500; ++i)
            add(t.db, QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0')),
                QStringLiteral("名%1").arg(i % 7), i % 2, 20000 + (i * 37) % 500);
        for (int sort : {1, -1, 2, -2, 4, -4, 3, -3, 11, -11}) {
            SubjectList list(t.db);
            QVERIFY(list.open(sort));
            // Read from the middle, then both ways, then random jumps; every
            // row appears exactly once and in order.
            QSet<qint64> seen;
            QVariant previous;
            std::vector<int> rows;
            for (int r = 250; r < 500; ++r)
                rows.push_back(r);
            for (int r = 249; r >= 0; --r)
                rows.push_back(r);
            for (int r : rows)
                QVERIFY(list.subjectAt(r));
            QList<SubjectRecord> all;
            for (int r = 0; r < 500; ++r)
                all << *list.subjectAt(r);
            for (const SubjectRecord& s : all)
                seen.insert(s.rowKey);
            QCOMPARE(seen.size(), 500);
            for (int r = 0; r + 1 < 500; ++r) {
                const SubjectRecord& a = all[r];
                const SubjectRecord& b = all[r + 1];
                if (sort == 1)
                    QVERIFY(a.CustNo.toLower() < b.CustNo.toLower());
                if (sort == -1)
                    QVERIFY(a.CustNo.toLower() > b.CustNo.toLower());
                if (sort == 4)
                    QVERIFY(a.DBirth < b.DBirth || (a.DBirth == b.DBirth && a.rowKey < b.rowKey));
                if (sort == -4)
                    QVERIFY(a.DBirth > b.DBirth || (a.DBirth == b.DBirth && a.rowKey > b.rowKey));
                if (sort == 11)
                    QVERIFY(a.rowKey < b.rowKey);
            }
            // The same order as a plain sequential read from the start.
            SubjectList plain(t.db);
            QVERIFY(plain.open(sort));
            for (int r = 0; r < 500; ++r)
                QCOMPARE(plain.subjectAt(r)->rowKey, all[r].rowKey);
            // And from the end backwards.
            SubjectList back(t.db);
            QVERIFY(back.open(sort));
            for (int r = 499; r >= 0; --r)
                QCOMPARE(back.subjectAt(r)->rowKey, all[r].rowKey);
            // Located rows agree with the order read.
            for (int r : {0, 17, 260, 499})
                QCOMPARE(list.findNumber(all[r].CustNo), r);
        }
    }

    void measurementListOfOneSubject()
    {
        TempMainDb t;
        const double birth = DayNumber::fromDate(QDate(1980, 1, 1));
        add(t.db, QStringLiteral("O'B01"), QStringLiteral("Bob"), true, birth);
        add(t.db, QStringLiteral("X"), QStringLiteral("X"), true, 0);
        for (int i = 0; i < 450; ++i)
            measure(t.db, QStringLiteral("O'B01"), 45000 + i + 0.5, i == 449);
        measure(t.db, QStringLiteral("X"), 46000);
        MeasurementList list(t.db);
        QVERIFY(list.open(QStringLiteral(" O'B01 "), birth));
        QCOMPARE(list.count(), 450);
        QCOMPARE(list.rowCount(), MeasurementList::PageSize);
        QVERIFY(list.canFetchMore({}));
        while (list.canFetchMore({}))
            list.fetchMore({});
        QCOMPARE(list.rowCount(), 450);
        QCOMPARE(list.measurementAt(0)->EkDate, 45449.5); // newest first
        QCOMPARE(list.data(list.index(0, MeasurementList::PotentialColumn)).toString(),
                 QStringLiteral("HI"));
        QCOMPARE(list.data(list.index(0, MeasurementList::PotentialColumn), Qt::ForegroundRole)
                     .value<QColor>(),
                 QColor(Qt::red));
        QCOMPARE(list.data(list.index(1, MeasurementList::PotentialColumn)).toString(),
                 QStringLiteral("NRM"));
        QCOMPARE(list.data(list.index(0, MeasurementList::AverageColumn)).toString(),
                 QStringLiteral("24.0"));
        QVERIFY(list.data(list.index(0, MeasurementList::AverageColumn), Qt::FontRole)
                    .value<QFont>()
                    .bold());
        QCOMPARE(list.data(list.index(0, MeasurementList::FirstPointColumn)).toString(),
                 QStringLiteral("24"));
        QCOMPARE(list.data(list.index(0, MeasurementList::TimeColumn)).toString(),
                 QStringLiteral("12:00:00"));
        QCOMPARE(list.headerData(MeasurementList::FirstPointColumn, Qt::Horizontal).toString(),
                 QStringLiteral("左-肺經"));
        QCOMPARE(list.headerData(MeasurementList::FirstPointColumn + 6, Qt::Horizontal).toString(),
                 QStringLiteral("右-肺經"));
        QCOMPARE(list.headerData(MeasurementList::FirstPointColumn + 12, Qt::Horizontal).toString(),
                 QStringLiteral("左-脾經"));
        QVERIFY(
            list.headerData(MeasurementList::FirstPointColumn + 12, Qt::Horizontal, Qt::FontRole)
                .value<QFont>()
                .bold());
        QVERIFY(
            !list.headerData(MeasurementList::FirstPointColumn + 6, Qt::Horizontal, Qt::FontRole)
                 .isValid());
        // Unknown birthday: empty age at measurement.
        QVERIFY(list.open(QStringLiteral("X"), 3000));
        QCOMPARE(list.data(list.index(0, MeasurementList::AgeColumn)).toString(), QString());
        QCOMPARE(MeasurementList::pointText(0), QString());
        QCOMPARE(MeasurementList::pointText(12.34), QStringLiteral("12.3"));
    }
};

VYRA_BOTH_BACKENDS_GUILESS_MAIN(TestLists)
#include "test_lists.moc"
