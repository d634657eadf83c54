// The ports that tests hand to the programs they start: held so that tests running side by side never share
// one, refused while nobody listens, and still open to the server that is meant to take them.
#include "freeport.h"

#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

class TestFreePort : public QObject
{
    Q_OBJECT

private slots:
    void heldPortRefusesConnections()
    {
        const FreePort held;
        QVERIFY(held.isHeld());
        QVERIFY(held.port() != 0);
        QTcpSocket socket;
        QSignalSpy errors(&socket, &QTcpSocket::errorOccurred);
        socket.connectToHost(QHostAddress::LocalHost, held.port());
        QVERIFY(errors.wait(5000));
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void serverListensOnHeldPort()
    {
        FreePort held;
        QTcpServer server;
        QVERIFY2(server.listen(QHostAddress::LocalHost, held.port()), qPrintable(server.errorString()));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, held.port());
        QVERIFY(socket.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        // Letting go of the hold leaves the server as it is.
        held.release();
        QVERIFY(server.isListening());
    }

    void nobodyElseGetsAHeldPort()
    {
        std::vector<std::unique_ptr<FreePort>> held;
        QSet<quint16> heldPorts;
        for (int i = 0; i < 200; ++i) {
            held.push_back(std::make_unique<FreePort>());
            QVERIFY(held.back()->port() != 0);
            QVERIFY2(!heldPorts.contains(held.back()->port()), "two holds of one port");
            heldPorts.insert(held.back()->port());
        }
        // What a test beside this one does: a server of its own on any port.
        std::vector<std::unique_ptr<QTcpServer>> servers;
        for (int i = 0; i < 200; ++i) {
            servers.push_back(std::make_unique<QTcpServer>());
            QVERIFY(servers.back()->listen(QHostAddress::LocalHost, 0));
            QVERIFY2(!heldPorts.contains(servers.back()->serverPort()), "a server got a held port");
        }
    }

    void portKeptOverARestart()
    {
        // A server that had connections leaves its port in TIME_WAIT; the hold for its restart still takes
        // it.
        auto server = std::make_unique<QTcpServer>();
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
        const quint16 port = server->serverPort();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server->waitForNewConnection(5000));
        QTcpSocket* accepted = server->nextPendingConnection();
        accepted->disconnectFromHost();
        QVERIFY(client.waitForDisconnected(5000));
        server.reset();

        FreePort held(port);
        QVERIFY(held.isHeld());
        QCOMPARE(held.port(), port);
        QTcpServer restarted;
        QVERIFY2(restarted.listen(QHostAddress::LocalHost, port), qPrintable(restarted.errorString()));
    }
};

QTEST_GUILESS_MAIN(TestFreePort)
#include "tst_freeport.moc"
