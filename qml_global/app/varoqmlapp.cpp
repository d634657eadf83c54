/*
 * Ties the card and finger readers, the PIN keypad and the application server into one operator
 * session, and serves other local programs over a web socket. A card, finger image or PIN goes
 * through a newAuth() overload, which claims m_authRequestId and sends a request;
 * onServerResponce() matches the reply by that id and completes the sign-in. Session closes that
 * find no link wait in m_heldSessionCloses until it returns, and service requests wait in
 * m_heldServiceMessages until the scene is up. fillSettings() has to run before the service port
 * is used, and setQmlEngine() before loadQml().
 */
#include "varoqmlapp.h"

#include "closeclientsessionrequest.h"
#include "jsonrpcboolresponce.h"
#include "jsonrpcchecker.h"
#include "jsonrpcrequest.h"
#include "logtext.h"
#include "pinattemptlimiter.h"
#include "propertysetter.h"
#include "registerclientsessionrequest.h"
#include "registerclientsessionresponce.h"
#include "settingshandler.h"
#include "varobaseapiobject.h"
#include "varocardreader.h"
#include "varoclock.h"
#include "varofingerreader.h"
#include "varowebsocketconnection.h"

#include <QDebug>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

#include <utility>

namespace {
const QString methodShowFullScreen = QStringLiteral("showFullScreen");
const QString methodShowMaximized = QStringLiteral("showMaximized");
const QString methodSubscribe = QStringLiteral("subscribe");
const QString eventCloseApplication = QStringLiteral("closeApplication");
const QString programNameKey = QStringLiteral("programm_name");

// What a scene that is not there yet may be asked to hold; requests beyond it are refused.
constexpr int maxHeldServiceMessages = 64;
constexpr qint64 maxHeldServiceBytes = 4 * VaroQmlApp::maxServiceMessageBytes;
// Sign-in requests given up on whose late replies are still watched for.
constexpr int maxAbandonedSignIns = 16;

// A name from a request, as an error reply quotes it: a tool may send anything, the reply stays short.
QString quotedName(const QString& name)
{
    constexpr int maxQuoted = 64;
    if (name.size() <= maxQuoted)
        return name;
    // A cut after 64 characters could split a surrogate pair and leave half a character at the
    // end, so the cut moves back to 63 when the 64th is the first half of a pair.
    const int cut = name.at(maxQuoted - 1).isHighSurrogate() ? maxQuoted - 1 : maxQuoted;
    return name.left(cut) + QStringLiteral("…");
}
} // namespace

VaroQmlApp::VaroQmlApp(QObject* parent)
    : QObject(parent)
    , m_sessionTimer(new QTimer(this))
    , m_signInReplyTimer(new QTimer(this))
    , m_pinAttemptLimiter(new PinAttemptLimiter(this))
{
    Varo::registerMetaTypes();
    m_signInReplyTimer->setSingleShot(true);
    connect(m_signInReplyTimer, &QTimer::timeout, this, &VaroQmlApp::onSignInReplyTimeout);
    connect(m_pinAttemptLimiter, &PinAttemptLimiter::secondsLeftChanged, this,
            &VaroQmlApp::pinPauseSecondsChanged);

    VaroCardReader* cardReader = VaroCardReader::instance();
    if (cardReader->currentCardReader() >= 0) {
        connect(cardReader, &VaroCardReader::newCardReaded, this, &VaroQmlApp::onNewCardReaded);
        connect(cardReader, &VaroCardReader::cardReaderError, this, &VaroQmlApp::onCardReaderError);
        cardReader->startListen();
    }

    connect(m_sessionTimer, &QTimer::timeout, this, &VaroQmlApp::sessionTimeout);

    VaroFingerReader* fingerReader = VaroFingerReader::instance();
    if (fingerReader->currentFingerReader() >= 0) {
        connect(fingerReader, &VaroFingerReader::newFingerImageData, this, &VaroQmlApp::onNewFingerImageData);
        connect(fingerReader, &VaroFingerReader::fingerReaderError, this, &VaroQmlApp::onFingerReaderError);
        fingerReader->startListen();
    }

    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    connect(connection, &VaroWebSocketConnection::socketConnected, this, &VaroQmlApp::onServerConnected);
    connect(connection, &VaroWebSocketConnection::socketDisconnected, this,
            &VaroQmlApp::onServerDisconnected);
    connect(connection, &VaroWebSocketConnection::serverError, this, &VaroQmlApp::onServerError);
    connect(connection, &VaroWebSocketConnection::serverResponce, this, &VaroQmlApp::onServerResponce);

    // The link may have come up before the connects above, and its signal would not be repeated;
    // without this, beginSignIn() would refuse every request until the next reconnect.
    setIsServerConnected(connection->isConnected());
}

VaroQmlApp::~VaroQmlApp()
{
    VaroCardReader::instance()->stopListen();
    // The server and its sockets go while this object is still whole; left to the parent-child
    // clean-up they would be deleted only after the members are gone.
    if (m_serviceServer && m_serviceServer->isListening())
        deleteServiceServer();
    m_serviceClients.clear();
    m_heldServiceMessages.clear();
}

// Reads the settings into the members and starts the session timer. Where a member is passed as
// the default, a missing key leaves its present value; a UUID that does not parse becomes null.
bool VaroQmlApp::fillSettings()
{
    SettingsHandler* settings = SettingsHandler::getInstance();
    const ks::DataConnection store;

    const QString debugCard =
        settings->value(QStringLiteral("debug"), QStringLiteral("local_auto_card"), QVariant(), store)
            .toString();
    // An empty or non-numeric text gives 0, which testDebugCardNumber() takes as no card.
    m_debugCardNumber = debugCard.toLongLong(nullptr, 10);
    // A card that signs a guard in by itself must never pass unnoticed, least of all on a post.
    if (!debugCard.trimmed().isEmpty()) {
        if (m_debugCardAllowed)
            qWarning().noquote() << "[debug] local_auto_card is set: test card"
                                 << LogText::card(m_debugCardNumber)
                                 << "is presented 1 s after start and after each scene reload";
        else
            qWarning().noquote()
                << "[debug] local_auto_card is set and ignored: this build signs nobody in by "
                   "a test card";
    }
    m_servicePort =
        settings
            ->value(QStringLiteral("websocket_server"), QStringLiteral("local_port"), m_servicePort, store)
            .toInt();
    m_isNormalScreen =
        settings
            ->value(QStringLiteral("main"), QStringLiteral("local_is_normal_screen"), m_isNormalScreen, store)
            .toBool();
    setServiceUuid(QUuid::fromString(
        settings->value(QStringLiteral("service"), QStringLiteral("local_service_uuid"), QVariant(), store)
            .toString()));
    setApiKey(QUuid::fromString(
        settings->value(QStringLiteral("service"), QStringLiteral("local_api_key"), QVariant(), store)
            .toString()));
    setMaxSessionTimeout(
        settings->value(QStringLiteral("main"), QStringLiteral("local_max_session_timeout"), 30, store)
            .toInt());
    // setMaxSessionTimeout() returns without starting the timer when it rejects a value, such as
    // the 0 that a non-numeric text turns into, so the timer is started here in either case.
    sessionTimerRestart();
    return true;
}

