/*
 * Turns an identification request into a client, a verdict and, when allowed, a session row.
 * identify() fills an Identification from the request and the store, judge() decides from it
 * whether work at the service is permitted, and clientPart() builds the answer fields that the
 * client methods share. findClient() stops after identifying, checkClientRule() adds the verdict,
 * and registerClientSession() repeats both steps itself before inserting, so it relies on no
 * earlier call. Closing needs just the session id.
 */
#include "operatorsessions.h"

#include "fingerprintmatcher.h"
#include "pinhasher.h"
#include "store.h"

#include <QDateTime>

namespace {
// Shared by each query that fills Identification::client, so those queries must give the client
// table the alias c. judge(), shortFio() and clientPart() read these columns by name.
const QString clientColumns = QStringLiteral("c.id, c.surname, c.name, c.patromic, c.is_active");

ApiResult invalidParams(const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"), description);
}

// Shortens the name for messages: Surname, Name, Patronymic becomes "Surname N.P.", and an empty
// part is left out.
QString shortFio(const QJsonObject& client)
{
    QString fio = client.value(QLatin1String("surname")).toString();
    const QString name = client.value(QLatin1String("name")).toString();
    const QString patromic = client.value(QLatin1String("patromic")).toString();
    if (!name.isEmpty())
        fio += QLatin1Char(' ') + name.left(1) + QLatin1Char('.');
    if (!patromic.isEmpty())
        fio += patromic.left(1) + QLatin1Char('.');
    return fio;
}
} // namespace

OperatorSessions::OperatorSessions(Store* store, FingerprintMatcher* matcher)
    : store_(store)
    , matcher_(matcher)
{}

// Finding nobody is not an error here: ok becomes true, client stays empty and notFoundMessage
// holds the reason for judge() to show. The early returns leave ok false with error filled, and
// callers must check ok before using anything else.
OperatorSessions::Identification OperatorSessions::identify(const ApiCall& call)
{
    Identification who;
    if (!call.has(QStringLiteral("identity_type"))) {
        who.error = invalidParams(QStringLiteral("Не указан способ идентификации (identity_type)"));
        return who;
    }
    // The fallback -1 equals none of the identity types, so it ends in the default branch as
    // unsupported.
    const qint64 identityType = call.integer(QStringLiteral("identity_type"), -1);
    switch (identityType) {
    case CardIdentity: {
        const qint64 cardUid = call.integer(QStringLiteral("card_uid"), -1);
        if (cardUid < 0) {
            who.error = invalidParams(QStringLiteral("Не указан номер карты (card_uid)"));
            return who;
        }
        const QJsonObject row = store_->one(
            QStringLiteral(
                "SELECT %1, k.is_active AS is_card_active FROM card k JOIN client c ON c.id = k.client_id"
                " WHERE k.card_uid = ?")
                .arg(clientColumns),
            {cardUid});
        // The row also carries is_card_active, which stays out of answers because clientPart()
        // copies chosen fields.
        who.client = row;
        // With no row the flag remains true; judge() reports an unknown card by the empty client
        // before it looks at this flag.
        who.cardActive = row.value(QLatin1String("is_card_active")).toBool(true);
        // Pads the number with zeros to ten digits, so 12345 is shown as 0000012345.
        who.notFoundMessage =
            QStringLiteral("Карта %1 не зарегистрирована").arg(cardUid, 10, 10, QLatin1Char('0'));
        break;
    }
    case FingerIdentity: {
        const QByteArray image = QByteArray::fromBase64(call.text(QStringLiteral("identity_data")).toLatin1(),
                                                        QByteArray::Base64Encoding);
        if (image.isEmpty()) {
            who.error =
                invalidParams(QStringLiteral("Не передано изображение отпечатка пальца (identity_data)"));
            return who;
        }
        const QString clientId = matcher_->matchClient(image);
        // Without a match the client stays empty, which judge() later turns into a refusal with
        // the message below.
        if (!clientId.isEmpty())
            who.client = store_->one(
                QStringLiteral("SELECT %1 FROM client c WHERE c.id = ?").arg(clientColumns), {clientId});
        who.notFoundMessage = QStringLiteral("Отпечаток пальца не зарегистрирован");
        break;
    }
    case PinIdentity: {
        if (!call.has(QStringLiteral("pin_code"))) {
            who.error = invalidParams(QStringLiteral("Не указан ПИН-код (pin_code)"));
            return who;
        }
        const qint64 pin = call.integer(QStringLiteral("pin_code"), -1);
        // PINs are salted hashes, so each holder's hash is checked in turn; only guards hold PINs.
        const QJsonArray holders = store_->all(
            QStringLiteral("SELECT %1, c.pin_hash, c.pin_salt FROM client c WHERE c.pin_hash IS NOT NULL")
                .arg(clientColumns));
        for (const QJsonValue& value : holders) {
            const QJsonObject holder = value.toObject();
            if (PinHasher::matches(pin, holder.value(QLatin1String("pin_hash")).toString(),
                                   holder.value(QLatin1String("pin_salt")).toString())) {
                who.client = holder;
                // The hash and salt were selected only for the comparison; dropping them keeps
                // them from travelling on with the client.
                who.client.remove(QStringLiteral("pin_hash"));
                who.client.remove(QStringLiteral("pin_salt"));
                break;
            }
        }
        // The service's own PIN is tried only after no person matched, so a personal PIN wins if
        // both are equal. On a match the client stays empty and servicePin alone carries the
        // result.
        if (who.client.isEmpty()) {
            const QJsonObject service =
                store_->one(QStringLiteral("SELECT pin_hash, pin_salt FROM arm_service WHERE id = ?"),
                            {call.uuid(QStringLiteral("arm_service_id")).toString(QUuid::WithoutBraces)});
            who.servicePin = PinHasher::matches(pin, service.value(QLatin1String("pin_hash")).toString(),
                                                service.value(QLatin1String("pin_salt")).toString());
        }
        // Set even when someone was found; judge() uses it only if there is neither a client nor a
        // service PIN match.
        who.notFoundMessage = QStringLiteral("Неверный ПИН-код");
        break;
    }
    default:
        who.error =
            invalidParams(QStringLiteral("Способ идентификации %1 не поддерживается").arg(identityType));
        return who;
    }
    who.ok = true;
    return who;
}

