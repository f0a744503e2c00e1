// The measurements and their indices as a spreadsheet table: the cells as a
// spreadsheet reads them, the rows `vyra-cli export csv` chooses, and the
// file it writes.

#include "app/cli/commands.h"
#include "compare/measurementtable.h"
#include "core/daynumber.h"
#include "store/connections.h"
#include "store/measurementstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vyra;

namespace {

// Outcome of one command-line run: the exit code plus everything written to standard output and
// standard error.
struct Run
{
    int code;
    QString out;
    QString err;
};

// Runs the command line with "export csv" in front of the given arguments; the two prepends go in
// reverse order so that "export" ends up first. Both streams are flushed before the strings are
// returned, otherwise buffered text could still be missing from out and err.
Run exportCsv(QStringList args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    args.prepend(QStringLiteral("csv"));
    args.prepend(QStringLiteral("export"));
    const int code = cli::run(args, {o, e});
    o.flush();
    e.flush();
    return {code, out, err};
}

// The cells of a CSV line without quoted separators.
QStringList cells(const QByteArray& line)
{
    // trimmed also drops a trailing carriage return, so a line ending in CRLF gives the same last
    // cell as one ending in a bare newline.
    return QString::fromUtf8(line).trimmed().split(QLatin1Char(','));
}

// Builds a measurement on the given day at 10:30 whose 24 values climb from level in a cycle of
// five: with level 40 they run 40, 41, 42, 43, 44, 40, and so on.
MeasurementRecord measurement(const QString& no, const QDate& day, double level)
{
    MeasurementRecord m;
    m.CustNo = no;
    m.EkDate = DayNumber::fromDateTime(QDateTime(day, QTime(10, 30)));
    for (int i = 0; i < 24; ++i)
        m.EK[std::size_t(i)] = level + i % 5;
    return m;
}

} // namespace

