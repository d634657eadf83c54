// The link to the application server as an attacker on the post's network meets it. wss:// and https:// are
// checked against the installation's own certificate authority when [application_server] ca_file names one,
// else against the system's: servers of this test over real sockets, with a certificate of a test
// installation, are reached by the WebSocket connection and the HTTP owner only when ca_file names that
// installation's authority. Plain addresses that lead off this PC are named in the log, without secrets.

#include "apihttpclient.h"
#include "applicationserversettings.h"
#include "localsettingsfolder.h"
#include "networkaddress.h"
#include "testtimeout.h"
#include "varowebsocketconnection.h"

#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

namespace {
const QString tlsDir = QStringLiteral(VARO_SOURCE_DIR "/tests/unit/connection/tls/");

// The server side of a test installation: its certificate for 127.0.0.1, issued by installation-ca.pem.
QSslConfiguration serverTls()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(QSslCertificate::fromPath(tlsDir + QStringLiteral("server.pem")));
    QFile key(tlsDir + QStringLiteral("server.key"));
    if (key.open(QIODevice::ReadOnly))
        configuration.setPrivateKey(QSslKey(&key, QSsl::Rsa));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// An HTTPS server that answers every request with a JSON-RPC success.
class HttpsServer : public QSslServer
{
public:
    HttpsServer()
    {
        setSslConfiguration(serverTls());
        connect(this, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    const QByteArray body = R"({"jsonrpc":"2.0","result":true})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};
} // namespace

class TestServerLinkSecurity : public QObject
{
    Q_OBJECT

private:
    LocalSettingsFolder folder_;

private slots:
    void initTestCase()
    {
        QVERIFY(QSslSocket::supportsSsl());
        QVERIFY(folder_.initialize());
        QVERIFY(QFile::exists(tlsDir + QStringLiteral("installation-ca.pem")));
    }

    void cleanup()
    {
        VaroWebSocketConnection::globalInstance()->stop();
        VaroWebSocketConnection::globalInstance()->setUrl(QUrl());
        QVERIFY(folder_.write(QByteArray()));
    }

    void serverCertificateIsCheckedAgainstTheInstallationsAuthority_data()
    {
        QTest::addColumn<QString>("caFile");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QString>("warning");

        QTest::newRow("the installation's authority") << tlsDir + "installation-ca.pem" << true << QString();
        QTest::newRow("no authority of its own") << QString() << false << QString();
        QTest::newRow("another installation's authority") << tlsDir + "other-ca.pem" << false << QString();
        QTest::newRow("a file without a certificate")
            << tlsDir + "server.key" << false << QStringLiteral("gives no PEM certificate");
        QTest::newRow("a missing file") << folder_.filePath(QStringLiteral("absent.pem")) << false
                                        << QStringLiteral("gives no PEM certificate");
    }

    void serverCertificateIsCheckedAgainstTheInstallationsAuthority()
    {
        QFETCH(QString, caFile);
        QFETCH(bool, reached);
        QFETCH(QString, warning);

        QWebSocketServer websocketServer(QStringLiteral("test installation"), QWebSocketServer::SecureMode);
        websocketServer.setSslConfiguration(serverTls());
        QVERIFY(websocketServer.listen(QHostAddress::LocalHost));
        int websocketClients = 0;
        // The server side of each connection, freed before the server.
        std::vector<std::unique_ptr<QWebSocket>> websockets;
        connect(&websocketServer, &QWebSocketServer::newConnection, this, [&] {
            while (QWebSocket* socket = websocketServer.nextPendingConnection()) {
                websockets.emplace_back(socket);
                ++websocketClients;
            }
        });
        HttpsServer httpsServer;
        QVERIFY(httpsServer.listen(QHostAddress::LocalHost));

        QVERIFY(folder_.write("[application_server]\nca_file=" + caFile.toUtf8() + "\n"));
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));

        // The WebSocket connection: connected, or an error that says why.
        VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
        int connected = 0;
        QStringList errors;
        const auto onConnected =
            connect(connection, &VaroWebSocketConnection::socketConnected, this, [&] { ++connected; });
        const auto onError = connect(connection, &VaroWebSocketConnection::serverError, this,
                                     [&](const QString& text) { errors.append(text); });
        connection->setUrl(QUrl(QStringLiteral("wss://127.0.0.1:%1/").arg(websocketServer.serverPort())));
        connection->start();
        QTRY_VERIFY_WITH_TIMEOUT(connected > 0 || !errors.isEmpty(), testTimeout(10000));
        disconnect(onConnected);
        disconnect(onError);
        QCOMPARE(connected > 0, reached);
        QCOMPARE(connection->isConnected(), reached);
        if (reached) {
            QTRY_COMPARE_WITH_TIMEOUT(websocketClients, 1, testTimeout(5000));
        } else {
            QCOMPARE(websocketClients, 0);
            QVERIFY2(errors.first().contains(QStringLiteral("Ошибка связи с сервером приложений")),
                     qPrintable(errors.first()));
        }
        connection->stop();

        // The HTTP owner: the same authority decides.
        QNetworkReply* reply = ApiHttpClient::instance()->get(
            QUrl(QStringLiteral("https://127.0.0.1:%1/api/1.0/check/").arg(httpsServer.serverPort())));
        QVERIFY(reply);
        bool finished = false;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        connect(reply, &QNetworkReply::finished, this, [&] {
            finished = true;
            error = reply->error();
            body = reply->readAll();
        });
        QTRY_VERIFY_WITH_TIMEOUT(finished, testTimeout(10000));
        if (reached) {
            QCOMPARE(error, QNetworkReply::NoError);
            QCOMPARE(body, QByteArray(R"({"jsonrpc":"2.0","result":true})"));
        } else {
            QCOMPARE(error, QNetworkReply::SslHandshakeFailedError);
        }
    }

