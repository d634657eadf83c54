#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUuid>

// The guest part of the service settings ("guest_settings"): the checkpoint the group dialog offers first.
class VaroGuestSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUuid defaultGroupCheckPointId READ defaultGroupCheckPointId WRITE setDefaultGroupCheckPointId
                   NOTIFY defaultGroupCheckPointIdChanged)
public:
    explicit VaroGuestSettings(QObject* parent = nullptr);

    QUuid defaultGroupCheckPointId() const { return defaultGroupCheckPointId_; }

    void setDefaultGroupCheckPointId(const QUuid& value);

    // Takes the values of a settings object; keys that are absent keep their values, values of a wrong type
    // are logged and ignored.
    void applyJson(const QJsonObject& json);

signals:
    void defaultGroupCheckPointIdChanged();

private:
    QUuid defaultGroupCheckPointId_;
};
