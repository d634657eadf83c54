/*
 * Records the request id of each serverResponce signal, from construction on, so that a test can
 * wait for a given one.
 */
#include "replywatcher.h"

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
    const QDeadlineTimer deadline(timeoutMs);
    // qWait runs the event loop, letting responses arrive; an id already recorded returns at once.
    while (!m_ids.contains(id) && !deadline.hasExpired())
        QTest::qWait(10);
    return m_ids.contains(id);
}
