/*
 * Edits the practice's four title texts and six external-function entries over a Settings object
 * held by reference. The constructor fills two tab pages from the settings, and the boxes are read
 * back only by save(). save() writes them into a copy, stores that copy to the settings file and
 * only then replaces the live settings. The file choosers use a one-shot preset name when one is
 * set and a file dialog otherwise. Each test button launches a program straight from the boxes.
 */
#include "practice/widgets/practicesettingswindow.h"

#include "core/widgets/icons.h"

#include "core/settings.h"
#include "core/widgets/launch.h"
#include "core/widgets/messagedialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace vyra {

namespace {
// A function-local static, so a preset outlives any one window; setNextFileName sets it and the
// next chooseFile consumes it.
std::optional<QString>& nextFileName()
{
    static std::optional<QString> n;
    return n;
}

// The hint of a box is its text and follows it while it is edited.
void hintFollowsText(QLineEdit* box)
{
    box->setToolTip(box->text());
    // The box is the connection's context, so the connection ends when the box is destroyed.
    QObject::connect(box, &QLineEdit::textChanged, box,
                     [box](const QString& t) { box->setToolTip(t); });
}
} // namespace

void PracticeSettingsWindow::setNextFileName(const QString& name)
{
    nextFileName() = name;
}

PracticeSettingsWindow::PracticeSettingsWindow(Settings& settings, QString settingsPath,
                                               QWidget* parent)
    : QDialog(parent), settings_(settings), path_(std::move(settingsPath))
{
    setObjectName(QStringLiteral("PracticeSettingsWindow"));
    setWindowTitle(QStringLiteral("用戶基本資料設定"));
    resize(860, 420);

    auto* bar = new QToolBar(this);
    Icons::styleToolBar(bar);
    QAction* saveAction = bar->addAction(Icons::toolIcon(QStringLiteral("存"), QColor(40, 150, 80)),
                                         QStringLiteral("儲存資料  "));
    saveAction->setObjectName(QStringLiteral("SaveAction"));
    saveAction->setToolTip(QStringLiteral("儲存用戶基本資料"));
    QAction* leave = bar->addAction(Icons::toolIcon(QStringLiteral("離"), QColor(120, 60, 170)),
                                    QStringLiteral("   離  開   "));
    leave->setObjectName(QStringLiteral("LeaveAction"));
    leave->setToolTip(QStringLiteral("離開基本資料異動系統"));
    // The window closes only when save succeeds. On failure, save has already shown the error, and
    // the window stays open with the edits intact.
    connect(saveAction, &QAction::triggered, this, [this] {
        if (save())
            accept();
    });
    connect(leave, &QAction::triggered, this, &QDialog::reject);

    pages_ = new QTabWidget(this);
    // Page one: the practice's texts.
    auto* textPage = new QWidget;
    auto* tg = new QGridLayout(textPage);
    const char* captions[] = {"用戶名稱1:", "用戶名稱2:", "用戶資料1:", "用戶資料2:"};
    const char* notes[] = {"(本資料將顯示在螢幕主畫面底部)", "(本資料將列印在報表抬頭的第一行)",
                           "(本資料將在列印報表時顯示在第二行) ",
                           "(本資料將在列印報表時顯示在第三行)"};
    // The four texts come from consecutive settings lines starting at SystemTitle. Row 2*i holds
    // the caption and box and row 2*i+1 the note under the box, so i = 3 uses rows 6 and 7. The
    // stretch on row 8 keeps them at the top.
    for (int i = 0; i < 4; ++i) {
        texts_[std::size_t(i)] =
            new QLineEdit(settings_.value(Settings::SystemTitle + i), textPage);
        texts_[std::size_t(i)]->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        tg->addWidget(new QLabel(QString::fromUtf8(captions[i]), textPage), 2 * i, 0);
        tg->addWidget(texts_[std::size_t(i)], 2 * i, 1);
        tg->addWidget(new QLabel(QString::fromUtf8(notes[i]), textPage), 2 * i + 1, 1);
    }
    tg->setRowStretch(8, 1);
    pages_->addTab(textPage, QStringLiteral("用戶資料"));
    pages_->setTabToolTip(0, QStringLiteral("用戶基本資料設定"));

    // Page two: the external functions.
    auto* fnPage = new QWidget;
    auto* fg = new QGridLayout(fnPage);
    fg->addWidget(new QLabel(QStringLiteral("說明"), fnPage), 0, 1);
    fg->addWidget(new QLabel(QStringLiteral("執行功能程式"), fnPage), 0, 2);
    fg->addWidget(new QLabel(QStringLiteral("參數與檔案"), fnPage), 0, 4);
    fg->addWidget(new QLabel(QStringLiteral("測試"), fnPage), 0, 6);
    // Row 0 holds the headings and function k takes row k: column 0 checkbox, 1 hint, 2 program, 3
    // its chooser, 4 parameter, 5 its chooser, 6 test. Row 7 takes the spare height.
    for (int k = 1; k <= 6; ++k) {
        const auto i = std::size_t(k - 1);
        enabled_[i] = new QCheckBox(QStringLiteral("程式 %1").arg(k), fnPage);
        enabled_[i]->setObjectName(QStringLiteral("Enabled%1").arg(k));
        // ExternalEnable is one flag character per function, and function k is on when character
        // k-1 is "1". With "101000", functions 1 and 3 are checked. A stored string shorter than k
        // leaves function k unchecked, since mid then returns an empty string.
        enabled_[i]->setChecked(settings_.value(Settings::ExternalEnable).mid(k - 1, 1) ==
                                QLatin1String("1"));
        hints_[i] = new QLineEdit(settings_.externalHint(k), fnPage);
        hints_[i]->setObjectName(QStringLiteral("Hint%1").arg(k));
        programs_[i] = new QLineEdit(settings_.externalProgram(k), fnPage);
        programs_[i]->setObjectName(QStringLiteral("Program%1").arg(k));
        parameters_[i] = new QLineEdit(settings_.externalParameter(k), fnPage);
        parameters_[i]->setObjectName(QStringLiteral("Parameter%1").arg(k));
        for (QLineEdit* box : {hints_[i], programs_[i], parameters_[i]})
            hintFollowsText(box);

        auto* chooseProgram = new QToolButton(fnPage);
        chooseProgram->setText(QStringLiteral("…"));
        chooseProgram->setObjectName(QStringLiteral("ChooseProgram%1").arg(k));
        chooseProgram->setToolTip(QStringLiteral("設定執行程式或功能"));
        // Each lambda captures the index i by value, so every button reaches its own row. An empty
        // result, from a cancelled dialog or an empty preset, leaves the box unchanged.
        connect(chooseProgram, &QToolButton::clicked, this, [this, i] {
            const QString f = chooseFile(
                QStringLiteral("All (*.exe *.com *.bat);;Executable File (*.exe);;"
                               "Command File (*.com);;Batch File (*.bat);;All Files (*)"));
            if (!f.isEmpty())
                programs_[i]->setText(f);
        });
        auto* chooseParameter = new QToolButton(fnPage);
        chooseParameter->setText(QStringLiteral("…"));
        chooseParameter->setObjectName(QStringLiteral("ChooseParameter%1").arg(k));
        chooseParameter->setToolTip(QStringLiteral("設定參數或外部檔案"));
        connect(chooseParameter, &QToolButton::clicked, this, [this, i] {
            const QString f = chooseFile(QStringLiteral("All Files (*)"));
            if (!f.isEmpty())
                parameters_[i]->setText(f);
        });
        auto* test = new QToolButton(fnPage);
        test->setText(QStringLiteral("測試"));
        test->setObjectName(QStringLiteral("Test%1").arg(k));
        test->setToolTip(QStringLiteral("連結功能測試"));
        connect(test, &QToolButton::clicked, this, [this, i] {
            // The test uses the trimmed box texts as they stand, whether or not the function is
            // enabled or saved.
            LaunchExternalFrom(this, programs_[i]->text().trimmed(),
                               parameters_[i]->text().trimmed());
        });

        fg->addWidget(enabled_[i], k, 0);
        fg->addWidget(hints_[i], k, 1);
        fg->addWidget(programs_[i], k, 2);
        fg->addWidget(chooseProgram, k, 3);
        fg->addWidget(parameters_[i], k, 4);
        fg->addWidget(chooseParameter, k, 5);
        fg->addWidget(test, k, 6);
    }
    fg->setColumnStretch(1, 2);
    fg->setColumnStretch(2, 2);
    fg->setColumnStretch(4, 2);
    fg->setRowStretch(7, 1);
    pages_->addTab(fnPage, QStringLiteral("外掛功能"));
    pages_->setTabToolTip(1, QStringLiteral("系統外掛執行程式設定"));
    pages_->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(pages_);
}