void VaroQmlApp::setFio(const QString& fio)
{
    varo::setProperty(this, m_fio, fio, &VaroQmlApp::fioChanged);
}

void VaroQmlApp::setClientId(const QUuid& clientId)
{
    varo::setProperty(this, m_clientId, clientId, &VaroQmlApp::clientIdChanged);
}

// Switches the signed-in state; a repeated value returns early, so the timer, the banner and the
// signal react to real changes only. On sign-out the authentication type is reset before
// isAuthorizedChanged(), so its handlers see both values agree.
void VaroQmlApp::setIsAuthorized(bool isAuthorized)
{
    if (m_isAuthorized == isAuthorized)
        return;
    m_isAuthorized = isAuthorized;
    if (isAuthorized) {
        sessionTimerRestart();
        const QString text = makeEasterEggText();
        if (!text.isEmpty())
            emit showEasterEgg(text);
    } else {
        setAuthType(NotAuth);
    }
    emit isAuthorizedChanged();
}

void VaroQmlApp::setAuthType(AuthType authType)
{
    varo::setProperty(this, m_authType, authType, &VaroQmlApp::authTypeChanged);
}

void VaroQmlApp::setIsServerConnected(bool isServerConnected)
{
    varo::setProperty(this, m_isServerConnected, isServerConnected, &VaroQmlApp::isServerConnectedChanged);
}

void VaroQmlApp::setCurrentZoneName(const QString& name)
{
    varo::setProperty(this, m_currentZoneName, name, &VaroQmlApp::currentZoneNameChanged);
}

// Looks the zone's name up by id; a null id clears the name without a request. In that case and
// after a successful lookup the name is set before currentZoneIdChanged(), so a handler that reads
// the name gets the one belonging to the new id.
void VaroQmlApp::setCurrentZoneId(const QUuid& zoneId)
{
    if (m_currentZoneId == zoneId)
        return;
    m_currentZoneId = zoneId;
    if (zoneId.isNull()) {
        setCurrentZoneName(QString());
        emit currentZoneIdChanged();
        return;
    }

    const auto [isError, result, text1, text2] =
        VaroBaseApiObject::getApiResult({QStringLiteral("codifier"), QStringLiteral("zones")},
                                        {{QStringLiteral("id"), QVariant::fromValue(zoneId)}});
    if (isError) {
        emit currentZoneIdChanged();
        return;
    }
    const QJsonArray zones = result.toArray();
    if (zones.isEmpty()) {
        qCritical().noquote() << tr("Не найдена зона %1").arg(zoneId.toString(QUuid::WithoutBraces));
        return;
    }
    if (zones.size() > 1) {
        qCritical().noquote() << tr("Не корректный ответ при поиске зон")
                              << QJsonDocument(zones).toJson(QJsonDocument::Compact);
        return;
    }
    setCurrentZoneName(zones.first().toObject().value(QLatin1String("name")).toString());
    emit currentZoneIdChanged();
}

void VaroQmlApp::setServiceUuid(const QUuid& serviceUuid)
{
    varo::setProperty(this, m_serviceUuid, serviceUuid, &VaroQmlApp::serviceUuidChanged);
}

void VaroQmlApp::setApiKey(const QUuid& apiKey)
{
    varo::setProperty(this, m_apiKey, apiKey, &VaroQmlApp::apiKeyChanged);
}

void VaroQmlApp::setLastServerError(const QString& text)
{
    varo::setProperty(this, m_lastServerError, text, &VaroQmlApp::lastServerErrorChanged);
}

void VaroQmlApp::setMaxSessionTimeout(int seconds)
{
    // A period of zero would make a timer that fires on every pass of the event loop and ends every session
    // at once; a broken setting must not lock the guards out.
    if (seconds <= 0) {
        qWarning() << "session time-out of" << seconds << "s ignored, keeping" << m_maxSessionTimeout << "s";
        return;
    }
    m_maxSessionTimeout = seconds;
    sessionTimerRestart();
}

// Starts a full period from now, whether or not the timer was running: 30 s becomes 30000 ms.
// updateSessionTime() is the variant that leaves a stopped timer stopped.
void VaroQmlApp::sessionTimerRestart()
{
    if (m_sessionTimer->isActive())
        m_sessionTimer->stop();
    m_sessionTimer->start(m_maxSessionTimeout * 1000);
}

bool VaroQmlApp::isSessionTimerActive() const
{
    return m_sessionTimer->isActive();
}

void VaroQmlApp::setSignInReplyTimeoutMs(int ms)
{
    // With an interval of 0 the timer would fire on the next pass of the event loop and could drop
    // a request before its reply; 1 ms is the floor.
    m_signInReplyTimeoutMs = qMax(1, ms);
}

bool VaroQmlApp::isSignInPending() const
{
    return !m_authRequestId.isNull();
}

void VaroQmlApp::reconnectServerSocket()
{
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    if (connection->isRunning())
        connection->stop();
    connection->start(QThread::InheritPriority);
}

QQmlApplicationEngine* VaroQmlApp::qmlEngine() const
{
    return m_engine;
}

void VaroQmlApp::setQmlEngine(QQmlApplicationEngine* engine)
{
    if (m_engine == engine)
        return;
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    // Until onSceneCreated() runs for the new engine, receiveServiceFrame() holds what arrives.
    m_isSceneReady = false;
    if (!engine)
        return;
    // Queued: requests held meanwhile are handled from the event loop, after the scene has shown itself.
    connect(engine, &QQmlApplicationEngine::objectCreated, this, &VaroQmlApp::onSceneCreated,
            Qt::QueuedConnection);
    // An engine that has already loaded its scene will not send objectCreated for it again, so the
    // slot is queued by hand. A second run of the slot only sets the flag again and finds the
    // queue empty.
    if (!engine->rootObjects().isEmpty())
        QMetaObject::invokeMethod(this, &VaroQmlApp::onSceneCreated, Qt::QueuedConnection);
}

