/*
 * Decodes stored photo bytes into an image and reads picture files from disk, refusing any file
 * whose bytes do not decode. readPictureFile checks each file with programPhoto, the same decoding
 * used later to show the photo, so any bytes it returns will also decode there. On a refusal it
 * reads only the picture's header, so that its message can tell a picture too large to read apart
 * from a file that holds no picture.
 */
#include "programs/programphoto.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace vyra {

std::optional<QByteArray> readPictureFile(const QString& path, QString* failure)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (failure)
            *failure = QStringLiteral("無法讀取檔案 %1：%2")
                           .arg(QFileInfo(path).fileName(), file.errorString());
        // A null `failure` is allowed; the reason is then dropped.
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (programPhoto(bytes).isNull()) {
        // A picture whose header reads but whose pixels are more than the
        // picture reader takes at once is too large, not "no picture".
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        // canRead and size read only the header, so a picture that the full read refused can still
        // report its size. An invalid size selects the "not a picture" message instead.
        const QSize size = reader.canRead() ? reader.size() : QSize();
        if (failure)
            *failure = size.isValid() ? QStringLiteral("圖片 %1 太大（%2 × %3 像素），照片未變更。")
                                            .arg(QFileInfo(path).fileName())
                                            .arg(size.width())
                                            .arg(size.height())
                                      : QStringLiteral("檔案 %1 不是圖片檔，照片未變更。")
                                            .arg(QFileInfo(path).fileName());
        return std::nullopt;
    }
    return bytes;
}

QImage programPhoto(const QByteArray& proPict)
{
    // Empty bytes are the "no photo" case and give a null image without building a reader.
    if (proPict.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(proPict);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The buffer has no file name or suffix, so the format has to be found from the bytes
    // themselves.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

} // namespace vyra
