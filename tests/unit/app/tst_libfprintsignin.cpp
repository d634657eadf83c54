// A guard signs in with a finger on a reader driven by libfprint (the library's virtual image reader fed
// through its socket), against the stand-in server, which matches prints with the "sonda" plug-in: a new take
// of an enrolled thumb signs the guard in, a finger nobody enrolled is refused.

#include "securityqmlapp.h"
#include "settingshandler.h"
#include "syntheticfinger.h"
#include "testtimeout.h"
#include "varofingerreader.h"
#include "varowebsocketconnection.h"
#include "virtualfingerprintsocket.h"
#include "workstationfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestLibfprintSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_fixture.start(&error), qPrintable(error));
        // The server makes the enrolled prints' templates at the first lookup and answers nothing meanwhile:
        // a build that runs slower by design (the sanitizer build) needs a longer silence before the link
        // counts as lost.
        VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
        connection->setHeartbeat(connection->heartbeatInterval(),
                                 testTimeout(connection->heartbeatTimeout()));
        m_socketPath = m_fixture.configDir() + QStringLiteral("/virtual-image.socket");
        qputenv("FP_VIRTUAL_IMAGE", QFile::encodeName(m_socketPath));

        // The fixture's settings with the fingerprint reader on libfprint instead of the device service.
        QFile settings(m_fixture.configDir() + QStringLiteral("/settings.ini"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QByteArray text = settings.readAll();
        settings.close();
        const QByteArray bridge = "[finger_reader]\ntype=bridge\n";
        QVERIFY(text.contains(bridge));
        text.replace(bridge, "[finger_reader]\ntype=libfprint\ndevice=virtual_image\nreopen_ms=200\n"
                             "test_allow_virtual=true\n");
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(settings.write(text), text.size());
        settings.close();
        SettingsHandler::getInstance()->reload();
        VaroFingerReader::instance()->configure();
        QCOMPARE(VaroFingerReader::instance()->currentFingerReader(), int(VaroFingerReader::LibfprintReader));
    }

    void init()
    {
        QVERIFY(m_fixture.waitConnected());
        m_app.reset(new VezudedeQmlApp);
        QVERIFY(m_app->fillSettings());
        QTRY_VERIFY(m_app->isServerConnected());
        m_app->closeSession();
        // The application starts the reader; the library then listens on the socket.
        QVERIFY(VaroFingerReader::instance()->isListening());
        if (!m_socketConnected) {
            QVERIFY2(m_socket.connectTo(m_socketPath), qPrintable(m_socket.errorString()));
            m_socketConnected = true;
        }
    }

    void cleanup() { m_app.reset(); }

    void signInWithAFingerOnTheReader_data()
    {
        QTest::addColumn<QString>("finger");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("fio");

        // Take 7: not the enrolled image, another placing of the same thumb.
        QTest::newRow("guard's thumb") << "guard1-right-thumb" << true << "Смирнов А.П.";
        QTest::newRow("a finger nobody enrolled") << "stranger-right-thumb" << false << QString();
    }

    void signInWithAFingerOnTheReader()
    {
        QFETCH(QString, finger);
        QFETCH(bool, granted);
        QFETCH(QString, fio);

        QSignalSpy images(VaroFingerReader::instance(), &VaroFingerReader::newFingerImageData);
        QSignalSpy errors(VaroFingerReader::instance(), &VaroFingerReader::fingerReaderError);
        QSignalSpy authSpy(m_app.get(), &VaroQmlApp::auth);
        const int registrations = m_fixture.sessionCalls(QStringLiteral("register_client_session"));

        QVERIFY(m_socket.sendImage(SyntheticFinger::image(finger, 7)));
        QTRY_COMPARE_WITH_TIMEOUT(authSpy.count(), 1, testTimeout(15000));
        QCOMPARE(images.count(), 1);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(authSpy.at(0).at(0).toBool(), granted);
        QCOMPARE(m_app->isAuthorized(), granted);
        QCOMPARE(int(m_app->authType()), granted ? int(VaroQmlApp::FingerAuth) : int(VaroQmlApp::NotAuth));
        QCOMPARE(m_app->fio(), fio);
        QCOMPARE(m_fixture.sessionCalls(QStringLiteral("register_client_session")), registrations + 1);
        QCOMPARE(m_fixture.lastRegistration().value(QLatin1String("identity_type")).toInt(), 2);
    }

private:
    WorkstationFixture m_fixture;
    std::unique_ptr<VezudedeQmlApp> m_app;
    VirtualFingerprintSocket m_socket;
    QString m_socketPath;
    bool m_socketConnected = false;
};

QTEST_MAIN(TestLibfprintSignIn)
#include "tst_libfprintsignin.moc"
