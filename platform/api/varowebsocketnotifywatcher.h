#pragma once

#include "varowatchernotificationinfo.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

// Passes on the application server's notifications that its owner subscribed to. The subscription goes to
// the server through the process-wide connection (and again after every reconnect); notification() is
// emitted in the watcher's own thread.
class VaroWebSocketNotifyWatcher : public QObject
{
    Q_OBJECT
public:
    explicit VaroWebSocketNotifyWatcher(QObject* parent = nullptr);

    void subscribeToNotification(const VaroWatcherNotificationInfo& info);
    void subscribeToNotification(const QString& name);

signals:
    void notification(const QString& name, const QJsonObject& data);

private:
    void onNotification(const QString& name, const QJsonObject& data);

    QList<VaroWatcherNotificationInfo> m_subscriptions;
    bool m_isConnected = false;
};
