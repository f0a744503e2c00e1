#pragma once

// Small parts of the analysis window: the measurement list model and the
// segmented bar of the index rows.

#include "core/records.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QWidget>

#include <vector>

namespace vyra {

// The subject's measurements as the analysis window lists them: "No" (the
// row's number, "*" in front when a value is missing), "檢測日期", "時間".
class MeasurementRowsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const std::vector<MeasurementRecord>* rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const std::vector<MeasurementRecord>* rows_ = nullptr;
};

// How a cell of the analysis grids reads: its text and its colour.
struct ScoreCell
{
    QString text;
    QColor colour;
};
// A balance score "%3.1f": below 7.0 red, below 8.0 olive, else green;
// "10.0" shows as "[10.0]" in blue. The colour follows the shown figure.
ScoreCell balanceScoreCell(double score);
// A data quality score: "0.0" when 0 or less; below 60 red, below 80 olive,
// else green.
ScoreCell qualityScoreCell(double score);

// A bar of `parts` equal cells of which the first `filled` are coloured.
class PartsBar : public QWidget
{
    Q_OBJECT
public:
    explicit PartsBar(int parts, QWidget* parent = nullptr);
    void setValue(int filled, const QColor& colour);
    int filled() const { return filled_; }
    QColor colour() const { return colour_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int parts_;
    int filled_ = 0;
    QColor colour_;
};

} // namespace vyra
