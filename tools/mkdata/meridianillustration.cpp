#include "meridianillustration.h"

#include "core/meridian.h"
#include "measure/pointpicture.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace vyra::illustrations {

namespace {

// The figure is drawn in its own frame: 400 wide, the body's middle line at
// x = 200, the top of the head at y = 24, the soles at y = 607. Points on the
// right of the middle line are given; the other half is their mirror image.
constexpr double FigureDx = 60;
constexpr double FigureDy = 14;
constexpr double Middle = 200;

using Points = std::vector<QPointF>;

QPointF mirror(const QPointF& p)
{
    return {2 * Middle - p.x(), p.y()};
}

// A smooth line through the points (Catmull-Rom turned into cubic pieces).
QPainterPath smooth(const Points& pts, bool closed = false)
{
    QPainterPath path;
    const size_t n = pts.size();
    if (n == 0)
        return path;
    path.moveTo(pts[0]);
    if (n == 1)
        return path;
    auto at = [&](long i) {
        if (closed)
            return pts[size_t((i % long(n) + long(n)) % long(n))];
        return pts[size_t(std::clamp<long>(i, 0, long(n) - 1))];
    };
    const long segments = closed ? long(n) : long(n) - 1;
    for (long i = 0; i < segments; ++i) {
        const QPointF p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
        const QPointF c1 = p1 + (p2 - p0) / 6.0;
        const QPointF c2 = p2 - (p3 - p1) / 6.0;
        path.cubicTo(c1, c2, p2);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// The right half of the body from the neck round the arm and the leg to the
// crotch.
const Points& halfOutline()
{
    static const Points pts{
        {212, 96},  {214, 114}, {240, 122}, {264, 131}, {277, 150}, {284, 200}, {292, 248},
        {300, 295}, {308, 334}, {316, 348}, {326, 364}, {329, 379}, {322, 383}, {315, 371},
        {316, 394}, {310, 407}, {303, 411}, {295, 408}, {288, 399}, {284, 378}, {286, 352},
        {288, 338}, {280, 295}, {267, 250}, {256, 206}, {243, 172}, {238, 220}, {232, 275},
        {242, 318}, {248, 360}, {244, 410}, {238, 460}, {236, 510}, {229, 554}, {234, 576},
        {238, 597}, {230, 605}, {214, 607}, {205, 600}, {205, 566}, {207, 510}, {206, 460},
        {204, 400}, {201, 350},
    };
    return pts;
}

QPainterPath bodyOutline()
{
    Points all = halfOutline();
    const Points& half = halfOutline();
    for (auto it = half.rbegin(); it != half.rend(); ++it)
        all.push_back(mirror(*it));
    return smooth(all, true);
}

enum class View
{
    Front,
    Back,
};

// One stretch of a meridian: on the surface (solid) or inside the body
// (dashed).
struct Stretch
{
    Points points;
    bool internal = false;
};

struct Course
{
    View view;
    std::vector<Stretch> stretches;
    QPointF source; // the measuring point
};

Course courseOf(int m)
{
    switch (m) {
    case 1: // LU: from the middle burner up to the chest, down the radial
            // edge of the inner arm to the thumb.
        return {View::Front,
                {{{{200, 236}, {214, 196}, {230, 152}, {250, 137}}, true},
                 {{{250, 137},
                   {264, 160},
                   {277, 215},
                   {285, 250},
                   {297, 298},
                   {305, 341},
                   {316, 356},
                   {327, 380}}}},
                {305, 341}};
    case 2: // PC: from the chest to beside the nipple, the middle of the
            // inner arm, the palm and the middle finger.
        return {View::Front,
                {{{{200, 178}, {218, 172}, {236, 170}}, true},
                 {{{236, 170},
                   {247, 178},
                   {266, 212},
                   {280, 252},
                   {291, 300},
                   {298, 342},
                   {300, 370},
                   {303, 409}}}},
                {298, 342}};
    case 3: // HT: from the heart to the armpit, the ulnar edge of the inner
            // arm and the little finger.
        return {View::Front,
                {{{{204, 190}, {224, 178}, {242, 168}}, true},
                 {{{242, 168},
                   {257, 206},
                   {268, 252},
                   {281, 300},
                   {290, 341},
                   {288, 370},
                   {289, 398}}}},
                {290, 341}};
    case 4: // SI: from the little finger up the back of the arm, round the
            // shoulder blade to the neck and the front of the ear.
        return {View::Back,
                {{{{289, 398},
                   {288, 372},
                   {289, 352},
                   {281, 300},
                   {268, 252},
                   {258, 205},
                   {262, 152},
                   {248, 162},
                   {252, 178},
                   {236, 168},
                   {232, 142},
                   {218, 112},
                   {224, 88},
                   {228, 66}}}},
                {289, 352}};
    case 5: // TE: from the ring finger up the middle of the back of the arm
            // to the shoulder, the neck and round the ear.
        return {View::Back,
                {{{{295, 407},
                   {297, 372},
                   {298, 340},
                   {290, 300},
                   {279, 250},
                   {268, 204},
                   {264, 142},
                   {238, 122},
                   {220, 106},
                   {234, 82},
                   {237, 60},
                   {232, 42}}}},
                {298, 340}};
    case 6: // LI: from the index finger up the radial edge of the arm to the
            // shoulder, the neck and across the lip to the other side of
            // the nose.
        return {View::Front,
                {{{{310, 406},
                   {314, 372},
                   {309, 336},
                   {302, 298},
                   {293, 250},
                   {282, 200},
                   {270, 140},
                   {240, 124},
                   {220, 108},
                   {210, 90},
                   {200, 84},
                   {192, 76}}}},
                {309, 336}};
    case 7: // SP: from the big toe up the inner leg and the belly to the
            // chest, then down to the side of the ribs.
        return {View::Front,
                {{{{207, 604},
                   {207, 588},
                   {207, 560},
                   {208, 505},
                   {208, 458},
                   {213, 400},
                   {222, 340},
                   {228, 290},
                   {231, 220},
                   {235, 160},
                   {241, 176},
                   {241, 205}}}},
                {207, 588}};
    case 8: // LR: from the big toe over the instep, up the inner leg, round
            // the groin to the ribs.
        return {View::Front,
                {{{{212, 604},
                   {214, 584},
                   {210, 562},
                   {209, 505},
                   {208, 458},
                   {206, 395},
                   {204, 340},
                   {214, 305},
                   {234, 262},
                   {228, 214}}}},
                {214, 584}};
    case 9: // KI: from the sole behind the inner ankle, up the inner leg, the
            // belly beside the middle line and the chest to the collarbone.
        return {View::Front,
                {{{{216, 600}, {208, 580}}, true},
                 {{{208, 580},
                   {206, 568},
                   {205, 505},
                   {205, 458},
                   {204, 395},
                   {204, 338},
                   {205, 300},
                   {205, 240},
                   {211, 200},
                   {212, 124}}}},
                {206, 568}};
    case 10: // BL: over the head and down the back in two lines, the back of
             // the leg, behind the outer ankle to the little toe.
        return {View::Back,
                {{{{206, 30},
                   {208, 70},
                   {208, 104},
                   {211, 140},
                   {212, 250},
                   {212, 330},
                   {220, 352},
                   {222, 405},
                   {222, 458},
                   {225, 505},
                   {231, 556},
                   {234, 589},
                   {236, 603}}},
                 {{{208, 104}, {226, 130}, {227, 250}, {228, 330}, {234, 400}, {222, 458}}}},
                {234, 589}};
    case 11: // GB: from the outer corner of the eye over the side of the
             // head, down the side of the body and the outer leg to the
             // fourth toe.
        return {View::Front,
                {{{{221, 57},
                   {229, 58},
                   {232, 40},
                   {216, 40},
                   {230, 29},
                   {239, 66},
                   {228, 97},
                   {246, 124},
                   {244, 176},
                   {234, 230},
                   {236, 290},
                   {244, 335},
                   {242, 400},
                   {236, 460},
                   {232, 515},
                   {231, 566},
                   {231, 603}}}},
                {231, 566}};
    default: // ST: from below the eye round the jaw, down the chest and the
             // belly, the front of the thigh and the shin to the second toe.
        return {View::Front,
                {{{{212, 66}, {211, 86}, {220, 100}, {226, 80}, {226, 44}}},
                 {{{220, 100},
                   {213, 114},
                   {224, 126},
                   {226, 172},
                   {216, 230},
                   {216, 300},
                   {222, 334},
                   {230, 382},
                   {226, 458},
                   {224, 505},
                   {220, 578},
                   {214, 604}}}},
                {220, 578}};
    }
}

QString meridianTitle(int m)
{
    static const char* const names[] = {"肺經", "心包經", "心經", "小腸經", "三焦經", "大腸經",
                                        "脾經", "肝經",   "腎經", "膀胱經", "膽經",   "胃經"};
    return MeridianTable(m).Channel + QString::fromUtf8(names[m - 1]);
}

QFont font(int pixels, bool bold = false)
{
    QFont f(QStringLiteral("Noto Sans CJK TC"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void drawFigure(QPainter& p, View view)
{
    const QColor line(120, 96, 84);
    const QColor detail(176, 150, 136);
    p.setPen(QPen(line, 1.6));
    p.setBrush(QColor(252, 232, 214));
    p.drawPath(bodyOutline());
    p.drawEllipse(QPointF(Middle, 60), 27, 36);
    for (double side : {1.0, -1.0})
        p.drawEllipse(QPointF(Middle + side * 28, 62), 4.5, 10);

    p.setPen(QPen(detail, 1.1));
    p.setBrush(Qt::NoBrush);
    for (double side : {1.0, -1.0}) {
        auto s = [side](double x, double y) { return QPointF(Middle + side * (x - Middle), y); };
        if (view == View::Front) {
            p.drawLine(s(206, 58), s(218, 58));   // eye
            p.drawLine(s(204, 118), s(256, 127)); // collarbone
            p.drawEllipse(s(226, 172), 2.5, 2.5); // nipple
            p.drawEllipse(s(222, 456), 7, 7);     // knee cap
            p.drawLine(s(284, 378), s(300, 372)); // palm crease
        } else {
            p.drawPath(
                smooth({s(228, 142), s(244, 150), s(242, 196), s(226, 186)})); // shoulder blade
            p.drawLine(s(204, 352), s(240, 354));                              // buttock fold
            p.drawLine(s(212, 458), s(232, 458));                              // back of the knee
        }
    }
    if (view == View::Front) {
        p.drawLine(QPointF(Middle, 64), QPointF(Middle - 3, 76)); // nose
        p.drawLine(QPointF(Middle - 7, 86), QPointF(Middle + 7, 86));
        p.drawEllipse(QPointF(Middle, 262), 2.5, 2.5); // navel
    } else {
        p.setPen(QPen(detail, 1.1, Qt::DashLine));
        p.drawLine(QPointF(Middle, 106), QPointF(Middle, 336)); // spine
        p.setPen(QPen(detail, 1.1));
        p.drawArc(QRectF(Middle - 22, 26, 44, 30), 0, 2880); // hair line
    }
}

} // namespace

QImage drawMeridian(int m)
{
    m = std::clamp(m, 1, MeridianCount);
    const MeridianRecord& r = MeridianTable(m);
    const Course course = courseOf(m);

    QImage img(Width, Height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Title.
    p.setPen(QColor(40, 40, 40));
    p.setFont(font(22, true));
    p.drawText(QRectF(12, 8, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, meridianTitle(m));
    p.setFont(font(12));
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(12, 38, 300, 18), Qt::AlignLeft | Qt::AlignVCenter,
               r.EnglishName + QStringLiteral("   ") + r.Hours);
    p.drawText(QRectF(Width - 112, 12, 100, 18), Qt::AlignRight | Qt::AlignVCenter,
               course.view == View::Front ? QStringLiteral("正面") : QStringLiteral("背面"));

    // Body and course.
    p.save();
    p.translate(FigureDx, FigureDy);
    drawFigure(p, course.view);
    const QColor red(214, 30, 40);
    for (const Stretch& s : course.stretches) {
        p.setPen(QPen(red, s.internal ? 1.8 : 2.6, s.internal ? Qt::DashLine : Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(smooth(s.points));
    }
    // Where the course starts and ends on the surface.
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    for (const Stretch& s : course.stretches)
        if (!s.internal) {
            p.drawEllipse(s.points.front(), 3, 3);
            p.drawEllipse(s.points.back(), 3, 3);
        }
    // The measuring point.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(255, 40, 40));
    p.drawEllipse(course.source, 6, 6);
    p.setPen(QPen(QColor(255, 40, 40), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(course.source, 11, 11);
    const QPointF labelAt = course.source + QPointF(40, course.source.y() > 500 ? -34 : 18);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawLine(course.source + QPointF(9, labelAt.y() > course.source.y() ? 7 : -7), labelAt);
    p.restore();

    const QRectF label(labelAt + QPointF(FigureDx, FigureDy - 11), QSizeF(108, 22));
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(255, 250, 220));
    p.drawRoundedRect(label, 4, 4);
    p.setFont(font(13, true));
    p.setPen(QColor(160, 0, 0));
    p.drawText(label, Qt::AlignCenter, r.SourcePoint);

    // The close-up of the measuring point as the measurement window shows it.
    const int point = course.view == View::Front ? leftPoint(m) : rightPoint(m);
    const QRectF inset(8, 92, 144, 120);
    p.drawImage(inset, PointPicture::draw(2, point));
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(inset);
    p.setFont(font(12));
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRectF(8, 214, 144, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("測定點：") + r.SourcePoint);

    // Legend.
    const double ly = Height - 70;
    p.setPen(QPen(red, 2.6));
    p.drawLine(QPointF(14, ly), QPointF(44, ly));
    p.setPen(QPen(red, 1.8, Qt::DashLine));
    p.drawLine(QPointF(14, ly + 20), QPointF(44, ly + 20));
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(255, 40, 40));
    p.drawEllipse(QPointF(29, ly + 40), 5, 5);
    p.setPen(QColor(70, 70, 70));
    p.setFont(font(12));
    p.drawText(QRectF(52, ly - 9, 100, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("體表循行"));
    p.drawText(QRectF(52, ly + 11, 100, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("體內循行"));
    p.drawText(QRectF(52, ly + 31, 100, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("測定點（原穴）"));
    p.end();
    return img;
}

QByteArray meridianPng(int m)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    drawMeridian(m).save(&buffer, "PNG");
    return bytes;
}

} // namespace vyra::illustrations
