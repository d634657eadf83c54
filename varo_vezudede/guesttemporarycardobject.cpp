/*
 * Sends the withdrawal of a guest's temporary card as a JSON-RPC write and, when no answer comes,
 * reads the card's list row to learn the outcome. Both requests go through the one request_, so
 * step_ tells onReplyFinished() whether a reply belongs to the write or to a read, and it is set
 * before either request starts. params_ keeps the last accepted attempt: the read takes the card's
 * id from it, a postponed write its whole body. unsettledPass_ carries an unknown outcome over to
 * the next call.
 */
#include "guesttemporarycardobject.h"

#include "apilatestrequest.h"
#include "apireplyreader.h"
#include "jsonrpcboolresponce.h"
#include "jsonrpcrequest.h"
#include "logtext.h"
#include "propertysetter.h"
#include "varobaseapiobject.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {
// Serves both as the JSON-RPC method and as the name from which the API URL is built; listName
// goes into a URL alone.
const QString methodName = QStringLiteral("remove_guest_temporary_card");
const QString listName = QStringLiteral("guest_temporary_cards");
} // namespace

GuestTemporaryCardObject::GuestTemporaryCardObject(QObject* parent)
    : QObject(parent)
    , request_(new ApiLatestRequest(this))
{
    // The write and the reads share this connection, hence the dispatch on step_ in the slot.
    connect(request_, &ApiLatestRequest::finished, this, &GuestTemporaryCardObject::onReplyFinished);
    connect(request_, &ApiLatestRequest::sslErrors, this, &GuestTemporaryCardObject::onSslErrors);
    connect(request_, &ApiLatestRequest::activeChanged, this, &GuestTemporaryCardObject::busyChanged);
    connect(request_, &ApiLatestRequest::waitTextChanged, this, &GuestTemporaryCardObject::waitTextChanged);
}

bool GuestTemporaryCardObject::isBusy() const
{
    return request_->isActive();
}

QString GuestTemporaryCardObject::waitText() const
{
    return request_->waitText();
}

GuestTemporaryCardObject::~GuestTemporaryCardObject() = default;

void GuestTemporaryCardObject::setVezudedeId(const QUuid& vezudedeId)
{
    varo::setProperty(this, vezudedeId_, vezudedeId, &GuestTemporaryCardObject::vezudedeIdChanged);
}

void GuestTemporaryCardObject::setBuildingId(const QUuid& buildingId)
{
    varo::setProperty(this, buildingId_, buildingId, &GuestTemporaryCardObject::buildingIdChanged);
}

// True means that a request went out, the read or the write, and the result follows in saved().
// Before each false return saved(false, …) has already been emitted, so a caller that handles both
// hears of the same refusal twice.
bool GuestTemporaryCardObject::removeClientTemporaryCard(const QUuid& temporaryCardUid,
                                                         const QString& cardUid)
{
    QJsonObject params;
    // An unset id is left out of the parameters instead of being sent as a null UUID.
    if (!buildingId_.isNull())
        params.insert(QStringLiteral("building_id"), JsonRpcMessage::uuidToString(buildingId_));
    if (!vezudedeId_.isNull())
        params.insert(QStringLiteral("vezudede_id"), JsonRpcMessage::uuidToString(vezudedeId_));
    if (temporaryCardUid.isNull()) {
        emit saved(false, tr("Не указан идентификатор временной карты"));
        return false;
    }
    params.insert(QStringLiteral("temporary_card_id"), JsonRpcMessage::uuidToString(temporaryCardUid));
    if (cardUid.isEmpty()) {
        emit saved(false, tr("Не указан uid пропуска"));
        return false;
    }
    params.insert(QStringLiteral("card_uid"), cardUid);

    if (request_->isActive()) {
        emit saved(false, tr("Дождитесь ответа сервера приложений на предыдущую сдачу пропуска"));
        return false;
    }
    // Stored after the busy check, because the reply still awaited takes its pass id from params_.
    params_ = params;
    // A pass whose last withdrawal got no answer is read first: the server may have closed it already.
    if (unsettledPass_ == temporaryCardUid && readPass(Step::SettleThenSend))
        return true;
    // Also reached when the read could not be started, for instance without a building id; the
    // write then goes out directly.
    return sendWithdrawal();
}

bool GuestTemporaryCardObject::sendWithdrawal()
{
    JsonRpcRequest request;
    request.setMethod(methodName);
    request.setParams(params_);
    step_ = Step::Withdrawal;
    if (!request_->post(VaroBaseApiObject::createApiUrl(methodName, QUrlQuery()), request)) {
        // Never a silent false: the dialog waits for saved().
        emit saved(false, tr("Запрос не был отправлен"));
        return false;
    }
    return true;
}

