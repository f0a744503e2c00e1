#pragma once

// The drawings of the twelve meridians stored with the advice texts: a body
// outline, front or back as the meridian runs, with the meridian's course on
// one side of the body and its measuring (source) point marked and named,
// and beside it the close-up of the hand or foot the measurement window
// shows for that point.

#include <QByteArray>
#include <QImage>

namespace vyra::illustrations {

constexpr int Width = 520;
constexpr int Height = 640;

// m = 1..12 (LU PC HT SI TE LI SP LR KI BL GB ST).
QImage drawMeridian(int m);
// The drawing as PNG bytes, as it is stored.
QByteArray meridianPng(int m);

} // namespace vyra::illustrations
