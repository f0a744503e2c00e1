/*
 * Converts the 24 quality scores to and from one text of fixed 5-character fields. field formats
 * and clamps one score, encode joins the fields in point order and records which were clamped, and
 * decode splits the text back at every fifth character.
 */
#include "store/qualityscore.h"

#include <cmath>

namespace vyra::QualityScoreText {

QString field(double score, bool* clamped)
{
    bool c = false;
    if (!std::isfinite(score)) {
        // NaN becomes 0.0, +infinity 100.0 and -infinity -99.9, and each counts as clamped.
        score = std::isnan(score) ? 0.0 : (score > 0 ? Highest : Lowest);
        c = true;
    }
    QString text = QString::asprintf("%3.1f", score);
    // The test compares the formatted text, not the value: 100.04 prints as "100.0" and is not
    // marked clamped, while 100.06 prints "100.1" and is replaced.
    if (score > Highest && text != QLatin1String("100.0")) {
        text = QStringLiteral("100.0");
        c = true;
    } else if (text.size() > FieldWidth) {
        // Only scores that round below -99.9 get here.
        text = QStringLiteral("-99.9");
        c = true;
    }
    if (clamped)
        *clamped = c;
    // Example: 7.5 prints "7.5" and is padded to "  7.5".
    return text.rightJustified(FieldWidth, QLatin1Char(' '));
}

Encoded encode(const std::array<double, PointCount>& scores)
{
    Encoded e;
    e.text.reserve(FieldWidth * PointCount);
    for (int i = 0; i < PointCount; ++i) {
        bool c = false;
        e.text += field(scores[size_t(i)], &c);
        e.clamped[size_t(i)] = c;
    }
    return e;
}

std::array<double, PointCount> decode(const QString& text)
{
    std::array<double, PointCount> out{};
    for (int i = 0; i < PointCount; ++i) {
        const int start = FieldWidth * i;
        if (start >= text.size())
            break;
        QString f = text.mid(start, FieldWidth);
        f.remove(QLatin1Char(' '));
        bool ok = false;
        const double v = f.toDouble(&ok);
        out[size_t(i)] = ok && std::isfinite(v) ? v : 0.0;
    }
    return out;
}

} // namespace vyra::QualityScoreText
