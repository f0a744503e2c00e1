#pragma once

#include "core/records.h"
#include "core/widgets/datebox.h"

#include <QDialog>
#include <QSqlDatabase>

#include <functional>

class QAction;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QStatusBar;

namespace vyra {

// SubjectEditWindow, "受測者資料異動": adds or changes one subject. The caller reads
// stored() and storedSubject() after the window has closed.
class SubjectEditWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Mode
    {
        Change = 1,     // the browse window's current subject
        Add = 2,        // a new subject from the browse window
        AddForSave = 3, // a new subject from the save window
    };

    // `current` is the subject to change (mode 1); in the add modes only its
    // sex is used, as the preset of the sex buttons.
    SubjectEditWindow(Mode mode, QSqlDatabase db, const SubjectRecord& current,
                      std::function<void(int cue)> playSoundCue, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    // True when the window stored a subject (new or changed).
    bool stored() const { return stored_; }
    // The subject as stored, with its row identity.
    const SubjectRecord& storedSubject() const { return result_; }

    // "儲  存": stores and closes, or refuses a duplicate number and stays.
    void store();
    // "    離  開    ": closes without storing.
    void leave();

    QAction* saveAction() const { return saveAction_; }
    QLineEdit* numberBox() const { return number_; }
    QLineEdit* nameBox() const { return name_; }
    QCheckBox* birthdayBox() const { return birthdayBox_; }
    DateBox* birthdayPicker() const { return birthday_; }
    QLineEdit* addressBox() const { return address_; }
    QLineEdit* emailBox() const { return email_; }
    QLineEdit* telephoneBox() const { return telephone_; }
    QLineEdit* mobileBox() const { return mobile_; }
    QLineEdit* faxBox() const { return fax_; }
    QRadioButton* maleButton() const { return male_; }
    QRadioButton* femaleButton() const { return female_; }
    QPlainTextEdit* notesBox() const { return notes_; }
    QString statusText() const;

    // The text of the refusal of a number that another subject holds.
    static QString duplicateMessage(const QString& holderName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void fill(const SubjectRecord& current);
    SubjectRecord collect() const;
    void updateSaveAction();
    void showFailure(const QString& detail);

    Mode mode_;
    QSqlDatabase db_;
    SubjectRecord original_;
    SubjectRecord result_;
    std::function<void(int)> playSoundCue_;
    bool stored_ = false;
    bool pickerPresetToday_ = false;

    QAction* saveAction_ = nullptr;
    QAction* leaveAction_ = nullptr;
    QLineEdit* number_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* birthdayBox_ = nullptr;
    DateBox* birthday_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* telephone_ = nullptr;
    QLineEdit* mobile_ = nullptr;
    QLineEdit* fax_ = nullptr;
    QRadioButton* male_ = nullptr;
    QRadioButton* female_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QStatusBar* status_ = nullptr;
};

} // namespace vyra
