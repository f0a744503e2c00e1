// vyra-cli chart: any chart of a stored measurement as a PNG picture or, in
// vectors, as an SVG or PDF file, chosen by the file's ending; and the list
// of the charts' names.

#include "app/cli/commands.h"

#include "analysis/analysis.h"
#include "analysis/charts/charts.h"
#include "core/datafolder.h"
#include "core/settings.h"
#include "core/simulated.h"
#include "store/connections.h"
#include "store/mainlocation.h"
#include "store/measurementstore.h"
#include "store/qualityscore.h"
#include "store/startupcheck.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>

namespace vyra::cli {

namespace {

// The connection name the main database is opened under for this command; Connection's destructor
// closes it by the same name, so the two must stay equal.
const QString MainConnection = QStringLiteral("chart-main");

// Closes the connection when the block that holds it ends, on every return from that block, the
// failures included.
struct Connection
{
    ~Connection() { closeConnection(MainConnection); }
};

constexpr int DefaultWidth = 965;
constexpr int DefaultHeight = 554;
// The largest side --size accepts; the smallest, 100, is checked where the size is read.
constexpr int MaxSide = 10000;

// Chosen from the lower-cased ending of --out, so "Chart.PNG" gives Png.
enum class Format
{
    Png,
    Svg,
    Pdf,
};

// The chart into `device` of w x h pixels at 96 dots per inch. Values from
// the simulated instrument are marked in the top left corner, over the
// chart, so that no picture of them passes for a measurement.
void paint(QPaintDevice& device, ChartId id, const ChartInput& in, int w, int h, bool fill,
           bool simulated)
{
    QPainter p(&device);
    // A new QImage holds no defined pixels, so this fill is what gives the PNG its white
    // background; the SVG and PDF get the same white rectangle.
    if (fill)
        p.fillRect(QRect(0, 0, w, h), Qt::white);
    // Laid out as the analysis window shows it and scaled into the picture,
    // so that a small picture keeps its texts apart.
    drawChartInBox(id, p, QRectF(0, 0, w, h), in, ChartPaint());
    if (simulated) {
        QFont font = p.font();
        // Integer division with a floor of 10: the default height 554 gives 18 pixels, a height of
        // 100 gives 3 and so 10.
        font.setPixelSize(std::max(10, h / 30));
        font.setBold(true);
        p.setFont(font);
        const QString text = Simulated::dataText();
        // The text's box is widened by 4 pixels on each side and 2 above and below, then placed 2
        // pixels in from the corner.
        const QRectF box = QFontMetricsF(font).boundingRect(text).adjusted(-4, -2, 4, 2);
        const QRectF at(2, 2, box.width(), box.height());
        p.fillRect(at, QColor(160, 40, 120));
        p.setPen(Qt::white);
        p.drawText(at, Qt::AlignCenter, text);
    }
}

// The bytes of the file, or an empty array when the chart cannot be drawn
// into that format.
QByteArray render(Format format, ChartId id, const ChartInput& in, int w, int h, bool simulated)
{
    // Everything is drawn into memory first, so no file is touched until the bytes exist; an empty
    // array is the only failure signal render gives.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
    case Format::Png: {
        QImage img(w, h, QImage::Format_RGB32);
        paint(img, id, in, w, h, true, simulated);
        // Only the PNG save reports failure here; the SVG and PDF cases return whatever bytes
        // reach the buffer.
        if (!img.save(&buffer, "PNG"))
            return {};
        break;
    }
    case Format::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(w, h));
        svg.setViewBox(QRect(0, 0, w, h));
        svg.setResolution(96);
        svg.setTitle(chartCaption(id));
        // The QPainter in paint ends when paint returns, which completes the SVG document in the
        // buffer before its bytes are taken.
        paint(svg, id, in, w, h, true, simulated);
        break;
    }
    case Format::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(chartCaption(id));
        pdf.setCreator(QStringLiteral("V.Y.R.A."));
        // At 96 dots per inch the painter's units are the pixels paint is given; for the default
        // 965 x 554 the page below is 723.75 x 415.5 points.
        pdf.setResolution(96);
        // One page of the chart's size: 96 pixels to the inch.
        pdf.setPageSize(QPageSize(QSizeF(w * 72.0 / 96, h * 72.0 / 96), QPageSize::Point, QString(),
                                  QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        paint(pdf, id, in, w, h, true, simulated);
        break;
    }
    }
    return buffer.data();
}

// Each name is padded to 22 columns before its caption; a longer name is not cut, it only pushes
// its caption to the right.
void list(QTextStream& out)
{
    for (ChartId id : allCharts())
        out << chartName(id).leftJustified(22) << chartCaption(id) << "\n";
}

} // namespace