// The checks run from general to specific and the first that applies decides: unknown service,
// service PIN, nobody found, blocked person or card, missing right. Later checks rely on earlier
// ones, for example the right query needs a client id.
OperatorSessions::Verdict OperatorSessions::judge(const ApiCall& call, const Identification& who)
{
    const QString serviceId = call.uuid(QStringLiteral("arm_service_id")).toString(QUuid::WithoutBraces);
    const QJsonObject service =
        store_->one(QStringLiteral("SELECT id, name FROM arm_service WHERE id = ?"), {serviceId});
    if (service.isEmpty())
        return {false, QStringLiteral("Рабочее место не зарегистрировано на сервере приложений")};
    // Must come before the empty client check, since a service PIN login has no client and would
    // otherwise be refused as a wrong PIN.
    if (who.servicePin)
        return {true, QStringLiteral("Вход по ПИН-коду поста")};
    if (who.client.isEmpty())
        return {false, who.notFoundMessage};
    if (!who.client.value(QLatin1String("is_active")).toBool() || !who.cardActive)
        return {false, QStringLiteral("Пропуск %1 заблокирован").arg(shortFio(who.client))};
    const QJsonObject right = store_->one(
        QStringLiteral("SELECT 1 AS granted FROM service_right WHERE service_id = ? AND client_id = ?"),
        {serviceId, who.client.value(QLatin1String("id")).toString()});
    // The mere existence of a service_right row is the grant.
    if (right.isEmpty())
        return {false, QStringLiteral("У %1 нет прав на работу на посту «%2»")
                           .arg(shortFio(who.client), service.value(QLatin1String("name")).toString())};
    return {true, QStringLiteral("Доступ разрешён")};
}

