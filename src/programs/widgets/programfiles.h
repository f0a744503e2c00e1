#pragma once

// The file choosers of the program editor and the photo frame it shares with
// the analysis window.

#include <QFrame>
#include <QImage>
#include <QString>
#include <QStringList>

namespace vyra {

// Asks for a file to open, starting in the home folder. Tests queue the
// answers with setNextChosenFiles (an empty name stands for "cancelled").
QString chooseProgramFile(QWidget* parent, const QString& caption, const QString& filter);
void setNextChosenFiles(const QStringList& names);

// The photo of a program: stretched to the frame, or at its own pixel size
// from the top left corner when `ownSize`.
class ProgramPhotoView final : public QFrame
{
    Q_OBJECT
public:
    explicit ProgramPhotoView(QWidget* parent = nullptr);
    void setPhoto(const QImage& photo);
    void setOwnSize(bool ownSize);
    const QImage& photo() const { return photo_; }
    bool ownSize() const { return ownSize_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage photo_;
    bool ownSize_ = false;
};

} // namespace vyra
