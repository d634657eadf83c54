#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

// The key desk's portraits as "image://keyphoto/<photo id>": the desk hands in the bytes it read from the
// database, the scene asks by id. No file is written. Any thread may ask.
class KeyPhotoImageProvider : public QQuickImageProvider
{
    Q_OBJECT

public:
    KeyPhotoImageProvider();

    static QString providerId() { return QStringLiteral("keyphoto"); }

    bool contains(const QString& photoId) const;
    void insert(const QString& photoId, const QByteArray& image);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    mutable QMutex mutex_;
    QHash<QString, QByteArray> images_;
};
