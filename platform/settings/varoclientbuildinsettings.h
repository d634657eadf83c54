#pragma once

#include <QJsonObject>
#include <QObject>
#include <QVariant>

// The "client_build_in_settings" part of the service settings: values for programs built into client
// terminals, kept as the server sends them. values() holds them all; valuesChanged() follows each change.
class VaroClientBuildInSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)
public:
    explicit VaroClientBuildInSettings(QObject* parent = nullptr);

    QVariantMap values() const { return values_.toVariantMap(); }
    Q_INVOKABLE QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void applyJson(const QJsonObject& json);

signals:
    void valuesChanged();

private:
    QJsonObject values_;
};
