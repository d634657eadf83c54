/*
 * Keeps the encoded picture bytes in memory under one mutex and decodes them anew at each request.
 */
#include "keyphotoimageprovider.h"

#include <QImage>
#include <QMutexLocker>

KeyPhotoImageProvider::KeyPhotoImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{}

bool KeyPhotoImageProvider::contains(const QString& photoId) const
{
    QMutexLocker lock(&mutex_);
    return images_.contains(photoId);
}

void KeyPhotoImageProvider::insert(const QString& photoId, const QByteArray& image)
{
    QMutexLocker lock(&mutex_);
    images_.insert(photoId, image);
}

QImage KeyPhotoImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QByteArray bytes;
    {
        // Held only while the byte array is taken, which shares its data; decoding and scaling
        // then run without blocking insert() or contains().
        QMutexLocker lock(&mutex_);
        bytes = images_.value(id);
    }
    // An unknown id leaves the bytes empty, which decodes to a null image.
    QImage image = QImage::fromData(bytes);
    if (!image.isNull() && requestedSize.isValid())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}
