// vyra-backgrounds OUTDIR SOURCE.svg ...: draws each source picture on white
// into OUTDIR as a bitmap of the source's size, named like the source with
// the ending ".msi" (the name the charts look for). White is the pictures'
// background: the charts leave it unpainted.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: vyra-backgrounds OUTDIR SOURCE.svg ...\n");
        return 2;
    }
    const QDir out(args[1]);
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vyra-backgrounds: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    for (int i = 2; i < args.size(); ++i) {
        QSvgRenderer svg(args[i]);
        if (!svg.isValid()) {
            std::fprintf(stderr, "vyra-backgrounds: cannot read %s\n", qPrintable(args[i]));
            return 1;
        }
        QImage img(svg.defaultSize(), QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p);
        }
        const QString path =
            out.filePath(QFileInfo(args[i]).completeBaseName() + QStringLiteral(".msi"));
        if (!img.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) {
            std::fprintf(stderr, "vyra-backgrounds: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
