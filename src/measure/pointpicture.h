#pragma once

#include <QImage>
#include <QString>

namespace vyra {

class DataFolder;

// The pictures of the 24 measuring points, one file per style and point in
// the folder "Data" of the data folder: style letter (P photo, G drawing,
// C composite), side (L/R), limb (h hand, f foot), number 1..6, ".bmp".
namespace PointPicture {
constexpr int Styles = 3;
constexpr int Width = 240;
constexpr int Height = 200;
constexpr const char* Folder = "Data";

// style 1 photo, 2 drawing, 3 composite; point 1..24. "PLh1.bmp".
QString fileName(int style, int point);
// The picture of the folder's "Data", else of `installed` (the pictures
// delivered with the program); a neutral placeholder when neither has a
// readable file.
QImage load(const DataFolder& folder, int style, int point, const QString& installed = {});
QImage placeholder(int style, int point);
// Draws the picture: the hand or foot of the point's side with its source
// point marked. The installed files are made from these drawings.
QImage draw(int style, int point);
} // namespace PointPicture

} // namespace vyra
