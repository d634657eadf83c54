/*
 * Runs the default-page timeout and carries out the evacuation of the current building. Card and
 * key reads restart the timer through updateSessionTime. An evacuation first reads the building's
 * last record over HTTP, then goes out as a JSON-RPC request on the web socket, and
 * processServerResponce picks out its reply by id. If no answer came, settleEvacuation reads the
 * record again and compares the two. The request id, building and earlier record are kept for the
 * latest request only, so a new request makes callbacks of an older one stale.
 */
#include "securityqmlapp.h"

#include "apihttpclient.h"
#include "apireplyreader.h"
#include "jsonrpcrequest.h"
#include "jsonrpcresponce.h"
#include "propertysetter.h"
#include "varobaseapiobject.h"
#include "varovezudedeapisettings.h"
#include "varowebsocketconnection.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>

VezudedeQmlApp::VezudedeQmlApp(QObject* parent)
    : VaroQmlApp(parent)
    , m_defaultPageTimer(new QTimer(this))
{
    connect(m_defaultPageTimer, &QTimer::timeout, this, &VezudedeQmlApp::onDefautPageTimerTimeout);
    // A starting period only: the first restart replaces it with m_maxDefaultPageTimeoutMs. The
    // timer is not single-shot, so it keeps firing until it is restarted.
    m_defaultPageTimer->setInterval(1000);
    m_defaultPageTimer->start();
}

VezudedeQmlApp::~VezudedeQmlApp() = default;

void VezudedeQmlApp::updateSessionTime()
{
    VaroQmlApp::updateSessionTime();
    defaultPageTimerRestart();
}

void VezudedeQmlApp::defaultPageTimerRestart()
{
    if (m_defaultPageTimer->isActive())
        m_defaultPageTimer->stop();
    // start() with an argument also changes the stored interval, so this is where a new maximum
    // takes effect.
    m_defaultPageTimer->start(m_maxDefaultPageTimeoutMs);
}

// Gives the period of the last restart, or 1000 before the first one, which can differ from the
// current maximum.
int VezudedeQmlApp::defaultPageTimerInterval() const
{
    return m_defaultPageTimer->interval();
}

void VezudedeQmlApp::setMaxDefaultPageTimeoutMs(int ms)
{
    varo::setProperty(this, m_maxDefaultPageTimeoutMs, ms, &VezudedeQmlApp::maxDefaultPageTimeoutMsChanged);
}

void VezudedeQmlApp::setVezudedeSettings(VaroVezudedeApiSettings* settings)
{
    m_vezudedeSettings = settings;
}

VaroVezudedeApiSettings* VezudedeQmlApp::vezudedeSettings() const
{
    return m_vezudedeSettings.data();
}

void VezudedeQmlApp::onDefautPageTimerTimeout()
{
    emit defaultPageTimeout();
}

// The key's data is not used; the read counts only as activity that postpones the default page.
void VezudedeQmlApp::onNewKeyReaded(qlonglong uid, QString kardName)
{
    Q_UNUSED(uid)
    Q_UNUSED(kardName)
    updateSessionTime();
}

void VezudedeQmlApp::processNewReadedCard(qlonglong uid, Varo::VaroCardType cardType, const QString& cardName)
{
    updateSessionTime();
    emit newCardReaded(uid, cardType, cardName);
}

void VezudedeQmlApp::processNewReadedFinger(const QByteArray& imageData)
{
    emit newTemplateReaded(imageData);
}

void VezudedeQmlApp::clearClientInBuilding(int evacuationTypeId)
{
    if (m_currentBuildingId.isNull())
        return;
    // The same id goes into the request and is kept here, which is how the reply is recognised.
    // Overwriting it drops interest in any earlier evacuation.
    const QUuid requestId = QUuid::createUuid();
    m_evacuationRequestId = requestId;
    m_evacuationBuildingId = m_currentBuildingId;
    // Undefined means that the earlier record is not known. Null means that it was read and there
    // was none, and settleEvacuation relies on the difference.
    m_evacuationBefore = QJsonValue::Undefined;

    // Filled now and captured by value, so a change of client or building during the read below
    // can't alter the request.
    QJsonObject params;
    params.insert(QStringLiteral("evacuation_type_id"), evacuationTypeId);
    if (!clientId().isNull()) {
        params.insert(QStringLiteral("vezudede_id"), clientId().toString(QUuid::WithoutBraces));
        params.insert(QStringLiteral("vezudede_fio"), fio());
    }
    if (m_vezudedeSettings && !m_vezudedeSettings->serviceId().isNull())
        params.insert(QStringLiteral("service_id"),
                      m_vezudedeSettings->serviceId().toString(QUuid::WithoutBraces));
    params.insert(QStringLiteral("zone_id"),
                  JsonRpcMessage::variantToJsonValue(QVariant::fromValue(m_currentBuildingId)));
    qInfo() << "evacuation of the building requested, reason" << evacuationTypeId;

    // The building's last evacuation as it stands before the request: should the request go unanswered, a
    // changed record then tells that the server took it. Every request is sent, whatever this read gives.
    readLastEvacuation(m_currentBuildingId, [this, requestId, params](bool read, const QJsonValue& row) {
        // A slow read for an older request must not replace the record kept for a newer one. The
        // older request is still sent.
        if (requestId == m_evacuationRequestId && read)
            m_evacuationBefore = row;
        JsonRpcRequest request(QStringLiteral("evacuation"), requestId);
        request.setParams(params);
        VaroWebSocketConnection::globalInstance()->sendJsonRequest(request.jsonData());
    });
}

