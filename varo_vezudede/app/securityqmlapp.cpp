#include "securityqmlapp.h"

#include "jsonrpcrequest.h"
#include "jsonrpcresponce.h"
#include "propertysetter.h"
#include "varovezudedeapisettings.h"
#include "varowebsocketconnection.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTimer>

VezudedeQmlApp::VezudedeQmlApp(QObject* parent)
    : VaroQmlApp(parent)
    , m_defaultPageTimer(new QTimer(this))
{
    connect(m_defaultPageTimer, &QTimer::timeout, this, &VezudedeQmlApp::onDefautPageTimerTimeout);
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
    m_defaultPageTimer->start(m_maxDefaultPageTimeoutMs);
}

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
    m_evacuationRequestId = QUuid::createUuid();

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

    JsonRpcRequest request(QStringLiteral("evacuation"), m_evacuationRequestId);
    request.setParams(params);
    qInfo() << "evacuation of the building requested, reason" << evacuationTypeId;
    VaroWebSocketConnection::globalInstance()->sendJsonRequest(request.jsonData());
}

void VezudedeQmlApp::processServerResponce(const QUuid& requestId, const QJsonObject& json)
{
    if (requestId != m_evacuationRequestId || requestId.isNull()) {
        qDebug() << "reply not waited for:" << requestId
                 << QJsonDocument(json).toJson(QJsonDocument::Compact);
        return;
    }
    JsonRpcResponce responce(JsonRpcResponce::requestId(json));
    responce.setJsonData(json);
    if (responce.errorCode() != 0) {
        const QString text =
            tr("Ошибка эвакуации: %1 (%2)").arg(responce.errorMessage(), responce.errorDescription());
        qCritical().noquote() << text;
        emit error(text);
    }
}
