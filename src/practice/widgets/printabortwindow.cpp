/*
 * Shows a small non-modal "列印" window while analysis data prints, with a button to abort. begin()
 * clears the abort flag and shows the window. The button sets the flag, emits abortRequested and
 * hides the window, and end() hides it otherwise.
 */
#include "practice/widgets/printabortwindow.h"

#include "core/widgets/placement.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vyra {

PrintAbortWindow::PrintAbortWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintAbortWindow"));
    setWindowTitle(QStringLiteral("列印"));
    setFixedSize(284, 104);
    setPlacement(this, Placement::CentredOnScreen);
    setModal(false);
    auto* text = new QLabel(QStringLiteral("分析資料列印中...."), this);
    text->setAlignment(Qt::AlignCenter);
    auto* button = new QPushButton(QStringLiteral("中斷列印"), this);
    button->setObjectName(QStringLiteral("AbortButton"));
    connect(button, &QPushButton::clicked, this, [this] {
        aborted_ = true;
        Q_EMIT abortRequested();
        end();
    });
    auto* l = new QVBoxLayout(this);
    l->addWidget(text);
    l->addWidget(button, 0, Qt::AlignCenter);
}

void PrintAbortWindow::begin()
{
    aborted_ = false;
    show();
    raise();
}

void PrintAbortWindow::end()
{
    hide();
}

} // namespace vyra
