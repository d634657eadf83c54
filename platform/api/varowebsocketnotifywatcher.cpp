/*
 * Narrows the notifications of the process-wide connection to those subscribed to here and emits
 * them as its own signal. Subscriptions gather in a list, and each incoming notification is
 * checked against it in order.
 */
#include "varowebsocketnotifywatcher.h"

#include "varowebsocketconnection.h"

VaroWebSocketNotifyWatcher::VaroWebSocketNotifyWatcher(QObject* parent)
    : QObject(parent)
{}

void VaroWebSocketNotifyWatcher::subscribeToNotification(const VaroWatcherNotificationInfo& info)
{
    if (info.name().isEmpty())
        return;
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    // A second connection would deliver each notification twice.
    if (!m_isConnected) {
        m_isConnected = true;
        connect(connection, &VaroWebSocketConnection::notification, this,
                &VaroWebSocketNotifyWatcher::onNotification);
    }
    m_subscriptions.append(info);
    connection->subscribeNotification({info.name()});
}

void VaroWebSocketNotifyWatcher::subscribeToNotification(const QString& name)
{
    subscribeToNotification(VaroWatcherNotificationInfo(name, QString(), QUuid()));
}

void VaroWebSocketNotifyWatcher::onNotification(const QString& name, const QJsonObject& data)
{
    for (const VaroWatcherNotificationInfo& info : std::as_const(m_subscriptions)) {
        if (info.matches(name, data)) {
            emit notification(name, data);
            // Overlapping subscriptions still give one signal. Leaving at once also keeps the loop
            // off the list if a receiver has just added a subscription to it.
            return;
        }
    }
}
