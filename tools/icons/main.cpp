// vyra-icons: renders the program's scalable icon into the PNG sizes of the
// desktop's icon theme.
//
//   vyra-icons ICON.svg OUTDIR SIZE...
//
// writes OUTDIR/SIZExSIZE/com.torvix.vyra.png for every size.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Arguments run: program name, the SVG, the output folder, then one or more sizes, so fewer than
// four means no size was given and the run stops with exit code 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: vyra-icons ICON.svg OUTDIR SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "vyra-icons: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    for (int i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        // A size that is not a whole number or lies outside 8 to 1024 stops the run, but the sizes
        // before it have already been written.
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "vyra-icons: bad size %s\n", qPrintable(args[i]));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // The transparent fill leaves every pixel the SVG does not paint transparent in the PNG.
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            svg.render(&p, QRectF(0, 0, size, size));
        }
        // For OUTDIR "icons" and size 48, this gives "icons/48x48".
        const QString folder = QStringLiteral("%1/%2x%2").arg(args[2]).arg(size);
        // mkpath also succeeds when the folder already exists, and the save is only tried after it
        // succeeds.
        if (!QDir().mkpath(folder) ||
            !image.save(folder + QStringLiteral("/com.torvix.vyra.png"))) {
            std::fprintf(stderr, "vyra-icons: cannot write into %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