// Calls done with (false, null) when the read failed, (true, row) when the building has a record
// and (true, null) when it has none. Without a reply object done runs before this method returns,
// so callers must have their state ready.
void VezudedeQmlApp::readLastEvacuation(const QUuid& buildingId,
                                        std::function<void(bool, const QJsonValue&)> done)
{
    const QUrl url = VaroBaseApiObject::createApiUrl(
        QStringList{QStringLiteral("statistic"), QStringLiteral("last_evacuation")}, {});
    QNetworkReply* reply = ApiHttpClient::instance()->get(url, ApiHttpClient::Read);
    if (!reply) {
        done(false, QJsonValue());
        return;
    }
    // With this as the context object the connection ends when the app object is destroyed, so
    // done can't run on a dead object.
    connect(reply, &QNetworkReply::finished, this, [reply, buildingId, done = std::move(done)] {
        const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
        if (reader.isError()) {
            qWarning().noquote() << "the last evacuation could not be read:" << reader.errorText();
            done(false, QJsonValue());
            return;
        }
        const QJsonValue payload = reader.payload();
        // Accepts both an object with a "rows" array and a bare array. Any other payload gives an
        // empty array and so reads as no record.
        const QJsonArray rows = payload.isObject() ? payload.toObject().value(QLatin1String("rows")).toArray()
                                                   : payload.toArray();
        for (const QJsonValue& row : rows) {
            // Compared as QUuid and not as text, so braces and letter case don't matter.
            if (QUuid::fromString(row.toObject().value(QLatin1String("zone_id")).toString()) == buildingId) {
                done(true, row);
                return;
            }
        }
        // No record: the building was never evacuated.
        done(true, QJsonValue());
    });
}

void VezudedeQmlApp::settleEvacuation(const QUuid& requestId)
{
    readLastEvacuation(m_evacuationBuildingId, [this, requestId](bool read, const QJsonValue& row) {
        // Another evacuation may have started while the record was being read, and this result
        // would then be reported for the wrong request.
        if (requestId != m_evacuationRequestId)
            return;
        // Without both readings there is nothing to compare, so the outcome is reported as unknown
        // and the user is told to check before repeating.
        if (!read || m_evacuationBefore.isUndefined()) {
            const QString text =
                tr("Сервер приложений не ответил вовремя, и узнать, записана ли эвакуация, не удалось.\n"
                   "Прежде чем повторять, посмотрите время последней эвакуации на панели статистики.");
            qCritical().noquote() << text;
            emit error(text);
        } else if (!row.isNull() && row != m_evacuationBefore) {
            qInfo() << "evacuation without an answer: the server recorded it";
            emit evacuationRecorded();
        } else {
            const QString text = tr("Сервер приложений не ответил вовремя, и эвакуация не записана.\n"
                                    "Повторите её.");
            qCritical().noquote() << text;
            emit error(text);
        }
    });
}

void VezudedeQmlApp::processServerResponce(const QUuid& requestId, const QJsonObject& json)
{
    // m_evacuationRequestId is null until the first evacuation, so a reply with a null id would
    // match it; the second test rejects that.
    if (requestId != m_evacuationRequestId || requestId.isNull()) {
        qDebug() << "reply not waited for:" << requestId
                 << QJsonDocument(json).toJson(QJsonDocument::Compact);
        return;
    }
    JsonRpcResponce responce(JsonRpcResponce::requestId(json));
    responce.setJsonData(json);
    if (responce.errorCode() == 0) {
        emit evacuationRecorded();
        return;
    }
    // Answered here, not by the server (its bound passed, or the link went with the request out): the
    // server may have done it all the same.
    if (VaroWebSocketConnection::isUnanswered(json)) {
        qWarning().noquote() << "evacuation without an answer (" << responce.errorMessage()
                             << "): asking the server what became of it";
        // The stored id stays as it is, because settleEvacuation compares against it when its read
        // finishes.
        settleEvacuation(requestId);
        return;
    }
    const QString text =
        tr("Ошибка эвакуации: %1 (%2)").arg(responce.errorMessage(), responce.errorDescription());
    qCritical().noquote() << text;
    emit error(text);
}
