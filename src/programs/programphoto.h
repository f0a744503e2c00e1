#pragma once

// The photo of an expert program (ProPict): the picture file's own bytes, in
// any format the system reads (BMP, PNG, JPEG ...).

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace vyra {

// The bytes of a picture file. Nothing, with the reason in `failure`, when
// the file cannot be read or holds no picture.
std::optional<QByteArray> readPictureFile(const QString& path, QString* failure = nullptr);

// The stored photo as a picture; a null image when there is none or the bytes
// hold no picture.
QImage programPhoto(const QByteArray& proPict);

} // namespace vyra
