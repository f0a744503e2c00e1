/*
 * Implements the measurement list model over a vector the caller owns, the colour rules for
 * balance and quality score cells, and a segmented bar. The model keeps only a pointer, which
 * setRows replaces. rowCount and data read that vector on every call, so it must stay alive while
 * views show it. The score functions choose the colour from the rounded text, not from the raw
 * score.
 */
#include "analysis/widgets/analysisparts.h"

#include "core/daynumber.h"
#include "core/formats.h"
#include "core/simulated.h"

#include <QPainter>

#include <algorithm>

namespace vyra {

void MeasurementRowsModel::setRows(const std::vector<MeasurementRecord>* rows)
{
    // The reset brackets the pointer swap, so attached views and selection models drop their old
    // indexes before the row count changes.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int MeasurementRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !rows_ ? 0 : int(rows_->size());
}

int MeasurementRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant MeasurementRowsModel::data(const QModelIndex& index, int role) const
{
    if (!rows_ || !index.isValid() || index.row() >= int(rows_->size()))
        return {};
    const MeasurementRecord& m = (*rows_)[std::size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            // For example, an incomplete third row reads "*3". Rows are numbered from 1 in list
            // order.
            return (m.isComplete() ? QString() : QStringLiteral("*")) +
                   QString::number(index.row() + 1);
        case 1:
            return Format::shortDate(m.EkDate);
        case 2:
            return DayNumber::toDateTime(m.EkDate).time().toString(QLatin1String(Format::LongTime));
        }
    }
    if (role == Qt::ForegroundRole && !m.isComplete())
        return QColor(Qt::red);
    // A measurement from the simulated instrument stands out in the list; the
    // window's band names it when it is chosen.
    if (role == Qt::BackgroundRole && m.Simulated)
        return QColor(246, 226, 240);
    if (role == Qt::ToolTipRole && m.Simulated)
        return Simulated::dataText() + QStringLiteral("：由模擬儀器產生，並非真實測量");
    return {};
}

QVariant MeasurementRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("No");
    case 1:
        return QStringLiteral("檢測日期");
    case 2:
        return QStringLiteral("時間");
    }
    return {};
}

ScoreCell balanceScoreCell(double score)
{
    // The colour follows the rounded figure. 6.96 formats as "7.0" and shows olive, not red. 9.96
    // formats as "10.0" and gets the bracketed blue cell.
    const QString text = Format::f3_1(score).trimmed();
    if (text == QLatin1String("10.0"))
        return {QStringLiteral("[10.0]"), QColor(Qt::blue)};
    const double shown = text.toDouble();
    const QColor colour = shown < 7.0   ? QColor(Qt::red)
                          : shown < 8.0 ? QColor(128, 128, 0)
                                        : QColor(53, 210, 45);
    return {text, colour};
}

ScoreCell qualityScoreCell(double score)
{
    // Scores of 0 or less, negatives included, show as "0.0" and so fall in the red band.
    const QString text = score > 0 ? Format::f3_1(score).trimmed() : QStringLiteral("0.0");
    const double shown = text.toDouble();
    const QColor colour = shown < 60   ? QColor(Qt::red)
                          : shown < 80 ? QColor(128, 128, 0)
                                       : QColor(53, 210, 45);
    return {text, colour};
}

PartsBar::PartsBar(int parts, QWidget* parent) : QWidget(parent), parts_(std::max(1, parts))
{
    setMinimumHeight(12);
}

void PartsBar::setValue(int filled, const QColor& colour)
{
    filled_ = std::clamp(filled, 0, parts_);
    colour_ = colour;
    update();
}

QSize PartsBar::sizeHint() const
{
    return {300, 14};
}

void PartsBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(64, 64, 64));
    // The inner width is shared equally among the parts. For a 302-pixel widget with 10 parts, w
    // is 30, cells start at 1.5, 31.5, and so on, and each is 29 wide, leaving a one-pixel dark
    // gap between cells.
    const double w = double(width() - 2) / parts_;
    for (int i = 0; i < parts_; ++i) {
        const QRectF cell(1 + i * w + 0.5, 2, std::max(1.0, w - 1), height() - 4);
        p.fillRect(cell, i < filled_ ? colour_ : QColor(96, 96, 96));
    }
}

} // namespace vyra