void VaroQmlApp::onSceneCreated()
{
    if (!m_engine)
        return;
    m_isSceneReady = true;
    processHeldServiceMessages();
}

// Reloads the scene into the same engine, signed out. The cache is cleared before load(), or the
// engine could reuse components it had already compiled; the old root objects are listed before
// it, so the new window cannot be among those deleted.
void VaroQmlApp::loadQml()
{
    if (!m_engine)
        return;
    closeSession();
    m_engine->clearComponentCache();
    // A window the scene closed before the reload is gone for good: left alive it would go on reacting to the
    // readers and to this object beside the new one. A window that is still shown stays as it is.
    const QList<QObject*> oldRoots = m_engine->rootObjects();
    m_engine->load(m_mainQmlUrl);
    for (QObject* root : oldRoots) {
        auto* window = qobject_cast<QQuickWindow*>(root);
        if (window && !window->isVisible())
            window->deleteLater();
    }
    testDebugCardNumber();
}

// ---- sign-in and session -------------------------------------------------------------------------------

bool VaroQmlApp::beginSignIn(Varo::IdentityType identityType)
{
    // The caller holds m_authMutex, so this check and the claim below are one step. Only one
    // request can be pending: a second card laid down before the first is answered sends nothing.
    if (!m_authRequestId.isNull() || !m_isServerConnected)
        return false;
    m_authRequestId = QUuid::createUuid();
    m_authIdentityType = identityType;
    return true;
}

void VaroQmlApp::sendSignInRequest(const RegisterClientSessionRequest& request)
{
    // The wait starts before the send, so a reply that comes during the send finds the timer
    // running and can stop it.
    m_signInReplyTimer->start(m_signInReplyTimeoutMs);
    VaroWebSocketConnection::globalInstance()->sendJsonRequest(request.jsonData());
}

void VaroQmlApp::newAuth(qlonglong cardUid, Varo::VaroCardType cardType, const QString& cardName)
{
    Q_UNUSED(cardName)
    QMutexLocker locker(&m_authMutex);
    if (!beginSignIn(Varo::CardIdentity)) {
        qWarning().noquote() << tr("Нет соединения с сервером приложений");
        return;
    }
    RegisterClientSessionRequest request;
    request.setArmServiceUuid(m_serviceUuid);
    request.setRequestId(m_authRequestId);
    request.setIdentityType(Varo::CardIdentity);
    request.setCardType(cardType);
    request.setCardUid(cardUid);
    qInfo().noquote() << "card sign-in" << LogText::card(cardUid) << "requested";
    sendSignInRequest(request);
}

void VaroQmlApp::newAuth(const QByteArray& fingerImage)
{
    QMutexLocker locker(&m_authMutex);
    if (!beginSignIn(Varo::FingerIdentity))
        return;
    m_lastFingerImage = fingerImage;
    RegisterClientSessionRequest request;
    request.setArmServiceUuid(m_serviceUuid);
    request.setRequestId(m_authRequestId);
    request.setIdentityType(Varo::FingerIdentity);
    request.setIdentityData(fingerImage);
    qInfo() << "fingerprint sign-in requested";
    sendSignInRequest(request);
}

// Sends a sign-in with a PIN. The checks run before beginSignIn(), so a rejected text or a pause
// neither claims the request id nor counts as a refused PIN; the caller gets no auth() signal for
// them.
void VaroQmlApp::newAuth(const QString& pinCode)
{
    QMutexLocker locker(&m_authMutex);
    // Anything but a number would have gone out as PIN 0 and could open the session of whoever holds 0000.
    bool isNumber = false;
    // " 0042 " gives 42, while an empty text, "12a" or a number too large for int leaves isNumber
    // false.
    const int pin = pinCode.trimmed().toInt(&isNumber, 10);
    if (!isNumber || pin < 0) {
        qWarning() << "PIN sign-in ignored: the PIN is not a number";
        return;
    }
    if (m_pinAttemptLimiter->isPaused()) {
        qInfo() << "PIN sign-in ignored: the keypad pauses after refused PINs";
        return;
    }
    if (!beginSignIn(Varo::PinCodeIdentity))
        return;
    RegisterClientSessionRequest request;
    request.setArmServiceUuid(m_serviceUuid);
    request.setRequestId(m_authRequestId);
    request.setIdentityType(Varo::PinCodeIdentity);
    request.setPinCode(pin);
    qInfo() << "PIN sign-in requested";
    sendSignInRequest(request);
}

// Completes the pending sign-in from the server's reply. onServerResponce() calls it with
// m_authMutex held and the block below locks it again, so the mutex has to be recursive. The
// identity type is the one noted with the request, and it is reset only after its last use.
void VaroQmlApp::newAuth(const RegisterClientSessionResponce& responce)
{
    const QUuid clientId = responce.clientId();
    const bool hasRule = responce.isHasRule();
    if (clientId.isNull()) {
        setClientId(QUuid());
        if (hasRule && m_authIdentityType == Varo::PinCodeIdentity)
            setFio(tr("ПИН-код"));
        else
            setFio(QString());
    } else {
        setClientId(clientId);
        // Surname and initials; arg() with three texts fills the places in one pass, so a percent
        // sign in a name is not taken for a place.
        setFio(QStringLiteral("%1 %2.%3.")
                   .arg(responce.surname(), responce.name().left(1), responce.patromic().left(1)));
    }

    if (hasRule) {
        // Set before setIsAuthorized(), so handlers of isAuthorizedChanged() already see how the
        // guard signed in.
        switch (m_authIdentityType) {
        case Varo::PinCodeIdentity:
            setAuthType(PinCodeAuth);
            break;
        case Varo::CardIdentity:
            setAuthType(CardAuth);
            break;
        case Varo::FingerIdentity:
            setAuthType(FingerAuth);
            break;
        case Varo::FaceIdentity:
            setAuthType(FaceAuth);
            break;
        case Varo::NoneIdentity:
            setAuthType(NotAuth);
            break;
        }
    } else {
        // setIsAuthorized(false) returns early when nobody was signed in and would not reset the
        // type, so it is done here.
        setAuthType(NotAuth);
    }
    setIsAuthorized(hasRule);
    // Any granted sign-in shows a guard at the post: the keypad's count starts again.
    if (hasRule)
        m_pinAttemptLimiter->granted();
    else if (m_authIdentityType == Varo::PinCodeIdentity)
        m_pinAttemptLimiter->refused();

    {
        QMutexLocker locker(&m_authMutex);
        m_lastFingerImage.clear();
        m_authRequestId = QUuid();
        m_authIdentityType = Varo::PinCodeIdentity;
        m_signInReplyTimer->stop();
        // Taken for a refusal too, so that closeSession() can close whatever the server opened; a
        // reply without a session leaves the stored id alone.
        if (!responce.sessionId().isNull())
            m_sessionId = responce.sessionId();
    }
    if (hasRule)
        qInfo() << "sign-in granted";
    else
        qInfo().noquote() << "sign-in refused:" << LogText::maskedCards(responce.ruleMessage());
    // Sent last, when all members are settled, so a handler may start the next sign-in at once.
    emit auth(hasRule, responce.ruleMessage());
}

