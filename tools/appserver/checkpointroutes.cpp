/*
 * Handles a guard's request to open a checkpoint and lets a test script its failure. Both
 * directions run through open(), which counts the request, plays a scripted failure if one is
 * waiting, checks the checkpoint, guard and person, writes the journal and only then notifies.
 * control() and open() share no members for this: the counter, the last params and the waiting
 * failure live as text under three meta keys of the store. This lets separate CheckPointRoutes
 * objects on one store see the same state.
 */
#include "checkpointroutes.h"

#include "passagesimulator.h"
#include "store.h"
#include "websockethub.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
constexpr int remoteOpenEvent = 4;
// Equal to the number above by coincidence of two code lists: this one goes into identity_type_id,
// the other into check_point_event_type_id.
constexpr int otherIdentity = 4;
// Holds a JSON object with "message", "description" and the remaining "count"; an empty text means
// that no failure is waiting.
const QString failureKey = QStringLiteral("check_point_failure");
const QString callsKey = QStringLiteral("check_point_calls");
const QString lastParamsKey = QStringLiteral("check_point_last_params");

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

ApiResult refused(const QString& message, const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::ServerError, message, description);
}
} // namespace

CheckPointRoutes::CheckPointRoutes(Store* store, WebSocketHub* hub)
    : store_(store)
    , hub_(hub)
{}

ApiResult CheckPointRoutes::control(const ApiCall& call)
{
    // "clear" wins over texts sent in the same call. A call with neither changes nothing and only
    // reads the state.
    if (call.flag(QStringLiteral("clear"))) {
        store_->setMeta(failureKey, QString());
    } else if (call.params.contains(QLatin1String("message")) ||
               call.params.contains(QLatin1String("description"))) {
        // A new script replaces the waiting one, together with whatever was left of its count.
        store_->setMeta(failureKey,
                        compact(QJsonObject{{"message", call.text(QStringLiteral("message"))},
                                            {"description", call.text(QStringLiteral("description"))},
                                            {"count", call.integer(QStringLiteral("count"), 1)}}));
    }
    // Text that is missing or empty parses to an empty object, and a missing counter reads as 0,
    // so the answer has the same three keys from the start.
    return ApiResult::success(
        QJsonObject{{"calls", store_->meta(callsKey).toInt()},
                    {"last_params", QJsonDocument::fromJson(store_->meta(lastParamsKey).toUtf8()).object()},
                    {"failure", QJsonDocument::fromJson(store_->meta(failureKey).toUtf8()).object()}});
}

