#include "measure/pointpicture.h"

#include "core/datafolder.h"
#include "core/meridian.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace vyra::PointPicture {

namespace {

int numberOnLimb(int point)
{
    return (point - 1) % 6 + 1;
}

// The source points on a right hand seen from the palm side (fingers up,
// thumb to the left) and on a right foot seen from above (toes up, big toe
// to the left); the left side is the mirror image. Coordinates in the
// picture's 240 x 200 frame.
QPointF handSpot(int m)
{
    switch (m) {
    case 1:
        return {88, 160}; // LU9, radial end of the wrist crease
    case 2:
        return {120, 162}; // PC7, middle of the wrist crease
    case 3:
        return {150, 160}; // HT7, ulnar end of the wrist crease
    case 4:
        return {166, 142}; // SI4, ulnar edge in front of the wrist
    case 5:
        return {124, 150}; // TE4, back of the wrist
    default:
        return {80, 146}; // LI5, the snuffbox
    }
}

QPointF footSpot(int m)
{
    switch (m) {
    case 7:
        return {82, 96}; // SP3, behind the great toe joint, inner edge
    case 8:
        return {104, 82}; // LR3, between the first two metatarsals
    case 9:
        return {92, 168}; // KI4, inner heel
    case 10:
        return {160, 100}; // BL65, behind the little toe joint, outer edge
    case 11:
        return {150, 150}; // GB40, in front of the outer ankle
    default:
        return {118, 120}; // ST42, highest point of the instep
    }
}

QPainterPath handOutline()
{
    QPainterPath p;
    p.moveTo(96, 188);
    p.lineTo(84, 150);
    p.cubicTo(70, 130, 50, 118, 44, 100); // thumb
    p.cubicTo(40, 88, 54, 84, 62, 94);
    p.lineTo(78, 112);
    p.lineTo(80, 52); // index finger
    p.cubicTo(80, 40, 96, 40, 96, 52);
    p.lineTo(100, 96);
    p.lineTo(104, 36); // middle finger
    p.cubicTo(104, 24, 120, 24, 120, 36);
    p.lineTo(122, 96);
    p.lineTo(128, 44); // ring finger
    p.cubicTo(130, 32, 146, 34, 144, 46);
    p.lineTo(142, 102);
    p.lineTo(152, 66); // little finger
    p.cubicTo(156, 56, 170, 60, 166, 72);
    p.cubicTo(160, 110, 170, 140, 156, 160);
    p.lineTo(150, 188);
    p.closeSubpath();
    return p;
}

QPainterPath footOutline()
{
    QPainterPath p;
    p.moveTo(96, 192);
    p.cubicTo(80, 190, 76, 160, 80, 130);
    p.cubicTo(82, 110, 72, 90, 70, 60); // inner edge to the great toe
    p.cubicTo(68, 36, 96, 30, 98, 52);
    p.cubicTo(104, 36, 114, 40, 114, 54);
    p.cubicTo(120, 42, 130, 46, 128, 58);
    p.cubicTo(136, 50, 144, 54, 142, 64);
    p.cubicTo(150, 60, 158, 66, 154, 76);
    p.cubicTo(168, 110, 164, 150, 150, 176);
    p.cubicTo(140, 194, 110, 196, 96, 192);
    p.closeSubpath();
    return p;
}

} // namespace

QString fileName(int style, int point)
{
    static const char letters[] = {'P', 'G', 'C'};
    const char letter = letters[std::clamp(style, 1, 3) - 1];
    point = std::clamp(point, 1, PointCount);
    return QStringLiteral("%1%2%3%4.bmp")
        .arg(QLatin1Char(letter))
        .arg(QLatin1Char(isLeftPoint(point) ? 'L' : 'R'))
        .arg(QLatin1Char(isHandPoint(point) ? 'h' : 'f'))
        .arg(numberOnLimb(point));
}

