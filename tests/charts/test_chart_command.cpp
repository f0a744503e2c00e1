// vyra-cli chart: a chart of a stored measurement as PNG, SVG or PDF, and
// the list of chart names.

#include "app/cli/commands.h"
#include "core/daynumber.h"
#include "store/connections.h"
#include "store/measurementstore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vyra;

namespace {

// Result of one run of the command: its exit code and all text it wrote to its output and error
// streams.
struct Run
{
    int code;
    QString out;
    QString err;
};

// Puts "chart" in front so each test passes only the command's options. cli::run writes through
// the two text streams, which are flushed so buffered text reaches the strings before they are
// returned.
Run chart(QStringList args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    args.prepend(QStringLiteral("chart"));
    const int code = cli::run(args, {o, e});
    o.flush();
    e.flush();
    return {code, out, err};
}

int count(const QString& text, const QString& what)
{
    return int(text.count(what));
}

} // namespace

// dir_ holds the database, the background picture and every output. The three keys name the
// complete, unfinished and simulated measurements and are filled by initTestCase before any test
// runs.
class TestChartCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString mkey_;
    QString unfinished_;
    QString simulated_;

    // Charts the complete measurement into a file inside the temporary folder. The extra options
    // in more go after the fixed ones.
    Run draw(const QString& name, const QString& file, QStringList more = {})
    {
        return chart(QStringList{"--data-dir", dir_.path(), "--mkey", mkey_, "--chart", name,
                                 "--out", dir_.filePath(file)} +
                     more);
    }

