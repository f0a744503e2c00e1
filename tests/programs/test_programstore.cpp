// What the program editor writes: a program deleted with its conditions and a
// condition confirmed with its program row, each all or nothing; the number
// check without regard to letter case; photos as the picture file's bytes.
#include "../store/storetestutil.h"
#include "programs/programphoto.h"
#include "store/programstore.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QSqlError>

using namespace vyra;

namespace {

// Returns -1 when the query fails, so a failed count never matches an expected row count.
int count(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT count(*) FROM ") + table) && q.next())
        return q.value(0).toInt();
    return -1;
}

// Adds a program numbered no and then the given number of conditions tied to it by ProNo, named
// 條件1, 條件2 and so on. The callers pass the returned MKEY to deleteProgram and loadProgram, so they
// rely on insertProgram filling it in.
ExpertProgram addProgram(const QSqlDatabase& db, const QString& no, int conditions)
{
    ExpertProgram p;
    p.ProNo = no;
    p.ProName = QStringLiteral("療程") + no;
    if (!insertProgram(db, p))
        qFatal("cannot add a program");
    for (int i = 0; i < conditions; ++i) {
        ProgramCondition c;
        c.ProNo = p.ProNo;
        c.ProSubN = QStringLiteral("條件%1").arg(i + 1);
        if (!insertCondition(db, c))
            qFatal("cannot add a condition");
    }
    return p;
}

// Encodes an 8×6 red image in the given format into memory. The photo checks later expect
// programPhoto to decode it back to 8×6.
QByteArray pictureBytes(const char* format)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

// Checks the store functions behind the program editor and the photo file reader, over a temporary
// main database.
class TestProgramStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Program A1 has three conditions and B1 has two. Deleting A1 leaves only B1 and its two
    // conditions. A second deletion of A1 reports NotFound rather than success.
    void deletingAProgramTakesOnlyItsConditions()
    {
        TempMainDb t;
        const ExpertProgram a = addProgram(t.db, QStringLiteral("A1"), 3);
        addProgram(t.db, QStringLiteral("B1"), 2);
        QVERIFY(deleteProgram(t.db, a.MKEY));
        QCOMPARE(count(t.db, QStringLiteral("EkPro")), 1);
        QCOMPARE(count(t.db, QStringLiteral("EkPrDt")), 2);
        QCOMPARE(deleteProgram(t.db, a.MKEY).code, StoreStatus::NotFound);
    }

    // The program row cannot go after its conditions went: both stay.
    void aFailedDeletionLeavesProgramAndConditions()
    {
        // Nothing is left behind on the server either.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Unable to free statement")));
        TempMainDb t;
        const ExpertProgram a = addProgram(t.db, QStringLiteral("A1"), 3);
        // Deleting from EkPro is made to fail. The expected counts show that the three conditions
        // removed before it come back, so the deletion is one transaction.
        failChanges(t.db, QStringLiteral("EkPro"), QStringLiteral("DELETE"));
        QCOMPARE(deleteProgram(t.db, a.MKEY).code, StoreStatus::DatabaseError);
        QCOMPARE(count(t.db, QStringLiteral("EkPro")), 1);
        QCOMPARE(count(t.db, QStringLiteral("EkPrDt")), 3);
    }

    // The first store of a condition with no key inserts it and sets c.MKEY. Storing again with
    // that key changes the same row, which is why one condition remains with the new name. The
    // photo bytes are stored verbatim and the scale flag as ProScal.
    void confirmingAConditionWritesItWithThePhotoAndScale()
    {
        TempMainDb t;
        const ExpertProgram a = addProgram(t.db, QStringLiteral("A1"), 0);
        ProgramCondition c;
        c.ProNo = a.ProNo;
        c.ProCond = QStringLiteral("100002000000000000000012");
        c.ProAnd = QStringLiteral("000001000000000000000000");
        c.ProAGL = 40;
        const QByteArray png = pictureBytes("PNG");
        QVERIFY(storeConditionAndPhoto(t.db, c, a.MKEY, true, png));
        QVERIFY(c.MKEY > 0);
        c.ProSubN = QStringLiteral("改過");
        QVERIFY(storeConditionAndPhoto(t.db, c, a.MKEY, true, png)); // a change, not a second row
        const auto stored = loadProgram(t.db, a.MKEY);
        QVERIFY(stored);
        QVERIFY(stored->ProScal);
        QCOMPARE(stored->ProPict, png);
        QCOMPARE(stored->conditions.size(), size_t(1));
        QCOMPARE(stored->conditions[0].ProSubN, QStringLiteral("改過"));
        QCOMPARE(stored->conditions[0].ProCond, c.ProCond);
        QCOMPARE(stored->conditions[0].ProAGL, 40);

        // Clearing the photo stores none.
        QVERIFY(storeConditionAndPhoto(t.db, c, a.MKEY, false, QByteArray()));
        // Passing false with empty bytes leaves ProPict empty.
        QVERIFY(loadProgram(t.db, a.MKEY)->ProPict.isEmpty());
    }

