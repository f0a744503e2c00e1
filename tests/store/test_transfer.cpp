// Export and import through the transfer file: the fields carried, the
// orders, the two modes, empty sources, transfer files of the Windows
// installations, the failure texts of the copies, and a failure half-way.

#include "jetmanifest.h"
#include "storetestutil.h"
#include "transferrows.h"

#include "store/conversion.h"
#include "store/schema.h"
#include "store/transfer.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cerrno>
#include <map>

using namespace vyra;
using namespace vyra::store;
using namespace transferrows;

namespace {

// A data folder with its template and a main database.
struct Folder
{
    // Each Folder owns its own temporary directory, removed with the object, so a source and a
    // destination Folder alive in one test never share files.
    QTemporaryDir dir;
    QSqlDatabase db;
    // The connection name is kept for the destructor; Folders alive at the same time need
    // different names, which is why the tests use "From" and "To".
    QString connection;
    explicit Folder(const QString& name) : connection(name)
    {
        // The delivered files are laid out in the empty directory before the main database is
        // opened from it.
        makeDeliveredFiles(dir.path());
        QString error;
        // The error text is filled only for the qFatal message below.
        db = openDatabaseFile(dir.filePath(QStringLiteral("vyra6.mdb")), name, DbKind::Main, false,
                              &error);
        // qFatal ends the whole run, since no test can go on without a main database.
        if (!db.isValid())
            qFatal("%s", qPrintable(error));
    }
    ~Folder()
    {
        // The handle is dropped before closeConnection because Qt keeps a named connection, with a
        // warning, while any QSqlDatabase still refers to it.
        db = QSqlDatabase();
        closeConnection(connection);
    }
    DataFolder folder() const { return DataFolder(dir.path()); }
    // The tests treat an EkTran.mdb inside the data folder as the working copy: after a transfer
    // through another medium it must be gone, while dataFolderItself expects it to stay.
    bool workingCopyLeft() const
    {
        return QFileInfo::exists(dir.filePath(QStringLiteral("EkTran.mdb")));
    }
    // Every carried row of the four tables.
    QList<QList<QVariantList>> snapshot() const
    {
        // EkCust is read in rowid order and the other tables by MKEY, so two snapshots compare
        // equal only when both the rows and their order are unchanged.
        return {rowsOf(db, QStringLiteral("EkPro"), QStringLiteral("MKEY")),
                rowsOf(db, QStringLiteral("EkPrDt"), QStringLiteral("MKEY")),
                rowsOf(db, QStringLiteral("EkCust"), QStringLiteral("rowid")),
                rowsOf(db, QStringLiteral("EkData"), QStringLiteral("MKEY"))};
    }
};

// Gives three subjects, three measurements (two of them for B002) and two programs; P9 with 2 and
// P1 with 1 make the three EkPrDt rows that programsOnlyAndTwice counts.
void fillSource(const QSqlDatabase& db)
{
    // Stored out of number order: the export writes them in order.
    addSubject(db, QStringLiteral("B002"), QStringLiteral("王小明"), 40000.5);
    // A001 is stored after B002, so the stored order is B002, A001, O'B01, while roundTrip expects
    // A001, B002, O'B01 in the transfer file.
    addSubject(db, QStringLiteral("A001"), QStringLiteral("林宜堃"), 39000.25);
    // The quote in this number carries a text value with a quote through export and import.
    addSubject(db, QStringLiteral("O'B01"), QStringLiteral("Mary"));
    addMeasurement(db, QStringLiteral("B002"), 40000.5, 10);
    addMeasurement(db, QStringLiteral("A001"), 39000.25, 20);
    addMeasurement(db, QStringLiteral("B002"), 39999.75, 30);
    // One of them from the simulated instrument: the mark travels with it.
    exec(db, QStringLiteral("UPDATE EkData SET Simulated = 1 WHERE EkDate = 39999.75"), {});
    // P9 is stored before P1, so the number order the export writes (P1, P9) differs from the
    // stored order.
    addProgram(db, QStringLiteral("P9"), QStringLiteral("後"), 2);
    addProgram(db, QStringLiteral("P1"), QStringLiteral("前"), 1);
}

// The first flag picks the programs and the second the subjects with their measurements, as
// programsOnlyAndTwice shows with {true, false}.
TransferChoice both()
{
    return {true, true};
}

} // namespace

class TestTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and resets the reader limits with an empty value, so nothing
    // set earlier carries into the next test.
    void init() { setJetReaderLimits({}); }

    void transferFilePaths_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        // Each row gives a folder as typed and the transfer file path expected from it: the file
        // name is appended with exactly one separator, and blanks around the folder are dropped.
        QTest::newRow("no separator") << "/media/usb"
                                      << "/media/usb/EkTran.mdb";
        QTest::newRow("separator") << "/media/usb/"
                                   << "/media/usb/EkTran.mdb";
        QTest::newRow("blanks") << "  /media/usb  "
                                << "/media/usb/EkTran.mdb";
        // For the root folder the existing separator is reused, giving /EkTran.mdb and not
        // //EkTran.mdb.
        QTest::newRow("root") << "/"
                              << "/EkTran.mdb";
    }
    void transferFilePaths()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(transferFilePath(folder), path);
    }

    // Export and import carry every field, number the keys anew, keep the
    // orders, and leave no working copy; with and without a trailing
    // separator on the folder.
    void roundTrip_data()
    {
        QTest::addColumn<bool>("trailingSeparator");
        QTest::newRow("folder without separator") << false;
        QTest::newRow("folder with separator") << true;
    }
    void roundTrip()
    {
        QFETCH(bool, trailingSeparator);
        Folder from(QStringLiteral("From"));
        fillSource(from.db);
        QTemporaryDir medium;
        // The medium path is tested both bare and with a trailing "/", and both must give the same
        // file.
        const QString target =
            medium.path() + (trailingSeparator ? QStringLiteral("/") : QString());
        // Starting at -1 lets the first report, even 0, pass the check below.
        int lastPosition = -1;
        TransferCallbacks cb;
        cb.progress = [&](int p) {
            // Progress must never go back and never pass TransferProgressMaximum.
            QVERIFY(p >= lastPosition && p <= TransferProgressMaximum);
            lastPosition = p;
        };
        TransferResult r = exportTransfer(from.db, from.folder(), target, both(), cb);
        QVERIFY2(r.ok, qPrintable(r.detail));
        QCOMPARE(r.message, QStringLiteral("資料匯出成功 !!"));
        // On success the last report is exactly the maximum; exportToFailingMedium checks that a
        // failure stops short of it.
        QCOMPARE(lastPosition, TransferProgressMaximum);
        QVERIFY(QFileInfo::exists(medium.filePath(QStringLiteral("EkTran.mdb"))));
        // Hidden files are counted as well, so any temporary file left beside the transfer file
        // breaks the count of 1.
        QCOMPARE(QDir(medium.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 1); // no temporary left
        QVERIFY(!from.workingCopyLeft());

        // The transfer file: programs and subjects in number order.
        {
            // The tests pass true here, where the file is only read, and false where they change
            // it.
            QSqlDatabase t = openRawFile(medium.filePath(QStringLiteral("EkTran.mdb")),
                                         QStringLiteral("Look"), true, nullptr);
            QVERIFY(t.isValid());
            QSqlQuery q(t);
            // MKEY order in the file shows P1 before P9, although P9 was stored first.
            QVERIFY(q.exec(QStringLiteral("SELECT ProNo FROM EkPro ORDER BY MKEY")));
            QStringList order;
            while (q.next())
                order << q.value(0).toString();
            QCOMPARE(order, QStringList({"P1", "P9"}));
            QVERIFY(q.exec(QStringLiteral("SELECT CustNo FROM EkCust ORDER BY rowid")));
            order.clear();
            while (q.next())
                order << q.value(0).toString();
            QCOMPARE(order, QStringList({"A001", "B002", "O'B01"}));
            // A count of 0 non-null ProGrp values shows the export never fills program groups.
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM EkPro WHERE ProGrp IS NOT NULL")) &&
                    q.next());
            QCOMPARE(q.value(0).toInt(), 0); // program groups stay at home
        }
        // Closed after the block so that the QSqlDatabase t is already destroyed.
        closeConnection(QStringLiteral("Look"));

        Folder to(QStringLiteral("To"));
        // Append into a main database that has no subjects, measurements or programs of its own.
        r = importTransfer(to.db, to.folder(), target, both(), ImportMode::Append);
        QVERIFY2(r.ok, qPrintable(r.detail));
        QCOMPARE(r.message, QStringLiteral("資料匯入成功，資料已經附加 !!"));
        // The counts report the imported rows: three subjects and three measurements from
        // fillSource.
        QCOMPARE(r.counts.EkCust, 3);
        QCOMPARE(r.counts.EkData, 3);
        QVERIFY(!to.workingCopyLeft());
        // Tables are compared by their own numbers and dates, not by key, because the keys are
        // numbered anew, so equal rows here mean every carried field arrived unchanged.
        for (const auto& [table, order] :
             std::vector<std::pair<QString, QString>>{{"EkPro", "ProNo"},
                                                      {"EkPrDt", "ProNo, ProSubN"},
                                                      {"EkCust", "CustNo"},
                                                      {"EkData", "CustNo, EkDate"}})
            QCOMPARE(rowsOf(to.db, table, order), rowsOf(from.db, table, order));
        QSqlQuery q(to.db);
        // The smallest measurement key in the fresh destination is 1.
        QVERIFY(q.exec(QStringLiteral("SELECT min(MKEY) FROM EkData")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // A successful import leaves no PreMea upkeep pending.
        QVERIFY(!preMeaUpkeepPending(to.db));
    }

    // A transfer file written before measurements carried the simulated
    // mark imports whole; its measurements count as taken on an instrument.
    void transferFileWithoutTheSimulatedMark()
    {
        Folder from(QStringLiteral("From"));
        fillSource(from.db);
        QTemporaryDir medium;
        QVERIFY(exportTransfer(from.db, from.folder(), medium.path(), both()).ok);
        {
            // Opened with false so the file can be changed, making it look like a file from before
            // the mark existed.
            QSqlDatabase t = openRawFile(medium.filePath(QStringLiteral("EkTran.mdb")),
                                         QStringLiteral("Older"), false, nullptr);
            QVERIFY(t.isValid());
            QSqlQuery q(t);
            QVERIFY2(q.exec(QStringLiteral("ALTER TABLE EkData DROP COLUMN Simulated")),
                     qPrintable(q.lastError().text()));
        }
        closeConnection(QStringLiteral("Older"));
        Folder to(QStringLiteral("To"));
        const TransferResult r =
            importTransfer(to.db, to.folder(), medium.path(), both(), ImportMode::Append);
        QVERIFY2(r.ok, qPrintable(r.detail));
        QCOMPARE(r.counts.EkData, 3);
        QSqlQuery q(to.db);
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM EkData WHERE Simulated <> 0")) &&
                q.next());
        // With the column missing, no imported measurement is marked, not even the one that had
        // Simulated = 1 in the source.
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // Only programs ticked: the transfer file's subject tables are empty.
    // Importing it with both groups keeps the main subjects (empty source)
    // and appends the programs; importing twice doubles them.
    void programsOnlyAndTwice()
    {
        Folder from(QStringLiteral("From"));
        fillSource(from.db);
        QTemporaryDir medium;
        // Programs only: the subject and measurement tables of the file stay empty.
        QVERIFY(exportTransfer(from.db, from.folder(), medium.path(), {true, false}).ok);
        {
            QSqlDatabase t = openRawFile(medium.filePath(QStringLiteral("EkTran.mdb")),
                                         QStringLiteral("Look"), true, nullptr);
            QCOMPARE(count(t, QStringLiteral("EkPro")), 2);
            // Three detail rows: two for P9 and one for P1.
            QCOMPARE(count(t, QStringLiteral("EkPrDt")), 3);
            QCOMPARE(count(t, QStringLiteral("EkCust")), 0);
            QCOMPARE(count(t, QStringLiteral("EkData")), 0);
        }
        closeConnection(QStringLiteral("Look"));

        Folder to(QStringLiteral("To"));
        // Z1 exists only in the destination; it must survive the replace imports because the
        // file's subject group is empty.
        addSubject(to.db, QStringLiteral("Z1"), QStringLiteral("留下"));
        QList<TransferGroup> empty;
        TransferCallbacks cb;
        // Records every group that the import finds empty in the file.
        cb.emptySource = [&](TransferGroup g) { empty << g; };
        for (int round = 1; round <= 2; ++round) {
            const TransferResult r =
                importTransfer(to.db, to.folder(), medium.path(), both(), ImportMode::Replace, cb);
            QVERIFY2(r.ok, qPrintable(r.detail));
            // Each round reports the skipped subject group and still succeeds.
            QVERIFY(r.recordsSkipped);
            QCOMPARE(count(to.db, QStringLiteral("EkCust")), 1);
        }
        // Exactly one Records report per round, and no Programs report, since the file holds
        // programs.
        QCOMPARE(empty, QList<TransferGroup>({TransferGroup::Records, TransferGroup::Records}));
        // Replace deletes the existing programs before adding the file's two, so two rounds still
        // leave 2.
        QCOMPARE(count(to.db, QStringLiteral("EkPro")), 2); // replaced, not doubled
        // Appending programs only, twice, adds the file's rows each time: 2 + 2 × 2 = 6 programs
        // and 3 + 2 × 3 = 9 detail rows.
        for (int round = 1; round <= 2; ++round)
            QVERIFY(
                importTransfer(to.db, to.folder(), medium.path(), {true, false}, ImportMode::Append)
                    .ok);
        QCOMPARE(count(to.db, QStringLiteral("EkPro")), 6);
        QCOMPARE(count(to.db, QStringLiteral("EkPrDt")), 9);
    }

    // The data folder itself as the destination or the source: its transfer
    // file is the working copy, and stays.
    void dataFolderItself()
    {
        Folder from(QStringLiteral("From"));
        fillSource(from.db);
        // The destination is the data folder itself, so the transfer file lands where the working
        // copy would be.
        TransferResult r = exportTransfer(from.db, from.folder(), from.dir.path(), both());
        QVERIFY2(r.ok, qPrintable(r.detail));
        // Here the working copy must remain, as it is the exported file.
        QVERIFY(from.workingCopyLeft());

        Folder to(QStringLiteral("To"));
        QVERIFY(QFile::copy(from.dir.filePath(QStringLiteral("EkTran.mdb")),
                            to.dir.filePath(QStringLiteral("EkTran.mdb"))));
        // The trailing "/" must still resolve to the data folder, whose EkTran.mdb is then used in
        // place.
        r = importTransfer(to.db, to.folder(), to.dir.path() + QStringLiteral("/"), both(),
                           ImportMode::Append);
        QVERIFY2(r.ok, qPrintable(r.detail));
        QCOMPARE(count(to.db, QStringLiteral("EkCust")), 3);
        QVERIFY(to.workingCopyLeft());
    }

    // Replace mode: the chosen groups hold the transfer file's rows only;
    // an empty source group keeps the main rows with the caution.
    void replaceMode()
    {
        Folder from(QStringLiteral("From"));
        // One subject with one measurement dated 45000.5 and no programs, so the file's program
        // group is empty.
        addSubject(from.db, QStringLiteral("N1"), QStringLiteral("新"));
        addMeasurement(from.db, QStringLiteral("N1"), 45000.5, 5);
        QTemporaryDir medium;
        QVERIFY(exportTransfer(from.db, from.folder(), medium.path(), both()).ok);

        Folder to(QStringLiteral("To"));
        // The destination holds fillSource's rows; replace must remove its subjects and
        // measurements but keep its programs.
        fillSource(to.db);
        QList<TransferGroup> empty;
        TransferCallbacks cb;
        cb.emptySource = [&](TransferGroup g) { empty << g; };
        const TransferResult r =
            importTransfer(to.db, to.folder(), medium.path(), both(), ImportMode::Replace, cb);
        QVERIFY2(r.ok, qPrintable(r.detail));
        QCOMPARE(r.message, QStringLiteral("資料匯入成功，原有的資料已被取代 !!"));
        // Only the empty program group is reported; the subject group had rows.
        QCOMPARE(empty, QList<TransferGroup>({TransferGroup::Programs}));
        QVERIFY(r.programsSkipped);
        // fillSource's two programs stay, because the file brought none.
        QCOMPARE(count(to.db, QStringLiteral("EkPro")), 2); // kept
        // The subject came with a stale PreMea (0): it is recomputed.
        auto subjects = rowsOf(from.db, QStringLiteral("EkCust"), QStringLiteral("CustNo"));
        // N1 is the only subject; its last value, PreMea, arrived as 0 and is expected to become
        // 45000.5, the date of its only measurement.
        subjects[0].last() = 45000.5;
        QCOMPARE(rowsOf(to.db, QStringLiteral("EkCust"), QStringLiteral("CustNo")), subjects);
        // fillSource's three measurements are replaced by N1's single one.
        QCOMPARE(count(to.db, QStringLiteral("EkData")), 1);
    }

    // A replace import that stops at any point after its deletions leaves
    // every main row in place, and no working copy.
    void replaceFailingHalfWay_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("after EkPro") << "EkPro";
        QTest::newRow("after EkCust") << "EkCust";
        QTest::newRow("before commit") << "commit";
    }
    void replaceFailingHalfWay()
    {
        QFETCH(QString, stage);
        Folder from(QStringLiteral("From"));
        addSubject(from.db, QStringLiteral("N1"), QStringLiteral("新"));
        // The source holds both a subject and a program, so a replace import deletes in both
        // groups before the chosen stage is reached.
        addProgram(from.db, QStringLiteral("NP"), QStringLiteral("新"), 1);
        QTemporaryDir medium;
        QVERIFY(exportTransfer(from.db, from.folder(), medium.path(), both()).ok);

        Folder to(QStringLiteral("To"));
        fillSource(to.db);
        // Taken before the import to show afterwards that every deletion was undone.
        const auto before = to.snapshot();
        TransferCallbacks cb;
        // Returns false only at the stage named by the test row, which stops the import there;
        // every other stage goes on.
        cb.stage = [&](const QString& s) { return s != stage; };
        const TransferResult r =
            importTransfer(to.db, to.folder(), medium.path(), both(), ImportMode::Replace, cb);
        QVERIFY(!r.ok);
        // Any failed import message ends with the same suffix asking for the data to be imported
        // again.
        QVERIFY(r.message.endsWith(QStringLiteral(" 請排除問題後重新匯入資料。")));
        // All four tables match the snapshot, so rows deleted before the stop are back in place.
        QCOMPARE(to.snapshot(), before);
        QVERIFY(!to.workingCopyLeft());
        QVERIFY(!preMeaUpkeepPending(to.db));
        // The connection is usable afterwards (nothing left attached or open).
        QVERIFY(importTransfer(to.db, to.folder(), medium.path(), both(), ImportMode::Replace).ok);
        // After that, only the file's subject N1 remains.
        QCOMPARE(count(to.db, QStringLiteral("EkCust")), 1);
    }

    // The texts of a failed copy, by the operating system's error.
    void failureTexts_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("exportText");
        QTest::addColumn<QString>("importText");
        // Each known error gives the same text for export and import; EACCES and EPERM share one
        // text, as do ENOMEDIUM and ENXIO, and ENOSPC and EDQUOT.
        QTest::newRow("ENOENT") << ENOENT << "來源的檔案資料不存在 !!"
                                << "來源的檔案資料不存在 !!";
        QTest::newRow("EACCES") << EACCES << "磁片或檔案是唯讀格式 !!"
                                << "磁片或檔案是唯讀格式 !!";
        QTest::newRow("EPERM") << EPERM << "磁片或檔案是唯讀格式 !!"
                               << "磁片或檔案是唯讀格式 !!";
        QTest::newRow("EROFS") << EROFS << "磁碟片防寫 !!"
                               << "磁碟片防寫 !!";
        QTest::newRow("ENOMEDIUM") << ENOMEDIUM << "磁碟機尚未準備妥當，或沒有磁片 !!"
                                   << "磁碟機尚未準備妥當，或沒有磁片 !!";
        QTest::newRow("ENXIO") << ENXIO << "磁碟機尚未準備妥當，或沒有磁片 !!"
                               << "磁碟機尚未準備妥當，或沒有磁片 !!";
        QTest::newRow("EIO") << EIO << "無法讀取指定裝置，或磁碟格式化錯誤 !!"
                             << "無法讀取指定裝置，或磁碟格式化錯誤 !!";
        QTest::newRow("ENOSPC") << ENOSPC << "磁碟容量不足 !!"
                                << "磁碟容量不足 !!";
        QTest::newRow("EDQUOT") << EDQUOT << "磁碟容量不足 !!"
                                << "磁碟容量不足 !!";
        // An error without its own text, here EMFILE, falls back to a text that holds the number
        // and differs between export and import.
        QTest::newRow("other") << EMFILE
                               << QStringLiteral("資料匯出錯誤 !! ErrorCode[%1]，").arg(EMFILE)
                               << QStringLiteral("資料匯入錯誤 !! ErrorCode[%1]，").arg(EMFILE);
    }
    void failureTexts()
    {
        QFETCH(int, error);
        QFETCH(QString, exportText);
        QFETCH(QString, importText);
        // true asks for the export wording, false for the import wording.
        QCOMPARE(transferFailureText(error, true), exportText);
        QCOMPARE(transferFailureText(error, false), importText);
    }

    // A read-only or full medium: the failure text with its suffix, no
    // success, and a good transfer file already there stays whole.
    void exportToFailingMedium_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("read-only")
            << EACCES << "磁片或檔案是唯讀格式 !! 請排除問題後重新匯出資料。";
        QTest::newRow("write-protected") << EROFS << "磁碟片防寫 !! 請排除問題後重新匯出資料。";
        QTest::newRow("full") << ENOSPC << "磁碟容量不足 !! 請排除問題後重新匯出資料。";
    }
    void exportToFailingMedium()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        Folder from(QStringLiteral("From"));
        fillSource(from.db);
        QTemporaryDir medium;
        const QString file = medium.filePath(QStringLiteral("EkTran.mdb"));
        {
            // An earlier transfer file is put in place first, so the test can show that a failed
            // export leaves it whole.
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier transfer file");
        }
        TransferCallbacks cb;
        int last = -1;
        cb.progress = [&](int p) { last = p; };
        // Returns the test row's error only for the transfer file's path and 0 for any other path,
        // so only the write to the medium fails.
        cb.writeFault = [&](const QString& target) { return target == file ? error : 0; };
        const TransferResult r = exportTransfer(from.db, from.folder(), medium.path(), both(), cb);
        QVERIFY(!r.ok);
        // The message is the failure text from failureTexts with the export suffix added.
        QCOMPARE(r.message, text);
        QCOMPARE(r.osError, error);
        // A failed export never reports full progress.
        QVERIFY(last < TransferProgressMaximum);
        QFile old(file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The earlier file's bytes are unchanged, so the failed write did not cut it short.
        QCOMPARE(old.readAll(), QByteArray("an earlier transfer file"));
        QVERIFY(!from.workingCopyLeft());
    }

    // Import failures: no transfer file, a file that is no transfer file,
    // a medium that cannot be read. The main database is untouched.
    void importFailures_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        // Nothing is written to the medium and no fault is injected, so the file is simply
        // missing.
        QTest::newRow("missing") << QByteArray() << 0
                                 << "來源的檔案資料不存在 !! 請排除問題後重新匯入資料。";
        QTest::newRow("not a database")
            << QByteArray("hello, this is text") << 0
            << "資料匯入錯誤 !! 來源檔案無法讀取， 請排除問題後重新匯入資料。";
        // The file exists with one byte, and reading it fails with EIO.
        QTest::newRow("read fault")
            << QByteArray("x") << EIO
            << "無法讀取指定裝置，或磁碟格式化錯誤 !! 請排除問題後重新匯入資料。";
    }
    void importFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, fault);
        QFETCH(QString, text);
        QTemporaryDir medium;
        // Empty content means no file is created at all.
        if (!content.isEmpty()) {
            QFile f(medium.filePath(QStringLiteral("EkTran.mdb")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Folder to(QStringLiteral("To"));
        fillSource(to.db);
        const auto before = to.snapshot();
        TransferCallbacks cb;
        // Unlike in exportToFailingMedium, the fault applies to every path the import touches.
        cb.writeFault = [&](const QString&) { return fault; };
        const TransferResult r =
            importTransfer(to.db, to.folder(), medium.path(), both(), ImportMode::Replace, cb);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, text);
        QCOMPARE(to.snapshot(), before);
        QVERIFY(!to.workingCopyLeft());
    }

    // A transfer file holding a value that does not fit its field is refused
    // with the table, row and field named, and nothing changes in either
    // mode. Values that fit, also at the ends of their ranges and as
    // numeric text, still import.
    void importedValuesChecked_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value"); // an SQL expression
        QTest::addColumn<QString>("says");  // empty: imports
        // Each row changes one field of row 2 through an SQL expression; the expected text names
        // that table, the row number 2 and the field.
        QTest::newRow("text in a point value") << "EkData"
                                               << "EK1"
                                               << "'abc'"
                                               << "EkData 第 2 筆的 EK1";
        QTest::newRow("text as a birthday") << "EkCust"
                                            << "DBirth"
                                            << "'yesterday'"
                                            << "EkCust 第 2 筆的 DBirth";
        // 9e999 overflows to infinity in SQL, so the stored value is not finite.
        QTest::newRow("infinite point value") << "EkData"
                                              << "EK5"
                                              << "9e999"
                                              << "EkData 第 2 筆的 EK5";
        QTest::newRow("minus infinite height") << "EkCust"
                                               << "Height"
                                               << "-9e999"
                                               << "EkCust 第 2 筆的 Height";
        // Dates of 1e15 and -1e15 days lie outside the accepted date range.
        QTest::newRow("date far ahead") << "EkData"
                                        << "EkDate"
                                        << "1e15"
                                        << "EkData 第 2 筆的 EkDate";
        QTest::newRow("date far back") << "EkData"
                                       << "EkDate"
                                       << "-1e15"
                                       << "EkData 第 2 筆的 EkDate";
        // 409.6 is just past 409.5, which the row "largest point value" accepts.
        QTest::newRow("beyond the instrument") << "EkData"
                                               << "EK24"
                                               << "409.6"
                                               << "EkData 第 2 筆的 EK24";
        QTest::newRow("negative point value") << "EkData"
                                              << "EK2"
                                              << "-0.1"
                                              << "EkData 第 2 筆的 EK2";
        QTest::newRow("yes/no as a word") << "EkData"
                                          << "EkVota"
                                          << "'maybe'"
                                          << "EkData 第 2 筆的 EkVota";
        QTest::newRow("age not whole") << "EkPrDt"
                                       << "ProAGL"
                                       << "1.5"
                                       << "EkPrDt 第 2 筆的 ProAGL";
        // SQLite's printf repeats the character for a precision given with %c, giving a name of 51
        // x characters.
        QTest::newRow("name too long") << "EkCust"
                                       << "Name"
                                       << "printf('%.51c', 'x')"
                                       << "EkCust 第 2 筆的 Name";
        // An empty text marks a value that must import without error in both modes.
        QTest::newRow("largest point value") << "EkData"
                                             << "EK24"
                                             << "409.5"
                                             << "";
        QTest::newRow("point value as text") << "EkData"
                                             << "EK3"
                                             << "'12.5'"
                                             << "";
        QTest::newRow("last possible date") << "EkData"
                                            << "EkDate"
                                            << "2958465.5"
                                            << "";
        QTest::newRow("yes/no as text") << "EkData"
                                        << "EkVota"
                                        << "'true'"
                                        << "";
    }
    void importedValuesChecked()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, says);
        QTemporaryDir medium;
        {
            // The source Folder is scoped so that its connection is closed before the file is
            // edited.
            Folder from(QStringLiteral("From"));
            fillSource(from.db);
            addProgram(from.db, QStringLiteral("P5"), QStringLiteral("中"), 3);
            const TransferResult e = exportTransfer(from.db, from.folder(), medium.path(), both());
            QVERIFY2(e.ok, qPrintable(e.detail));
        }
        const QString file = medium.filePath(QStringLiteral("EkTran.mdb"));
        {
            QString error;
            QSqlDatabase t = openRawFile(file, QStringLiteral("Craft"), false, &error);
            QSqlQuery q(t);
            QVERIFY(q.exec(QStringLiteral("PRAGMA ignore_check_constraints = 1")));
            QVERIFY2(q.exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE rowid = 2")
                                .arg(table, field, value)),
                     qPrintable(q.lastError().text()));
            // Exactly one row changed, so row 2 exists in the chosen table.
            QCOMPARE(q.numRowsAffected(), 1);
        }
        closeConnection(QStringLiteral("Craft"));
        // Each mode gets a fresh destination; KEEP exists only there, so an unchanged snapshot
        // shows that a replace import also removed nothing.
        for (const ImportMode mode : {ImportMode::Append, ImportMode::Replace}) {
            Folder to(QStringLiteral("To"));
            addSubject(to.db, QStringLiteral("KEEP"), QStringLiteral("留"));
            const auto before = to.snapshot();
            const TransferResult r =
                importTransfer(to.db, to.folder(), medium.path(), both(), mode);
            // For values that fit, the import must succeed, and the failure checks are skipped.
            if (says.isEmpty()) {
                QVERIFY2(r.ok, qPrintable(r.detail));
                continue;
            }
            QVERIFY(!r.ok);
            QVERIFY2(r.message.contains(says), qPrintable(r.message));
            // The detail names the field as well as the message does.
            QVERIFY2(r.detail.contains(field), qPrintable(r.detail));
            QCOMPARE(to.snapshot(), before);
            QVERIFY(!to.workingCopyLeft());
        }
    }

    // A transfer file of a newer program, and a main database that refuses
    // the rows: each says what failed (not that the source cannot be read),
    // and nothing changes.
    void importRefusedSaysWhy()
    {
        QTemporaryDir medium;
        {
            Folder from(QStringLiteral("From"));
            fillSource(from.db);
            QVERIFY(exportTransfer(from.db, from.folder(), medium.path(), both()).ok);
        }
        Folder to(QStringLiteral("To"));
        // Inserts into the destination's EkData are made to fail, so the import breaks after it
        // has started writing.
        failChanges(to.db, QStringLiteral("EkData"), QStringLiteral("INSERT"));
        const auto before = to.snapshot();
        TransferResult r =
            importTransfer(to.db, to.folder(), medium.path(), both(), ImportMode::Append);
        QVERIFY(!r.ok);
        // The message blames the main database, not the source file.
        QVERIFY2(r.message.contains(QStringLiteral("系統資料庫無法寫入")), qPrintable(r.message));
        QCOMPARE(to.snapshot(), before);

        {
            QString error;
            QSqlDatabase t = openRawFile(medium.filePath(QStringLiteral("EkTran.mdb")),
                                         QStringLiteral("Craft"), false, &error);
            QSqlQuery q(t);
            // A schema row with version 999 makes the file look like it came from a newer program.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO VyraSchema (Version) VALUES (999)")));
        }
        closeConnection(QStringLiteral("Craft"));
        // This time in replace mode, which must also leave every table unchanged.
        r = importTransfer(to.db, to.folder(), medium.path(), both(), ImportMode::Replace);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(QStringLiteral("較新版本")), qPrintable(r.message));
        QCOMPARE(to.snapshot(), before);
        QVERIFY(!to.workingCopyLeft());
    }

    // Transfer files of the Windows installations import like ours, every
    // carried field as the manifest lists it; fields the older layout lacks
    // stay empty, and PreMea is the newest measurement's date.
    void jetTransferFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("current layout") << "EkTran-current.mdb";
        QTest::newRow("older layout") << "EkTran-old.mdb";
    }
    void jetTransferFiles()
    {
        QFETCH(QString, name);
        // Each fixture file has a JSON manifest beside it that lists its tables, the columns with
        // their types, and the rows.
        const QString fixture = QStringLiteral(VYRA_TEST_DATA "/jet/") + name;
        const JetManifest m = JetManifest::load(fixture + QStringLiteral(".json"));
        QTemporaryDir medium;
        // The fixture is copied to a temporary medium, so the import never touches the fixture
        // itself.
        QVERIFY(QFile::copy(fixture, medium.filePath(QStringLiteral("EkTran.mdb"))));
        Folder to(QStringLiteral("To"));
        const TransferResult r =
            importTransfer(to.db, to.folder(), medium.path(), both(), ImportMode::Append);
        QVERIFY2(r.ok, qPrintable(r.detail));
        QVERIFY(!to.workingCopyLeft());

        // Optional groups: a field counts only when it and the fields of its
        // group before it are in the file.
        const std::map<QString, QStringList> optional = {
            {"EkPro", QStringList{"ProFN", "ProScrp1", "ProScrp2", "ProScrp3", "ProScrp4",
                                  "ProPrg1", "ProPrg2", "ProPrg3", "ProPrg4", "ProParm1",
                                  "ProParm2", "ProParm3", "ProParm4"}},
            {"EkPrDt", {"ProAGL", "ProAGH"}},
            {"EkCust", {"PreMea"}},
            {"EkData", {"STD", "Simulated"}}};
        // The newest measurement date per subject number, taken from the manifest; for example,
        // dates 40000.5 and 39999.75 for one subject give 40000.5.
        std::map<QString, double> newest;
        for (const QJsonValue& v : m.rows(QStringLiteral("EkData"))) {
            const QJsonObject o = v.toObject();
            const QString no = o.value(QStringLiteral("CustNo")).toString();
            newest[no] = std::max(newest.count(no) ? newest[no] : 0.0,
                                  o.value(QStringLiteral("EkDate")).toDouble());
        }
        for (const QString& table : m.tableOrder()) {
            QMap<QString, QString> types;
            for (const auto& c : m.columns(table))
                types[c.first] = c.second;
            // at() requires every table in the manifest to be one of the four listed in optional.
            const QStringList& group = optional.at(table);
            bool groupCut = false;
            QStringList present;
            // Once one group field is missing, every later field of that group counts as missing:
            // a file with ProFN and ProScrp2 but no ProScrp1 gives present = {ProFN}.
            for (const QString& g : group) {
                groupCut = groupCut || !types.contains(g);
                if (!groupCut)
                    present << g;
            }
            const TableDef* def = findTable(DbKind::Main, table);
            // MKEY is left out because keys are numbered anew, and ProGrp because program groups
            // are not carried.
            QStringList fields = def->fieldNames(false);
            fields.removeAll(QStringLiteral("MKEY"));
            fields.removeAll(QStringLiteral("ProGrp"));
            const QJsonArray rows = m.rows(table);
            QCOMPARE(count(to.db, table), rows.size());
            QSqlQuery q(to.db);
            // Tables whose definition has an MKEY field are read in key order, and the others in
            // rowid order.
            QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                               .arg(fields.join(QStringLiteral(", ")), table,
                                    def->field(QStringLiteral("MKEY")) ? "MKEY" : "rowid")));
            int n = 0;
            while (q.next()) {
                // The manifest rows are expected in the same order as the imported rows.
                const QJsonObject expected = rows[n].toObject();
                for (int i = 0; i < fields.size(); ++i) {
                    const QString& field = fields[i];
                    QString type = types.value(field);
                    QJsonValue want = expected.value(field);
                    // A group field the file lacks must be empty; it is compared as yes/no or as
                    // text according to its definition.
                    if (group.contains(field) && !present.contains(field)) {
                        want = QJsonValue::Null;
                        type = def->field(field)->type == FieldType::YesNo ? QStringLiteral("yesno")
                                                                           : QStringLiteral("text");
                    }
                    // PreMea is not taken from the file but recomputed as the newest measurement
                    // date of the subject.
                    if (table == QLatin1String("EkCust") && field == QLatin1String("PreMea")) {
                        const QString no = expected.value(QStringLiteral("CustNo")).toString();
                        // A subject without measurements keeps the PreMea value the file had.
                        if (!newest.count(no))
                            continue; // no measurement: as the file had it
                        want = newest[no];
                        type = QStringLiteral("datetime");
                    }
                    QString why;
                    // sameValue compares by the manifest type and explains any difference in why,
                    // which is then named with the table, row and field.
                    QVERIFY2(sameValue(want, q.value(i), type, &why),
                             qPrintable(QStringLiteral("%1 row %2 field %3: %4")
                                            .arg(table)
                                            .arg(n)
                                            .arg(field, why)));
                }
                ++n;
            }
            QCOMPARE(n, rows.size());
        }
    }
};

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTransfer)
#include "test_transfer.moc"
