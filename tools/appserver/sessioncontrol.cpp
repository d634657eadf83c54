/*
 * Counts the session calls on their way to OperatorSessions and edits the service_right table.
 * install puts counting handlers on the hub and two control routes on the HTTP side; the handlers
 * update the counters and the last request, which sessionCalls reads back. The counts live in
 * memory, while the rights go to the store. The handlers hold a pointer to this object, so it has
 * to outlive their use.
 */
#include "sessioncontrol.h"

#include "demoseeder.h"
#include "httpapi.h"
#include "operatorsessions.h"
#include "store.h"
#include "websockethub.h"

SessionControl::SessionControl(Store* store, OperatorSessions* sessions, QObject* parent)
    : QObject(parent)
    , store_(store)
    , sessions_(sessions)
{}

void SessionControl::install(HttpApi* http, WebSocketHub* hub)
{
    hub->addMethod(QStringLiteral("register_client_session"), [this](const ApiCall& call) {
        // Counted before the call is passed on, so a sign-in that is refused counts as well.
        ++registerCalls_;
        // Replaced by every call. A parameter that was not sent is left out, because Qt drops an
        // undefined value from an object.
        lastRegister_ = QJsonObject{{"identity_type", call.params.value(QLatin1String("identity_type"))},
                                    {"card_type", call.params.value(QLatin1String("card_type"))},
                                    {"card_uid", call.params.value(QLatin1String("card_uid"))},
                                    {"arm_service_id", call.params.value(QLatin1String("arm_service_id"))},
                                    {"has_identity_data", call.has(QStringLiteral("identity_data"))},
                                    {"has_pin_code", call.has(QStringLiteral("pin_code"))}};
        return sessions_->registerClientSession(call);
    });
    hub->addMethod(QStringLiteral("close_client_session"), [this](const ApiCall& call) {
        ++closeCalls_;
        return sessions_->closeClientSession(call);
    });
    http->addRoute(
        QStringLiteral("/control/session_calls"), [this](const ApiCall& call) { return sessionCalls(call); },
        HttpApi::Access::Control);
    http->addRoute(
        QStringLiteral("/control/service_right"), [this](const ApiCall& call) { return serviceRight(call); },
        HttpApi::Access::Control);
}

ApiResult SessionControl::sessionCalls(const ApiCall&)
{
    return ApiResult::success(QJsonObject{{"register_client_session", registerCalls_},
                                          {"close_client_session", closeCalls_},
                                          {"last_register", lastRegister_}});
}

ApiResult SessionControl::serviceRight(const ApiCall& call)
{
    const QUuid clientId = call.uuid(QStringLiteral("client_id"));
    QUuid service = call.uuid(QStringLiteral("service_uuid"));
    if (service.isNull())
        service = DemoSeeder::workstationServiceUuid;
    // granted must be given outright, so that leaving it out is not taken for a revoke.
    if (clientId.isNull() || !call.has(QStringLiteral("granted")))
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("Нужны client_id и granted"));
    const QVariantList key = {service.toString(QUuid::WithoutBraces),
                              clientId.toString(QUuid::WithoutBraces)};
    // Revoking a right that is not there is no error. OR IGNORE passes over a row that breaks a
    // uniqueness rule, but does not cover foreign keys.
    const bool ok =
        call.flag(QStringLiteral("granted"))
            ? store_->exec(QStringLiteral("INSERT OR IGNORE INTO service_right (service_id, client_id)"
                                          " VALUES (?, ?)"),
                           key)
            : store_->exec(QStringLiteral("DELETE FROM service_right WHERE service_id = ? AND client_id = ?"),
                           key);
    if (!ok)
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Unknown client or service"),
                                  QStringLiteral("Нет такого человека или рабочего места"));
    return ApiResult::success(true);
}