// Returns false without emitting saved(), so the caller chooses between reporting and sending. The
// zone is the current buildingId_, while the pass id is that of the stored attempt.
bool GuestTemporaryCardObject::readPass(Step step)
{
    // The pass list of the building, this one row: the withdrawal's own effect.
    if (buildingId_.isNull())
        return false;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("zone_id"), JsonRpcMessage::uuidToString(buildingId_));
    query.addQueryItem(QStringLiteral("id"), params_.value(QStringLiteral("temporary_card_id")).toString());
    step_ = step;
    return request_->get(VaroBaseApiObject::createApiUrl(listName, query));
}

void GuestTemporaryCardObject::onReplyFinished(QNetworkReply* reply)
{
    if (step_ != Step::Withdrawal) {
        onPassRead(reply);
        return;
    }
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    if (reader.isUnanswered()) {
        const QUuid pass = QUuid::fromString(params_.value(QStringLiteral("temporary_card_id")).toString());
        qWarning().noquote() << "temporary card withdrawal unanswered:" << reader.message()
                             << "- reading the pass to learn what became of it";
        // Noted before the read starts, so the mark stays if the read cannot start or brings no
        // row.
        unsettledPass_ = pass;
        if (!readPass(Step::Settle))
            emit saved(false, unknownOutcomeText());
        return;
    }
    // An answer, even an error, ends the uncertainty, so the next try posts without reading first.
    unsettledPass_ = QUuid();
    if (reader.isError()) {
        qWarning().noquote() << "temporary card withdrawal failed:" << LogText::maskedCards(reader.message())
                             << LogText::maskedCards(reader.description());
        emit saved(false, reader.errorText());
        return;
    }
    const QJsonObject document = reader.document().toObject();
    JsonRpcBoolResponce responce(JsonRpcResponce::requestId(document));
    responce.setJsonData(document);
    if (!responce.isOk()) {
        emit saved(false, tr("Ошибка при удалении."));
        return;
    }
    emit saved(true, tr("Пропуск у клиента аннулирован.\nТеперь его можно выдать другому пользователю."));
}

void GuestTemporaryCardObject::onSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    for (const QSslError& error : std::as_const(errors))
        qWarning().noquote() << "TLS error on" << VaroBaseApiObject::loggableUrl(reply->url())
                             << error.errorString();
}

QString GuestTemporaryCardObject::unknownOutcomeText()
{
    return tr("Сервер приложений не ответил вовремя, и узнать, сдан ли пропуск, не удалось.\nПрежде чем "
              "повторять, проверьте пропуск в списке временных пропусков: повторная сдача сначала "
              "спросит сервер о нём.");
}

void GuestTemporaryCardObject::onPassRead(QNetworkReply* reply)
{
    // Kept in a local because step_ is reset at once, which leaves every exit below ready for a
    // write.
    const bool thenSend = step_ == Step::SettleThenSend;
    step_ = Step::Withdrawal;
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    const QString passId = params_.value(QStringLiteral("temporary_card_id")).toString();
    QJsonObject row;
    const QJsonArray rows = reader.payload().toArray();
    for (const QJsonValue& value : rows) {
        // Compared as UUIDs, so letter case and braces do not matter; rows with another id are
        // passed over.
        if (QUuid::fromString(value.toObject().value(QStringLiteral("id")).toString()) ==
            QUuid::fromString(passId))
            row = value.toObject();
    }
    // unsettledPass_ stays set here. A retry of the same pass therefore reads again, and if that
    // read fails too, no second withdrawal is sent.
    if (reader.isError() || row.isEmpty()) {
        qWarning().noquote() << "temporary card" << passId.left(8)
                             << "could not be read back:" << reader.errorText();
        emit saved(false, unknownOutcomeText());
        return;
    }
    unsettledPass_ = QUuid();
    // The variant conversion takes a JSON true or 1 as open, and false, 0 or the string "0" as
    // closed.
    if (!row.value(QStringLiteral("is_active")).toVariant().toBool()) {
        qInfo().noquote() << "temporary card" << passId.left(8) << "found closed on the server";
        emit saved(true, tr("Пропуск у клиента аннулирован.\nТеперь его можно выдать другому пользователю."));
        return;
    }
    // A retry that finds the pass open posts the stored params_ now. The return value can be
    // dropped, since sendWithdrawal() reports its own failure through saved().
    if (thenSend) {
        sendWithdrawal();
        return;
    }
    qWarning().noquote() << "temporary card" << passId.left(8) << "still open after an unanswered withdrawal";
    emit saved(false,
               tr("Сервер приложений не ответил вовремя и пропуск не закрыл.\nПриложите карту ещё раз."));
}
