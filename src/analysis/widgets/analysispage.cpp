/*
 * Builds, colours and formats the labels the analysis pages share, and ties a list view's
 * highlight colour to the measurement row made current through state.rowSelection. Every view of
 * the list connects to the same selection model, so each one recolours whenever any of them moves
 * the current row.
 */
#include "analysis/widgets/analysispage.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLabel>

namespace vyra::analysislook {

QLabel* label(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

void setColour(QLabel* l, const QColor& c, bool bold)
{
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
}

QString oneDecimal(double v)
{
    return QString::asprintf("%.1f", v);
}

} // namespace vyra::analysislook

namespace vyra {

void connectRowHighlight(QAbstractItemView* view, AnalysisState& state)
{
    QObject::connect(state.rowSelection, &QItemSelectionModel::currentRowChanged, view,
                     [view, &state](const QModelIndex& current) {
                         // The row comes from the shared selection and may be -1 when it clears.
                         // Rows outside state.rows leave the palette unchanged.
                         const int row = current.row();
                         if (row < 0 || row >= int(state.rows.size()))
                             return;
                         const bool complete = state.rows[std::size_t(row)].isComplete();
                         QPalette pal = view->palette();
                         pal.setColor(QPalette::Highlight,
                                      complete ? QColor(Qt::blue) : QColor(Qt::red));
                         pal.setColor(QPalette::HighlightedText, Qt::white);
                         view->setPalette(pal);
                     });
}

} // namespace vyra