// Gives up the pending request: its id moves to the abandoned list, where onServerResponce() finds
// a late reply, and the way is free for a new attempt. A time-out does not count as a refused PIN.
void VaroQmlApp::onSignInReplyTimeout()
{
    {
        QMutexLocker locker(&m_authMutex);
        if (m_authRequestId.isNull())
            return;
        qWarning() << "no reply to the sign-in request within" << m_signInReplyTimeoutMs
                   << "ms; request dropped";
        // The server may still grant it; the session it opens then must not stay open.
        m_abandonedSignInIds.append(m_authRequestId);
        // The seventeenth entry pushes out the oldest, whose late reply is then passed on like any
        // unrelated one.
        while (m_abandonedSignInIds.size() > maxAbandonedSignIns)
            m_abandonedSignInIds.removeFirst();
        m_lastFingerImage.clear();
        m_authRequestId = QUuid();
        m_authIdentityType = Varo::PinCodeIdentity;
    }
    emit auth(false, tr("Сервер приложений не ответил на запрос входа. Повторите попытку."));
}

int VaroQmlApp::pinPauseSeconds() const
{
    return m_pinAttemptLimiter->secondsLeft();
}

// Does not wait for the server: the outcome is reported through onServerResponce() and auth(). The
// return value tells whether somebody is signed in at this moment, and with an operator already
// signed in the PIN is not looked at.
bool VaroQmlApp::authByPin(const QString& pin)
{
    if (m_isAuthorized)
        return true;
    newAuth(pin);
    return m_isAuthorized;
}

// Signs out locally first, without waiting for the server, then sends or holds the close of the
// server's session. Works also when nobody is signed in; sessionClosed() is emitted then too.
void VaroQmlApp::closeSession()
{
    setIsAuthorized(false);
    setClientId(QUuid());
    setFio(QString());
    {
        QMutexLocker locker(&m_authMutex);
        if (!m_sessionId.isNull()) {
            // The request is either sent or put on the held list, so the id can be forgotten right
            // after.
            sendCloseSessionRequest(m_sessionId);
            m_sessionId = QUuid();
        }
    }
    if (m_sessionTimer->isActive())
        m_sessionTimer->stop();
    VaroCardReader::instance()->startListen();
    emit sessionClosed();
}

// Returns the id of the request sent, or a null id when the close was held for want of a link;
// closeSessionOnShutdown() relies on the difference.
QUuid VaroQmlApp::sendCloseSessionRequest(const QUuid& sessionId)
{
    // A session left open on the server keeps a guard on duty at this post; its close waits for the link.
    if (!VaroWebSocketConnection::globalInstance()->isConnected()) {
        if (!m_heldSessionCloses.contains(sessionId))
            m_heldSessionCloses.append(sessionId);
        qInfo() << "no link to the application server: the operator session is closed there once the link is"
                   " back";
        return QUuid();
    }
    CloseClientSessionRequest request;
    request.setSessionId(sessionId);
    // Entered before the send, so the reply finds its session however soon it comes.
    m_closeRequests.insert(request.requestId(), sessionId);
    VaroWebSocketConnection::globalInstance()->sendJsonRequest(request.jsonData());
    return request.requestId();
}

// Sorts the reply to a close into three cases: never sent, which goes back on the held list;
// failed with an unknown outcome, which is not repeated; and answered, which is only logged.
void VaroQmlApp::closeSessionAnswered(const QUuid& sessionId, const QJsonObject& json)
{
    if (VaroWebSocketConnection::isNotSentReply(json)) {
        // The link went between our look and the send: the request never left, so it is still to be sent.
        if (!m_heldSessionCloses.contains(sessionId))
            m_heldSessionCloses.append(sessionId);
        qInfo() << "operator session close not sent (no link); sent once the link is back";
        // The link may already be back, its signal handled before this reply came.
        if (VaroWebSocketConnection::globalInstance()->isConnected())
            QTimer::singleShot(0, this, &VaroQmlApp::sendHeldSessionCloses);
        return;
    }
    JsonRpcBoolResponce responce(JsonRpcResponce::requestId(json));
    responce.setJsonData(json);
    if (responce.errorCode() != 0) {
        // It may have reached the server: sending it again could close a session twice.
        qWarning().noquote() << "closing the operator session: no confirmation from the server:"
                             << LogText::maskedCards(responce.errorDescription().isEmpty()
                                                         ? responce.errorMessage()
                                                         : responce.errorDescription());
        return;
    }
    qInfo() << "operator session closed on the server:" << (responce.isOk() ? "true" : "false");
}

void VaroQmlApp::sendHeldSessionCloses()
{
    // The timer call from closeSessionAnswered() may find the link gone again; the list is then
    // kept for the next connect.
    if (m_heldSessionCloses.isEmpty() || !VaroWebSocketConnection::globalInstance()->isConnected())
        return;
    // The list is emptied before the loop because sendCloseSessionRequest() may append to it again
    // when the link drops midway; looping over the member itself would change the list under the
    // loop.
    const QList<QUuid> held = std::exchange(m_heldSessionCloses, {});
    qInfo() << "link to the application server is back: closing" << held.size()
            << "operator session(s) ended while it was down";
    QMutexLocker locker(&m_authMutex);
    for (const QUuid& sessionId : held)
        sendCloseSessionRequest(sessionId);
}