    // The program row cannot be written: the new condition is not kept either.
    void aFailedConfirmationKeepsNeitherRow()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Unable to free statement")));
        TempMainDb t;
        const ExpertProgram a = addProgram(t.db, QStringLiteral("A1"), 0);
        // Updating the program row is made to fail. The condition keeps key 0 and no EkPrDt row
        // remains.
        failChanges(t.db, QStringLiteral("EkPro"), QStringLiteral("UPDATE"));
        ProgramCondition c;
        c.ProNo = a.ProNo;
        QVERIFY(!storeConditionAndPhoto(t.db, c, a.MKEY, true, {}));
        QCOMPARE(c.MKEY, 0);
        QCOMPARE(count(t.db, QStringLiteral("EkPrDt")), 0);
        // A program that is gone takes no condition.
        ProgramCondition orphan;
        // A program key that no row has gives NotFound, and no condition is written.
        orphan.ProNo = QStringLiteral("X");
        QCOMPARE(storeConditionAndPhoto(t.db, orphan, a.MKEY + 100, false, {}).code,
                 StoreStatus::NotFound);
        QCOMPARE(count(t.db, QStringLiteral("EkPrDt")), 0);
    }

    // "Ab-1" is taken. Any spelling that differs only in letter case or surrounding blanks is
    // taken too.
    void programNumbersIgnoreLetterCase_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same") << "Ab-1" << true;
        QTest::newRow("other case") << "aB-1" << true;
        QTest::newRow("blanks around") << "  AB-1 " << true;
        QTest::newRow("another") << "AB-2" << false;
    }
    void programNumbersIgnoreLetterCase()
    {
        QFETCH(QString, number);
        QFETCH(bool, taken);
        TempMainDb t;
        addProgram(t.db, QStringLiteral("Ab-1"), 0);
        QCOMPARE(findProgramByNo(t.db, number).has_value(), taken);
        ExpertProgram p;
        p.ProNo = number;
        // A taken number gives Duplicate with the clashing program's name, and no row is added.
        const StoreStatus st = insertProgram(t.db, p);
        QCOMPARE(st.code, taken ? StoreStatus::Duplicate : StoreStatus::Ok);
        if (taken)
            QCOMPARE(st.duplicateName, QStringLiteral("療程Ab-1"));
        QCOMPARE(count(t.db, QStringLiteral("EkPro")), taken ? 1 : 2);
    }

    // A cut PNG, plain text and empty content are all refused. JPEG is written through the "JPG"
    // format name.
    void photosAreThePictureFilesBytes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("picture");
        QTest::newRow("PNG") << pictureBytes("PNG") << true;
        QTest::newRow("BMP") << pictureBytes("BMP") << true;
        QTest::newRow("JPEG") << pictureBytes("JPG") << true;
        QTest::newRow("text") << QByteArray("not a picture\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("cut PNG") << pictureBytes("PNG").left(40) << false;
    }
    void photosAreThePictureFilesBytes()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, picture);
        QTemporaryDir dir;
        // The ".dat" name carries no picture extension, so acceptance here depends on the bytes
        // alone. A refusal message must name the file.
        const QString path = dir.filePath(QStringLiteral("photo.dat"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QString failure;
        const auto bytes = readPictureFile(path, &failure);
        QCOMPARE(bytes.has_value(), picture);
        if (picture) {
            QCOMPARE(*bytes, content);
            // Accepted bytes come back unchanged, and programPhoto decodes them to the 8×6 image.
            QCOMPARE(programPhoto(*bytes).size(), QSize(8, 6));
        } else {
            QVERIFY(failure.contains(QStringLiteral("photo.dat")));
        }
    }

    // A sound picture too large for the reader says so, not that it is no
    // picture.
    void aHugePictureIsTooLarge()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.png"));
        // A one-bit 16000×16000 image gives a valid PNG whose dimensions the reader refuses. The
        // message must say 太大 and give the size, not claim the file is no picture.
        QImage huge(16000, 16000, QImage::Format_Mono);
        huge.fill(0);
        QVERIFY(huge.save(path, "PNG"));
        QString failure;
        QVERIFY(!readPictureFile(path, &failure));
        QVERIFY2(failure.contains(QStringLiteral("太大")), qPrintable(failure));
        QVERIFY(failure.contains(QStringLiteral("16000 × 16000")));
    }

    void aMissingFileIsNoPhoto()
    {
        QString failure;
        // The path has no file, so the read fails with some message.
        QVERIFY(!readPictureFile(QStringLiteral("/nonexistent/photo.png"), &failure));
        QVERIFY(!failure.isEmpty());
    }
};

VYRA_BOTH_BACKENDS_GUILESS_MAIN(TestProgramStore)
#include "test_programstore.moc"
