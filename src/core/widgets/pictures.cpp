/*
 * Paints the program's pictures onto transparent square pixmaps with QPainter. message draws the
 * dialog pictures, productMark draws the mark, and instrument draws the tray icon in two states.
 * All three start from canvas, and the letters go through sign.
 */
#include "core/widgets/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace vyra::Pictures {

namespace {
QPixmap canvas(int size)
{
    QPixmap p(size, size);
    // Filled transparent because a new QPixmap's contents are undefined.
    p.fill(Qt::transparent);
    return p;
}

void sign(QPainter& g, const QRectF& r, const QString& text, const QColor& colour)
{
    QFont f = g.font();
    f.setBold(true);
    // The glyph takes 62% of the rectangle's height: the 44-pixel rectangle that message draws at
    // size 48 gives a 27-pixel font.
    f.setPixelSize(int(r.height() * 0.62));
    g.setFont(f);
    g.setPen(colour);
    g.drawText(r, Qt::AlignCenter, text);
}
} // namespace

QPixmap message(Message kind, int size)
{
    QPixmap p = canvas(size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Inset by 2 so that the 2-pixel pen, which straddles the outline, stays inside the pixmap.
    const QRectF r(2, 2, size - 4, size - 4);
    switch (kind) {
    case Message::Question:
        g.setPen(QPen(QColor(20, 60, 150), 2));
        g.setBrush(QColor(60, 120, 220));
        g.drawEllipse(r);
        sign(g, r, QStringLiteral("?"), Qt::white);
        break;
    case Message::Caution: {
        QPainterPath tri;
        tri.moveTo(r.center().x(), r.top());
        tri.lineTo(r.right(), r.bottom());
        tri.lineTo(r.left(), r.bottom());
        tri.closeSubpath();
        g.setPen(QPen(QColor(150, 110, 0), 2));
        g.setBrush(QColor(250, 200, 40));
        g.drawPath(tri);
        // The sign area starts 18% lower, so the mark sits in the wider lower part of the
        // triangle.
        sign(g, r.adjusted(0, r.height() * 0.18, 0, 0), QStringLiteral("!"), QColor(60, 40, 0));
        break;
    }
    case Message::Important:
        g.setPen(QPen(QColor(130, 10, 10), 2));
        g.setBrush(QColor(210, 40, 40));
        g.drawEllipse(r);
        sign(g, r, QStringLiteral("i"), Qt::white);
        break;
    }
    return p;
}

QPixmap productMark(int size)
{
    QPixmap p = canvas(size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size - 2, size - 2);
    QRadialGradient grad(r.center(), r.width() / 2);
    grad.setColorAt(0, QColor(80, 140, 255));
    grad.setColorAt(1, QColor(1, 47, 155));
    g.setPen(Qt::NoPen);
    g.setBrush(grad);
    g.drawEllipse(r);
    // Twelve marks around a ring: the twelve meridians.
    g.setBrush(QColor(255, 210, 90));
    for (int i = 0; i < 12; ++i) {
        g.save();
        g.translate(r.center());
        g.rotate(i * 30.0);
        // In the rotated frame each dot lies 36% of the height above the centre, with a radius of
        // 4.5% of size. save/restore undoes the translation and the 30-degree turn before the next
        // dot, so 12 turns cover 360 degrees.
        g.drawEllipse(QPointF(0, -r.height() * 0.36), size * 0.045, size * 0.045);
        g.restore();
    }
    sign(g, r.adjusted(0, 0, 0, 0), QStringLiteral("V"), Qt::white);
    return p;
}

QPixmap instrument(bool online, int size)
{
    QPixmap p = canvas(size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // The body is 40% of the width, centred, and spans 5% to 75% of the height. A line runs from
    // its bottom down to 98%.
    const QRectF body(size * 0.3, size * 0.05, size * 0.4, size * 0.7);
    g.setPen(QPen(Qt::black, 1));
    g.setBrush(QColor(230, 230, 235));
    g.drawRoundedRect(body, size * 0.08, size * 0.08);
    g.drawLine(QPointF(size * 0.5, body.bottom()), QPointF(size * 0.5, size * 0.98));
    // Only the lamp's colour differs between the states: green on-line, red off-line.
    g.setBrush(online ? QColor(40, 200, 60) : QColor(220, 40, 40));
    g.drawEllipse(QPointF(size * 0.5, size * 0.3), size * 0.12, size * 0.12);
    return p;
}

} // namespace vyra::Pictures
