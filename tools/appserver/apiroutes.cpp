/*
 * Connects API names to handlers and answers the settings and photo requests itself. install()
 * walks one table and registers each entry with the HTTP server, the WebSocket hub or both, so a
 * method reachable both ways runs the same code. Client, session, codifier, statistic and
 * checkpoint calls are passed on to other classes, while settings are read from the store on each
 * request and photos are kept in a cache between requests. The registered lambdas hold a pointer
 * to this object, so it must live as long as they can be called.
 */
#include "apiroutes.h"

#include "checkpointroutes.h"
#include "codifiercatalog.h"
#include "httpapi.h"
#include "operatorsessions.h"
#include "portraitpainter.h"
#include "statisticroutes.h"
#include "store.h"
#include "websockethub.h"

#include <QJsonDocument>
#include <QUuid>

namespace {
// Bit flags that install() tests with &: Both is 1 | 2 = 3 and so passes both checks.
enum Transport
{
    Http = 1,
    WebSocket = 2,
    Both = Http | WebSocket
};

const QString apiPrefix = QStringLiteral("/api/1.0/");
} // namespace

ApiRoutes::ApiRoutes(Store* store, OperatorSessions* sessions, CodifierCatalog* codifiers)
    : store_(store)
    , sessions_(sessions)
    , codifiers_(codifiers)
    , photos_(400)
{}

// Both pointers are dereferenced here and must not be null. The checkpoint lambdas also keep hub,
// so it has to outlive them.
void ApiRoutes::install(HttpApi* http, WebSocketHub* hub)
{
    struct Entry
    {
        QString method;
        int transports;
        HttpApi::Handler handler;
    };
    const Entry table[] = {
        {QStringLiteral("find_client"), Both,
         [this](const ApiCall& c) {
             return sessions_->findClient(c);
         }},
        {QStringLiteral("check_client_rule"), Both,
         [this](const ApiCall& c) {
             return sessions_->checkClientRule(c);
         }},
        {QStringLiteral("register_client_session"), Both,
         [this](const ApiCall& c) {
             return sessions_->registerClientSession(c);
         }},
        {QStringLiteral("close_client_session"), Both,
         [this](const ApiCall& c) {
             return sessions_->closeClientSession(c);
         }},
        {QStringLiteral("codifier/*"), Http,
         [this](const ApiCall& c) {
             return codifiers_->list(c.pathTail, c);
         }},
        {QStringLiteral("service_settings"), Both,
         [this](const ApiCall& c) {
             return serviceSettings(c);
         }},
        {QStringLiteral("global_settings"), Both,
         [this](const ApiCall& c) {
             return globalSettings(c);
         }},
        {QStringLiteral("statistic/*"), Http,
         [this](const ApiCall& c) {
             // The object is built anew for each call, so it carries nothing over from one request
             // to the next.
             return StatisticRoutes(store_).handle(c);
         }},
        {QStringLiteral("enter_check_point"), Both,
         [this, hub](const ApiCall& c) {
             return CheckPointRoutes(store_, hub).enter(c);
         }},
        {QStringLiteral("exit_check_point"), Both,
         [this, hub](const ApiCall& c) {
             return CheckPointRoutes(store_, hub).exit(c);
         }},
    };
    for (const Entry& entry : table) {
        if (entry.transports & Http)
            http->addRoute(apiPrefix + entry.method, entry.handler);
        if (entry.transports & WebSocket)
            hub->addMethod(entry.method, entry.handler);
    }
    // Registered apart from the table because its path does not start with the API prefix.
    http->addRoute(QStringLiteral("/photo/*"), [this](const ApiCall& c) { return photo(c); });
}