// Handles the reply to a request dropped by onSignInReplyTimeout(). A session opened by it belongs
// to nobody here, so it is closed without touching m_sessionId, which may already be that of a
// newer sign-in.
void VaroQmlApp::closeLateSignIn(const QJsonObject& json)
{
    RegisterClientSessionResponce responce(JsonRpcResponce::requestId(json));
    responce.setJsonData(json);
    const QUuid sessionId = responce.sessionId();
    if (sessionId.isNull()) {
        qInfo() << "late reply to a sign-in request that was given up; no session was opened";
        return;
    }
    qWarning()
        << "late reply to a sign-in request that was given up opened a session; closing it on the server";
    sendCloseSessionRequest(sessionId);
}

// Closes the current session on the server and waits for the answer in a local event loop, at most
// about timeoutMs. True means that no session id was stored or that the server answered without an
// error; sessions still held from an outage are only logged and do not change the result.
bool VaroQmlApp::closeSessionOnShutdown(int timeoutMs)
{
    QUuid sessionId;
    {
        QMutexLocker locker(&m_authMutex);
        // Taken and cleared in one step under the lock, so a later closeSession() does not send
        // the same close again.
        sessionId = m_sessionId;
        m_sessionId = QUuid();
    }
    if (!m_heldSessionCloses.isEmpty())
        qWarning() << m_heldSessionCloses.size()
                   << "operator session(s) ended while the link was down stay open on the server";
    if (sessionId.isNull())
        return true;

    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The handler below captures both by reference and is connected before the request goes out;
    // using the loop as its context ends the connection together with the loop.
    QUuid requestId;
    QJsonObject reply;
    // The connection answers every request once, with the server's reply or a local error.
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::serverResponce, &loop,
            [&](const QUuid& id, const QJsonObject& json) {
                if (id != requestId)
                    return;
                reply = json;
                loop.quit();
            });
    requestId = sendCloseSessionRequest(sessionId);
    // sendCloseSessionRequest() has put the session on the held list; no request is under way, so
    // there is nothing to wait for.
    if (requestId.isNull()) {
        qWarning() << "no link to the application server at the end: the operator session stays open there";
        return false;
    }
    guard.start(timeoutMs);
    // User input is kept out, while timers and socket events still run; the guard ends the wait
    // when no reply comes.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    // The reply itself is logged where every close reply is (closeSessionAnswered), before this loop ends.
    if (reply.isEmpty()) {
        qWarning() << "the server did not confirm closing the operator session within" << timeoutMs << "ms";
        return false;
    }
    JsonRpcBoolResponce responce(requestId);
    responce.setJsonData(reply);
    return responce.errorCode() == 0;
}

void VaroQmlApp::updateSessionTime()
{
    // closeSession() stops the timer, and a call after it must not start a period with nobody
    // signed in.
    if (m_sessionTimer->isActive())
        sessionTimerRestart();
}

void VaroQmlApp::testDebugCardNumber()
{
    if (m_debugCardNumber <= 0)
        return;
    if (!m_debugCardAllowed) {
        qWarning() << "test card of [debug] local_auto_card not presented: this build does not take it";
        return;
    }
    qWarning().noquote() << "test card" << LogText::card(m_debugCardNumber)
                         << "of [debug] local_auto_card presented";
    if (m_isAuthorized)
        processNewReadedCard(m_debugCardNumber, Varo::DebugCard, QStringLiteral("debug"));
    else
        newAuth(m_debugCardNumber, Varo::DebugCard, QStringLiteral("debug"));
}

void VaroQmlApp::processServerResponce(const QUuid& requestId, const QJsonObject& json)
{
    Q_UNUSED(requestId)
    Q_UNUSED(json)
}

// ---- readers and server link ---------------------------------------------------------------------------

void VaroQmlApp::onNewCardReaded(qlonglong uid, Varo::VaroCardType cardType, QString cardName)
{
    // The reader serves two ends: with a guard signed in the card is passed on as data, otherwise
    // it is a sign-in attempt. Finger images are split the same way.
    if (m_isAuthorized)
        processNewReadedCard(uid, cardType, cardName);
    else
        newAuth(uid, cardType, cardName);
}

void VaroQmlApp::onNewFingerImageData(QByteArray imageData)
{
    if (m_isAuthorized)
        processNewReadedFinger(imageData);
    else
        newAuth(imageData);
}

void VaroQmlApp::onCardReaderError(QString errorText)
{
    qWarning().noquote() << "card reader error: " << LogText::maskedCards(errorText);
}

void VaroQmlApp::onFingerReaderError(QString errorText)
{
    qWarning().noquote() << "finger reader error: " << LogText::maskedCards(errorText);
}

// Routes each reply by its id, in this order: session closes, sign-ins given up on, the pending
// sign-in, everything else. The first match ends the search, and an id is forgotten once it is
// matched, so a repeated reply falls through to processServerResponce().
void VaroQmlApp::onServerResponce(QUuid requestId, QJsonObject json)
{
    if (!requestId.isNull()) {
        const auto close = m_closeRequests.constFind(requestId);
        if (close != m_closeRequests.cend()) {
            const QUuid sessionId = close.value();
            m_closeRequests.erase(close);
            closeSessionAnswered(sessionId, json);
            return;
        }
    }
    QMutexLocker locker(&m_authMutex);
    if (!requestId.isNull() && m_abandonedSignInIds.removeOne(requestId)) {
        locker.unlock();
        closeLateSignIn(json);
        return;
    }
    // A null id is a reply the server could not tie to a request; it never completes a sign-in.
    if (!m_authRequestId.isNull() && requestId == m_authRequestId && !m_isAuthorized) {
        RegisterClientSessionResponce responce(JsonRpcResponce::requestId(json));
        responce.setJsonData(json);
        // Still under the lock, so the request id cannot change between the match and its
        // completion.
        newAuth(responce);
        return;
    }
    locker.unlock();
    processServerResponce(requestId, json);
}

void VaroQmlApp::onServerError(QString errorText)
{
    setLastServerError(errorText);
}

void VaroQmlApp::onServerConnected()
{
    setIsServerConnected(true);
    sendHeldSessionCloses();
}

void VaroQmlApp::onServerDisconnected()
{
    // A pending sign-in is not cancelled here; its reply timer frees the way if no reply comes.
    setIsServerConnected(false);
}

// ---- local service socket ------------------------------------------------------------------------------

QStringList VaroQmlApp::availableJsonRpcMethods() const
{
    // onServiceJsonMessageReceived() admits only names in this list, so a method handled there has
    // to be added here as well.
    return {methodShowFullScreen, methodShowMaximized, methodSubscribe};
}

