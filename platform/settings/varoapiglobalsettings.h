#pragma once

#include "varobaseapisettings.h"

#include <QJsonObject>
#include <QVariant>

// The installation-wide settings kept by the application server, by section and key (section "finger" holds
// the fingerprint-template settings). globalInstance() starts loading them as the event loop runs; until they
// are there, and for any key the server does not hold, value() returns the caller's default. They stay
// current like the service settings: the "global_settings_changed" notification (one key, or all of them, or
// none, which makes it load again), a reload whenever the connection to the server comes back, and a retry
// every retryIntervalMs() while a load fails. GUI thread only.
class VaroApiGlobalSettings : public VaroBaseApiSettings
{
    Q_OBJECT
public:
    explicit VaroApiGlobalSettings(QObject* parent = nullptr);

    static VaroApiGlobalSettings* globalInstance();

    // The stored value, converted to the default's type when the default has one; the default when the value
    // is absent or does not convert (logged).
    Q_INVOKABLE QVariant value(const QString& section, const QString& key,
                               const QVariant& defaultValue) const;
    QJsonObject allValues() const { return values_; }

    bool load() override;

    static const QString changeNotification;

signals:
    void valuesChanged();

protected:
    void applyLoadedSettings(const QJsonObject& settings) override;
    void processNotification(const QString& name, const QJsonObject& data) override;

private:
    void setValues(const QJsonObject& values);

    QJsonObject values_;
};