ApiResult ApiRoutes::serviceSettings(const ApiCall& call)
{
    // Text that is not a UUID reads as null, so a malformed service_uuid leads to the second name
    // just as a missing one does.
    QUuid service = call.uuid(QStringLiteral("service_uuid"));
    if (service.isNull())
        service = call.uuid(QStringLiteral("arm_service_id"));
    if (service.isNull())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("Не указан идентификатор рабочего места (service_uuid)"));
    const QJsonObject row = store_->one(QStringLiteral("SELECT settings FROM arm_service WHERE id = ?"),
                                        {service.toString(QUuid::WithoutBraces)});
    // ServerError has no case of its own in httpStatus(), so an unknown service goes out with HTTP
    // 200 and the error in the reply, unlike the 400 for a missing id above.
    if (row.isEmpty())
        return ApiResult::failure(JsonRpcMessage::ServerError, QStringLiteral("Unknown service"),
                                  QStringLiteral("Рабочее место не зарегистрировано на сервере приложений"));
    // Settings text that does not parse as a JSON object gives an empty object, still as a
    // success.
    return ApiResult::success(
        QJsonDocument::fromJson(row.value(QLatin1String("settings")).toString().toUtf8()).object());
}

ApiResult ApiRoutes::globalSettings(const ApiCall& call)
{
    const QString section = call.text(QStringLiteral("section"));
    const QJsonArray rows =
        section.isEmpty()
            ? store_->all(
                  QStringLiteral("SELECT section, key, value FROM global_setting ORDER BY section, key"))
            : store_->all(QStringLiteral("SELECT section, key, value FROM global_setting WHERE section = ?"
                                         " ORDER BY key"),
                          {section});
    QJsonObject result;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString name = row.value(QLatin1String("section")).toString();
        // value() returns a copy, so the section's object is taken out, extended and put back at
        // the end of each pass. The first row of a section starts from an empty object.
        QJsonObject entries = result.value(name).toObject();
        const QString text = row.value(QLatin1String("value")).toString();
        // A value "15" is sent as the number 15, while "1.5" or "on" stays text.
        bool isNumber = false;
        const qint64 number = text.toLongLong(&isNumber);
        entries.insert(row.value(QLatin1String("key")).toString(),
                       isNumber ? QJsonValue(number) : QJsonValue(text));
        result.insert(name, entries);
    }
    return ApiResult::success(result);
}

ApiResult ApiRoutes::photo(const ApiCall& call)
{
    QString name = call.pathTail;
    if (name.endsWith(QLatin1String(".png")))
        name.chop(4);
    const QUuid clientId = QUuid::fromString(name);
    // Writing the parsed UUID back in one form gives its spellings with or without braces, in
    // upper or lower case, the same cache key.
    const QString key = clientId.toString(QUuid::WithoutBraces);
    if (QByteArray* cached = photos_.object(key))
        return ApiResult::file(*cached, QByteArrayLiteral("image/png"));
    // The LEFT JOIN keeps the client's row even when no picture is stored. Its png is then null
    // and decodes to no bytes, which selects the portrait below.
    const QJsonObject client =
        clientId.isNull() ? QJsonObject()
                          : store_->one(QStringLiteral("SELECT c.photo_seed, p.png FROM client c"
                                                       " LEFT JOIN client_photo p ON p.client_id = c.id"
                                                       " WHERE c.id = ? AND c.has_photo = 1"),
                                        {key});
    if (client.isEmpty())
        return ApiResult::failure(JsonRpcMessage::MethodNotFound, QStringLiteral("Not found"),
                                  QStringLiteral("Фотография не найдена"));
    // A visitor's document photo when one was kept, otherwise the demo portrait.
    const quint32 seed = quint32(client.value(QLatin1String("photo_seed")).toInteger());
    const QByteArray kept = QByteArray::fromBase64(client.value(QLatin1String("png")).toString().toLatin1());
    // The lowest bit of the seed is the second argument: 7 passes true and 8 passes false, so a
    // client's portrait depends on the stored seed alone.
    auto* png = new QByteArray(kept.isEmpty() ? PortraitPainter::portraitPng(seed, seed & 1u) : kept);
    photos_.insert(key, png);
    return ApiResult::file(*png, QByteArrayLiteral("image/png"));
}
