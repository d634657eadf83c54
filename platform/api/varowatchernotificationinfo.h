#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

// What a notify watcher listens for: notifications of one name and, when a field name and an id are given,
// only those whose data carries that id in that field.
class VaroWatcherNotificationInfo
{
public:
    VaroWatcherNotificationInfo() = default;
    VaroWatcherNotificationInfo(const QString& name, const QString& idField, const QUuid& id);

    QString name() const { return m_name; }
    QString idField() const { return m_idField; }
    QUuid id() const { return m_id; }

    bool matches(const QString& name, const QJsonObject& data) const;

private:
    QString m_name;
    QString m_idField;
    QUuid m_id;
};
