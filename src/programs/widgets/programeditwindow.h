#pragma once

#include "core/records.h"

#include <QDialog>
#include <QSqlDatabase>

#include <array>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vyra {

class ProgramPhotoView;

// "專家療程異動": one expert program's number, name, photo, description and
// its four linked functions. In mode New it adds a program under a number
// no other program has (letter case ignored); in mode Change it rewrites
// every field of the current program except its number.
class ProgramEditWindow final : public QDialog
{
    Q_OBJECT
public:
    enum class Mode
    {
        New,
        Change
    };

    ProgramEditWindow(QSqlDatabase db, Mode mode, const ExpertProgram& current,
                      std::function<void(int cue)> playSoundCue, QWidget* parent = nullptr);

    // The program number the list moves to afterwards: the new program's
    // after a creation, else the current one's.
    QString programNo() const { return programNo_; }

    // "儲存資料": true when stored (the window then closes).
    bool save();
    // "異  動": loads a picture file; a file that is no picture is refused
    // and the photo stays.
    void loadPhoto();
    void clearPhoto();
    void testLink(int k);
    void chooseProgram(int k);
    void chooseParameter(int k);

    QPushButton* saveButton() const { return saveButton_; }

private:
    ExpertProgram fromWindow() const;
    void refreshSaveButton();
    void showPhoto();

    QSqlDatabase db_;
    Mode mode_;
    ExpertProgram current_;
    std::function<void(int)> playSoundCue_;
    QString programNo_;
    QByteArray photo_;

    QLineEdit* numberBox_ = nullptr;
    QLineEdit* nameBox_ = nullptr;
    ProgramPhotoView* photoView_ = nullptr;
    QCheckBox* scaleBox_ = nullptr;
    QPlainTextEdit* descriptionBox_ = nullptr;
    std::array<QCheckBox*, 4> enableBoxes_{};
    std::array<QLineEdit*, 4> scrpBoxes_{};
    std::array<QLineEdit*, 4> prgBoxes_{};
    std::array<QLineEdit*, 4> parmBoxes_{};
    QPushButton* saveButton_ = nullptr;
};

} // namespace vyra
