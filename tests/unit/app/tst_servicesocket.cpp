// The local service port over real WebSockets: error replies in the frame type of the request (a table of
// malformed and unserved frames), window requests, subscriptions and the close notification, a second copy
// asking the first to show itself, a port held by something that is not the program, and the bound on the
// connections open at once.

#include "checkedcall.h"
#include "freeport.h"
#include "info.h"
#include "securityqmlapp.h"
#include "serviceclient.h"
#include "settingshandler.h"
#include "testtimeout.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// Runs the application's service port against real WebSocket clients in one process. Each test
// starts with a fresh port, settings file, application object and QML window, and the clients send
// JSON-RPC frames whose effect is read from the reply, the window's visibility or the
// application's counters. Served requests get no answer, so several tests send an unknown method
// afterwards: its error reply marks the point by which anything sent earlier on that socket has
// arrived. Everything depends on the event loop, hence the waiting checks after each send.
class TestServiceSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // The directory is fixed once for the whole run; writeSettings() later replaces the file
        // inside it and reloads.
        ks::config::Info::pathInitialize(m_config.path());
        SettingsHandler::initialize(m_config.path());
    }

    void init()
    {
        // Held until the application has stopped listening on it, so a test running beside this one never
        // takes it.
        m_heldPort = std::make_unique<FreePort>();
        m_port = m_heldPort->port();
        QVERIFY(m_port != 0);
        // The port has to be in the settings file before fillSettings() reads it; the comparison
        // of servicePort() below confirms that it got through.
        VARO_CHECKED(writeSettings(false));
        m_app.reset(new VezudedeQmlApp);
        QVERIFY(m_app->fillSettings());
        QCOMPARE(m_app->servicePort(), int(m_port));
        m_engine.reset(new QQmlApplicationEngine);
        m_engine->loadData(
            "import QtQuick\nimport QtQuick.Window\nWindow { objectName: \"scene\"; visible: true }\n");
        // loadData() returns nothing, so a scene that failed to load shows only as a missing root
        // object.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        // The engine is set before the port opens, so requests are served on arrival; without a
        // scene they would be held, as requestsBeforeTheSceneAreHeld() shows.
        m_app->setQmlEngine(m_engine.get());
        QVERIFY(m_app->startServiceWebSocketServer(QStringLiteral("vezudede")));
        QVERIFY(m_app->isServiceServerListening());
    }

    void cleanup()
    {
        // The application goes first because it was given a plain pointer to the engine and
        // listens on the reserved port. The engine follows, and the port is released last.
        m_app.reset();
        m_engine.reset();
        m_heldPort.reset();
    }

    void errorReplies_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("isBinary");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        // The id is kept as a JSON value and not as text, so a row can tell the number 9 from the
        // string "9" and both from null.
        QTest::addColumn<QJsonValue>("id");

        // The id expected when the frame offers none that can be read: an explicit null.
        const QJsonValue none(QJsonValue::Null);
        // Each row in this loop runs once as a binary and once as a text frame, because the reply
        // has to come back in the type of the request.
        for (bool binary : {false, true}) {
            const char* type = binary ? "binary" : "text";
            QTest::addRow("not JSON, %s", type) << QByteArray("{\"jsonrpc\": \"2.0\", oops") << binary
                                                << -32700 << "Parse error" << QString() << none;
            QTest::addRow("empty frame, %s", type)
                << QByteArray() << binary << -32700 << "Parse error" << QString() << none;
            QTest::addRow("batch, %s", type)
                << QByteArray("[]") << binary << -32600 << "Invalid Request" << QString() << none;
            QTest::addRow("lone number, %s", type)
                << QByteArray("42") << binary << -32600 << "Invalid Request" << QString() << none;
            // The frame is valid JSON but not a valid request, and its id is still returned so
            // that the caller can match the error.
            QTest::addRow("no jsonrpc, %s", type)
                << QByteArray("{\"method\":\"showFullScreen\",\"id\":\"5\"}") << binary << -32600
                << "Invalid Request" << QString() << QJsonValue("5");
            QTest::addRow("no method, %s", type) << QByteArray("{\"jsonrpc\":\"2.0\",\"id\":9}") << binary
                                                 << -32600 << "Invalid Request" << QString() << QJsonValue(9);
            QTest::addRow("method not a text, %s", type)
                << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":7,\"id\":\"2\"}") << binary << -32600
                << "Invalid Request" << QString() << QJsonValue("2");
            QTest::addRow("unknown method, %s", type)
                << ServiceClient::request(QStringLiteral("reboot"), {}, QStringLiteral("7")) << binary
                << -32601 << "Method Not Found"
                << "Не найден метод: reboot" << QJsonValue("7");
            // No id is passed to request() here, so the expected "1" is the one the helper fills
            // in by itself.
            QTest::addRow("subscribe without params, %s", type)
                << ServiceClient::request(QStringLiteral("subscribe")) << binary << -32601
                << "Subscribe event is empty"
                << "Не указано событие на которое хотите подписаться (params->event)" << QJsonValue("1");
            QTest::addRow("subscribe with empty event, %s", type)
                << ServiceClient::request(QStringLiteral("subscribe"), {{QStringLiteral("event"), QString()}})
                << binary << -32601 << "Subscribe event is empty"
                << "Не указано событие на которое хотите подписаться (params->event)" << QJsonValue("1");
            // The name is cut to its first 64 characters plus an ellipsis, so a 5000-character
            // method name does not come back whole in the reply.
            QTest::addRow("unknown method with a long name, %s", type)
                << ServiceClient::request(QString(5000, QLatin1Char('r')), {}, QStringLiteral("7")) << binary
                << -32601 << "Method Not Found"
                << QStringLiteral("Не найден метод: %1…").arg(QString(64, QLatin1Char('r')))
                << QJsonValue("7");
            // The event name is cut by the same rule as the method name: 64 characters, then an
            // ellipsis.
            QTest::addRow("subscribe to an event with a long name, %s", type)
                << ServiceClient::request(QStringLiteral("subscribe"),
                                          {{QStringLiteral("event"), QString(5000, QLatin1Char('e'))}})
                << binary << -32601 << "Subscribe event Not Found"
                << QStringLiteral(
                       "Неизвестное событие (%1…), поддерживаются подписки только на closeApplication")
                       .arg(QString(64, QLatin1Char('e')))
                << QJsonValue("1");
            QTest::addRow("subscribe to another event, %s", type)
                << ServiceClient::request(QStringLiteral("subscribe"),
                                          {{QStringLiteral("event"), QStringLiteral("openDoor")}})
                << binary << -32601 << "Subscribe event Not Found"
                << "Неизвестное событие (openDoor), поддерживаются подписки только на closeApplication"
                << QJsonValue("1");
        }
        // Only the window requests are read in any letter case: a subscription in another case would be taken
        // and never carried out.
        QTest::newRow("subscribe in another letter case")
            << ServiceClient::request(QStringLiteral("Subscribe"),
                                      {{QStringLiteral("event"), QStringLiteral("closeApplication")}})
            << true << -32601 << "Method Not Found"
            << "Не найден метод: Subscribe" << QJsonValue("1");
        // The length is given explicitly because the data begins with a zero byte; without it the
        // array would end there and be empty.
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe{\x01", 5) << true << -32700 << "Parse error"
                                     << QString() << none;
        // 1 << 20 is 1048576 bytes, exactly the largest message accepted, so it still gets an
        // ordinary parse error. One byte more ends the connection, see
        // oversizedFrameEndsTheConnection().
        QTest::newRow("a megabyte of garbage")
            << QByteArray(1 << 20, 'x') << false << -32700 << "Parse error" << QString() << none;
        // Thousands of unclosed arrays must end in the same parse error as other malformed text
        // and not exhaust the parser's stack.
        QTest::newRow("deep nesting")
            << QByteArray(5000, '[') << true << -32700 << "Parse error" << QString() << none;
        // An undefined value is not stored in a QJsonObject, so this request carries no id at all.
        // The port answers it all the same, with a null id.
        QTest::newRow("notification of an unknown method")
            << ServiceClient::request(QStringLiteral("reboot"), {}, QJsonValue(QJsonValue::Undefined))
            << false << -32601 << "Method Not Found"
            << "Не найден метод: reboot" << none;
    }

    void errorReplies()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, isBinary);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, description);
        QFETCH(QJsonValue, id);

        ServiceClient client;
        QVERIFY(client.open(m_port));
        client.send(frame, isBinary);
        QVERIFY(client.waitForFrames(1));
        const ServiceClient::Frame reply = client.frames.first();
        QCOMPARE(reply.isBinary, isBinary);
        // Indented JSON from QJsonDocument has line breaks, so their absence shows the compact
        // form.
        QVERIFY2(!reply.data.contains('\n'), "compact JSON");
        const QJsonObject object = QJsonDocument::fromJson(reply.data).object();
        const QJsonObject error = object.value(QLatin1String("error")).toObject();
        QCOMPARE(error.value(QLatin1String("code")).toInt(), code);
        QCOMPARE(error.value(QLatin1String("message")).toString(), message);
        // Rows with an empty description leave it unchecked; they are the parse errors and the
        // invalid requests.
        if (!description.isEmpty())
            QCOMPARE(error.value(QLatin1String("description")).toString(), description);
        // A missing key would read as undefined, which differs from null, so for rows without an
        // id the reply must really contain "id": null.
        QCOMPARE(object.value(QLatin1String("id")), id);

        // The connection still serves after a bad frame.
        client.send(ServiceClient::request(QStringLiteral("nothing")), false);
        QVERIFY(client.waitForFrames(2));
        // Several rows are malformed subscriptions; none of them may leave a subscriber behind.
        QCOMPARE(m_app->serviceSubscriberCount(), 0);
    }

    // The capital and mixed-case rows fix the rule that window requests are matched without regard
    // to letter case.
    void windowRequests_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("visibility");
        QTest::newRow("full screen") << "showFullScreen" << int(QWindow::FullScreen);
        QTest::newRow("full screen in capitals") << "SHOWFULLSCREEN" << int(QWindow::FullScreen);
        QTest::newRow("maximised") << "showMaximized" << int(QWindow::Maximized);
        QTest::newRow("maximised, mixed case") << "ShowMaximized" << int(QWindow::Maximized);
    }

    void windowRequests()
    {
        QFETCH(QString, method);
        QFETCH(int, visibility);
        auto* window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(window);

        ServiceClient client;
        QVERIFY(client.open(m_port));
        client.send(
            ServiceClient::request(method, {{QStringLiteral("programm_name"), QStringLiteral("tool")}}),
            true);
        // The request is served only once the event loop has delivered it, so the visibility is
        // polled instead of read once.
        QTRY_COMPARE(int(window->visibility()), visibility);
        // Served requests are not answered: the first frame back is the reply to the next, bad one.
        client.send(ServiceClient::request(QStringLiteral("unknown"), {}, QStringLiteral("marker")), false);
        QVERIFY(client.waitForFrames(1));
        QCOMPARE(QJsonDocument::fromJson(client.frames.first().data)
                     .object()
                     .value(QLatin1String("id"))
                     .toString(),
                 QStringLiteral("marker"));
    }

    // A request goes to each root object of the engine: one that is not a window is reported and
    // skipped, and the window beside it still changes.
    void rootObjectThatIsNoWindow()
    {
        // A second loadData() adds a root object and keeps the first, so the window from init()
        // remains first in the list.
        m_engine->loadData("import QtQuick\nItem { objectName: \"loose\" }\n");
        QCOMPARE(m_engine->rootObjects().size(), 2);
        auto* window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        // Announced before the request is sent; the test also fails if this message never comes,
        // so it proves that the loose item was reached.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(
                                                "^rootObject \\(loose .*\\) not QQuickWindow$")));
        ServiceClient client;
        QVERIFY(client.open(m_port));
        client.send(ServiceClient::request(QStringLiteral("showFullScreen")), false);
        QTRY_COMPARE(window->visibility(), QWindow::FullScreen);
    }

    void subscriptionsAndCloseNotification()
    {
        ServiceClient subscriber;
        ServiceClient leaver;
        ServiceClient bystander;
        QVERIFY(subscriber.open(m_port));
        QVERIFY(leaver.open(m_port));
        QVERIFY(bystander.open(m_port));

        // The event name is accepted in another letter case, unlike the method name "subscribe",
        // which has to match exactly.
        subscriber.send(
            ServiceClient::request(QStringLiteral("subscribe"),
                                   {{QStringLiteral("event"), QStringLiteral("CloseApplication")}}),
            false);
        QTRY_COMPARE(m_app->serviceSubscriberCount(), 1);
        // The repeat comes from a connection already on the list, in the other frame type and
        // letter case: it is logged and adds no second entry.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is already subscribed!")));
        subscriber.send(
            ServiceClient::request(QStringLiteral("subscribe"),
                                   {{QStringLiteral("event"), QStringLiteral("closeApplication")}}),
            true);
        leaver.send(ServiceClient::request(QStringLiteral("subscribe"),
                                           {{QStringLiteral("event"), QStringLiteral("closeApplication")}}),
                    true);
        QTRY_COMPARE(m_app->serviceSubscriberCount(), 2);
        // Only the exact name subscribes; "Subscribe" is an unknown method and is answered so.
        bystander.send(
            ServiceClient::request(QStringLiteral("Subscribe"),
                                   {{QStringLiteral("event"), QStringLiteral("closeApplication")}}),
            false);
        QVERIFY(bystander.waitForFrames(1));
        QCOMPARE(QJsonDocument::fromJson(bystander.frames.first().data)
                     .object()
                     .value(QLatin1String("error"))
                     .toObject()
                     .value(QLatin1String("code"))
                     .toInt(),
                 -32601);
        QCOMPARE(m_app->serviceSubscriberCount(), 2);
        // Neither the accepted subscription nor the repeated one is answered.
        QCOMPARE(subscriber.frames.size(), 0);

        // A tool that went away without a goodbye leaves the list, and its connection is freed.
        QCOMPARE(m_app->serviceConnectionCount(), 3);
        // abort() drops the connection without the WebSocket closing handshake, as when the tool's
        // process dies.
        leaver.socket.abort();
        QTRY_COMPARE(m_app->serviceSubscriberCount(), 1);
        QTRY_COMPARE(m_app->serviceConnectionCount(), 2);

        m_app->sendCloseNotify();
        QVERIFY(subscriber.waitForFrames(1));
        QVERIFY(subscriber.frames.first().isBinary);
        const QJsonObject notify = QJsonDocument::fromJson(subscriber.frames.first().data).object();
        QCOMPARE(notify.value(QLatin1String("method")).toString(), QStringLiteral("notify"));
        // The whole object is compared, so an extra parameter would fail too. The program name is
        // the one init() passed to startServiceWebSocketServer().
        QCOMPARE(notify.value(QLatin1String("params")).toObject(),
                 (QJsonObject{{QStringLiteral("programm_name"), QStringLiteral("vezudede")},
                              {QStringLiteral("event"), QStringLiteral("closeApplication")}}));
        // With no id the message is a notification, and the subscriber is not expected to answer
        // it.
        QVERIFY(!notify.contains(QLatin1String("id")));
        // A request of each after the notification, and its answer: by then anything else sent to them has
        // arrived (one socket each, in order). The subscriber got the notification once, the bystander never.
        for (ServiceClient* client : {&subscriber, &bystander})
            client->send(ServiceClient::request(QStringLiteral("unknown"), {}, QStringLiteral("after")),
                         false);
        QVERIFY(subscriber.waitForFrames(2));
        QVERIFY(bystander.waitForFrames(2));
        for (ServiceClient* client : {&subscriber, &bystander}) {
            QCOMPARE(client->frames.size(), 2);
            QCOMPARE(QJsonDocument::fromJson(client->frames.last().data).object().value(QLatin1String("id")),
                     QJsonValue(QStringLiteral("after")));
        }

        m_app->stopServiceWebSocketServer();
        QCOMPARE(m_app->serviceSubscriberCount(), 0);
        QVERIFY(!m_app->isServiceServerListening());
        QTcpServer reuse;
        // Binding the port anew shows that the listening socket itself is gone, not just that the
        // application reports it so.
        QVERIFY(reuse.listen(QHostAddress::LocalHost, m_port));
    }

    void secondCopyAsksTheFirst_data()
    {
        QTest::addColumn<bool>("normalScreen");
        QTest::addColumn<int>("visibility");
        QTest::newRow("full screen") << false << int(QWindow::FullScreen);
        QTest::newRow("normal screen") << true << int(QWindow::Maximized);
    }

    void secondCopyAsksTheFirst()
    {
        QFETCH(bool, normalScreen);
        QFETCH(int, visibility);
        auto* window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());

        // The file keeps the same port, so the second copy collides with the first. Only the
        // screen mode changes, and it decides which window request the second copy sends: full
        // screen, or maximised for the normal screen.
        VARO_CHECKED(writeSettings(normalScreen));
        VezudedeQmlApp second;
        QVERIFY(second.fillSettings());
        QCOMPARE(second.isNormalScreen(), normalScreen);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("can't start listen service web socket server")));
        // Opening the port fails because m_app from init() still listens on it in this same
        // process.
        QVERIFY(!second.startServiceWebSocketServer(QStringLiteral("vezudede")));
        QVERIFY(second.isReLaunch());
        // The window belongs to the first copy, so its change proves that the request crossed the
        // socket and was served there.
        QTRY_COMPARE(int(window->visibility()), visibility);
    }

    void portHeldByAnotherProgram_data()
    {
        QTest::addColumn<bool>("answersNothing");
        QTest::newRow("accepts and stays silent") << true;
        QTest::newRow("accepts and hangs up") << false;
    }

    void portHeldByAnotherProgram()
    {
        QFETCH(bool, answersNothing);
        // The application from init() has to give up the port before the plain TCP server can take
        // it.
        m_app.reset();
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, m_port));
        QList<QTcpSocket*> accepted;
        connect(&other, &QTcpServer::newConnection, &other, [&] {
            // One signal may stand for several pending connections, so the queue is emptied each
            // time. The sockets are children of the server and are deleted with it.
            while (QTcpSocket* socket = other.nextPendingConnection()) {
                accepted.append(socket);
                if (!answersNothing)
                    socket->disconnectFromHost();
            }
        });

        VezudedeQmlApp app;
        QVERIFY(app.fillSettings());
        // Bounds the wait for the silent peer, which accepts the connection but never completes
        // the WebSocket handshake.
        app.setReLaunchProbeTimeoutMs(700);
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("can't start listen service web socket server")));
        QVERIFY(!app.startServiceWebSocketServer(QStringLiteral("vezudede")));
        // Announced only after the start attempt has returned, because this warning comes from the
        // probe that isReLaunch() runs.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("can't connect to serviceWebSocketServer")));
        // The probe ends by its own bound (a hang is caught by the test's limit), after the peer took it.
        QVERIFY(!app.isReLaunch());
        // Shows that the probe did reach the other program, so the negative answer is not simply a
        // connection that was never tried.
        QVERIFY(!accepted.isEmpty());
        QVERIFY(!app.isServiceServerListening());
        // Both calls are made on an application whose port never opened and must cope with having
        // no server and no subscribers.
        app.sendCloseNotify();
        app.stopServiceWebSocketServer();
    }

    void connectionsBeyondTheBoundAreRefused()
    {
        const int bound = VezudedeQmlApp::maxServiceConnections;
        std::vector<std::unique_ptr<ServiceClient>> open;
        for (int i = 0; i < bound; ++i) {
            open.push_back(std::make_unique<ServiceClient>());
            QVERIFY2(open.back()->open(m_port), qPrintable(QString::number(i)));
        }
        // A client may see its connection open before the application has counted it, so the count
        // is awaited before the bound is put to the test.
        QTRY_COMPARE(m_app->serviceConnectionCount(), bound);

        // Two more: each is closed at once, and the port says so once.
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("service port: already %1 connections open").arg(bound)));
        // The expected message above uses up one such warning; this turns a further one into a
        // failure, so two refusals must log only once.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("service port: already")));
        for (int extra = 0; extra < 2; ++extra) {
            ServiceClient refused;
            // The spy exists before the socket opens, so a close that follows immediately is still
            // recorded.
            QSignalSpy closed(&refused.socket, &QWebSocket::disconnected);
            refused.socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_port)));
            QVERIFY(closed.wait(testTimeout(5000)));
            QCOMPARE(refused.frames.size(), 0);
        }

        // Every one of the bound is still served: each gets the answer to a request of its own.
        for (int i = 0; i < bound; ++i)
            open[i]->send(ServiceClient::request(QStringLiteral("unknown"), {}, QString::number(i)), false);
        // The answers are read in a second loop, after the requests have all been sent, so the
        // connections are served side by side. The index used as id shows that no answer went to
        // the wrong client.
        for (int i = 0; i < bound; ++i) {
            QVERIFY(open[i]->waitForFrames(1));
            QCOMPARE(
                QJsonDocument::fromJson(open[i]->frames.first().data).object().value(QLatin1String("id")),
                QJsonValue(QString::number(i)));
            QCOMPARE(open[i]->socket.state(), QAbstractSocket::ConnectedState);
        }

        // One goes: there is room for one again.
        open.front()->socket.close();
        // The place is free only when the application has noticed the close; connecting earlier
        // could still meet the full bound.
        QTRY_COMPARE(m_app->serviceConnectionCount(), bound - 1);
        ServiceClient next;
        QVERIFY(next.open(m_port));
        next.send(ServiceClient::request(QStringLiteral("unknown"), {}, QStringLiteral("next")), true);
        QVERIFY(next.waitForFrames(1));
        QCOMPARE(m_app->serviceConnectionCount(), bound);
    }

    void requestsBeforeTheSceneAreHeld()
    {
        // As at start-up: the port is open before the scene exists.
        m_app->setQmlEngine(nullptr);
        ServiceClient client;
        ServiceClient leaver;
        QVERIFY(client.open(m_port));
        QVERIFY(leaver.open(m_port));
        client.send(ServiceClient::request(QStringLiteral("unknown"), {}, QStringLiteral("first")), false);
        leaver.send(ServiceClient::request(QStringLiteral("showMaximized")), true);
        client.send(ServiceClient::request(QStringLiteral("subscribe"),
                                           {{QStringLiteral("event"), QStringLiteral("closeApplication")}}),
                    true);
        client.send(ServiceClient::request(QStringLiteral("unknown"), {}, QStringLiteral("second")), true);
        // Three messages from the client and one from the leaver. Even the unknown methods, which
        // need no window, are held, so the order of each sender is kept.
        QTRY_COMPARE(m_app->heldServiceMessageCount(), 4);
        // The second start asks and goes before the scene is there; its request still counts.
        leaver.socket.close();
        QTRY_COMPARE(m_app->serviceConnectionCount(), 1);
        QCOMPARE(client.frames.size(), 0);

        QQmlApplicationEngine engine;
        // The engine is handed over while still empty; the held messages can take effect only once
        // loadData() has created the window.
        m_app->setQmlEngine(&engine);
        engine.loadData("import QtQuick\nimport QtQuick.Window\nWindow { visible: true }\n");
        QVERIFY(client.waitForFrames(2));
        QCOMPARE(QJsonDocument::fromJson(client.frames.at(0).data).object().value(QLatin1String("id")),
                 QJsonValue("first"));
        // Each held message keeps its frame type: the first went out as text and the second as
        // binary, and the replies match.
        QVERIFY(!client.frames.at(0).isBinary);
        QCOMPARE(QJsonDocument::fromJson(client.frames.at(1).data).object().value(QLatin1String("id")),
                 QJsonValue("second"));
        QVERIFY(client.frames.at(1).isBinary);
        // The subscription sent between the two unknown methods was carried out as well, without a
        // frame of its own.
        QCOMPARE(m_app->serviceSubscriberCount(), 1);
        QCOMPARE(m_app->heldServiceMessageCount(), 0);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        // Only the leaver asked for this, so its request outlived its connection.
        QTRY_COMPARE(window->visibility(), QWindow::Maximized);
        // The engine is local and is destroyed when this function returns, before cleanup()
        // deletes the application, so the pointer must not stay behind.
        m_app->setQmlEngine(nullptr);
    }

    void heldRequestsAreBoundedAndAnswered()
    {
        m_app->setQmlEngine(nullptr);
        ServiceClient client;
        QVERIFY(client.open(m_port));
        // The padding is 900 * 1024 = 921600 characters, which keeps the message under the 1048576
        // bytes allowed for one. The limit met here is therefore the one on held messages.
        const QByteArray big = ServiceClient::request(
            QStringLiteral("unknown"), {{QStringLiteral("pad"), QString(900 * 1024, QLatin1Char('p'))}},
            QStringLiteral("big"));
        // Four of these fill what is held; the fifth is refused at once, not lost.
        for (int i = 0; i < 5; ++i)
            client.send(big, false);
        QVERIFY(client.waitForFrames(1));
        // The first frame back belongs to the message sent last: the refusal does not wait behind
        // the four that are held.
        const QJsonObject refused = QJsonDocument::fromJson(client.frames.first().data).object();
        QCOMPARE(refused.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt(),
                 -32000);
        QCOMPARE(refused.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString(),
                 QStringLiteral("Service Not Ready"));
        QCOMPARE(m_app->heldServiceMessageCount(), 4);

        // A port that closes before any scene came answers what it held.
        m_app->stopServiceWebSocketServer();
        // One refusal plus four held messages make five frames. The stop has to send these answers
        // before it closes the connection, or the client would never learn what became of its
        // requests.
        QVERIFY(client.waitForFrames(5));
        for (int i = 1; i < 5; ++i)
            QCOMPARE(QJsonDocument::fromJson(client.frames.at(i).data)
                         .object()
                         .value(QLatin1String("error"))
                         .toObject()
                         .value(QLatin1String("message"))
                         .toString(),
                     QStringLiteral("Service Closing"));
    }

    void oversizedFrameEndsTheConnection()
    {
        ServiceClient client;
        QVERIFY(client.open(m_port));
        QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("a message over 1048576 bytes")));
        // One byte over the limit is enough. The expected warning spells the number out, so
        // changing the constant means changing the pattern too.
        client.send(QByteArray(VezudedeQmlApp::maxServiceMessageBytes + 1, ' '), true);
        QVERIFY(closed.wait(5000));
        // The client is told why through the close code and gets no JSON error reply.
        QCOMPARE(client.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        QTRY_COMPARE(m_app->serviceConnectionCount(), 0);
    }

private:
    // Needs m_port to be set already. A failed QVERIFY returns from this helper alone and not from
    // the test that called it, so the callers wrap the call in VARO_CHECKED.
    void writeSettings(bool normalScreen)
    {
        QFile file(m_config.filePath(QStringLiteral("settings.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[websocket_server]\nlocal_port=%1\n[main]\nlocal_is_normal_screen=%2\n")
                       .arg(m_port)
                       .arg(normalScreen ? QStringLiteral("true") : QStringLiteral("false"))
                       .toUtf8());
        // Closed before the reload, because text still in the file's buffer would not be there to
        // read.
        file.close();
        SettingsHandler::getInstance()->reload();
    }

    QTemporaryDir m_config;
    // Members are destroyed in reverse order, so even without cleanup() the application would go
    // before the engine, and the engine before the port reservation.
    std::unique_ptr<FreePort> m_heldPort;
    quint16 m_port = 0;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<VezudedeQmlApp> m_app;
};

QTEST_MAIN(TestServiceSocket)
#include "tst_servicesocket.moc"
