/*
 * Records where painted text lands instead of rasterising it. The device hands out its Engine,
 * which receives each text item, measures the tight ink rectangle with font metrics taken against
 * this device, maps it through the painter's latest transform, and appends it to the device's
 * list. The engine ignores all other drawing calls and keeps only the transform from the painter
 * state. The tests read texts() once the QPainter on the device has gone out of scope.
 */
#pragma once

// A paint device that keeps, instead of pixels, where every text drawn on
// it lands: the rectangle of its ink as the font's metrics give it, in
// device coordinates. The runs of one drawText call (a font change between
// Latin and Chinese splits them) are joined back into one text.

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QTransform>

#include <cmath>
#include <memory>
#include <vector>

namespace vyra::test {

// One recorded text with the union of the ink rectangles of every run merged into it.
struct RecordedText
{
    QString text;
    QRectF ink; // device coordinates
};

class TextRecorder : public QPaintDevice
{
public:
    // The engine holds a reference back to this device. engine_ is declared after texts_, so it is
    // constructed last.
    TextRecorder(int width, int height, double dpi)
        : width_(width), height_(height), dpi_(dpi), engine_(std::make_unique<Engine>(*this))
    {
    }
    ~TextRecorder() override = default;

    QPaintEngine* paintEngine() const override { return engine_.get(); }
    const std::vector<RecordedText>& texts() const { return texts_; }

protected:
    // Sizes in millimetres follow from pixels and dpi. For example, 900 px at 96 dpi gives 900 ×
    // 25.4 / 96 = 238.125, which rounds to 238.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return width_;
        case PdmHeight:
            return height_;
        case PdmWidthMM:
            return int(std::lround(width_ * 25.4 / dpi_));
        case PdmHeightMM:
            return int(std::lround(height_ * 25.4 / dpi_));
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return int(std::lround(dpi_));
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        explicit Engine(TextRecorder& device) : QPaintEngine(AllFeatures), device_(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        // Only the transform is tracked. Pens, brushes and clipping do not affect what gets
        // recorded.
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & DirtyTransform)
                transform_ = state.transform();
        }
        // Every non-text drawing call is accepted and discarded, so charts paint without error and
        // leave nothing behind.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&,
                       Qt::ImageConversionFlags) override
        {
        }
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawLines(const QLineF*, int) override {}
        void drawRects(const QRectF*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            // Measuring against the device applies its dpi to the font, so rectangles come out in
            // device pixels.
            const QFontMetricsF fm(item.font(), &device_);
            const QRectF local = fm.tightBoundingRect(item.text()).translated(p);
            // Under a rotating transform, mapRect returns the axis-aligned bounds of the rotated
            // rectangle.
            const QRectF ink = transform_.mapRect(local);
            const QPointF origin = transform_.map(p);
            // The next run of the same text starts where the last one ended.
            auto& texts = device_.texts_;
            // A run merges only if it sits on the same device baseline (within 0.01) and starts
            // within half a pixel of where the previous run ended. Otherwise it starts a new
            // entry.
            if (!texts.empty() && std::fabs(origin.y() - lastBaseline_) < 0.01 &&
                std::fabs(origin.x() - lastEnd_) < 0.5) {
                texts.back().text += item.text();
                texts.back().ink |= ink;
            } else {
                texts.push_back({item.text(), ink});
            }
            lastBaseline_ = origin.y();
            // The end is the pen position after the run's advance width, mapped to device x. The
            // next run's start is compared with it.
            lastEnd_ = transform_.map(QPointF(p.x() + item.width(), p.y())).x();
        }

    private:
        TextRecorder& device_;
        QTransform transform_;
        // These far-off sentinels keep the first run from ever matching a previous position.
        double lastBaseline_ = -1e9;
        double lastEnd_ = -1e9;
    };

    int width_, height_;
    double dpi_;
    std::vector<RecordedText> texts_;
    std::unique_ptr<Engine> engine_;
};

} // namespace vyra::test
