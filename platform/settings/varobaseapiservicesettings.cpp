#include "varobaseapiservicesettings.h"

#include "apireplyreader.h"
#include "jsonsettingsreader.h"
#include "propertysetter.h"
#include "varowebsocketconnection.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

const QString VaroBaseApiServiceSettings::changeNotification = QStringLiteral("service_settings_changed");

VaroBaseApiServiceSettings::VaroBaseApiServiceSettings(QObject* parent)
    : VaroBaseApiObject(parent)
    , retryTimer_(new QTimer(this))
{
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, [this] {
        if (!isLoaded_)
            loadLastJsonSettings();
    });
    subscribeToNotification(changeNotification);
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::socketConnected, this,
            &VaroBaseApiServiceSettings::onServerConnected);
}

void VaroBaseApiServiceSettings::setServiceUuid(const QUuid& serviceUuid)
{
    varo::setProperty(this, serviceUuid_, serviceUuid, &VaroBaseApiServiceSettings::serviceUuidChanged);
}

void VaroBaseApiServiceSettings::setRetryIntervalMs(int ms)
{
    retryIntervalMs_ = qMax(100, ms);
}

bool VaroBaseApiServiceSettings::loadLastJsonSettings()
{
    if (serviceUuid_.isNull()) {
        qWarning()
            << "service settings: this workstation has no service identity ([service] local_service_uuid);"
               " the settings are not loaded and the defaults stay";
        return false;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("service_uuid"), serviceUuid_.toString(QUuid::WithoutBraces));
    if (!sendGetRequest(createApiUrl(QStringLiteral("service_settings"), query))) {
        qWarning() << "service settings: the request could not be sent";
        if (!isLoaded_)
            retryTimer_->start(retryIntervalMs_);
        return false;
    }
    return true;
}

void VaroBaseApiServiceSettings::processReply(const QJsonValue& reply, bool isError, const QString& text1,
                                              const QString& text2)
{
    if (isError) {
        qWarning().noquote() << "service settings: not loaded:" << text1 << text2
                             << (isLoaded_ ? QStringLiteral("; the last values stay")
                                           : QStringLiteral("; trying again in %1 ms").arg(retryIntervalMs_));
        if (!isLoaded_)
            retryTimer_->start(retryIntervalMs_);
        return;
    }
    const QJsonValue payload =
        ApiReplyReader::fromBody(reply.isArray() ? QJsonDocument(reply.toArray()).toJson()
                                                 : QJsonDocument(reply.toObject()).toJson())
            .payload();
    if (!payload.isObject()) {
        qWarning() << "service settings: the server's answer is not a settings object; the values stay";
        if (!isLoaded_)
            retryTimer_->start(retryIntervalMs_);
        return;
    }
    apply(payload.toObject());
}

void VaroBaseApiServiceSettings::processNotification(const QString& name, const QJsonObject& data)
{
    if (name != changeNotification)
        return;
    const QUuid service = QUuid::fromString(data.value(QStringLiteral("service_uuid")).toString());
    if (!service.isNull() && service != serviceUuid_)
        return;
    const QJsonValue settings = data.value(QStringLiteral("settings"));
    if (settings.isObject()) {
        qInfo() << "service settings: changed on the server";
        apply(settings.toObject());
    } else {
        qInfo() << "service settings: changed on the server; loading them";
        loadLastJsonSettings();
    }
}

void VaroBaseApiServiceSettings::onServerConnected()
{
    if (!serviceUuid_.isNull() && !isRequestActive())
        loadLastJsonSettings();
}

void VaroBaseApiServiceSettings::apply(const QJsonObject& json)
{
    retryTimer_->stop();
    lastJsonSettings_ = json;
    applyJsonSettings(json);
    varo::setProperty(this, isLoaded_, true, &VaroBaseApiServiceSettings::isLoadedChanged);
    emit settingsApplied();
}

void VaroBaseApiServiceSettings::applyJsonSettings(const QJsonObject& json)
{
    varo::setProperty(this, serviceId_,
                      JsonSettingsReader::readUuid(json, QStringLiteral("service_id"), serviceId_),
                      &VaroBaseApiServiceSettings::serviceIdChanged);
    varo::setProperty(this, title_, JsonSettingsReader::readString(json, QStringLiteral("title"), title_),
                      &VaroBaseApiServiceSettings::titleChanged);
}