class TestMeasurementTable : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    // Fills the database in the temporary folder with two subjects and four measurements: A1 is
    // female; "=B2" checks formula escaping; a simulated measurement under "a1 " differs from A1
    // only in case and a trailing space; an unfinished one has a zero value; and one belongs to
    // Z9, which has no subject row.
    void initTestCase()
    {
        QString error;
        QSqlDatabase db =
            openDatabaseFile(dir_.filePath(QStringLiteral("vyra6.mdb")), QStringLiteral("Fill"),
                             store::DbKind::Main, false, &error);
        QVERIFY2(db.isValid(), qPrintable(error));
        SubjectRecord a;
        a.CustNo = QStringLiteral("A1");
        a.Sex = false;
        QVERIFY(insertSubject(db, a));
        SubjectRecord b;
        b.CustNo = QStringLiteral("=B2"); // a number a spreadsheet would compute
        QVERIFY(insertSubject(db, b));
        MeasurementRecord first = measurement(QStringLiteral("A1"), QDate(2026, 1, 5), 40);
        MeasurementRecord simulated = measurement(QStringLiteral("a1 "), QDate(2026, 3, 1), 50);
        simulated.Simulated = true;
        MeasurementRecord unfinished = measurement(QStringLiteral("=B2"), QDate(2026, 2, 1), 30);
        unfinished.EK[7] = 0;
        MeasurementRecord orphan = measurement(QStringLiteral("Z9"), QDate(2026, 2, 2), 35);
        for (MeasurementRecord* m : {&first, &simulated, &unfinished, &orphan})
            QVERIFY(insertMeasurement(db, *m));
        // The last handle is dropped before the named connection is closed, so that no copy of it
        // is still in use.
        db = QSqlDatabase();
        closeConnection(QStringLiteral("Fill"));
    }

    void textCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cell");
        // A text that begins with =, +, - or @ gets a leading apostrophe, so a spreadsheet shows
        // it as text. A comma, a quote or a line break puts the cell in double quotes, with any
        // inner quote doubled.
        QTest::newRow("plain") << "A001"
                               << "A001";
        QTest::newRow("Chinese") << "王小明"
                                 << "王小明";
        QTest::newRow("formula") << "=1+1"
                                 << "'=1+1";
        QTest::newRow("plus") << "+886"
                              << "'+886";
        QTest::newRow("minus") << "-3"
                               << "'-3";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        QTest::newRow("separator") << "a,b"
                                   << "\"a,b\"";
        QTest::newRow("quote") << "x\"y"
                               << "\"x\"\"y\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\nb\"";
    }
    void textCells()
    {
        QFETCH(QString, text);
        QFETCH(QString, cell);
        QCOMPARE(MeasurementTable::textCell(text), cell);
    }

    // Every measurement once, in number and date order, with the indices of
    // its analysis; an unfinished one has its values and no indices; a
    // measurement whose subject row is missing is still listed.
    void wholeTable()
    {
        const QString out = dir_.filePath(QStringLiteral("all.csv"));
        const Run r =
            exportCsv({QStringLiteral("--data-dir"), dir_.path(), QStringLiteral("--out"), out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        // The file opens with three marker bytes, which are skipped before the rest is split into
        // lines.
        QVERIFY(all.startsWith("\xEF\xBB\xBF"));
        QList<QByteArray> lines = all.mid(3).split('\n');
        // Every line, the last one included, ends in a newline, so the split leaves one empty
        // piece at the end.
        QVERIFY(lines.last().isEmpty());
        lines.removeLast();
        // One header line plus four rows, one for each stored measurement.
        QCOMPARE(lines.size(), 5);
        const PointTables tables;
        const int columns = int(MeasurementTable(tables).columns().size());
        QCOMPARE(cells(lines[0]).size(), columns);
        QStringList order;
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList c = cells(lines[i]);
            QCOMPARE(c.size(), columns);
            // Each key joins the number, the date part of the second cell and the fourth cell,
            // which is 1 only for the simulated measurement.
            order << c[0] + QLatin1Char(' ') + c[1].left(10) + QLatin1Char(' ') + c[3];
        }
        // "a1 " comes right after A1 and before Z9, so the number order ignores case; "=B2" is
        // listed with its apostrophe.
        QCOMPARE(order, QStringList({"'=B2 2026-02-01 0", "A1 2026-01-05 0", "a1 2026-03-01 1",
                                     "Z9 2026-02-02 0"}));
        // The first of A1: the female subject's analysis, figure for figure.
        const QStringList a1 = cells(lines[2]);
        // The indices are worked out again from the same values and the subject's sex (false for
        // A1), and then compared with the text in the file.
        AnalysisInput in;
        in.values = measurement(QStringLiteral("A1"), QDate(2026, 1, 5), 40).EK;
        in.male = false;
        const auto result = AnalyseMeasurement(in);
        QVERIFY(result);
        // Values start in the fifth cell with one decimal. The indices start 48 cells later with
        // two decimals, and the yin-yang ratio has three.
        QCOMPARE(a1[4], QStringLiteral("40.0"));
        QCOMPARE(a1[4 + 48], QString::number(result->averageEnergy, 'f', 2));
        QCOMPARE(a1[4 + 49], QString::number(result->eci, 'f', 2));
        QCOMPARE(a1[4 + 53], QString::number(result->yinYangRatio(), 'f', 3));
        const QStringList unfinished = cells(lines[1]);
        // The zero in the eighth value is still written, but no analysis cell is filled.
        QCOMPARE(unfinished[4 + 7], QStringLiteral("0.0"));
        QVERIFY(unfinished[4 + 48].isEmpty());
        // The table holds subject data: it is its owner's alone.
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(out).constData(), &st), 0);
        // Only the owner may read and write the file.
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void chosenRows_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("rows");
        // Row counts follow from the four stored measurements. " A1" matches A1 and "a1 " once it
        // is trimmed and compared without case, giving 2. From February 1 leaves those of Feb 1,
        // Feb 2 and Mar 1. Up to February 1 keeps that day's 10:30 measurement as well as the
        // January one.
        QTest::newRow("one subject, any case") << QStringList{"--subject", " A1"} << 2;
        QTest::newRow("from") << QStringList{"--from", "2026-02-01"} << 3;
        QTest::newRow("to, the whole day") << QStringList{"--to", "2026-02-01"} << 2;
        QTest::newRow("range") << QStringList{"--from", "2026-02-01", "--to", "2026-02-28"} << 2;
        QTest::newRow("subject and range")
            << QStringList{"--subject", "A1", "--from", "2026-02-01"} << 1;
        QTest::newRow("no such subject") << QStringList{"--subject", "Q"} << 0;
    }
    void chosenRows()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, rows);
        const QString out = dir_.filePath(QStringLiteral("part.csv"));
        const Run r = exportCsv(
            QStringList{QStringLiteral("--data-dir"), dir_.path(), QStringLiteral("--out"), out}
            << arguments);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Standard output begins with the number of rows written.
        QVERIFY(r.out.startsWith(QString::number(rows) + QLatin1Char(' ')));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The header line adds one newline to those of the rows, so even zero rows give a one-line
        // file.
        QCOMPARE(f.readAll().count('\n'), rows + 1);
    }

    void wrongUse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Argument errors end with code 2. A failed write ends with code 1, and its message names
        // the path.
        QTest::newRow("not .csv") << QStringList{"--out", "@/t.txt"} << 2
                                  << "--out must end in .csv";
        QTest::newRow("bad date") << QStringList{"--out", "@/t.csv", "--from", "2026-13-01"} << 2
                                  << "--from takes a date";
        QTest::newRow("to before from")
            << QStringList{"--out", "@/t.csv", "--from", "2026-02-02", "--to", "2026-02-01"} << 2
            << "--to is before --from";
        QTest::newRow("a folder") << QStringList{"--out", "@/folder.csv"} << 1 << "folder.csv";
    }
    void wrongUse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Each "@" is replaced by the temporary folder's path, which is only known at run time.
        for (QString& a : arguments)
            a.replace(QLatin1Char('@'), dir_.path());
        // Makes "--out" a folder for the last row. mkpath also succeeds when the folder already
        // exists, so every row may run it.
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("folder.csv")));
        const Run r =
            exportCsv(QStringList{QStringLiteral("--data-dir"), dir_.path()} << arguments);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestMeasurementTable)
#include "test_measurement_table.moc"
