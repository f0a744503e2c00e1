/*
 * Finds a chart's background picture in two folders, makes its background transparent and keeps a
 * colour and a grey version in a cache shared by every caller and guarded by one mutex. load gets
 * a path from find, reuses the cached entry while the file's time and size are unchanged, and
 * otherwise reads the file and runs prepare once for each version.
 */
#include "analysis/charts/chartpicture.h"

#include "core/datafolder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>

namespace vyra::ChartPicture {

namespace {

// The folder `folder`, or one that differs from it only in the letter case
// of its last part ("DATA" and "Data").
QString existingFolder(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    const QFileInfo info(folder);
    if (info.isDir())
        return folder;
    // Searches the parent folder for the last part's name without regard to letter case, so a
    // folder written in another case is still used.
    const QString found = DataFolder::findCaseInsensitive(info.path(), info.fileName());
    return !found.isEmpty() && QFileInfo(found).isDir() ? found : QString();
}

struct Cached
{
    QDateTime modified;
    qint64 size = -1;
    QImage colour;
    QImage grey;
};

QMutex cacheLock;
QHash<QString, Cached>& cache()
{
    static QHash<QString, Cached> c;
    return c;
}

} // namespace

QString find(const ChartInput& input, const QString& name)
{
    // The data folder's picture folder is tried first; a folder that is missing or lacks the file
    // is skipped.
    for (const QString& folder : {input.pictureFolder, input.installedPictureFolder}) {
        const QString dir = existingFolder(folder);
        if (dir.isEmpty())
            continue;
        const QString path = DataFolder::findCaseInsensitive(dir, name);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QImage prepare(const QImage& image, bool colour)
{
    if (image.isNull())
        return {};
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // Alpha is forced opaque on both sides of the comparison, so every pixel whose colour equals
    // the bottom-left one becomes 0, fully transparent.
    const QRgb background = img.pixel(0, img.height() - 1) | 0xff000000u;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = line[x] | 0xff000000u;
            if (px == background) {
                line[x] = 0;
            } else if (!colour) {
                // For example, white (255, 255, 255) averages 255 and is capped at 112, so light
                // areas print as a mid grey.
                const QColor g = monochromeInk(QColor::fromRgb(px));
                line[x] = g.rgba();
            } else {
                line[x] = px;
            }
        }
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage load(const ChartInput& input, const QString& name, bool colour)
{
    const QString path = find(input, name);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    {
        QMutexLocker lock(&cacheLock);
        const auto it = cache().constFind(path);
        if (it != cache().constEnd() && it->modified == modified && it->size == size)
            return colour ? it->colour : it->grey;
    }
    // The pictures are bitmaps whatever their ending says.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage raw = reader.read();
    Cached entry;
    entry.modified = modified;
    entry.size = size;
    // An unreadable file is still cached, with null images, so it is not read again until its time
    // or size changes.
    if (!raw.isNull()) {
        entry.colour = prepare(raw, true);
        entry.grey = prepare(raw, false);
    }
    QMutexLocker lock(&cacheLock);
    cache().insert(path, entry);
    return colour ? entry.colour : entry.grey;
}

} // namespace vyra::ChartPicture
