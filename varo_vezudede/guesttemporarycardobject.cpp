#include "guesttemporarycardobject.h"

#include "apilatestrequest.h"
#include "apireplyreader.h"
#include "jsonrpcboolresponce.h"
#include "jsonrpcrequest.h"
#include "propertysetter.h"
#include "varobaseapiobject.h"

#include <QDebug>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {
const QString methodName = QStringLiteral("remove_guest_temporary_card");
}

GuestTemporaryCardObject::GuestTemporaryCardObject(QObject* parent)
    : QObject(parent)
    , request_(new ApiLatestRequest(this))
{
    connect(request_, &ApiLatestRequest::finished, this, &GuestTemporaryCardObject::onReplyFinished);
    connect(request_, &ApiLatestRequest::sslErrors, this, &GuestTemporaryCardObject::onSslErrors);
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

bool GuestTemporaryCardObject::removeClientTemporaryCard(const QUuid& temporaryCardUid,
                                                         const QString& cardUid)
{
    QJsonObject params;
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

    JsonRpcRequest request;
    request.setMethod(methodName);
    request.setParams(params);
    if (!request_->post(VaroBaseApiObject::createApiUrl(methodName, QUrlQuery()), request)) {
        // Never a silent false: the dialog waits for saved().
        emit saved(false, tr("Запрос не был отправлен"));
        return false;
    }
    return true;
}

void GuestTemporaryCardObject::onReplyFinished(QNetworkReply* reply)
{
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    if (reader.isError()) {
        qWarning().noquote() << "temporary card withdrawal failed:" << reader.message()
                             << reader.description();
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
