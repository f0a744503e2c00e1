// The Jet 4 reader against the fixtures' manifests: every table, column,
// row and value as written, deleted rows skipped.

#include "jetmanifest.h"
#include "store/jetfile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vyra::store;

// Reads each Jet file with JetFile and compares it with its JSON manifest, then checks format
// detection and Jet text decoding.
class TestJet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One case per file; its manifest lies beside it with ".json" appended.
    void readsEveryRowAsTheManifestSays_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* f :
             {"vyra4-oldgen.mdb", "vyra6-current.mdb", "EkTran-current.mdb", "EkTran-old.mdb"})
            QTest::newRow(f) << QString::fromLatin1(f);
    }
    void readsEveryRowAsTheManifestSays()
    {
        QFETCH(QString, file);
        const QString path = QStringLiteral(VYRA_TEST_DATA "/jet/") + file;
        QCOMPARE(detectFormat(path), FileFormat::Jet4);
        const JetManifest m = JetManifest::load(path + QStringLiteral(".json"));
        QString error;
        auto jet = JetFile::open(path, &error);
        QVERIFY2(jet, qPrintable(error));
        // Tables are visited in the manifest's order, and each must be found in the file.
        for (const QString& table : m.tableOrder()) {
            QVERIFY2(!jet->findTable(table).isEmpty(), qPrintable(table));
            const auto cols = m.columns(table);
            const auto jetCols = jet->columns(table);
            // Same number of columns, with the same names in the same order.
            QCOMPARE(int(jetCols.size()), cols.size());
            for (int i = 0; i < cols.size(); ++i)
                QCOMPARE(jetCols[size_t(i)].name, cols[i].first);
            const QJsonArray rows = m.rows(table);
            int n = 0;
            QString mismatch;
            // The callback returns false to stop at the first extra row or differing value,
            // recording why in mismatch; n counts rows matched.
            QVERIFY(jet->readRows(
                table,
                [&](const QVariantList& row) {
                    if (n >= rows.size()) {
                        mismatch = QStringLiteral("extra row");
                        return false;
                    }
                    const QJsonObject expected = rows[n].toObject();
                    for (int i = 0; i < cols.size(); ++i) {
                        QString why;
                        // Each value is compared by sameValue using the manifest column's type,
                        // the reason coming back in why.
                        if (!sameValue(expected.value(cols[i].first), row[i], cols[i].second,
                                       &why)) {
                            mismatch = QStringLiteral("%1 row %2 %3: %4")
                                           .arg(table)
                                           .arg(n)
                                           .arg(cols[i].first, why);
                            return false;
                        }
                    }
                    ++n;
                    return true;
                },
                &error));
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
            // All manifest rows were read, and their number equals the manifest's row_count.
            QCOMPARE(n, rows.size());
            QCOMPARE(n, m.table(table).value(QStringLiteral("row_count")).toInt());
        }
    }

    // Text named .mdb is Unknown, an absent file Missing, and opening the text fails with "not a
    // Jet 4" in the error.
    void detectsFormats()
    {
        QTemporaryDir dir;
        const QString junk = dir.filePath(QStringLiteral("junk.mdb"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a database at all, just some text");
        f.close();
        QCOMPARE(detectFormat(junk), FileFormat::Unknown);
        QCOMPARE(detectFormat(dir.filePath(QStringLiteral("none.mdb"))), FileFormat::Missing);
        QString error;
        QVERIFY(!JetFile::open(junk, &error));
        QVERIFY(error.contains(QLatin1String("not a Jet 4")));
    }

    // Bytes starting with the FF FE marker decode as compressed text; without it they decode as
    // UTF-16 little-endian, a surrogate pair included.
    void compressedAndUtf16Text()
    {
        QCOMPARE(decodeJetText(QByteArray::fromHex("fffe41424300")), QStringLiteral("ABC"));
        QCOMPARE(decodeJetText(QByteArray::fromHex("8b73")), QStringLiteral("王"));
        QCOMPARE(decodeJetText(QByteArray::fromHex("3dd80ade")), QString::fromUtf8("😊"));
    }
};

QTEST_GUILESS_MAIN(TestJet)
#include "test_jet.moc"
