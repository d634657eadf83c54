#pragma once

#include <QList>
#include <QObject>
#include <QUuid>

// Notes the ids of the server replies that reach the GUI thread, from its creation on. The replies are
// delivered queued, after those of every receiver connected earlier (the application object), so a reply
// seen here has been handled there too.
class ReplyWatcher : public QObject
{
    Q_OBJECT
public:
    ReplyWatcher();

    bool waitFor(const QUuid& id, int timeoutMs = 10000);
    QList<QUuid> ids() const { return m_ids; }

private:
    QList<QUuid> m_ids;
};
