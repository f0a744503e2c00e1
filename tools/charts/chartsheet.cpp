// vyra-chart-sheet OUT.png [PICTURES] [--each DIR]: draws every chart of one
// simulated measurement, as the analysis window shows it (965 x 554), and
// puts them side by side at half size, each under its caption, on one
// contact sheet. PICTURES is the folder of the chart background pictures;
// --each also writes every chart at full size into DIR.
#include "analysis/analysis.h"
#include "analysis/charts/charts.h"
#include "core/daynumber.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

using namespace vyra;

namespace {

// A man of 52, measured at 10:20: a strong liver, weak kidneys, the left
// hand above the right, quality mostly good with a few doubtful points.
AnalysisInput demoInput()
{
    AnalysisInput in;
    const double values[24] = {46, 41, 52, 44, 38, 55, 40, 37, 47, 45, 36, 50,
                               42, 71, 24, 33, 62, 48, 40, 66, 21, 30, 58, 51};
    const double quality[24] = {92, 88, 85, 79, 95, 90, 86, 60, 91, 83, 77, 94,
                                89, 96, 55, 87, 93, 80, 84, 97, 48, 82, 90, 86};
    for (int i = 0; i < 24; ++i) {
        in.values[std::size_t(i)] = values[i];
        in.quality[std::size_t(i)] = quality[i];
    }
    in.male = true;
    in.measuredAt = DayNumber::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(10, 20)));
    in.birthday = DayNumber::fromDate(QDate(1974, 2, 1));
    return in;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QGuiApplication::arguments();
    args.removeFirst();
    QString each;
    const int e = int(args.indexOf(QStringLiteral("--each")));
    if (e >= 0 && e + 1 < args.size()) {
        each = args[e + 1];
        args.remove(e, 2);
    }
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: vyra-chart-sheet OUT.png [PICTURES] [--each DIR]\n");
        return 2;
    }
    const AnalysisInput input = demoInput();
    const auto result = AnalyseMeasurement(input);
    if (!result)
        return 1;
    ChartInput in;
    in.result = &*result;
    in.male = input.male;
    in.measuredAt = input.measuredAt;
    in.quality = input.quality;
    if (args.size() == 2)
        in.pictureFolder = args[1];
    if (!each.isEmpty())
        QDir().mkpath(each);

    constexpr int W = 965, H = 554, Columns = 4, Caption = 26;
    const int cellW = W / 2, cellH = H / 2 + Caption;
    const auto& charts = allCharts();
    const int rows = (int(charts.size()) + Columns - 1) / Columns;
    QImage sheet(Columns * cellW + (Columns + 1) * 8, rows * cellH + (rows + 1) * 8,
                 QImage::Format_RGB32);
    sheet.fill(QColor(230, 232, 236));
    QPainter sp(&sheet);
    sp.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPixelSize(15);
    sp.setFont(font);
    for (int i = 0; i < int(charts.size()); ++i) {
        QImage img(W, H, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            drawChart(charts[std::size_t(i)], p, QRectF(0, 0, W, H), in);
        }
        if (!each.isEmpty())
            img.save(
                QDir(each).filePath(chartName(charts[std::size_t(i)]) + QStringLiteral(".png")));
        const int x = 8 + (i % Columns) * (cellW + 8);
        const int y = 8 + (i / Columns) * (cellH + 8);
        sp.fillRect(QRect(x, y, cellW, Caption), Qt::white);
        sp.setPen(Qt::black);
        sp.drawText(QRect(x + 6, y, cellW - 12, Caption), Qt::AlignVCenter | Qt::AlignLeft,
                    chartCaption(charts[std::size_t(i)]) + QStringLiteral("   (") +
                        chartName(charts[std::size_t(i)]) + QStringLiteral(")"));
        sp.drawImage(QRect(x, y + Caption, cellW, H / 2),
                     img.scaled(cellW, H / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    sp.end();
    if (!sheet.save(args[0])) {
        std::fprintf(stderr, "vyra-chart-sheet: cannot write %s\n", qPrintable(args[0]));
        return 1;
    }
    return 0;
}
