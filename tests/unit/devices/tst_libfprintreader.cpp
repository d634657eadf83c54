// The libfprint fingerprint reader against the library's own virtual image reader, fed through its socket as
// the library's tests feed it: placed fingers arrive as newFingerImageData in the form the "sonda" plug-in
// reads (genuine takes match, an impostor does not), a scan the reader asks to repeat is no error, and an
// unplugged, failing or missing reader is reported once per outage and opened again when it is back.

#include "ivarofingertemplateplugin.h"
#include "libfprintfingerreaderbackend.h"
#include "localsettingsfolder.h"
#include "syntheticfinger.h"
#include "varo.h"
#include "varofingerreader.h"
#include "virtualfingerprintsocket.h"

#include <QBuffer>
#include <QImage>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// libfprint's error codes (FpDeviceError, FpDeviceRetry) as the virtual reader takes them.
constexpr int deviceErrorBusy = 4;
constexpr int deviceErrorProto = 5;
constexpr int retryCenterFinger = 2;
} // namespace

class TestLibfprintReader : public QObject
{
    Q_OBJECT

private:
    LocalSettingsFolder folder_;
    QPluginLoader sondaLoader_{QStringLiteral(VARO_BIN_DIR "/plugins/libsonda.so")};
    IVaroFingerTemplatePlugin* sonda_ = nullptr;
    int sockets_ = 0;
    // The library's virtual reader stands in for a real one; only a test may allow it.
    static constexpr char testSettings[] =
        "[finger_reader]\ntype=libfprint\ndevice=virtual_image\nreopen_ms=200\ntest_allow_virtual=true\n";

    // A fresh socket path for the virtual reader, so that no listener of an earlier test answers.
    QString useNewSocket()
    {
        const QString path = folder_.filePath(QStringLiteral("virtual-image-%1.socket").arg(++sockets_));
        qputenv("FP_VIRTUAL_IMAGE", QFile::encodeName(path));
        return path;
    }

    static QImage imageOf(const QByteArray& bmp)
    {
        QImage image;
        image.loadFromData(bmp, "BMP");
        return image;
    }

    QByteArray templateOf(const QByteArray& image)
    {
        int quality = 0;
        return sonda_->createTemplate(QStringLiteral("sonda"), image, Varo::RightThumb, &quality);
    }

    // Places `image` on the reader and waits for the backend to hand it on.
    static bool place(VirtualFingerprintSocket& socket, const QImage& image, QSignalSpy& images)
    {
        const int before = images.count();
        if (!socket.sendImage(image))
            return false;
        return QTest::qWaitFor([&] { return images.count() > before; }, 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder_.initialize());
        QVERIFY(folder_.write(testSettings));
        QVERIFY2(sondaLoader_.load(), qPrintable(sondaLoader_.errorString()));
        sonda_ = qobject_cast<IVaroFingerTemplatePlugin*>(sondaLoader_.instance());
        QVERIFY(sonda_);
    }

    void cleanup() { QVERIFY(folder_.write(testSettings)); }