// Checks all arguments first and only then reads the data folder, loads and analyses the
// measurement, draws the chart and writes the file. Returns 0 when done, 2 for wrong use with the
// usage lines, and 1 for any later failure.
int chartCommand(QStringList args, Io io)
{
    // Checked first, so --help wins over any other argument and goes to the normal output with
    // code 0.
    if (takeFlag(args, QStringLiteral("help"))) {
        usageError(io.out, "chart");
        return 0;
    }
    const auto wrongUse = [&](const QString& message) {
        io.err << "vyra-cli chart: " << message << "\n";
        return usageError(io.err, "chart");
    };
    if (takeFlag(args, QStringLiteral("list"))) {
        if (!args.isEmpty())
            return wrongUse(QStringLiteral("--list takes nothing more"));
        list(io.out);
        return 0;
    }
    // The flags tell an option that is absent from one given with an empty value, since takeOption
    // returns empty text in both cases.
    bool hasDir = false, hasMkey = false, hasChart = false, hasSize = false, hasOut = false;
    const QString dir = takeOption(args, QStringLiteral("data-dir"), &hasDir);
    const QString mkeyText = takeOption(args, QStringLiteral("mkey"), &hasMkey);
    const QString name = takeOption(args, QStringLiteral("chart"), &hasChart);
    const QString sizeText = takeOption(args, QStringLiteral("size"), &hasSize);
    const QString out = takeOption(args, QStringLiteral("out"), &hasOut);
    // Every known option has been removed by now, so anything left is a stray word or an option
    // this command does not take.
    if (!args.isEmpty())
        return wrongUse(QStringLiteral("unexpected ") + args.join(QLatin1Char(' ')));
    if (!hasDir || !hasMkey || !hasChart || !hasOut || out.isEmpty())
        return wrongUse(QStringLiteral("--data-dir, --mkey, --chart and --out are needed"));
    bool ok = false;
    const int mkey = mkeyText.toInt(&ok);
    if (!ok)
        return wrongUse(QStringLiteral("--mkey takes a number"));
    const ChartId id = chartByName(name);
    if (id == ChartId::None)
        return wrongUse(QStringLiteral("no chart named \"%1\" (vyra-cli chart --list)").arg(name));
    int w = DefaultWidth, h = DefaultHeight;
    if (hasSize) {
        // One to five digits on each side: "800x600" gives 800 and 600; "50x50" fails the range
        // check; text that does not match sets both sides to 0, which fails the same check.
        static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
        const auto m = form.match(sizeText);
        w = m.hasMatch() ? m.captured(1).toInt() : 0;
        h = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (w < 100 || h < 100 || w > MaxSide || h > MaxSide)
            return wrongUse(
                QStringLiteral("--size takes WIDTHxHEIGHT, each 100 to %1").arg(MaxSide));
    }
    // Only the last ending counts: "a.tar.png" is a PNG, and a name without an ending is refused.
    const QString ending = QFileInfo(out).suffix().toLower();
    Format format;
    if (ending == QLatin1String("png"))
        format = Format::Png;
    else if (ending == QLatin1String("svg"))
        format = Format::Svg;
    else if (ending == QLatin1String("pdf"))
        format = Format::Pdf;
    else
        return wrongUse(QStringLiteral("--out must end in .png, .svg or .pdf"));

    // Unlike wrongUse, a failure prints no usage lines and returns 1.
    const auto fail = [&](const QString& message) {
        io.err << "vyra-cli chart: " << message << "\n";
        return 1;
    };
    const DataFolder folder(dir);
    Settings settings;
    QString error;
    if (!readDataFolder(folder, &settings, &error))
        return fail(error);

    AnalysisInput input;
    {
        // Declared before the database handle, so the handle is destroyed first and the connection
        // is closed after it; the block ends both before analysis and drawing.
        Connection connection;
        const QSqlDatabase main = openMainDatabase(folder, MainConnection, true, &error);
        if (!main.isValid())
            return fail(error);
        const auto m = loadMeasurement(main, mkey);
        if (!m)
            return fail(QStringLiteral("no measurement with MKEY %1").arg(mkey));
        if (!m->isComplete())
            return fail(QStringLiteral("measurement %1 is unfinished").arg(mkey));
        input.values = m->EK;
        input.quality = QualityScoreText::decode(m->STD);
        input.measuredAt = m->EkDate;
        input.highPotential = m->EkVota;
        input.simulated = m->Simulated;
        input.measurementKey = m->MKEY;
        // Without a subject, the sex and birthday keep the values AnalysisInput starts with.
        if (const auto s = loadSubject(main, m->CustNo)) {
            input.male = s->Sex;
            input.birthday = s->DBirth;
        } else {
            io.err << "vyra-cli chart: no subject " << m->CustNo
                   << ": drawn as male without birthday\n";
        }
    }
    const PointTables tables = settings.tables();
    // Meridians are numbered from 1 while the array counts from 0: meridian 1 goes to index 0.
    for (int m = 1; m <= MeridianCount; ++m)
        input.meridianFactor[std::size_t(m - 1)] = tables.MeridianFactor(m);
    const auto result = AnalyseMeasurement(input);
    if (!result)
        return fail(QStringLiteral("measurement %1 cannot be analysed").arg(mkey));

    ChartInput in;
    // Points into result, which lives to the end of this function and so outlives render.
    in.result = &*result;
    in.tables = tables;
    in.male = input.male;
    in.measuredAt = input.measuredAt;
    in.quality = input.quality;
    // A value from fiveElementModeOf below 1 is raised to 1.
    in.fiveElementMode = std::max(1, fiveElementModeOf(id));
    in.pictureFolder = folder.path() + QStringLiteral("/Data");
    const QString delivered = findDeliveredFolder();
    // The delivered folder's pictures are added only when findDeliveredFolder finds one; the data
    // folder's pictures are always set.
    if (!delivered.isEmpty())
        in.installedPictureFolder = delivered + QStringLiteral("/Data");

    const QByteArray bytes = render(format, id, in, w, h, input.simulated);
    // Checked before writing, so a chart that could not be drawn leaves any existing file at --out
    // as it was.
    if (bytes.isEmpty())
        return fail(out + QStringLiteral(": the chart could not be drawn"));
    // A private file through a temporary one: never into a device, never a
    // torn file in place of a good one.
    if (!writeUserFile(out, bytes, &error))
        return fail(error);
    return 0;
}

} // namespace vyra::cli