// Gives the same keys whether or not someone was found: without a client, client_id is null and
// the name fields are empty strings.
QJsonObject OperatorSessions::clientPart(const Identification& who)
{
    const bool found = !who.client.isEmpty();
    return QJsonObject{
        {QStringLiteral("is_client_finded"), found},
        {QStringLiteral("client_id"), found ? who.client.value(QLatin1String("id")) : QJsonValue()},
        {QStringLiteral("surname"), who.client.value(QLatin1String("surname")).toString()},
        {QStringLiteral("name"), who.client.value(QLatin1String("name")).toString()},
        {QStringLiteral("patromic"), who.client.value(QLatin1String("patromic")).toString()}};
}

ApiResult OperatorSessions::findClient(const ApiCall& call)
{
    const Identification who = identify(call);
    if (!who.ok)
        return who.error;
    // The service PIN result is not reported here, so such a PIN answers with is_client_finded
    // false.
    return ApiResult::success(clientPart(who));
}

ApiResult OperatorSessions::checkClientRule(const ApiCall& call)
{
    const Identification who = identify(call);
    if (!who.ok)
        return who.error;
    const Verdict verdict = judge(call, who);
    QJsonObject result = clientPart(who);
    result.insert(QStringLiteral("is_has_rule"), verdict.hasRule);
    result.insert(QStringLiteral("rule_message"), verdict.message);
    return ApiResult::success(result);
}

ApiResult OperatorSessions::registerClientSession(const ApiCall& call)
{
    const Identification who = identify(call);
    if (!who.ok)
        return who.error;
    const Verdict verdict = judge(call, who);
    QJsonObject result = clientPart(who);
    result.insert(QStringLiteral("is_has_rule"), verdict.hasRule);
    result.insert(QStringLiteral("rule_message"), verdict.message);
    // Starts as JSON null and is replaced only after a successful insert, so the answer always has
    // session_id: null means no session was opened, whether from a refusal or from a failed
    // insert.
    QJsonValue sessionId;
    if (verdict.hasRule) {
        const QString id = Store::newId();
        const QString clientId = who.client.value(QLatin1String("id")).toString();
        // A service PIN login stores NULL as client_id, because no person stands behind it.
        if (store_->exec(
                QStringLiteral("INSERT INTO client_session (id, client_id, service_id, identity_type_id,"
                               " opened_at) VALUES (?, ?, ?, ?, ?)"),
                {id, clientId.isEmpty() ? QVariant() : clientId,
                 call.uuid(QStringLiteral("arm_service_id")).toString(QUuid::WithoutBraces),
                 call.integer(QStringLiteral("identity_type")),
                 QDateTime::currentDateTime().toString(Qt::ISODate)})) {
            sessionId = id;
            qInfo().noquote() << QStringLiteral("session %1… opened (identity type %2, %3)")
                                     .arg(id.left(8))
                                     .arg(call.integer(QStringLiteral("identity_type")))
                                     .arg(clientId.isEmpty()
                                              ? QStringLiteral("no client")
                                              : QStringLiteral("client %1…").arg(clientId.left(8)));
        }
    }
    result.insert(QStringLiteral("session_id"), sessionId);
    return ApiResult::success(result);
}

ApiResult OperatorSessions::closeClientSession(const ApiCall& call)
{
    const QUuid sessionId = call.uuid(QStringLiteral("session_id"));
    if (sessionId.isNull())
        return invalidParams(QStringLiteral("Не указан идентификатор сессии (session_id)"));
    // The closed_at condition preserves the first closing time: closing the same session again
    // changes no row.
    QSqlQuery query = store_->prepare(
        QStringLiteral("UPDATE client_session SET closed_at = ? WHERE id = ? AND closed_at IS NULL"));
    // An UPDATE that matches nothing still succeeds, so the affected row count is needed to tell a
    // real closing from an unknown or already closed session. Both of those answer false, not an
    // error.
    const bool closed = Store::run(query, {QDateTime::currentDateTime().toString(Qt::ISODate),
                                           sessionId.toString(QUuid::WithoutBraces)}) &&
                        query.numRowsAffected() > 0;
    if (closed)
        qInfo().noquote()
            << QStringLiteral("session %1… closed").arg(sessionId.toString(QUuid::WithoutBraces).left(8));
    return ApiResult::success(closed);
}
