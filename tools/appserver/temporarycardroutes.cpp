/*
 * Takes back a guest's temporary card and lets tests prepare the reply to that call. One handler
 * serves both the HTTP route and the WebSocket method. It counts the call, gives a prepared reply
 * if one is waiting, and otherwise checks the pass and the card, updates the store in one
 * transaction and then notifies the clients. The call count and the prepared reply live in the
 * store's meta table, where control() and the handler share them.
 */
#include "temporarycardroutes.h"

#include "httpapi.h"
#include "store.h"
#include "websockethub.h"

#include <QJsonDocument>

namespace {
const QString methodName = QStringLiteral("remove_guest_temporary_card");
const QString cannedKey = QStringLiteral("temporary_card_canned_reply");
const QString callsKey = QStringLiteral("temporary_card_calls");

// For requests that are well formed but that the state of the pass or card rules out; missing or
// malformed parameters are answered with InvalidParams instead.
ApiResult refused(const QString& message, const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::ServerError, message, description);
}
} // namespace

TemporaryCardRoutes::TemporaryCardRoutes(Store* store, WebSocketHub* hub, QObject* parent)
    : QObject(parent)
    , store_(store)
    , hub_(hub)
{}

void TemporaryCardRoutes::install(HttpApi* http, WebSocketHub* hub)
{
    // The handler captures this object, so it must outlive the use of both the HTTP routes and the
    // hub's methods.
    const auto handler = [this](const ApiCall& call) {
        return removeGuestTemporaryCard(call);
    };
    http->addRoute(QStringLiteral("/api/1.0/") + methodName, handler);
    hub->addMethod(methodName, handler);
    http->addRoute(
        QStringLiteral("/control/temporary_card_reply"),
        [this](const ApiCall& call) { return control(call); }, HttpApi::Access::Control);
}

ApiResult TemporaryCardRoutes::control(const ApiCall& call)
{
    // "clear" wins over "result" when both are sent. With neither, nothing changes and the call
    // only reads the state.
    if (call.flag(QStringLiteral("clear"))) {
        store_->setMeta(cannedKey, QString());
    } else if (call.has(QStringLiteral("result"))) {
        // The result is wrapped together with its count, so that even a null or empty result
        // leaves a non-empty object, which is how the handler knows that a reply is waiting.
        const QJsonObject canned{{"result", call.params.value(QLatin1String("result"))},
                                 {"count", call.integer(QStringLiteral("count"), 1)}};
        store_->setMeta(cannedKey, QString::fromUtf8(QJsonDocument(canned).toJson(QJsonDocument::Compact)));
    }
    return ApiResult::success(
        QJsonObject{{"calls", store_->meta(callsKey).toInt()},
                    {"canned", QJsonDocument::fromJson(store_->meta(cannedKey).toUtf8()).object()}});
}