    void plainAddressesOffThisPcAreNamed_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("warned");

        QTest::newRow("ws, loopback address") << QUrl("ws://127.0.0.1:8787/") << false;
        QTest::newRow("ws, another loopback address") << QUrl("ws://127.3.4.5:8787/") << false;
        QTest::newRow("http, localhost") << QUrl("http://localhost:8788/") << false;
        QTest::newRow("http, LOCALHOST.") << QUrl("http://LOCALHOST.:8788/") << false;
        QTest::newRow("ws, IPv6 loopback") << QUrl("ws://[::1]:8787/") << false;
        QTest::newRow("ws, IPv4-mapped loopback") << QUrl("ws://[::ffff:127.0.0.1]:8787/") << false;
        QTest::newRow("ws, address on the network") << QUrl("ws://10.0.0.5:8787/") << true;
        QTest::newRow("http, name on the network") << QUrl("http://appserver.example:8788/") << true;
        QTest::newRow("http, name that starts like localhost") << QUrl("http://localhost.example/") << true;
        QTest::newRow("WS in capitals, on the network") << QUrl("WS://10.0.0.5/") << true;
        QTest::newRow("wss, on the network") << QUrl("wss://10.0.0.5:8787/") << false;
        QTest::newRow("https, on the network") << QUrl("https://appserver.example/") << false;
    }

    void plainAddressesOffThisPcAreNamed()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, warned);
        QCOMPARE(NetworkAddress::isPlainRemote(url), warned);
        if (warned)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(
                    QStringLiteral("^application server address %1 is not encrypted and not on this "
                                   "PC: .* use %2")
                        .arg(QRegularExpression::escape(url.toString()),
                             url.scheme().toLower() == QLatin1String("ws") ? "wss://" : "https://")));
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral("not encrypted")));
        QCOMPARE(ApplicationServerSettings::warnAboutPlainAddresses({url}), warned ? 1 : 0);
    }

    void addressesInTheLogCarryNoSecrets()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^application server address "
                                                               "http://appserver.example:8788/api is not")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("secret|token")));
        QCOMPARE(ApplicationServerSettings::warnAboutPlainAddresses(
                     {QUrl("http://user:secret@appserver.example:8788/api?token=abc#x")}),
                 1);
    }
};

QTEST_GUILESS_MAIN(TestServerLinkSecurity)
#include "tst_serverlinksecurity.moc"
