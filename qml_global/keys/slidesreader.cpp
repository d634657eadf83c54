/*
 * Steps through the images and videos of a folder in name order, round after round, and reads the
 * folder again at the end of each round, so that added files turn up. getNextFile() makes every
 * step: after an image the timer calls it, after a video the view has to.
 */
#include "slidesreader.h"

#include "propertysetter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

namespace {
QByteArray lowerSuffix(const QString& path)
{
    // Qt lists its image formats in lower case, so the suffix of "A.JPG" has to become "jpg" to
    // match.
    return QFileInfo(path).suffix().toLower().toUtf8();
}
} // namespace

SlidesReader::SlidesReader(QObject* parent)
    : QObject(parent)
    , timer_(new QTimer(this))
    , imageFormats_(QImageReader::supportedImageFormats())
{
    connect(timer_, &QTimer::timeout, this, &SlidesReader::onTimerTimeout);
}

void SlidesReader::setImageFilePath(const QUrl& value)
{
    varo::setProperty(this, imageFilePath_, value, &SlidesReader::imageFilePathChanged);
}

void SlidesReader::setVideoFilePath(const QUrl& value)
{
    varo::setProperty(this, videoFilePath_, value, &SlidesReader::videoFilePathChanged);
}

void SlidesReader::setIsImage(bool value)
{
    varo::setProperty(this, isImage_, value, &SlidesReader::isImageChanged);
}

// False means that there is no folder to read, and the timer is stopped; a folder without usable
// files still gives true.
bool SlidesReader::fillFilesList()
{
    files_.clear();
    if (filesPath_.isEmpty()) {
        qWarning() << "empty path to slides";
        if (timer_->isActive())
            timer_->stop();
        return false;
    }
    const QDir dir(filesPath_);
    if (!dir.exists()) {
        qWarning().noquote().nospace() << "path to slides " << filesPath_ << " not exists";
        if (timer_->isActive())
            timer_->stop();
        return false;
    }
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QByteArray suffix = entry.suffix().toLower().toUtf8();
        if (imageFormats_.contains(suffix) || videoFormats_.contains(suffix))
            files_.append(entry.absoluteFilePath());
        else
            qWarning().noquote().nospace() << "slides " << entry.absoluteFilePath() << " not support";
    }
    return true;
}

void SlidesReader::getNextFile()
{
    ++currentIndex_;
    // With three files the index goes from 2 to 3, then to -1 for the reload, and on to 0.
    while (currentIndex_ >= files_.size()) {
        currentIndex_ = -1;
        if (!fillFilesList())
            return;
        if (files_.isEmpty()) {
            // An empty folder is looked at again after one interval instead of in a tight loop.
            timer_->start(timeout_ * 1000);
            return;
        }
        ++currentIndex_;
    }
    const QString file = files_.at(currentIndex_);
    if (!QFileInfo::exists(file)) {
        qWarning().noquote().nospace() << "file " << file << "not found";
        // The next file moves into the freed place, so the index steps back first: with 1 removed
        // it goes to 0, and the call below returns to 1.
        files_.removeAt(currentIndex_);
        --currentIndex_;
        getNextFile();
        return;
    }
    if (imageFormats_.contains(lowerSuffix(file))) {
        setIsImage(true);
        setImageFilePath(QUrl::fromLocalFile(file));
        timer_->start(timeout_ * 1000);
    } else {
        // The view asks for the next file when the video has played.
        setIsImage(false);
        setVideoFilePath(QUrl::fromLocalFile(file));
        emit nextFileInList();
    }
}

void SlidesReader::onTimerTimeout()
{
    // The timer repeats by default; left running, an image's interval would cut into a video that
    // follows it.
    timer_->stop();
    getNextFile();
}

void SlidesReader::start()
{
    // The index is not reset here, so a start after stop() goes on from the position after the
    // last file shown.
    fillFilesList();
    if (!files_.isEmpty())
        getNextFile();
}

void SlidesReader::stop()
{
    if (timer_->isActive())
        timer_->stop();
}