ApiResult TemporaryCardRoutes::removeGuestTemporaryCard(const ApiCall& call)
{
    // Counted before anything else, so prepared replies and refused calls are included.
    store_->setMeta(callsKey, QString::number(store_->meta(callsKey).toInt() + 1));
    const QJsonObject canned = QJsonDocument::fromJson(store_->meta(cannedKey).toUtf8()).object();
    if (!canned.isEmpty()) {
        // With a count of 2 the first call stores 1 and the second reaches 0 and clears the entry;
        // the third is handled normally. A prepared reply skips all the checks and leaves passes
        // and cards untouched.
        const int left = canned.value(QLatin1String("count")).toInt() - 1;
        QJsonObject rest = canned;
        rest.insert(QStringLiteral("count"), left);
        store_->setMeta(cannedKey, left > 0
                                       ? QString::fromUtf8(QJsonDocument(rest).toJson(QJsonDocument::Compact))
                                       : QString());
        return ApiResult::success(canned.value(QLatin1String("result")));
    }
    const QUuid recordUuid = call.uuid(QStringLiteral("temporary_card_id"));
    if (recordUuid.isNull())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("Не указан временный пропуск (temporary_card_id)"));
    const QString cardText = call.text(QStringLiteral("card_uid")).trimmed();
    bool isNumber = false;
    // Parsed as a decimal number, so leading zeros do not matter: 0012345678 and 12345678 are the
    // same card.
    const qint64 cardNumber = cardText.toLongLong(&isNumber);
    if (cardText.isEmpty() || !isNumber || cardNumber < 0)
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("Не указан номер карты (card_uid)"));

    // Writes the id the way the store keeps it, since SQLite compares it as text and braces would
    // prevent a match.
    const QString recordId = recordUuid.toString(QUuid::WithoutBraces);
    const QJsonObject pass = store_->one(
        QStringLiteral("SELECT t.id, t.card_id, t.client_id, t.is_active, k.card_uid, k.card_number"
                       " FROM guest_temporary_card t JOIN card k ON k.id = t.card_id WHERE t.id = ?"),
        {recordId});
    if (pass.isEmpty())
        return refused(QStringLiteral("Unknown temporary card"),
                       QStringLiteral("Временный пропуск не найден"));
    if (!pass.value(QLatin1String("is_active")).toBool())
        return refused(QStringLiteral("Already returned"), QStringLiteral("Этот пропуск уже сдан"));
    // The guard holds the returned card to the reader (its uid) or types the number printed on it.
    const bool sameCard = pass.value(QLatin1String("card_uid")).toVariant().toLongLong() == cardNumber ||
                          pass.value(QLatin1String("card_number")).toString().toLongLong() == cardNumber;
    // The number is padded to ten digits in the message, so 12345678 appears as 0012345678.
    if (!sameCard)
        return refused(
            QStringLiteral("Card mismatch"),
            QStringLiteral("Карта %1 не выдавалась этому гостю").arg(cardNumber, 10, 10, QLatin1Char('0')));

    const QString cardId = pass.value(QLatin1String("card_id")).toString();
    const QString clientId = pass.value(QLatin1String("client_id")).toString();
    const QString time = Store::now();
    // Read before the transaction deletes the row, because the notification below still needs its
    // building. A location not entered on a temporary card is not found here and so stays as it
    // is.
    const QJsonObject inside = store_->one(
        QStringLiteral(
            "SELECT building_id FROM client_location WHERE client_id = ? AND is_temporary_card = 1"),
        {clientId});
    // Without a guard in the call this is NULL, and COALESCE in the update keeps the vezudede_id
    // already stored.
    const QVariant guard =
        call.has(QStringLiteral("vezudede_id"))
            ? QVariant(call.uuid(QStringLiteral("vezudede_id")).toString(QUuid::WithoutBraces))
            : QVariant();
    // Each step runs only if the ones before it succeeded, so one failure leads straight to the
    // rollback.
    bool stored = store_->transaction();
    stored = stored &&
             store_->exec(QStringLiteral("UPDATE guest_temporary_card SET is_active = 0, returned_at = ?,"
                                         " vezudede_id = COALESCE(?, vezudede_id) WHERE id = ?"),
                          {time, guard, recordId});
    // The card itself stays in the store and only loses its holder.
    stored =
        stored && store_->exec(QStringLiteral("UPDATE card SET client_id = NULL WHERE id = ?"), {cardId});
    if (stored && !inside.isEmpty()) {
        // Without the card the guest cannot be inside any more: the pass is handed back on the way out.
        stored =
            store_->exec(QStringLiteral("DELETE FROM client_location WHERE client_id = ?"), {clientId}) &&
            store_->exec(QStringLiteral("UPDATE client_visit_history SET exited_at = ?"
                                        " WHERE client_id = ? AND exited_at IS NULL"),
                         {time, clientId});
    }
    // Covers a failed step as well as a failed commit; in both cases the pass stays active and the
    // return can be tried again.
    if (!stored || !store_->commit()) {
        store_->rollback();
        return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                                  QStringLiteral("Не удалось сохранить возврат пропуска"));
    }
    qInfo().noquote() << QStringLiteral("temporary card %1… returned").arg(recordId.left(8));
    // Sent only after the commit, so a client that queries the server on receiving it finds the
    // returned state.
    hub_->notify(QStringLiteral("guest_temporary_card_changed"), QJsonObject{{"id", recordId}});
    // A guest who was not inside on a temporary card has no visit to end, so this second message
    // is left out.
    if (!inside.isEmpty()) {
        hub_->notify(QStringLiteral("client_visit_history_changed"),
                     QJsonObject{{"client_id", clientId},
                                 {"visit_zone_id", QJsonValue()},
                                 {"building_id", inside.value(QLatin1String("building_id"))},
                                 {"direction", 2}});
    }
    return ApiResult::success(QJsonObject{{"is_ok", true}, {"id", recordId}, {"card_id", cardId}});
}
