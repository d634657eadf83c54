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

    // A harmless request of this process through the server connection, and its reply: the server has
    // handled every earlier request of this process, has sent every notification it sent before (they share
    // the socket), and the GUI thread has seen all of them. "Nothing else happens" is checked after this.
    static bool roundTrip(int timeoutMs = 5000);
    QList<QUuid> ids() const { return m_ids; }

private:
    QList<QUuid> m_ids;
};
