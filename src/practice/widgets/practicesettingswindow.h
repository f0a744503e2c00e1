#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace vyra {

class Settings;

// "用戶基本資料設定": the practice's texts and the six external functions.
// Nothing changes, in memory or on disk, until "儲存資料  ".
class PracticeSettingsWindow : public QDialog
{
    Q_OBJECT
public:
    PracticeSettingsWindow(Settings& settings, QString settingsPath, QWidget* parent = nullptr);

    // Tests choose files without a person: the next chooser returns this
    // name (an empty name acts as cancel) instead of showing a dialog.
    static void setNextFileName(const QString& name);

    // Saves the window's values into the settings and the file. False, with
    // a message shown, when a value cannot be stored.
    bool save();

private:
    QString chooseFile(const QString& filter);

    Settings& settings_;
    QString path_;
    QTabWidget* pages_ = nullptr;
    std::array<QLineEdit*, 4> texts_{};
    std::array<QCheckBox*, 6> enabled_{};
    std::array<QLineEdit*, 6> hints_{};
    std::array<QLineEdit*, 6> programs_{};
    std::array<QLineEdit*, 6> parameters_{};
};

} // namespace vyra
