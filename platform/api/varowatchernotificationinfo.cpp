/*
 * Decides whether a notification is one that a watcher asked for.
 */
#include "varowatchernotificationinfo.h"

#include "jsonrpcmessage.h"

VaroWatcherNotificationInfo::VaroWatcherNotificationInfo(const QString& name, const QString& idField,
                                                         const QUuid& id)
    : m_name(name)
    , m_idField(idField)
    , m_id(id)
{}

bool VaroWatcherNotificationInfo::matches(const QString& name, const QJsonObject& data) const
{
    if (name != m_name)
        return false;
    // Without a field name, or with a null id, the name alone decides and the data is not looked
    // at.
    if (m_idField.isEmpty() || m_id.isNull())
        return true;
    return JsonRpcMessage::uuidFromJsonValue(data.value(m_idField)) == m_id;
}