// Opens the local service port, replacing an earlier server. On failure the server object stays
// but does not listen, which is why isServiceServerListening() and the shutdown paths ask
// isListening() and not just for the pointer.
bool VaroQmlApp::startServiceWebSocketServer(const QString& programName)
{
    m_programName = programName;
    delete m_serviceServer;
    m_serviceServer = new QWebSocketServer(programName, QWebSocketServer::NonSecureMode, this);
    m_serviceServer->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    connect(m_serviceServer, &QWebSocketServer::newConnection, this, &VaroQmlApp::onNewWebSocketConnection);
    // Bound to the loopback address: programs on other computers cannot connect.
    if (m_serviceServer->listen(QHostAddress::LocalHost, quint16(m_servicePort))) {
        qInfo() << "service webSocketServer " << m_serviceServer->serverName()
                << " started on port: " << m_serviceServer->serverPort();
        return true;
    }
    qWarning() << "can't start listen service web socket server on port " << m_servicePort
               << ", error: " << m_serviceServer->errorString();
    return false;
}

void VaroQmlApp::stopServiceWebSocketServer()
{
    // Requests held for a scene that never came are answered before their connections close.
    const QList<HeldServiceMessage> held = std::exchange(m_heldServiceMessages, {});
    // The byte count belongs to the list and has to go to zero with it, or later frames would be
    // refused as if the queue were still full.
    m_heldServiceBytes = 0;
    for (const HeldServiceMessage& message : held) {
        refuseServiceRequest(message.socket, message.data, message.isBinary,
                             QStringLiteral("Service Closing"), tr("Программа завершает работу"));
        // The connection is deleted just below, so the answer has to leave now; the pointer is
        // null when the client has already gone.
        if (message.socket)
            message.socket->flush();
    }
    if (m_serviceServer && m_serviceServer->isListening())
        deleteServiceServer();
    m_serviceClients.clear();
}

// The caller has made sure that there is a server. The pointer is cleared at the end, which the
// counting methods and onNewWebSocketConnection() read as no server.
void VaroQmlApp::deleteServiceServer()
{
    m_serviceServer->close();
    // Its connections go with it; they are no longer ours to follow.
    const QList<QWebSocket*> sockets = m_serviceServer->findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly);
    for (QWebSocket* socket : sockets)
        disconnect(socket, nullptr, this, nullptr);
    delete m_serviceServer;
    m_serviceServer = nullptr;
}

int VaroQmlApp::serviceConnectionCount() const
{
    return m_serviceServer
               ? int(m_serviceServer->findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly).size())
               : 0;
}

int VaroQmlApp::openServiceConnectionCount() const
{
    if (!m_serviceServer)
        return 0;
    // Closed ones wait for their deletion as children still.
    const QList<QWebSocket*> sockets = m_serviceServer->findChildren<QWebSocket*>(Qt::FindDirectChildrenOnly);
    return int(std::count_if(sockets.cbegin(), sockets.cend(), [](const QWebSocket* socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    }));
}

bool VaroQmlApp::isServiceServerListening() const
{
    return m_serviceServer && m_serviceServer->isListening();
}

