#pragma once

#include <QDialog>

namespace vyra {

// "列印": shown without blocking while a report is printed. "中斷列印" sets
// the abort flag that the printing loop checks at its next step.
class PrintAbortWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PrintAbortWindow(QWidget* parent = nullptr);
    void begin(); // show and clear the flag
    void end();   // hide
    bool aborted() const { return aborted_; }

Q_SIGNALS:
    void abortRequested();

private:
    bool aborted_ = false;
};

} // namespace vyra
