/*
 * Backs the comparison windows' shared state and the chart widget, which hands its whole area to a
 * stored painter function, both on screen and when rendering to an image.
 */
#include "compare/widgets/chartview.h"

#include "compare/widgets/comparewindows.h"
#include "store/connections.h"

#include <QImage>
#include <QPrinter>

namespace vyra {

// One high-resolution printer is created for the whole run.
CompareState::CompareState() : printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}
CompareState::~CompareState() = default;

QSqlDatabase CompareState::database() const
{
    return db.isValid() ? db : mainDb();
}

ChartView::ChartView(Painter painter, QWidget* parent)
    : QWidget(parent), painter_(std::move(painter))
{
    // paintEvent fills every pixel white first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(300, 240);
}

QImage ChartView::render(const QSize& size) const
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Uses the same painter and default ChartPaint as paintEvent, so the image matches the view.
    painter_(p, QRectF(QPointF(0, 0), QSizeF(size)), ChartPaint{});
    return img;
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    painter_(p, QRectF(rect()), ChartPaint{});
}

} // namespace vyra
