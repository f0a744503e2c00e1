#pragma once

#include <QDialog>

namespace vyra {

// "關於版本": the branding texts and the instrument's identity and usage
// counter, read by the caller when the box is shown.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    AboutBox(const QString& serialNumber, const QString& hardwareVersion, quint32 usageCounter,
             QWidget* parent = nullptr);
    static QString counterText(quint32 counter); // "[    1,234 ]"

    void accept() override;
};

} // namespace vyra
