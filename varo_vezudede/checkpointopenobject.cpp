/*
 * Sends the command that opens a checkpoint and turns the server's answer into a bool and an error
 * text. The entry and exit calls differ only in the server method they name; both run through
 * checkData() and then one blocking callApi(). The id list is shared state: it decides what may be
 * opened, filters the combo box model and sets hasCheckPointToOpen_, so it must be set before an
 * open can succeed.
 */
#include "checkpointopenobject.h"

#include "propertysetter.h"
#include "varobaseapiobject.h"

#include <QHash>
#include <QVariant>

CheckPointOpenObject::CheckPointOpenObject(QObject* parent)
    : QObject(parent)
    , checkPointModel_(new CodifierApiModel(this))
{
    checkPointModel_->setEntityName(QStringLiteral("check_point"));
    checkPointModel_->setFilterField(QStringLiteral("id"));
    // The filter starts empty and no refresh is asked for here; setCheckPointIdList() supplies the
    // ids and loads the rows.
    checkPointModel_->setUuidFilterValueList({});
    checkPointModel_->setFirstEmptyRowText(tr("Выберите проходную для пропуска гостя"));
    checkPointModel_->setIsNeedAddFirstEmptyRow(true);
}

CheckPointOpenObject::~CheckPointOpenObject() = default;

void CheckPointOpenObject::setCheckPointIdList(const QList<QUuid>& checkPointIdList)
{
    // The comparison depends on order, so the same ids in another order reload the model.
    if (checkPointIdList_ == checkPointIdList)
        return;
    checkPointIdList_ = checkPointIdList;
    // A handler of this flag's signal already sees the new list, but the model is still filtered
    // by the old one.
    setHasCheckPointToOpen(!checkPointIdList_.isEmpty());
    checkPointModel_->setUuidFilterValueList(checkPointIdList_);
    checkPointModel_->refresh();
    emit checkPointIdListChanged();
}

void CheckPointOpenObject::setVezudedeId(const QUuid& vezudedeId)
{
    varo::setProperty(this, vezudedeId_, vezudedeId, &CheckPointOpenObject::vezudedeIdChanged);
}

void CheckPointOpenObject::setHasCheckPointToOpen(bool hasCheckPointToOpen)
{
    varo::setProperty(this, hasCheckPointToOpen_, hasCheckPointToOpen,
                      &CheckPointOpenObject::hasCheckPointToOpenChanged);
}

void CheckPointOpenObject::setClientId(const QUuid& clientId)
{
    varo::setProperty(this, clientId_, clientId, &CheckPointOpenObject::clientIdChanged);
}

// Emits the text of the first check that fails, so the caller only has to return false.
bool CheckPointOpenObject::checkData(const QUuid& checkPointId)
{
    if (checkPointIdList_.isEmpty()) {
        emit checkPointError(tr("Список проходных доступных к управлению пуст"));
        return false;
    }
    if (checkPointId.isNull()) {
        emit checkPointError(tr("Не указана проходная"));
        return false;
    }
    if (!checkPointIdList_.contains(checkPointId)) {
        emit checkPointError(tr("Проходной нет в списке разрешенных к управлению"));
        return false;
    }
    return true;
}

bool CheckPointOpenObject::openCheckPoint(const QString& method, const QUuid& checkPointId)
{
    if (!checkData(checkPointId))
        return false;

    QHash<QString, QVariant> params;
    params.insert(QStringLiteral("check_point_id"), checkPointId);
    // Null ids are left out of the parameters instead of being sent as empty values.
    if (!vezudedeId_.isNull())
        params.insert(QStringLiteral("vezudede_id"), vezudedeId_);
    if (!clientId_.isNull())
        params.insert(QStringLiteral("client_id"), clientId_);

    // Stops a second open that arrives while callApi() is still waiting in the first.
    if (busy_)
        return false;
    busy_ = true;
    emit busyChanged();
    const VaroBaseApiObject::ApiCallResult result =
        VaroBaseApiObject::callApi({method}, params, ApiHttpClient::Write);
    // Cleared before the outcome is reported, so a checkPointError() handler finds the object free
    // again.
    busy_ = false;
    emit busyChanged();
    // Tested before isError, because a missing answer does not prove that the door stayed shut.
    if (result.isUnanswered) {
        emit checkPointError(
            tr("Сервер приложений не ответил вовремя, и открылась ли проходная, неизвестно.\n"
               "Посмотрите на проходную, прежде чем открывать её ещё раз."));
        return false;
    }
    if (result.isError) {
        if (!result.description.isEmpty())
            emit checkPointError(result.description);
        else if (!result.message.isEmpty())
            emit checkPointError(result.message);
        else
            emit checkPointError(tr("Не известная ошибка"));
        return false;
    }
    return true;
}

bool CheckPointOpenObject::openEnterCheckPoint(const QUuid& checkPointId)
{
    return openCheckPoint(QStringLiteral("enter_check_point"), checkPointId);
}

bool CheckPointOpenObject::openExitCheckPoint(const QUuid& checkPointId)
{
    return openCheckPoint(QStringLiteral("exit_check_point"), checkPointId);
}

bool CheckPointOpenObject::closeCheckPoint(const QUuid& checkPointId)
{
    Q_UNUSED(checkPointId)
    return false;
}
