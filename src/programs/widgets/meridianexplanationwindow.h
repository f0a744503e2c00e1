#pragma once

#include "programs/meridianexplanation.h"

#include <QClipboard>
#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QScrollArea;
class QTabWidget;

namespace vyra {

// "經絡圖示解說": a reference book of the twelve meridians. For the meridian
// chosen in the list it shows the attributes, the measuring, sedation and
// tonification points, the drawing and every advice text of the meridian's
// row, without regard to any measurement. The texts can be read and selected
// but not copied out: a key or mouse button released in a pane empties the
// clipboard and the selection that a middle click pastes.
class MeridianExplanationWindow final : public QDialog
{
    Q_OBJECT
public:
    // Reads the advice row of a meridian (1..12); nothing when it has none.
    using AdviceSource = std::function<std::optional<AdviceRow>(int meridian)>;

    explicit MeridianExplanationWindow(AdviceSource advice, QWidget* parent = nullptr);

    // Shows meridian m (1..12) in every field and pane.
    void showMeridian(int m);
    int shownMeridian() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* addPane(QWidget* page, const QString& name, const QString& caption);
    void fill(QPlainTextEdit* pane, const QString& text);
    // Empties the clipboard and, where the platform has one, the selection.
    void emptyClipboard();
    // Empties the selection when this program has just put something there.
    void takeBackSelection(QClipboard::Mode mode);

    AdviceSource advice_;
    int shown_ = 0;
    QListWidget* list_ = nullptr;
    std::array<QLineEdit*, 5> attributes_{};
    std::array<QLineEdit*, 3> points_{};
    QTabWidget* pages_ = nullptr;
    QScrollArea* pictureArea_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* status_ = nullptr;
    // "經絡資料", "良導絡資料", "醫方資料", "養生資料" in order, top to bottom.
    QPlainTextEdit* general_ = nullptr;
    QPlainTextEdit* excess_ = nullptr;
    QPlainTextEdit* deficiency_ = nullptr;
    QPlainTextEdit* ryodorakuExcess_ = nullptr;
    QPlainTextEdit* ryodorakuDeficiency_ = nullptr;
    QPlainTextEdit* prescriptionExcess_ = nullptr;
    QPlainTextEdit* prescriptionDeficiency_ = nullptr;
    QPlainTextEdit* dietExcess_ = nullptr;
    QPlainTextEdit* dietDeficiency_ = nullptr;
};

} // namespace vyra
