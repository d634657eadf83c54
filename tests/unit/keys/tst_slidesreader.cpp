// The slides reader on a real folder: unsupported files, capital suffixes, the first image and a switch to a
// video, a one-file folder, a file deleted while the show runs, a missing folder.

#include "slidesreader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestSlidesReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir_;

    QString put(const QString& name)
    {
        QFile file(dir_.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        return QFileInfo(file).absoluteFilePath();
    }

    static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }

private slots:
    void init()
    {
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(dir_.path()));
    }

    void unsupportedFilesOnlyThenPolled()
    {
        put(QStringLiteral("notes.txt"));
        put(QStringLiteral("plan.doc"));
        SlidesReader reader;
        reader.setFilesPath(dir_.path());
        reader.setTimeout(1);
        QSignalSpy image(&reader, &SlidesReader::imageFilePathChanged);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^slides .*notes.txt not support$")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^slides .*plan.doc not support$")));
        reader.start();
        QCOMPARE(image.count(), 0);
        QTimer* timer = reader.findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(!timer->isActive());

        // Asked for the next file: the folder is read again and then polled until a supported file comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not support$")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not support$")));
        reader.getNextFile();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        const QString slide = put(QStringLiteral("slide.png"));
        for (int i = 0; i < 2; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not support$")));
        QVERIFY(image.wait(5000));
        QCOMPARE(reader.imageFilePath(), url(slide));
        QVERIFY(reader.isImage());
    }

    void capitalSuffixesCount()
    {
        const QString png = put(QStringLiteral("A.PNG"));
        const QString bmp = put(QStringLiteral("B.Bmp"));
        const QString video = put(QStringLiteral("C.MP4"));
        SlidesReader reader;
        reader.setFilesPath(dir_.path());
        reader.start();
        QCOMPARE(reader.imageFilePath(), url(png));
        reader.getNextFile();
        QCOMPARE(reader.imageFilePath(), url(bmp));
        reader.getNextFile();
        QCOMPARE(reader.videoFilePath(), url(video));
        QVERIFY(!reader.isImage());
    }

    void imagesAndVideosInTurn()
    {
        const QString first = put(QStringLiteral("1.png"));
        const QString video = put(QStringLiteral("2.mkv"));
        const QString third = put(QStringLiteral("3.png"));
        SlidesReader reader;
        reader.setFilesPath(dir_.path());
        reader.setTimeout(1);
        QSignalSpy isImage(&reader, &SlidesReader::isImageChanged);
        QSignalSpy image(&reader, &SlidesReader::imageFilePathChanged);
        QSignalSpy next(&reader, &SlidesReader::nextFileInList);
        QTimer* timer = reader.findChild<QTimer*>();

        // The first file an image: isImage was already true.
        reader.start();
        QCOMPARE(reader.imageFilePath(), url(first));
        QCOMPARE(image.count(), 1);
        QCOMPARE(isImage.count(), 0);
        QVERIFY(timer->isActive());

        // The image's time is up: the video, and the view is told; no timer while it plays.
        QVERIFY(next.wait(5000));
        QCOMPARE(reader.videoFilePath(), url(video));
        QVERIFY(!reader.isImage());
        QCOMPARE(isImage.count(), 1);
        QVERIFY(!timer->isActive());

        // The video has played: the next image, then round to the first again.
        reader.getNextFile();
        QCOMPARE(reader.imageFilePath(), url(third));
        QCOMPARE(isImage.count(), 2);
        const QString added = put(QStringLiteral("0.png"));
        QVERIFY(image.wait(5000));
        QCOMPARE(reader.imageFilePath(), url(added)); // the folder was read again at the end
        reader.stop();
        QVERIFY(!timer->isActive());
    }

    void oneFileFolderRestartsTheTimer()
    {
        const QString only = put(QStringLiteral("only.png"));
        SlidesReader reader;
        reader.setFilesPath(dir_.path());
        reader.setTimeout(1);
        QSignalSpy image(&reader, &SlidesReader::imageFilePathChanged);
        QTimer* timer = reader.findChild<QTimer*>();
        QSignalSpy ticks(timer, &QTimer::timeout);
        reader.start();
        QCOMPARE(image.count(), 1);
        QVERIFY(ticks.wait(5000));
        // The same image again: no change to say, but its time starts over.
        QCOMPARE(reader.imageFilePath(), url(only));
        QCOMPARE(image.count(), 1);
        QVERIFY(timer->isActive());
        QVERIFY(ticks.wait(5000));
        QVERIFY(timer->isActive());
    }

    void deletedFileSkippedAtItsTurn()
    {
        put(QStringLiteral("1.png"));
        const QString gone = put(QStringLiteral("2.png"));
        const QString third = put(QStringLiteral("3.png"));
        SlidesReader reader;
        reader.setFilesPath(dir_.path());
        reader.start();
        QVERIFY(QFile::remove(gone));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^file .*2\\.pngnot found$")));
        reader.getNextFile();
        QCOMPARE(reader.imageFilePath(), url(third));
        // Dropped from the list: the round goes 3 -> 1.
        reader.getNextFile();
        QVERIFY(reader.imageFilePath().path().endsWith(QStringLiteral("/1.png")));
    }

    void missingFolderStopsTheShow()
    {
        SlidesReader reader;
        QTest::ignoreMessage(QtWarningMsg, "empty path to slides");
        QVERIFY(!reader.fillFilesList());
        const QString missing = dir_.filePath(QStringLiteral("missing"));
        reader.setFilesPath(missing);
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("path to slides %1 not exists").arg(missing)));
        reader.start();
        QCOMPARE(reader.imageFilePath(), QUrl());

        // A running show whose folder goes away stops at the wrap-around.
        put(QStringLiteral("1.png"));
        reader.setFilesPath(dir_.path());
        reader.setTimeout(1);
        reader.start();
        QTimer* timer = reader.findChild<QTimer*>();
        QVERIFY(timer->isActive());
        QVERIFY(QDir(dir_.path()).removeRecursively());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not exists$")));
        reader.getNextFile();
        QVERIFY(!timer->isActive());
    }
};

QTEST_MAIN(TestSlidesReader)
#include "tst_slidesreader.moc"
