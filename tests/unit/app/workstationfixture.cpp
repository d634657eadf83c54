#include "workstationfixture.h"
#include "childprocess.h"

#include "info.h"
#include "jsonrpcrequest.h"
#include "replywatcher.h"
#include "settingshandler.h"
#include "varowebsocketconnection.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

WorkstationFixture::WorkstationFixture() = default;

WorkstationFixture::~WorkstationFixture()
{
    VaroWebSocketConnection::globalInstance()->stop();
    if (m_devices.state() != QProcess::NotRunning) {
        m_devices.terminate();
        if (!m_devices.waitForFinished(5000))
            m_devices.kill();
        m_devices.waitForFinished(2000);
    }
}

quint16 WorkstationFixture::freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool WorkstationFixture::start(QString* error)
{
    if (!m_server.start()) {
        *error = m_server.errorString();
        return false;
    }

    m_devices.setProcessChannelMode(QProcess::SeparateChannels);
    ChildProcess::endWithTest(m_devices);
    m_devices.start(QStringLiteral(VARO_BIN_DIR "/devices"),
                    {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0")});
    const QDeadlineTimer deadline(10000);
    QByteArray output;
    const QRegularExpression ready(QStringLiteral("devices: ready port=(\\d+)"));
    while (!deadline.hasExpired() && m_devicesPort == 0) {
        m_devices.waitForReadyRead(100);
        output += m_devices.readAllStandardOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output));
        if (match.hasMatch())
            m_devicesPort = quint16(match.captured(1).toUInt());
        if (m_devices.state() == QProcess::NotRunning)
            break;
    }
    if (m_devicesPort == 0) {
        *error = QStringLiteral("the device simulator did not start: ") +
                 QString::fromUtf8(m_devices.readAllStandardError());
        return false;
    }

    m_servicePort = freePort();
    const QJsonObject fixture = demo();
    // The server enrols the demo thumbs in the background; the first image waits for that to end.
    if (fingerImage(guard(1).value(QLatin1String("client_id")).toString(), 0).isEmpty()) {
        *error = QStringLiteral("the stand-in server gave no fingerprint image of the first guard");
        return false;
    }
    QFile settings(m_config.filePath(QStringLiteral("settings.ini")));
    if (!settings.open(QIODevice::WriteOnly)) {
        *error = settings.errorString();
        return false;
    }
    settings.write(QStringLiteral("[application_server]\n"
                                  "websocket_url=%1\n"
                                  "http_url=%2\n"
                                  "[card_reader]\ntype=bridge\n"
                                  "[finger_reader]\ntype=bridge\n"
                                  "[device_bridge]\nhost=127.0.0.1\nport=%3\nreconnect_ms=200\n"
                                  "[service]\nlocal_service_uuid=%4\n"
                                  "[websocket_server]\nlocal_port=%5\n"
                                  "[main]\nlocal_max_session_timeout=30\n")
                       .arg(m_server.wsUrl().toString(), m_server.httpUrl().toString())
                       .arg(m_devicesPort)
                       .arg(fixture.value(QLatin1String("service_uuid")).toString())
                       .arg(m_servicePort)
                       .toUtf8());
    settings.close();
    ks::config::Info::pathInitialize(m_config.path());
    SettingsHandler::initialize(m_config.path());

    VaroWebSocketConnection::globalInstance()->start(QThread::InheritPriority);
    if (!waitConnected()) {
        *error = QStringLiteral("the connection to the stand-in server did not come up");
        return false;
    }
    return true;
}

QJsonObject WorkstationFixture::guard(int number)
{
    return demo().value(QLatin1String("guards")).toArray().at(number - 1).toObject();
}

bool WorkstationFixture::waitConnected(int timeoutMs)
{
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    const QDeadlineTimer deadline(timeoutMs);
    while (!connection->isConnected() && !deadline.hasExpired())
        QTest::qWait(20);
    return connection->isConnected();
}

bool WorkstationFixture::runDevices(const QStringList& arguments)
{
    QProcess command;
    command.start(QStringLiteral(VARO_BIN_DIR "/devices"),
                  arguments + QStringList{QStringLiteral("--port"), QString::number(m_devicesPort),
                                          QStringLiteral("--wait"), QStringLiteral("5000")});
    // The event loop keeps turning, so the readers of this process stay connected while the command runs.
    const QDeadlineTimer deadline(15000);
    while (command.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(10);
    if (command.state() != QProcess::NotRunning) {
        command.kill();
        command.waitForFinished(2000);
        return false;
    }
    if (command.exitStatus() == QProcess::NormalExit && command.exitCode() == 0)
        return true;
    qWarning().noquote() << "devices" << arguments.first() << "failed with" << command.exitCode()
                         << command.readAllStandardError();
    return false;
}

QByteArray WorkstationFixture::fingerImage(const QString& clientId, int finger)
{
    const AppServerProcess::HttpReply reply = m_server.http(
        "GET", QStringLiteral("/control/fingerprint?client_id=%1&finger=%2").arg(clientId).arg(finger), {},
        60000);
    return reply.status == 200 ? reply.body : QByteArray();
}

bool WorkstationFixture::presentCard(qint64 uid)
{
    return runDevices({QStringLiteral("card"), QString::number(uid)});
}

bool WorkstationFixture::presentFinger(const QByteArray& image)
{
    static int counter = 0;
    const QString path = m_files.filePath(QStringLiteral("finger%1.png").arg(++counter));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return false;
    file.close();
    return runDevices({QStringLiteral("finger"), path});
}

bool WorkstationFixture::readerError(const QString& device, const QString& text)
{
    return runDevices({QStringLiteral("error"), device, text});
}

int WorkstationFixture::sessionCalls(const QString& method)
{
    const QJsonObject calls = m_server.control(QStringLiteral("/control/session_calls"), {}, false);
    return calls.contains(method) ? calls.value(method).toInt() : -1;
}

QJsonObject WorkstationFixture::lastRegistration()
{
    return m_server.control(QStringLiteral("/control/session_calls"), {}, false)
        .value(QLatin1String("last_register"))
        .toObject();
}

bool WorkstationFixture::barrier(int timeoutMs)
{
    ReplyWatcher replies;
    const QUuid id = QUuid::createUuid();
    // Not a session method, so that the counts of those stay what the program sent.
    JsonRpcRequest request(QStringLiteral("find_client"), id);
    request.setParams(QJsonObject{{QStringLiteral("identity_type"), 1}, {QStringLiteral("card_uid"), 1}});
    VaroWebSocketConnection::globalInstance()->sendJsonRequest(request.jsonData());
    return replies.waitFor(id, timeoutMs);
}