    // Without the test setting the virtual reader is never opened, named or found first: its socket, made
    // when the library opens it, never appears, and the refusal is reported once.
    void aVirtualReaderIsRefusedUnlessATestAllowsIt_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("named") << QByteArray("[finger_reader]\ntype=libfprint\ndevice=virtual_image\n"
                                             "reopen_ms=200\n");
        QTest::newRow("first found") << QByteArray("[finger_reader]\ntype=libfprint\nreopen_ms=200\n");
        QTest::newRow("allowance off") << QByteArray("[finger_reader]\ntype=libfprint\ndevice=virtual_image\n"
                                                     "reopen_ms=200\ntest_allow_virtual=false\n");
    }

    void aVirtualReaderIsRefusedUnlessATestAllowsIt()
    {
        QFETCH(QByteArray, settings);
        const QString path = useNewSocket();
        QVERIFY(folder_.write(settings));
        LibfprintFingerReaderBackend backend;
        QSignalSpy errors(&backend, &LibfprintFingerReaderBackend::readerError);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("virtual reader virtual_image is refused")));
        backend.start();
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 10000);
        const QString text = errors.at(0).at(0).toString();
        QVERIFY2(text.contains(QLatin1String("virtual reader virtual_image is refused")), qPrintable(text));
        QVERIFY(!backend.isCapturing());
        QVERIFY(!QFile::exists(path));
        backend.stop();

        // The same library and socket with the test setting: the reader opens.
        QVERIFY(folder_.write(testSettings));
        LibfprintFingerReaderBackend allowed;
        allowed.start();
        QTRY_VERIFY_WITH_TIMEOUT(allowed.isCapturing(), 10000);
        QVERIFY(QFile::exists(path));
    }

    void fingersArriveAsImagesTheTemplatePluginReads()
    {
        const QString path = useNewSocket();
        VaroFingerReader* reader = VaroFingerReader::instance();
        reader->configure();
        QCOMPARE(reader->currentFingerReader(), int(VaroFingerReader::LibfprintReader));
        QSignalSpy images(reader, &VaroFingerReader::newFingerImageData);
        QSignalSpy errors(reader, &VaroFingerReader::fingerReaderError);
        reader->startListen();

        VirtualFingerprintSocket socket;
        QVERIFY2(socket.connectTo(path), qPrintable(socket.errorString()));
        const QImage genuine = SyntheticFinger::image(QStringLiteral("guard1-right-thumb"), 0);
        const QImage genuineAgain = SyntheticFinger::image(QStringLiteral("guard1-right-thumb"), 1);
        const QImage impostor = SyntheticFinger::image(QStringLiteral("visitor-1-right-thumb"), 0);
        for (const QImage& image : {genuine, genuineAgain, impostor})
            QVERIFY(place(socket, image, images));
        reader->stopListen();
        QCOMPARE(images.count(), 3);
        QCOMPARE(errors.count(), 0);

        // Each image is the reader's picture itself: 8-bit grey, its size, a resolution in the header.
        QList<QByteArray> templates;
        const QList<QImage> sent{genuine, genuineAgain, impostor};
        for (int i = 0; i < images.count(); ++i) {
            const QByteArray bytes = images.at(i).at(0).toByteArray();
            QVERIFY(bytes.startsWith("BM"));
            const QImage received = imageOf(bytes);
            QCOMPARE(received.size(), QSize(SyntheticFinger::width, SyntheticFinger::height));
            QVERIFY(received.isGrayscale());
            QCOMPARE(received.convertToFormat(QImage::Format_Grayscale8),
                     sent.at(i).convertToFormat(QImage::Format_Grayscale8));
            QCOMPARE(received.dotsPerMeterX(), 19685); // 500 dpi
            templates.append(templateOf(bytes));
            QVERIFY2(!templates.last().isEmpty(), "sonda made no template of a captured image");
        }
        const int same = sonda_->compareTemplates(QStringLiteral("sonda"), templates.at(0), templates.at(1));
        const int other = sonda_->compareTemplates(QStringLiteral("sonda"), templates.at(0), templates.at(2));
        QVERIFY2(same >= 50, qPrintable(QStringLiteral("two takes of one finger: %1").arg(same)));
        QVERIFY2(other < 50, qPrintable(QStringLiteral("two fingers: %1").arg(other)));
    }

    void aScanToRepeatOrADroppedConnectionIsNoError()
    {
        const QString path = useNewSocket();
        LibfprintFingerReaderBackend backend;
        QSignalSpy images(&backend, &LibfprintFingerReaderBackend::imageCaptured);
        QSignalSpy errors(&backend, &LibfprintFingerReaderBackend::readerError);
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.isCapturing(), 10000);
        VirtualFingerprintSocket socket;
        QVERIFY(socket.connectTo(path));

        QVERIFY(socket.sendCommand(VirtualFingerprintSocket::Retry, retryCenterFinger));
        QVERIFY(place(socket, SyntheticFinger::image(QStringLiteral("guard2-left-thumb")), images));

        // The feeding side hangs up: the library's reader keeps listening, the device has not failed.
        socket.close();
        QVERIFY(socket.connectTo(path));
        QVERIFY(place(socket, SyntheticFinger::image(QStringLiteral("guard2-left-thumb"), 1), images));
        QCOMPARE(images.count(), 2);
        QCOMPARE(errors.count(), 0);
        QVERIFY(backend.isCapturing());
    }

    void anOutageIsReportedOnceAndTheReaderReopens_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("argument");
        QTest::addColumn<QString>("says");

        QTest::newRow("unplugged") << int(VirtualFingerprintSocket::Unplug) << 0 << QStringLiteral("removed");
        QTest::newRow("busy") << int(VirtualFingerprintSocket::Error) << deviceErrorBusy
                              << QStringLiteral("busy");
        QTest::newRow("protocol error")
            << int(VirtualFingerprintSocket::Error) << deviceErrorProto << QStringLiteral("protocol");
    }

    void anOutageIsReportedOnceAndTheReaderReopens()
    {
        QFETCH(int, command);
        QFETCH(int, argument);
        QFETCH(QString, says);

        const QString path = useNewSocket();
        LibfprintFingerReaderBackend backend;
        QSignalSpy images(&backend, &LibfprintFingerReaderBackend::imageCaptured);
        QSignalSpy errors(&backend, &LibfprintFingerReaderBackend::readerError);
        QSignalSpy capturing(&backend, &LibfprintFingerReaderBackend::capturingChanged);
        backend.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.isCapturing(), 10000);
        VirtualFingerprintSocket socket;
        QVERIFY(socket.connectTo(path));
        QVERIFY(place(socket, SyntheticFinger::image(QStringLiteral("guard1-left-thumb")), images));

        QVERIFY(socket.sendCommand(VirtualFingerprintSocket::Command(command), argument));
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 10000);
        const QString text = errors.at(0).at(0).toString();
        QVERIFY2(text.contains(says, Qt::CaseInsensitive), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("virtual_image")), qPrintable(text));

        // Back again: the reader is opened anew and a finger placed on it arrives; the outage gave one error.
        capturing.clear();
        QTRY_VERIFY_WITH_TIMEOUT(capturing.contains(QVariantList{true}), 10000);
        QVERIFY(socket.connectTo(path));
        QVERIFY(place(socket, SyntheticFinger::image(QStringLiteral("guard1-left-thumb"), 1), images));
        QCOMPARE(errors.count(), 1);
    }

    void noReaderIsReportedOnceUntilOneAppears()
    {
        qunsetenv("FP_VIRTUAL_IMAGE");
        LibfprintFingerReaderBackend backend;
        QSignalSpy images(&backend, &LibfprintFingerReaderBackend::imageCaptured);
        QSignalSpy errors(&backend, &LibfprintFingerReaderBackend::readerError);
        backend.start();
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 10000);
        QVERIFY2(errors.at(0).at(0).toString().contains(QLatin1String("no ")),
                 qPrintable(errors.at(0).at(0).toString()));

        // The reader is plugged in: the next look finds it.
        const QString path = useNewSocket();
        QTRY_VERIFY_WITH_TIMEOUT(backend.isCapturing(), 10000);
        VirtualFingerprintSocket socket;
        QVERIFY(socket.connectTo(path));
        QVERIFY(place(socket, SyntheticFinger::image(QStringLiteral("guard2-right-thumb")), images));
        QCOMPARE(errors.count(), 1);
    }

    void stoppingDuringACaptureReleasesTheReader()
    {
        // Stopped and deleted while the library waits for a finger: the device is closed behind the
        // scenes, and a new backend opens the same reader.
        const QString path = useNewSocket();
        for (int round = 0; round < 2; ++round) {
            LibfprintFingerReaderBackend backend;
            QSignalSpy images(&backend, &LibfprintFingerReaderBackend::imageCaptured);
            QSignalSpy errors(&backend, &LibfprintFingerReaderBackend::readerError);
            backend.start();
            QTRY_VERIFY_WITH_TIMEOUT(backend.isCapturing(), 10000);
            VirtualFingerprintSocket socket;
            QVERIFY(socket.connectTo(path));
            QVERIFY(
                place(socket, SyntheticFinger::image(QStringLiteral("guard1-right-thumb"), round), images));
            QCOMPARE(errors.count(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestLibfprintReader)
#include "tst_libfprintreader.moc"
