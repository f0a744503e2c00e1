#pragma once

#include "core/records.h"

#include <QDialog>

#include <vector>

class QTableWidget;

namespace vyra {

// "療程群組異動": the program groups, read only. "儲存資料" keeps the chosen
// group as the current one; "離  開" returns to the group that was current
// when the window opened.
class ProgramGroupWindow final : public QDialog
{
    Q_OBJECT
public:
    ProgramGroupWindow(std::vector<ProgramGroup> groups, int current, QWidget* parent = nullptr);

    // The current group's index in the list (-1: none).
    int currentGroup() const { return current_; }
    void chooseRow(int row);
    void keep();

private:
    std::vector<ProgramGroup> groups_;
    int current_ = -1;
    QTableWidget* grid_ = nullptr;
};

} // namespace vyra