QString PracticeSettingsWindow::chooseFile(const QString& filter)
{
    // A preset name is used once and cleared, so the following chooser shows the dialog again.
    if (nextFileName()) {
        const QString n = *nextFileName();
        nextFileName().reset();
        return n;
    }
    return QFileDialog::getOpenFileName(this, QStringLiteral("選擇程式或文件"), QDir::homePath(),
                                        filter);
}

bool PracticeSettingsWindow::save()
{
    // Work on a copy, so that a value the file cannot hold changes nothing.
    Settings next = settings_;
    QString error;
    // put stops at the first failure: once error holds a message, later calls store nothing, so
    // the message shown is the first one. Its return value is unused, and the code relies on error
    // alone.
    auto put = [&](int line, const QString& value) {
        if (error.isEmpty() && !next.set(line, value, &error))
            return false;
        return error.isEmpty();
    };
    for (int i = 0; i < 4; ++i)
        put(Settings::SystemTitle + i, texts_[std::size_t(i)]->text());
    QString enable;
    // The flags are rebuilt from the checkboxes in order. Checking only boxes 1 and 3 gives
    // "101000", the form the constructor reads back.
    for (QCheckBox* box : enabled_)
        enable += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    put(Settings::ExternalEnable, enable);
    for (int k = 0; k < 6; ++k) {
        const auto i = std::size_t(k);
        // The hint, program and parameter lines of the six functions each run consecutively from
        // their first line. These texts are trimmed, unlike the four titles.
        put(Settings::ExternalHint1 + k, hints_[i]->text().trimmed());
        put(Settings::ExternalProgram1 + k, programs_[i]->text().trimmed());
        put(Settings::ExternalParameter1 + k, parameters_[i]->text().trimmed());
    }
    // With every value stored, the copy is written to path_, and only a successful write lets it
    // replace the live settings. A failed set and a failed write both fall through to the message
    // with error, leaving settings_ as it was.
    if (error.isEmpty() && !next.save(path_, &error)) {
        // The file was not written; keep the values as they were.
    } else if (error.isEmpty()) {
        settings_ = next;
        return true;
    }
    ShowMessageDialog(MessageKind::Error, error, this);
    return false;
}

} // namespace vyra
