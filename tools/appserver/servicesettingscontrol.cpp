/*
 * Merges a set of keys into the settings JSON of one arm_service row and passes the result on.
 * install routes the control path to change, which reads the row, merges, writes it back and only
 * then notifies the hub, so subscribers hear of a change that is already stored.
 */
#include "servicesettingscontrol.h"

#include "demoseeder.h"
#include "httpapi.h"
#include "store.h"
#include "websockethub.h"

#include <QJsonDocument>

ServiceSettingsControl::ServiceSettingsControl(Store* store, WebSocketHub* hub, QObject* parent)
    : QObject(parent)
    , store_(store)
    , hub_(hub)
{}

void ServiceSettingsControl::install(HttpApi* http)
{
    http->addRoute(
        QStringLiteral("/control/service_settings"), [this](const ApiCall& call) { return change(call); },
        HttpApi::Access::Control);
}

ApiResult ServiceSettingsControl::change(const ApiCall& call)
{
    QUuid service = call.uuid(QStringLiteral("service_uuid"));
    if (service.isNull())
        service = DemoSeeder::workstationServiceUuid;
    const QString serviceId = service.toString(QUuid::WithoutBraces);
    const QJsonObject row =
        store_->one(QStringLiteral("SELECT settings FROM arm_service WHERE id = ?"), {serviceId});
    if (row.isEmpty())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Unknown service"),
                                  QStringLiteral("Рабочее место %1 не найдено").arg(serviceId));
    // Empty or broken stored text parses to an empty object, so the merge then starts from
    // nothing.
    QJsonObject settings =
        QJsonDocument::fromJson(row.value(QLatin1String("settings")).toString().toUtf8()).object();
    const QJsonObject changes = call.object(QStringLiteral("settings"));
    // Only top-level keys are merged: {"a": 1, "b": {"x": 1}} with {"b": {"y": 2}} gives {"a": 1,
    // "b": {"y": 2}}, and a null is stored, not taken as a removal.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        settings.insert(it.key(), it.value());
    if (!store_->exec(QStringLiteral("UPDATE arm_service SET settings = ? WHERE id = ?"),
                      {QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)), serviceId}))
        return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                                  QStringLiteral("Не удалось сохранить настройки"));
    hub_->notify(QStringLiteral("service_settings_changed"),
                 QJsonObject{{"service_uuid", serviceId}, {"settings", settings}});
    return ApiResult::success(settings);
}
