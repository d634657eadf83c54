/*
 * Loads the settings of one service, named by its UUID, and passes them on to the members. A load
 * answer and a notification that carries settings both go through apply(), which stores the raw
 * object, lets the virtual applyJsonSettings() fill the members and then reports completion. The
 * UUID must be set before a load can start.
 */
#include "varobaseapiservicesettings.h"

#include "jsonsettingsreader.h"
#include "propertysetter.h"

#include <QDebug>
#include <QUrlQuery>

const QString VaroBaseApiServiceSettings::changeNotification = QStringLiteral("service_settings_changed");

VaroBaseApiServiceSettings::VaroBaseApiServiceSettings(QObject* parent)
    : VaroBaseApiSettings(QStringLiteral("service settings"), QStringLiteral("a settings object"), parent)
{
    subscribeToNotification(changeNotification);
}

void VaroBaseApiServiceSettings::setServiceUuid(const QUuid& serviceUuid)
{
    // Starts no load itself; after setting the identity, call loadLastJsonSettings().
    varo::setProperty(this, serviceUuid_, serviceUuid, &VaroBaseApiServiceSettings::serviceUuidChanged);
}

bool VaroBaseApiServiceSettings::loadLastJsonSettings()
{
    // This path arms no retry, and canLoad() holds back the load on reconnection too, so nothing
    // is requested until an identity is set.
    if (serviceUuid_.isNull()) {
        qWarning()
            << "service settings: this workstation has no service identity ([service] local_service_uuid);"
               " the settings are not loaded and the defaults stay";
        return false;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("service_uuid"), serviceUuid_.toString(QUuid::WithoutBraces));
    return sendLoadRequest(createApiUrl(QStringLiteral("service_settings"), query));
}

bool VaroBaseApiServiceSettings::load()
{
    return loadLastJsonSettings();
}

bool VaroBaseApiServiceSettings::canLoad() const
{
    return !serviceUuid_.isNull();
}

void VaroBaseApiServiceSettings::applyLoadedSettings(const QJsonObject& settings)
{
    apply(settings);
}

void VaroBaseApiServiceSettings::processNotification(const QString& name, const QJsonObject& data)
{
    if (name != changeNotification)
        return;
    // A missing or malformed UUID parses as null, and such a notification is taken as meant for
    // this service; only a different valid UUID is ignored.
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

void VaroBaseApiServiceSettings::apply(const QJsonObject& json)
{
    // Order matters: handlers of the change signals can already read lastJsonSettings(), and
    // settingsApplied() comes last, when the members are filled and isLoaded() is true.
    lastJsonSettings_ = json;
    applyJsonSettings(json);
    setLoaded();
    emit settingsApplied();
}

void VaroBaseApiServiceSettings::applyJsonSettings(const QJsonObject& json)
{
    // The current value is passed as the fallback, so an absent key sets the member to what it
    // already holds.
    varo::setProperty(this, serviceId_,
                      JsonSettingsReader::readUuid(json, QStringLiteral("service_id"), serviceId_),
                      &VaroBaseApiServiceSettings::serviceIdChanged);
    varo::setProperty(this, title_, JsonSettingsReader::readString(json, QStringLiteral("title"), title_),
                      &VaroBaseApiServiceSettings::titleChanged);
}