private Q_SLOTS:
    // Builds the data folder all tests share. Setting VYRA_KEEP_CHARTS stops the folder from being
    // removed, so the drawn charts can be inspected.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        if (qEnvironmentVariableIsSet("VYRA_KEEP_CHARTS")) {
            dir_.setAutoRemove(false);
            qInfo() << "charts kept in" << dir_.path();
        }
        QString error;
        {
            // The inner block ends this QSqlDatabase copy before closeConnection runs on the
            // "Fill" connection.
            QSqlDatabase db =
                openDatabaseFile(dir_.filePath(QStringLiteral("vyra6.mdb")), QStringLiteral("Fill"),
                                 store::DbKind::Main, false, &error);
            QVERIFY2(db.isValid(), qPrintable(error));
            SubjectRecord s;
            s.CustNo = QStringLiteral("C-7");
            s.Name = QStringLiteral("陳志明");
            s.Sex = true;
            QVERIFY(insertSubject(db, s));
            MeasurementRecord m;
            m.CustNo = s.CustNo;
            m.EkDate = DayNumber::fromDateTime(QDateTime(QDate(2026, 10, 5), QTime(23, 30)));
            // Readings are 30 + (7p mod 40), so they lie in 30..69 and none is zero. For example p
            // = 6 gives 30 + 2 = 32.
            for (int p = 0; p < 24; ++p)
                m.EK[std::size_t(p)] = 30 + (p * 7) % 40;
            QVERIFY(insertMeasurement(db, m));
            // The same record is inserted three times. The key is read back from m after each
            // insert, giving three rows that differ only in what is changed between inserts.
            mkey_ = QString::number(m.MKEY);
            // A zero reading at index 5 is what the refusals test relies on to make this row the
            // unfinished measurement.
            m.EK[5] = 0;
            QVERIFY(insertMeasurement(db, m));
            unfinished_ = QString::number(m.MKEY);
            // The reading is restored, so the third row differs from the first only by its
            // Simulated flag.
            m.EK[5] = 33;
            m.Simulated = true;
            QVERIFY(insertMeasurement(db, m));
            simulated_ = QString::number(m.MKEY);
        }
        closeConnection(QStringLiteral("Fill"));
        // The meridian clock of this data folder: a picture of 100 x 60.
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("Data")));
        // These 100 x 60 pixels are the image size that the SVG and PDF tests look for. The
        // picture is stored in BMP format under the .msi name.
        QImage picture(100, 60, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter(&picture).fillRect(QRect(20, 10, 60, 40), QColor(200, 210, 240));
        QVERIFY(picture.save(dir_.filePath(QStringLiteral("Data/ekbkma.msi")), "BMP"));
    }

    void listsTwentyStableNames()
    {
        // Expects exactly 20 lines. Each starts with a lowercase, hyphenated name and a space, and
        // the first is energy-balance.
        const Run r = chart({"--list"});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 20);
        QVERIFY(lines.first().startsWith(QStringLiteral("energy-balance ")));
        QVERIFY(lines.first().contains(QStringLiteral("能量平衡分析圖")));
        static const QRegularExpression name(QStringLiteral("^[a-z-]+ "));
        for (const QString& l : lines)
            QVERIFY2(name.match(l).hasMatch(), qPrintable(l));
    }

    void pngOfTheGivenSize()
    {
        // --size WxH sets the PNG's pixel size exactly, and the top-left corner stays white.
        const Run r = draw(QStringLiteral("meridian-bars"), QStringLiteral("bars.png"),
                           {"--size", "640x400"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QImage img(dir_.filePath(QStringLiteral("bars.png")));
        QCOMPARE(img.size(), QSize(640, 400));
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white));
    }

    // The chart's lines, areas and texts stay vectors; the only raster image
    // is the background picture at its own size.
    void svgInVectors()
    {
        const Run r = draw(QStringLiteral("circulation-b"), QStringLiteral("clock.svg"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QFile f(dir_.filePath(QStringLiteral("clock.svg")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(f.readAll());
        // More than 100 vector elements across the five element kinds, and exactly one <image>,
        // whose width of 100 marks it as the background picture.
        int shapes = 0;
        for (const char* element : {"<path", "<polyline", "<polygon", "<rect", "<line"})
            shapes += count(svg, QString::fromLatin1(element));
        QVERIFY2(shapes > 100, qPrintable(QString::number(shapes)));
        QCOMPARE(count(svg, QStringLiteral("<image")), 1);
        QVERIFY(svg.contains(QStringLiteral("width=\"100\"")));
        QVERIFY(svg.contains(QStringLiteral("膽經"))); // texts stay texts
    }

    // A chart of values from the simulated instrument says so; one of a
    // measurement says nothing of the kind.
    void simulatedValuesAreMarked()
    {
        // The same chart is drawn for the simulated and the complete measurement. The marker text
        // must appear only in the simulated one.
        for (const QString& key : {simulated_, mkey_}) {
            const QString file = dir_.filePath(QStringLiteral("marked-%1.svg").arg(key));
            const Run r = chart({"--data-dir", dir_.path(), "--mkey", key, "--chart",
                                 "meridian-bars", "--out", file});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("模擬數據")),
                     key == simulated_);
        }
    }

    void pdfInVectors()
    {
        const Run r = draw(QStringLiteral("circulation-a"), QStringLiteral("clock.pdf"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString pdf = dir_.filePath(QStringLiteral("clock.pdf"));
        // pdfimages and pdftocairo from poppler must be found on the PATH. Each is given up to 60
        // s.
        QProcess images;
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        QVERIFY(images.waitForFinished(60000));
        // A header of two lines, then one line per image: only the picture
        // and the mask of its transparent background.
        const QStringList rows = QString::fromUtf8(images.readAllStandardOutput())
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(rows.size() >= 3);
        // After simplified(), fields 3 and 4 of a pdfimages -list row are width and height. Every
        // embedded image must be 100 x 60, so no part of the chart itself was rasterised.
        for (const QString& row : rows.mid(2))
            QVERIFY2(row.simplified().split(QLatin1Char(' ')).mid(3, 2) ==
                         QStringList({"100", "60"}),
                     qPrintable(row));
        QProcess cairo;
        // Converting the PDF to SVG on standard output ("-") lets its vector paths be counted the
        // same way as in svgInVectors.
        cairo.start(QStringLiteral("pdftocairo"),
                    {QStringLiteral("-svg"), pdf, QStringLiteral("-")});
        QVERIFY(cairo.waitForFinished(60000));
        const QString svg = QString::fromUtf8(cairo.readAllStandardOutput());
        QVERIFY2(count(svg, QStringLiteral("<path")) > 100, "too few paths");
    }

    // Exit code 2 is expected for bad options and 1 for a missing or unfinished measurement or an
    // unwritable file. Every row's output is named x.png or x.gif, so refusals can check nothing
    // was left behind.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown chart") << QStringList{"--chart", "pie", "--out", "x.png"} << 2;
        QTest::newRow("unknown ending")
            << QStringList{"--chart", "ryodoraku", "--out", "x.gif"} << 2;
        // 20x20 is a valid WxH form but outside the accepted range; "big" is not WxH at all.
        QTest::newRow("size out of range")
            << QStringList{"--chart", "ryodoraku", "--size", "20x20", "--out", "x.png"} << 2;
        QTest::newRow("size not WxH")
            << QStringList{"--chart", "ryodoraku", "--size", "big", "--out", "x.png"} << 2;
        QTest::newRow("no --out") << QStringList{"--chart", "ryodoraku"} << 2;
        QTest::newRow("no such measurement")
            << QStringList{"--chart", "ryodoraku", "--mkey", "999", "--out", "x.png"} << 1;
        QTest::newRow("unfinished measurement")
            << QStringList{"--chart", "ryodoraku", "--mkey", "UNFINISHED", "--out", "x.png"} << 1;
        // The folder under /proc does not exist and cannot be created there, so writing must fail.
        QTest::newRow("folder not writable")
            << QStringList{"--chart", "ryodoraku", "--out", "/proc/none/x.png"} << 1;
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        // UNFINISHED is a placeholder, because the real key exists only after initTestCase. Rows
        // without --mkey get the complete measurement, so only the named fault differs.
        const int k = int(args.indexOf(QStringLiteral("--mkey")));
        if (k >= 0 && args[k + 1] == QLatin1String("UNFINISHED"))
            args[k + 1] = unfinished_;
        if (k < 0)
            args << QStringLiteral("--mkey") << mkey_;
        const int o = int(args.indexOf(QStringLiteral("--out")));
        // Relative outputs are moved into the temporary folder, while absolute paths such as the
        // /proc one are kept.
        if (o >= 0 && !args[o + 1].startsWith(QLatin1Char('/')))
            args[o + 1] = dir_.filePath(args[o + 1]);
        const Run r = chart(QStringList{"--data-dir", dir_.path()} + args);
        QCOMPARE(r.code, code);
        QVERIFY(!r.err.isEmpty());
        // A refused run must leave no x.png behind, not even a partial one.
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("x.png"))));
    }
};

QTEST_MAIN(TestChartCommand)
#include "test_chart_command.moc"
