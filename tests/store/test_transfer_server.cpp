// Export and import with the main database on a server: the transfer file
// stays a file, the rows travel through the program. A round trip between
// two server databases keeps every row and field; a replace import that
// stops half-way leaves the server's rows as they were.

#include "storetestutil.h"
#include "support/testserver.h"
#include "transferrows.h"

#include "store/conversion.h"
#include "store/mainlocation.h"
#include "store/measurementstore.h"
#include "store/schema.h"
#include "store/transfer.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace vyra;
using namespace vyra::store;
using namespace transferrows;

namespace {

// Rows enough for several statements of the copy, with PreMea deliberately
// stale (the import recomputes it).
void fillSource(const QSqlDatabase& db)
{
    // Subjects are inserted in descending number order: s = 0 gives S029 and s = 29 gives S000,
    // zero-padded to three digits. This lets the check on the export see that it reorders them.
    // Each subject gets 15 measurements, so 30 × 15 = 450 EkData rows in total. The dates step by
    // 3601 seconds from the subject's day: m = 14 adds about 0.58 of a day, so the dates never
    // reach the next subject's day.
    for (int s = 0; s < 30; ++s) {
        const QString no = QStringLiteral("S%1").arg(29 - s, 3, 10, QLatin1Char('0'));
        addSubject(db, no, QStringLiteral("王小明%1").arg(s), 1.0);
        for (int m = 0; m < 15; ++m)
            addMeasurement(db, no, 40000.0 + s + m / 86400.0 * 3601, s + m / 7.0);
    }
    // P9 is added before P1 so the export's ordering by number can be observed. The two programs
    // bring 2 + 1 = 3 EkPrDt condition rows.
    addProgram(db, QStringLiteral("P9"), QStringLiteral("後"), 2);
    addProgram(db, QStringLiteral("P1"), QStringLiteral("前"), 1);
}

// A data folder with its template, and a main database on a fresh server
// database.
struct ServerFolder
{
    // Members are built in declaration order, so the temporary folder and the scratch database
    // exist before the constructor body fills the folder and opens the connection.
    QTemporaryDir dir;
    test::ScratchDatabase scratch;
    QSqlDatabase db;
    QString connection;
    explicit ServerFolder(const QString& name) : connection(name)
    {
        makeDeliveredFiles(dir.path());
        // Without a usable scratch database no test of this suite can run, so construction aborts
        // the whole process.
        if (!scratch.isValid())
            qFatal("%s", qPrintable(scratch.error()));
        QString error;
        // If the URL cannot be parsed, db stays invalid. The check below then reports the parse
        // error instead of an open error.
        const auto server = parseServerUrl(scratch.url(), &error);
        if (server)
            db = openServerDatabase(*server, name, false, &error);
        if (!db.isValid())
            qFatal("%s", qPrintable(error));
    }
    // The handle is released before the named connection is closed, so no QSqlDatabase still
    // refers to it at that point.
    ~ServerFolder()
    {
        db = QSqlDatabase();
        closeConnection(connection);
    }
    DataFolder folder() const { return DataFolder(dir.path()); }
    // Reads all four main tables in a fixed order into one value, so a single comparison can tell
    // whether any row or field changed.
    QList<QList<QVariantList>> snapshot() const
    {
        return {rowsOf(db, QStringLiteral("EkPro"), QStringLiteral("MKEY")),
                rowsOf(db, QStringLiteral("EkPrDt"), QStringLiteral("MKEY")),
                rowsOf(db, QStringLiteral("EkCust"), QStringLiteral("rowid")),
                rowsOf(db, QStringLiteral("EkData"), QStringLiteral("MKEY"))};
    }
};

} // namespace

class TestTransferServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { VYRA_REQUIRE_SERVER(); }

    void roundTripBetweenServers()
    {
        ServerFolder from(QStringLiteral("From"));
        fillSource(from.db);
        QTemporaryDir medium;
        // The callback insists that progress never moves backwards or past
        // TransferProgressMaximum. After the export, lastPosition must have reached exactly the
        // maximum.
        int lastPosition = -1;
        TransferCallbacks cb;
        cb.progress = [&](int p) {
            QVERIFY(p >= lastPosition && p <= TransferProgressMaximum);
            lastPosition = p;
        };
        TransferResult r = exportTransfer(from.db, from.folder(), medium.path(), {true, true}, cb);
        QVERIFY2(r.ok, qPrintable(r.detail));
        QCOMPARE(lastPosition, TransferProgressMaximum);
        QCOMPARE(r.counts.EkData, 450);

        // The transfer file holds the subjects and programs in number order.
        {
            // The transfer file is opened directly as a file. Reading by rowid shows the order in
            // which the export wrote the rows: S000 comes first although the source inserted S029
            // first.
            QSqlDatabase t = openRawFile(medium.filePath(QStringLiteral("EkTran.mdb")),
                                         QStringLiteral("Look"), true, nullptr);
            QSqlQuery q(t);
            QVERIFY(q.exec(QStringLiteral("SELECT CustNo FROM EkCust ORDER BY rowid")));
            QStringList order;
            while (q.next())
                order << q.value(0).toString();
            QCOMPARE(order.size(), 30);
            QCOMPARE(order.first(), QStringLiteral("S000"));
            QCOMPARE(order.last(), QStringLiteral("S029"));
            QVERIFY(q.exec(QStringLiteral("SELECT ProNo FROM EkPro ORDER BY MKEY")));
            order.clear();
            while (q.next())
                order << q.value(0).toString();
            QCOMPARE(order, QStringList({"P1", "P9"}));
        }
        closeConnection(QStringLiteral("Look"));

        // The import goes into a second, empty server database, so every count in the result
        // equals what the source holds: 30 subjects, 450 measurements and 3 condition rows.
        ServerFolder to(QStringLiteral("To"));
        r = importTransfer(to.db, to.folder(), medium.path(), {true, true}, ImportMode::Append);
        QVERIFY2(r.ok, qPrintable(r.detail));
        QCOMPARE(r.counts.EkCust, 30);
        QCOMPARE(r.counts.EkData, 450);
        QCOMPARE(r.counts.EkPrDt, 3);
        // PreMea was recomputed from the imported measurements.
        QVERIFY(!preMeaUpkeepPending(to.db));
        // The source still carries the stale PreMea of 1.0 written by fillSource. It is recomputed
        // here so that its rows can equal the imported ones, whose PreMea the import recomputed.
        QVERIFY(recomputeAllPreMea(from.db, nullptr));
        // The rows are compared in natural-key order, because MKEY and rowid values differ between
        // the two databases. rowsOf also leaves MKEY out of the compared fields.
        for (const auto& [table, order] :
             std::vector<std::pair<QString, QString>>{{"EkPro", "ProNo"},
                                                      {"EkPrDt", "ProNo, ProSubN"},
                                                      {"EkCust", "CustNo"},
                                                      {"EkData", "CustNo, EkDate"}})
            QCOMPARE(rowsOf(to.db, table, order), rowsOf(from.db, table, order));
    }

    // A replace import that stops at any point after its deletions leaves
    // every server row in place; the connection works afterwards.
    void replaceFailingHalfWay_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("after EkPro") << "EkPro";
        QTest::newRow("after EkData") << "EkData";
        QTest::newRow("before commit") << "commit";
    }
    void replaceFailingHalfWay()
    {
        QFETCH(QString, stage);
        // The medium is produced from a small file database holding one subject, one measurement
        // and one program. A replace import from it differs clearly from the 30-subject server
        // contents.
        TempMainDb file;
        makeDeliveredFiles(file.dir.path());
        addSubject(file.db, QStringLiteral("N1"), QStringLiteral("新"), 0);
        addMeasurement(file.db, QStringLiteral("N1"), 41000.5, 3);
        addProgram(file.db, QStringLiteral("NP"), QStringLiteral("新"), 1);
        QTemporaryDir medium;
        QVERIFY(
            exportTransfer(file.db, DataFolder(file.dir.path()), medium.path(), {true, true}).ok);

        ServerFolder to(QStringLiteral("To"));
        fillSource(to.db);
        const auto before = to.snapshot();
        TransferCallbacks cb;
        // The stage callback answers false only when the import reports the stage named by this
        // data row. That stops the import at exactly that point.
        cb.stage = [&](const QString& s) { return s != stage; };
        const TransferResult r = importTransfer(to.db, to.folder(), medium.path(), {true, true},
                                                ImportMode::Replace, cb);
        QVERIFY(!r.ok);
        QCOMPARE(to.snapshot(), before);
        QVERIFY(!preMeaUpkeepPending(to.db));
        // The failed import must not leave a copy of the transfer file behind in the data folder.
        QVERIFY(!QFileInfo::exists(to.dir.filePath(QStringLiteral("EkTran.mdb"))));
        // A second replace import on the same connection, this time without callbacks, succeeds.
        // The counts of 1 show that it replaced the 30 subjects and 2 programs written by
        // fillSource.
        QVERIFY(importTransfer(to.db, to.folder(), medium.path(), {true, true}, ImportMode::Replace)
                    .ok);
        QCOMPARE(count(to.db, QStringLiteral("EkCust")), 1);
        QCOMPARE(count(to.db, QStringLiteral("EkData")), 1);
        QCOMPARE(count(to.db, QStringLiteral("EkPro")), 1);
    }
};

QTEST_GUILESS_MAIN(TestTransferServer)
#include "test_transfer_server.moc"
