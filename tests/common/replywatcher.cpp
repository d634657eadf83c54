/*
 * Collects the ids of server replies as the shared connection signals them, and lets a test wait
 * for one id by polling that list while the event loop runs.
 */
#include "replywatcher.h"

#include "jsonrpcrequest.h"
#include "testtimeout.h"
#include "varowebsocketconnection.h"

#include <QDeadlineTimer>
#include <QTest>

ReplyWatcher::ReplyWatcher()
{
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::serverResponce, this,
            [this](const QUuid& requestId, const QJsonObject&) { m_ids.append(requestId); });
}

bool ReplyWatcher::waitFor(const QUuid& id, int timeoutMs)
{
    const QDeadlineTimer deadline(testTimeout(timeoutMs));
    // The list is checked before the deadline, so an id that has already arrived ends the wait at
    // once.
    while (!m_ids.contains(id) && !deadline.hasExpired())
        QTest::qWait(10);
    return m_ids.contains(id);
}

bool ReplyWatcher::roundTrip(int timeoutMs)
{
    // Created before the request goes out, so its reply cannot be missed.
    ReplyWatcher replies;
    const QUuid id = QUuid::createUuid();
    // Not a session method, so that the counts of those stay what the program sent.
    JsonRpcRequest request(QStringLiteral("find_client"), id);
    request.setParams(QJsonObject{{QStringLiteral("identity_type"), 1}, {QStringLiteral("card_uid"), 1}});
    VaroWebSocketConnection::globalInstance()->sendJsonRequest(request.jsonData());
    return replies.waitFor(id, timeoutMs);
}
