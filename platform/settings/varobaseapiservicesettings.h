#pragma once

#include "varobaseapisettings.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

// Service settings of a workstation kept on the application server (docs/protocol.md, "Service settings").
//
// loadLastJsonSettings() asks the server for the settings of serviceUuid(); the answer is handed to
// applyJsonSettings(), which a derived class extends with its own members. The settings stay current by
// themselves: the object subscribes to the server's "service_settings_changed" notification (with the new
// settings, or without them, which makes it load again), loads again whenever the connection to the server
// comes back (a change may have been missed meanwhile), and after a failed load tries again every
// retryIntervalMs() until one succeeds. Everything runs on the GUI thread.
class VaroBaseApiServiceSettings : public VaroBaseApiSettings
{
    Q_OBJECT
    Q_PROPERTY(QUuid serviceUuid READ serviceUuid WRITE setServiceUuid NOTIFY serviceUuidChanged)
    Q_PROPERTY(QUuid serviceId READ serviceId NOTIFY serviceIdChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
public:
    explicit VaroBaseApiServiceSettings(QObject* parent = nullptr);

    QUuid serviceUuid() const { return serviceUuid_; }
    void setServiceUuid(const QUuid& serviceUuid);
    QUuid serviceId() const { return serviceId_; }
    QString title() const { return title_; }
    // The settings object of the last load or change, as the server sent it.
    QJsonObject lastJsonSettings() const { return lastJsonSettings_; }

    // Starts loading; false when no request went out (no service identity, or the request failed to start).
    bool loadLastJsonSettings();

    static const QString changeNotification;

signals:
    void serviceUuidChanged();
    void serviceIdChanged();
    void titleChanged();
    // After each load or change that was applied.
    void settingsApplied();

protected:
    // Takes the values of a settings object; keys that are absent keep their values.
    virtual void applyJsonSettings(const QJsonObject& json);
    bool load() override;
    bool canLoad() const override;
    void applyLoadedSettings(const QJsonObject& settings) override;
    void processNotification(const QString& name, const QJsonObject& data) override;

private:
    void apply(const QJsonObject& json);

    QUuid serviceUuid_;
    QUuid serviceId_;
    QString title_;
    QJsonObject lastJsonSettings_;
};