ApiResult CheckPointRoutes::open(const ApiCall& call, bool inward)
{
    // Counting and recording come before every check, so requests that are refused or fail by
    // script show up in the control answer too.
    store_->setMeta(callsKey, QString::number(store_->meta(callsKey).toInt() + 1));
    store_->setMeta(lastParamsKey, compact(call.params));
    const QJsonObject failure = QJsonDocument::fromJson(store_->meta(failureKey).toUtf8()).object();
    if (!failure.isEmpty()) {
        // A count of 3 fails this request and stores 2; a count of 1 gives 0, which empties the
        // key, so the next request is checked normally. A scripted count of 0 or less still fails
        // one request, since the object itself is not empty.
        const int left = failure.value(QLatin1String("count")).toInt() - 1;
        QJsonObject rest = failure;
        rest.insert(QStringLiteral("count"), left);
        store_->setMeta(failureKey, left > 0 ? compact(rest) : QString());
        return ApiResult::failure(JsonRpcMessage::ServerError,
                                  failure.value(QLatin1String("message")).toString(),
                                  failure.value(QLatin1String("description")).toString());
    }

    const QUuid checkPointUuid = call.uuid(QStringLiteral("check_point_id"));
    // A null UUID is answered here, which also matters further down: an unreadable entry in a
    // workstation's list parses to a null UUID and must not match.
    if (checkPointUuid.isNull())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("Не указана проходная (check_point_id)"));
    const QString checkPointId = checkPointUuid.toString(QUuid::WithoutBraces);
    const QJsonObject checkPoint =
        store_->one(QStringLiteral("SELECT id, name, building_id, is_active FROM check_point WHERE id = ?"),
                    {checkPointId});
    if (checkPoint.isEmpty())
        return refused(QStringLiteral("Unknown check point"), QStringLiteral("Проходная не найдена"));
    if (!checkPoint.value(QLatin1String("is_active")).toBool())
        return refused(QStringLiteral("Check point inactive"),
                       QStringLiteral("Проходная выведена из работы"));

    // Only a guard signed in at a workstation that controls this checkpoint may open it.
    const QUuid guardUuid = call.uuid(QStringLiteral("vezudede_id"));
    const QString guardId = guardUuid.toString(QUuid::WithoutBraces);
    // Collects the settings of each workstation where the guard has a session that is not closed.
    // A null guard id skips the query and is refused as having no session.
    const QJsonArray sessions =
        guardUuid.isNull()
            ? QJsonArray()
            : store_->all(
                  QStringLiteral("SELECT s.settings FROM client_session cs JOIN arm_service s"
                                 " ON s.id = cs.service_id WHERE cs.client_id = ? AND cs.closed_at IS NULL"),
                  {guardId});
    if (sessions.isEmpty())
        return refused(QStringLiteral("No operator session"),
                       QStringLiteral("Открыть проходную может только охранник, вошедший в систему"));
    // One matching workstation is enough when the guard has several open sessions. Settings that
    // do not parse, or that have no list, add no checkpoints.
    bool isControlled = false;
    for (const QJsonValue& session : sessions) {
        const QJsonObject settings =
            QJsonDocument::fromJson(session.toObject().value(QLatin1String("settings")).toString().toUtf8())
                .object();
        // Comparing UUIDs rather than texts makes braces and letter case irrelevant.
        for (const QJsonValue& id : settings.value(QLatin1String("check_point_id_list")).toArray())
            isControlled = isControlled || QUuid::fromString(id.toString()) == checkPointUuid;
    }
    if (!isControlled)
        return refused(QStringLiteral("Check point not controlled"),
                       QStringLiteral("Проходная не управляется с рабочего места охранника"));

    // Stays an invalid QVariant when the call names nobody, as the person is optional.
    QVariant clientId;
    if (call.has(QStringLiteral("client_id"))) {
        const QUuid clientUuid = call.uuid(QStringLiteral("client_id"));
        // A person who is named must exist; otherwise the opening is refused before anything is
        // written to the journal.
        if (clientUuid.isNull() || store_
                                       ->one(QStringLiteral("SELECT id FROM client WHERE id = ?"),
                                             {clientUuid.toString(QUuid::WithoutBraces)})
                                       .isEmpty())
            return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Unknown client"),
                                      QStringLiteral("Клиент не найден"));
        clientId = clientUuid.toString(QUuid::WithoutBraces);
    }

    const QString eventId = Store::newId();
    // The direction is stored as 1 for inward and 2 for outward, the same codes as in the answer.
    // If the insert fails the request ends here, so nobody is told of an opening that the journal
    // does not hold.
    if (!store_->exec(
            QStringLiteral("INSERT INTO check_point_journal (id, event_time, check_point_id, building_id,"
                           " client_id, identity_type_id, check_point_event_type_id, direction,"
                           " is_confirmed, vezudede_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"),
            {eventId, Store::eventTime(), checkPointId,
             checkPoint.value(QLatin1String("building_id")).toString(), clientId, otherIdentity,
             remoteOpenEvent, inward ? 1 : 2, guardId}))
        return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                                  QStringLiteral("Не удалось записать событие в журнал"));
    // Only the first eight characters of the guard's id go to the log.
    qInfo().noquote() << QStringLiteral("check point %1 opened %2 by guard %3…")
                             .arg(checkPoint.value(QLatin1String("name")).toString(),
                                  inward ? QStringLiteral("inward") : QStringLiteral("outward"),
                                  guardId.left(8));
    // The notification carries the row as read back from the journal by the id just written, so
    // this has to follow the insert.
    const QJsonObject row = PassageSimulator(store_, hub_).journalRow(eventId);
    hub_->notify(QStringLiteral("check_point_journal_changed"), row);
    return ApiResult::success(QJsonObject{{"is_ok", true},
                                          {"event_id", eventId},
                                          {"check_point_id", checkPointId},
                                          {"direction", inward ? 1 : 2}});
}
