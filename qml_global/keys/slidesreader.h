#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTimer;

// Walks through the images and videos of one folder for a slideshow view, in name order. An image stays
// `timeout` seconds; after a video the view calls getNextFile(). At the end of the list the folder is read
// again, so files added or removed meanwhile are picked up; a folder without a supported file is polled every
// `timeout` seconds. GUI thread only.
class SlidesReader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl imageFilePath READ imageFilePath WRITE setImageFilePath NOTIFY imageFilePathChanged)
    Q_PROPERTY(QUrl videoFilePath READ videoFilePath WRITE setVideoFilePath NOTIFY videoFilePathChanged)
    Q_PROPERTY(bool isImage READ isImage WRITE setIsImage NOTIFY isImageChanged)

public:
    explicit SlidesReader(QObject* parent = nullptr);

    QUrl imageFilePath() const { return imageFilePath_; }
    void setImageFilePath(const QUrl& value);
    QUrl videoFilePath() const { return videoFilePath_; }
    void setVideoFilePath(const QUrl& value);
    bool isImage() const { return isImage_; }
    void setIsImage(bool value);

    int timeout() const { return timeout_; }
    void setTimeout(int seconds) { timeout_ = seconds; }
    QString filesPath() const { return filesPath_; }
    // Read at the next start() or when the show wraps around.
    void setFilesPath(const QString& path) { filesPath_ = path; }

    // Reads the folder's supported files; false (and the timer stopped) when the folder is not there.
    bool fillFilesList();

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

signals:
    void nextFileInList();
    void imageFilePathChanged();
    void videoFilePathChanged();
    void isImageChanged();

public slots:
    void getNextFile();

private slots:
    void onTimerTimeout();

private:
    QTimer* timer_ = nullptr;
    QStringList files_;
    int currentIndex_ = -1;
    int timeout_ = 5;
    QString filesPath_;
    QUrl imageFilePath_;
    QUrl videoFilePath_;
    bool isImage_ = true;
    QList<QByteArray> imageFormats_;
    const QList<QByteArray> videoFormats_{"mp4", "mpg", "mpeg", "avi", "mts", "mkv"};
};
