// vyra-pictures OUTDIR: draws the pictures of the 24 measuring points in
// the three styles into OUTDIR as the files the measurement window loads.
#include "core/meridian.h"
#include "measure/pointpicture.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vyra-pictures OUTDIR\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vyra-pictures: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    for (int style = 1; style <= vyra::PointPicture::Styles; ++style)
        for (int point = 1; point <= vyra::PointCount; ++point) {
            const QString path = out.filePath(vyra::PointPicture::fileName(style, point));
            // 256 colours keep the files small.
            const QImage img =
                vyra::PointPicture::draw(style, point).convertToFormat(QImage::Format_Indexed8);
            if (!img.save(path, "BMP")) {
                std::fprintf(stderr, "vyra-pictures: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
    return 0;
}
