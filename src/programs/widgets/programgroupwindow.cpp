/*
 * Lists the program groups in a read-only, single-row-selection table, one row per group, with
 * number and name trimmed. The index passed in selects the starting row and is kept in current_.
 * keep copies the table's current row into current_ before accepting, while the exit button
 * rejects and leaves current_ untouched. currentGroup therefore reports either the kept row or the
 * starting index.
 */
#include "programs/widgets/programgroupwindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vyra {

ProgramGroupWindow::ProgramGroupWindow(std::vector<ProgramGroup> groups, int current,
                                       QWidget* parent)
    : QDialog(parent), groups_(std::move(groups)), current_(current)
{
    setObjectName(QStringLiteral("ProgramGroupWindow"));
    setWindowTitle(QStringLiteral("療程群組異動"));
    resize(480, 420);
    auto* v = new QVBoxLayout(this);
    // The row count is fixed from the groups given at construction, and row r shows groups_[r].
    grid_ = new QTableWidget(int(groups_.size()), 2);
    grid_->setObjectName(QStringLiteral("groupGrid"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("群組編號"), QStringLiteral("群組名稱")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < int(groups_.size()); ++r) {
        grid_->setItem(r, 0, new QTableWidgetItem(groups_[size_t(r)].ProGrp.trimmed()));
        grid_->setItem(r, 1, new QTableWidgetItem(groups_[size_t(r)].ProName.trimmed()));
    }
    // An index outside the table, such as -1 or one past the end, selects no row.
    if (current_ >= 0 && current_ < grid_->rowCount())
        grid_->selectRow(current_);
    v->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* save = new QPushButton(QStringLiteral("儲存資料  "));
    save->setObjectName(QStringLiteral("saveButton"));
    auto* exit = new QPushButton(QStringLiteral("   離  開   "));
    exit->setObjectName(QStringLiteral("exitButton"));
    buttons->addWidget(save);
    buttons->addWidget(exit);
    v->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &ProgramGroupWindow::keep);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

void ProgramGroupWindow::chooseRow(int row)
{
    // chooseRow only moves the selection; current_ changes only when keep runs.
    if (row >= 0 && row < grid_->rowCount())
        grid_->selectRow(row);
}

void ProgramGroupWindow::keep()
{
    // With no current row (-1), for example in an empty table, the starting index is kept.
    if (grid_->currentRow() >= 0)
        current_ = grid_->currentRow();
    accept();
}

} // namespace vyra