// Tells whether a running copy already serves the port, and asks it to show its window. Acts as a
// client of the server from startServiceWebSocketServer(), so the port must have been read from
// the settings, and the check comes before this copy opens the port itself, or it could find
// itself.
bool VaroQmlApp::isReLaunch()
{
    QWebSocket client(QString(), QWebSocketProtocol::Version13);
    QEventLoop loop;
    connect(&client, &QWebSocket::connected, &loop, &QEventLoop::quit);
    connect(&client, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    // Whatever holds the port may accept the connection and never answer the handshake.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);

    const QUrl url(QStringLiteral("ws://localhost:%1").arg(m_servicePort));
    client.open(url);
    guard.start(m_reLaunchProbeTimeoutMs);
    // Signals that came before the loop would be lost to it, so the state is looked at first.
    if (client.state() != QAbstractSocket::ConnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (client.state() != QAbstractSocket::ConnectedState) {
        // A guard still running means the socket ended the wait, with its own error; a guard that
        // has run out means nobody answered.
        const QString errorText =
            guard.isActive() ? client.errorString()
                             : QStringLiteral("no answer within %1 ms").arg(m_reLaunchProbeTimeoutMs);
        client.abort();
        qWarning() << "can't connect to serviceWebSocketServer on port: " << url.toDisplayString()
                   << ", error: " << errorText;
        return false;
    }

    JsonRpcRequest request(m_isNormalScreen ? methodShowMaximized : methodShowFullScreen, QUuid());
    request.setParams(QJsonObject{{programNameKey, m_programName}});
    client.sendBinaryMessage(QJsonDocument(request.jsonData()).toJson(QJsonDocument::Indented));
    client.flush();
    // A polite close lets the running copy read the request before the connection goes.
    guard.start(m_reLaunchProbeTimeoutMs);
    client.close();
    // The loop ends on disconnected() or the guard. The result is true either way, as the request
    // has already been flushed.
    if (client.state() != QAbstractSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return true;
}

// Tells the subscribed connections that the program is closing. Entries whose socket is gone are
// removed on the way: removeAt() moves the next entry to the same index, so i advances only for
// the entries kept.
void VaroQmlApp::sendCloseNotify()
{
    if (m_serviceClients.isEmpty())
        return;
    JsonRpcRequest notify(QStringLiteral("notify"), QUuid());
    notify.setParams(
        QJsonObject{{programNameKey, m_programName}, {QStringLiteral("event"), eventCloseApplication}});
    const QByteArray message = QJsonDocument(notify.jsonData()).toJson(QJsonDocument::Compact);
    for (int i = 0; i < m_serviceClients.size();) {
        QWebSocket* socket = m_serviceClients.at(i);
        if (!socket) {
            m_serviceClients.removeAt(i);
            continue;
        }
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->sendBinaryMessage(message);
            // Sending only queues the data; flush() writes what it can without waiting for the
            // event loop, which may not run again at exit.
            const bool flushed = socket->flush();
            qDebug() << "is flush " << (flushed ? "true" : "false");
        }
        ++i;
    }
}

void VaroQmlApp::onNewWebSocketConnection()
{
    if (!m_serviceServer)
        return;
    // Every connection is taken at once, scene or not: one left in the server's queue would only be wired
    // up by the next connection, and what it sent meanwhile would be lost.
    while (QWebSocket* socket = m_serviceServer->nextPendingConnection()) {
        // Only connected sockets count, so one that has closed gives its place back before it is
        // deleted.
        if (openServiceConnectionCount() >= maxServiceConnections) {
            // Each connection costs buffers and a place in every close notification; a tool that opens
            // them without end must not take the program's memory. Said once until there is room again.
            if (m_refusedServiceConnections++ == 0) {
                // After five refusals the log holds this one warning, and the line below names the
                // five once a connection is taken.
                qWarning() << "service port: already" << maxServiceConnections
                           << "connections open; further ones are closed at once";
            }
            socket->setParent(m_serviceServer);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_refusedServiceConnections > 0) {
            qInfo() << "service port: connections taken again," << m_refusedServiceConnections
                    << "were refused meanwhile";
            m_refusedServiceConnections = 0;
        }
        // The server does not own what it hands out; as its child the socket goes with it at the latest.
        socket->setParent(m_serviceServer);
        // Qt closes a connection that exceeds these limits with CloseCodeTooMuchData, which
        // onServiceSocketDisconnected() reports.
        socket->setMaxAllowedIncomingFrameSize(quint64(maxServiceMessageBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(maxServiceMessageBytes));
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                &VaroQmlApp::onBinaryWebSocketMessageReceived);
        connect(socket, &QWebSocket::textMessageReceived, this, &VaroQmlApp::onTextWebSocketMessageReceived);
        connect(socket, &QWebSocket::disconnected, this, &VaroQmlApp::onServiceSocketDisconnected);
    }
}

void VaroQmlApp::onServiceSocketDisconnected()
{
    auto* socket = qobject_cast<QWebSocket*>(sender());
    if (!socket)
        return;
    if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        qWarning() << "service connection closed: a message over" << maxServiceMessageBytes << "bytes";
    // The leaving socket and entries already null are both removed, so the list does not grow with
    // clients that come and go.
    m_serviceClients.removeAll(QPointer<QWebSocket>(socket));
    m_serviceClients.removeAll(QPointer<QWebSocket>());
    socket->deleteLater();
}

void VaroQmlApp::onBinaryWebSocketMessageReceived(const QByteArray& message)
{
    receiveServiceFrame(qobject_cast<QWebSocket*>(sender()), message, true);
}

void VaroQmlApp::onTextWebSocketMessageReceived(const QString& message)
{
    // The frame kind travels with the message, so the answer goes back as text or binary like the
    // request.
    receiveServiceFrame(qobject_cast<QWebSocket*>(sender()), message.toUtf8(), false);
}

void VaroQmlApp::receiveServiceFrame(QWebSocket* socket, const QByteArray& message, bool isBinary)
{
    // Handled directly only with an empty queue: a frame that arrives while others are still held
    // joins the end instead of overtaking them.
    if (m_isSceneReady && m_engine && m_heldServiceMessages.isEmpty()) {
        onServiceBinaryMessageReceived(message, socket, isBinary);
        return;
    }
    // Whichever bound is reached first refuses the frame: the 65th message, or one whose bytes
    // would exceed the total.
    if (m_heldServiceMessages.size() >= maxHeldServiceMessages ||
        m_heldServiceBytes + message.size() > maxHeldServiceBytes) {
        refuseServiceRequest(socket, message, isBinary, QStringLiteral("Service Not Ready"),
                             tr("Программа ещё запускается, повторите запрос позже"));
        return;
    }
    m_heldServiceMessages.append({QPointer<QWebSocket>(socket), message, isBinary});
    m_heldServiceBytes += message.size();
}

void VaroQmlApp::processHeldServiceMessages()
{
    if (m_heldServiceMessages.isEmpty())
        return;
    qInfo() << "service requests held until the scene was up:" << m_heldServiceMessages.size();
    // In order of arrival; a request whose connection has gone is still carried out, its answer dropped.
    while (!m_heldServiceMessages.isEmpty() && m_isSceneReady && m_engine) {
        // Taken off the queue before it is handled, so nested calls do not see it again; the loop
        // rechecks engine and scene because handling a message may have changed them.
        const HeldServiceMessage message = m_heldServiceMessages.takeFirst();
        m_heldServiceBytes -= message.data.size();
        onServiceBinaryMessageReceived(message.data, message.socket, message.isBinary);
    }
}

// Answers a request that will not be carried out. A malformed one gets the checker's own error, a
// well-formed one the given text together with its id.
void VaroQmlApp::refuseServiceRequest(QWebSocket* socket, const QByteArray& message, bool isBinary,
                                      const QString& errorMessage, const QString& description)
{
    if (!socket)
        return;
    QJsonObject checked;
    if (!JsonRpcChecker::checkJsonRpcRequest(message, &checked, nullptr)) {
        sendServiceReply(socket, checked, isBinary);
        return;
    }
    QJsonValue id = checked.value(QLatin1String("id"));
    if (id.isUndefined())
        id = QJsonValue(QJsonValue::Null);
    sendServiceReply(
        socket, JsonRpcMessage::makeErrorResponce(JsonRpcMessage::ServerError, errorMessage, description, id),
        isBinary);
}

void VaroQmlApp::onServiceBinaryMessageReceived(const QByteArray& message, QWebSocket* clientSocket,
                                                bool isBinaryClientMessage)
{
    QJsonObject checked;
    if (!JsonRpcChecker::checkJsonRpcRequest(message, &checked, nullptr)) {
        if (clientSocket)
            sendServiceReply(clientSocket, checked, isBinaryClientMessage);
        return;
    }
    onServiceJsonMessageReceived(checked, clientSocket, isBinaryClientMessage);
}

// Carries out a checked request: the name is matched against the served list, then window requests
// are applied to the root windows and a subscription is recorded. Only refusals are answered; a
// request carried out gets no reply.
void VaroQmlApp::onServiceJsonMessageReceived(const QJsonObject& message, QWebSocket* clientSocket,
                                              bool isBinaryClientMessage)
{
    const QString method = message.value(QLatin1String("method")).toString();
    QJsonValue id = message.value(QLatin1String("id"));
    if (id.isUndefined())
        id = QJsonValue(QJsonValue::Null);

    bool isServed = false;
    const QStringList methods = availableJsonRpcMethods();
    for (const QString& served : methods) {
        // Tools send the window requests in any letter case; "subscribe" only as it is written, so that a
        // subscription in another case is refused rather than accepted and never carried out.
        const Qt::CaseSensitivity sensitivity =
            served == methodSubscribe ? Qt::CaseSensitive : Qt::CaseInsensitive;
        if (served.compare(method, sensitivity) == 0) {
            isServed = true;
            break;
        }
    }
    if (!isServed) {
        sendServiceReply(clientSocket,
                         JsonRpcMessage::makeErrorResponce(
                             JsonRpcMessage::MethodNotFound, QStringLiteral("Method Not Found"),
                             tr("Не найден метод: %1").arg(quotedName(method)), id),
                         isBinaryClientMessage);
        return;
    }

    qInfo().noquote() << "service request" << method;
    // The check above lets window requests through in any letter case, so the comparison here has
    // to ignore case too.
    const QString lowerMethod = method.toLower();
    if (lowerMethod == methodShowFullScreen.toLower() || lowerMethod == methodShowMaximized.toLower()) {
        const bool isFullScreen = lowerMethod == methodShowFullScreen.toLower();
        const QList<QObject*> roots = m_engine ? m_engine->rootObjects() : QList<QObject*>();
        for (QObject* root : roots) {
            if (auto* window = qobject_cast<QQuickWindow*>(root)) {
                if (isFullScreen)
                    window->showFullScreen();
                else
                    window->showMaximized();
            } else if (root) {
                qCritical().noquote()
                    << QStringLiteral("rootObject (%1 %2) not QQuickWindow")
                           .arg(root->objectName(), QString::fromLatin1(root->metaObject()->className()));
            }
        }
    }

    if (method == methodSubscribe) {
        const QString event =
            message.value(QLatin1String("params")).toObject().value(QLatin1String("event")).toString();
        if (event.isEmpty()) {
            sendServiceReply(clientSocket,
                             JsonRpcMessage::makeErrorResponce(
                                 JsonRpcMessage::MethodNotFound, QStringLiteral("Subscribe event is empty"),
                                 tr("Не указано событие на которое хотите подписаться (params->event)"), id),
                             isBinaryClientMessage);
            return;
        }
        if (event.compare(eventCloseApplication, Qt::CaseInsensitive) != 0) {
            sendServiceReply(
                clientSocket,
                JsonRpcMessage::makeErrorResponce(
                    JsonRpcMessage::MethodNotFound, QStringLiteral("Subscribe event Not Found"),
                    tr("Неизвестное событие (%1), поддерживаются подписки только на closeApplication")
                        .arg(quotedName(event)),
                    id),
                isBinaryClientMessage);
            return;
        }
        // A request held while its connection went away has nobody left to tell.
        if (!clientSocket)
            return;
        // One entry per connection, so a client that subscribes twice still gets a single closing
        // notice.
        if (m_serviceClients.contains(clientSocket)) {
            qWarning() << "socket " << clientSocket << " is already subscribed!";
            return;
        }
        m_serviceClients.append(QPointer<QWebSocket>(clientSocket));
    }
}

void VaroQmlApp::sendServiceReply(QWebSocket* socket, const QJsonObject& reply, bool isBinary)
{
    if (!socket)
        return;
    const QByteArray data = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    if (isBinary)
        socket->sendBinaryMessage(data);
    else
        socket->sendTextMessage(QString::fromUtf8(data));
}

// ---- QR recoding and banner ----------------------------------------------------------------------------

QHash<QChar, QChar> VaroQmlApp::makeQrRecodeHash()
{
    // One character per key of the main block, from the key left of 1 to the key left of the right shift.
    static const QString latin = QStringLiteral("`1234567890-=qwertyuiop[]asdfghjkl;'\\zxcvbnm,./");
    // The four strings run in step: a position stands for one key, so they need equal lengths (47
    // each); a missing character would shift all keys after it.
    static const QString latinShifted = QStringLiteral("~!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"|ZXCVBNM<>?");
    static const QString cyrillic = QStringLiteral("ё1234567890-=йцукенгшщзхъфывапролджэ\\ячсмитьбю.");
    static const QString cyrillicShifted = QStringLiteral("Ё!\"№;%:?*()_+ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭ/ЯЧСМИТЬБЮ,");
    QHash<QChar, QChar> hash;
    hash.reserve(2 * latin.size());
    for (int key = 0; key < latin.size(); ++key) {
        hash.insert(cyrillic.at(key), latin.at(key));
        // A full stop in the Cyrillic layout sits on the key of "/" and its shifted comma gives
        // "?", so both turn into those.
        hash.insert(cyrillicShifted.at(key), latinShifted.at(key));
    }
    return hash;
}

// Undoes a scan typed through the Cyrillic keyboard layout: each character is replaced by the
// Latin one on the same key, so "йцу" becomes "qwe" and "Й" becomes "Q". Characters outside the
// table, such as Latin letters, stay as they are.
QString VaroQmlApp::parseLatinQrCode(const QString& qrCode) const
{
    static const QHash<QChar, QChar> recode = makeQrRecodeHash();
    QString result = qrCode;
    for (QChar& character : result)
        character = recode.value(character, character);
    return result;
}

// Builds the countdown text shown after a sign-in. It counts down to the target day, gives another
// text for the seven days after it, and from the eighth day on returns an empty string, for which
// setIsAuthorized() shows nothing.
QString VaroQmlApp::makeEasterEggText() const
{
    static const QDate target = QDate(2025, 5, 16).addYears(1);
    const QDate today = VaroClock::today();
    const qint64 daysAfter = target.daysTo(today);
    if (daysAfter > 7)
        return QString();
    if (daysAfter > 0)
        return tr("Добби свободен!!!");

    int years = target.year() - today.year();
    int months = target.month() - today.month();
    int days = target.day() - today.day();
    // With the target on the 16th and today the 20th of a 30-day month, days is -4 and becomes 26,
    // with one month less: 26 days lead to the next 16th, and whole months follow from there.
    if (days < 0) {
        days += today.daysInMonth();
        --months;
    }
    // A target month earlier in the year than the present one gives a negative count: -6 becomes 6
    // and takes one from the years.
    if (months < 0) {
        months += 12;
        --years;
    }
    QString text = tr("осталось:");
    if (years == 1)
        text += tr(" 1 год");
    else if (years == 2)
        text += tr(" 2 года");
    if (months > 0)
        text += tr(" %1 мес.").arg(months);
    if (days > 0)
        text += tr(" %1 д.").arg(days);
    return text;
}