QImage placeholder(int, int point)
{
    QImage img(Width, Height, QImage::Format_RGB32);
    img.fill(QColor(236, 236, 236));
    QPainter p(&img);
    p.setPen(QPen(QColor(190, 190, 190), 2, Qt::DashLine));
    p.drawRect(img.rect().adjusted(6, 6, -7, -7));
    p.setPen(QColor(140, 140, 140));
    QFont f = p.font();
    f.setPixelSize(16);
    p.setFont(f);
    const MeridianRecord& r = MeridianTable(meridianOfPoint(std::clamp(point, 1, PointCount)));
    p.drawText(img.rect(), Qt::AlignCenter, r.SourcePoint + QStringLiteral("\n(無圖示)"));
    return img;
}

QImage load(const DataFolder& folder, int style, int point, const QString& installed)
{
    QStringList paths{folder.file(QLatin1String(Folder), fileName(style, point))};
    if (!installed.isEmpty())
        paths << DataFolder(installed).file(fileName(style, point));
    for (const QString& path : paths) {
        QImage img;
        if (QFile::exists(path) && img.load(path) && !img.isNull())
            return img;
    }
    return placeholder(style, point);
}

QImage draw(int style, int point)
{
    style = std::clamp(style, 1, 3);
    point = std::clamp(point, 1, PointCount);
    const int m = meridianOfPoint(point);
    const bool hand = isHandPoint(point);
    QImage img(Width, Height, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    // Background.
    if (style == 2) {
        img.fill(Qt::white);
    } else {
        QLinearGradient bg(0, 0, 0, Height);
        bg.setColorAt(0, QColor(58, 70, 96));
        bg.setColorAt(1, QColor(22, 28, 44));
        p.fillRect(img.rect(), bg);
    }

    // The limb, mirrored for the left side.
    p.save();
    if (isLeftPoint(point)) {
        p.translate(Width, 0);
        p.scale(-1, 1);
    }
    const QPainterPath outline = hand ? handOutline() : footOutline();
    const QPointF spot = hand ? handSpot(m) : footSpot(m);
    if (style == 2) {
        p.setPen(QPen(QColor(40, 40, 40), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(outline);
    } else {
        QRadialGradient skin(QPointF(120, 100), 120);
        skin.setColorAt(0, QColor(250, 214, 186));
        skin.setColorAt(1, QColor(214, 160, 128));
        p.setPen(QPen(QColor(150, 100, 76), 1.5));
        p.setBrush(skin);
        p.drawPath(outline);
        // Creases and tendons give the photo its relief.
        p.setPen(QPen(QColor(190, 136, 110), 1));
        if (hand) {
            p.drawLine(QPointF(86, 158), QPointF(154, 158));
            p.drawLine(QPointF(88, 164), QPointF(152, 166));
        } else {
            for (int i = 0; i < 4; ++i)
                p.drawLine(QPointF(96 + i * 14, 68), QPointF(104 + i * 10, 130));
        }
    }
    // The source point.
    const QColor mark = style == 2 ? QColor(220, 0, 0) : QColor(255, 40, 40);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(mark);
    p.drawEllipse(spot, 6, 6);
    p.setPen(QPen(mark, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(spot, 12, 12);
    const QPointF labelAt = spot + QPointF(spot.x() < 120 ? -46 : 34, -24);
    p.restore();

    // Composite: the name of the point next to it.
    if (style == 3) {
        QPointF at = labelAt;
        if (isLeftPoint(point))
            at.setX(Width - at.x() - 40);
        at.setX(std::clamp<double>(at.x(), 4, Width - 64));
        QFont f = p.font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        const QString code = MeridianTable(m).SourcePoint.section(QLatin1Char(' '), 1);
        p.setPen(QColor(255, 240, 120));
        p.drawText(QRectF(at, QSizeF(60, 18)), Qt::AlignCenter, code);
    }
    // Side and limb in the corner.
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(false);
    p.setFont(f);
    p.setPen(style == 2 ? QColor(90, 90, 90) : QColor(210, 220, 240));
    p.drawText(QRectF(6, Height - 20, 60, 16), Qt::AlignLeft,
               QLatin1String(isLeftPoint(point) ? "L " : "R ") +
                   QLatin1String(hand ? "hand" : "foot"));
    p.end();
    return img;
}

} // namespace vyra::PointPicture
