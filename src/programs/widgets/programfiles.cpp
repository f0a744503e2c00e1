/*
 * Picks files either from a queue of prepared answers or, when the queue is empty, from the
 * standard open dialog. It also draws a program photo inside a framed box, either stretched or at
 * its own pixel size.
 */
#include "programs/widgets/programfiles.h"

#include <QDir>
#include <QFileDialog>
#include <QPainter>

namespace vyra {

namespace {
QStringList& nextChosen()
{
    // The queue lives for the whole program and is shared by every call to chooseProgramFile.
    static QStringList names;
    return names;
}
} // namespace

void setNextChosenFiles(const QStringList& names)
{
    nextChosen() = names;
}

QString chooseProgramFile(QWidget* parent, const QString& caption, const QString& filter)
{
    // Queued names are used once each, first in first out, and an empty queued name is returned as
    // it is.
    if (!nextChosen().isEmpty())
        return nextChosen().takeFirst();
    return QFileDialog::getOpenFileName(parent, caption, QDir::homePath(), filter);
}

ProgramPhotoView::ProgramPhotoView(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setObjectName(QStringLiteral("photo"));
}

void ProgramPhotoView::setPhoto(const QImage& photo)
{
    photo_ = photo;
    update();
}

void ProgramPhotoView::setOwnSize(bool ownSize)
{
    ownSize_ = ownSize;
    update();
}

void ProgramPhotoView::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (photo_.isNull())
        return;
    QPainter p(this);
    const QRect r = contentsRect();
    // Clipping keeps an own-size photo larger than the frame from painting over the border. In the
    // stretched case the photo fills the contents rectangle without keeping its aspect ratio.
    p.setClipRect(r);
    if (ownSize_)
        p.drawImage(r.topLeft(), photo_);
    else
        p.drawImage(r, photo_);
}

} // namespace vyra
