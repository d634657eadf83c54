/*
 * Sends requests to the HTTP API and follows each reply to its end, either through signals or, in
 * callApi(), by waiting on the spot. A started reply sits in m_activeReplies until it finishes or
 * is destroyed, and whether the object counts as active is derived from that set alone. A finished
 * reply is read once and passed to the virtual handlers. waitForRequestFinished() and callApi()
 * run nested event loops, so other timers, replies and slots can run before they return.
 * Notifications come from the shared WebSocket connection and are filtered by the names subscribed
 * here.
 */
#include "varobaseapiobject.h"

#include "apihttpclient.h"
#include "apireplyreader.h"
#include "jsonrpcrequest.h"
#include "logtext.h"
#include "propertysetter.h"
#include "varowebsocketconnection.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace {
const QString apiPrefix = QStringLiteral("/api/1.0/");

// The text form of a query value: the same as in JSON bodies (UUID without braces, ISO dates...).
QString queryText(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    // A list becomes one value joined by commas, each item converted by these same rules; an inner
    // list is flattened into the same text.
    if (value.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts.append(queryText(item));
        return parts.join(QLatin1Char(','));
    }
    const QJsonValue json = JsonRpcMessage::variantToJsonValue(value);
    if (json.isString())
        return json.toString();
    if (json.isDouble()) {
        const double number = json.toDouble();
        const qint64 whole = json.toInteger();
        // toInteger() gives 0 for a number that has no exact integer form, so 2.5 fails the
        // comparison and is written with up to 17 significant digits, enough to read the same
        // double back. A value of 5.0 passes and is written as 5.
        return double(whole) == number ? QString::number(whole) : QString::number(number, 'g', 17);
    }
    if (json.isBool())
        return json.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // A null value gives empty text, so createApiUrl() still writes its key, with nothing after
    // it.
    if (json.isNull() || json.isUndefined())
        return QString();
    return QString::fromUtf8(
        QJsonDocument(json.isObject() ? QJsonDocument(json.toObject()) : QJsonDocument(json.toArray()))
            .toJson(QJsonDocument::Compact));
}
} // namespace

VaroBaseApiObject::VaroBaseApiObject(QObject* parent)
    : QObject(parent)
{}

// Disconnecting here removes both the finished and the destroyed handlers while the members still
// exist, so neither can run on a half-destroyed object.
VaroBaseApiObject::~VaroBaseApiObject()
{
    // Replies still under way end by their bound and are released then; nobody is left to process them.
    for (QNetworkReply* reply : std::as_const(m_activeReplies))
        reply->disconnect(this);
}

QUrl VaroBaseApiObject::createApiUrl(const QStringList& path, const QHash<QString, QVariant>& query)
{
    // Each segment is encoded by itself, so a slash inside one becomes %2F and does not open a new
    // path level: "a/b" stays one segment, a%2Fb.
    QStringList segments;
    for (const QString& segment : path)
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    QUrl url = ApiHttpClient::serverUrl(apiPrefix + segments.join(QLatin1Char('/')) + QLatin1Char('/'));
    if (!query.isEmpty()) {
        // A hash has no fixed order; sorting the keys gives equal queries equal URLs.
        QStringList keys = query.keys();
        std::sort(keys.begin(), keys.end());
        QUrlQuery urlQuery;
        for (const QString& key : std::as_const(keys))
            urlQuery.addQueryItem(key, queryText(query.value(key)));
        url.setQuery(urlQuery);
    }
    return url;
}

QUrl VaroBaseApiObject::createApiUrl(const QString& method, const QUrlQuery& query)
{
    // The method is encoded as a single piece, so a slash in it does not divide the path, unlike
    // the separate elements of the list overload.
    return ApiHttpClient::apiUrl(QString::fromLatin1(QUrl::toPercentEncoding(method)), query);
}

QNetworkRequest VaroBaseApiObject::createRequest(const QUrl& url, int timeout)
{
    return ApiHttpClient::createRequest(url, timeout);
}

QString VaroBaseApiObject::loggableUrl(const QUrl& url)
{
    return ApiHttpClient::loggableUrl(url);
}

bool VaroBaseApiObject::sendGetRequest(const QUrl& url)
{
    // The stored value is passed on as it is, -1 included, which leaves the bound to the request's
    // kind. Passing requestTimeout() instead would hold writes sent by sendPostRequest() to the
    // read bound.
    return startRequest(ApiHttpClient::instance()->get(url, ApiHttpClient::Read, m_requestTimeout));
}

bool VaroBaseApiObject::sendPostRequest(const QUrl& url, const QJsonValue& body, ApiHttpClient::Kind kind)
{
    return startRequest(ApiHttpClient::instance()->post(url, body, kind, m_requestTimeout));
}

bool VaroBaseApiObject::startRequest(QNetworkReply* reply)
{
    if (!reply)
        return false;
    // Taken before the insertion, so the signal marks only the change from idle to active: a
    // second request started while the first is running emits nothing.
    const bool wasActive = isRequestActive();
    m_activeReplies.insert(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
    // A reply may go with its manager before it has finished (at the program's end): it is forgotten then.
    connect(reply, &QObject::destroyed, this, [this, reply] {
        // remove() is false when onReplyFinished() has already taken the reply out, so the later
        // destruction of a finished reply emits nothing. Only the pointer's value may be used
        // here, since the reply is already being destroyed.
        if (m_activeReplies.remove(reply) && !isRequestActive())
            emit isRequestActiveChanged();
    });
    if (!wasActive)
        emit isRequestActiveChanged();
    return true;
}

void VaroBaseApiObject::onReplyFinished(QNetworkReply* reply)
{
    // Taking the reply out first makes sure that it is handled at most once.
    if (!m_activeReplies.remove(reply))
        return;
    if (!isRequestActive())
        emit isRequestActiveChanged();
    // A quit() triggered by the signal above only marks the waiting loop to end; exec() returns
    // after this method has finished, so the reply is processed by then.
    processReply(reply);
}

void VaroBaseApiObject::processReply(QNetworkReply* reply)
{
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    if (reader.isError()) {
        qWarning().noquote() << "API request failed:" << loggableUrl(reply->url())
                             << LogText::maskedCards(reader.message())
                             << LogText::maskedCards(reader.description());
    }
    setLastError(reader.errorText());
    processReply(reader.document(), reader.isError(), reader.message(), reader.description());
}

// The empty defaults let a derived class override only what it needs; without an override the
// object still tracks its activity and last error.
void VaroBaseApiObject::processReply(const QJsonValue&, bool, const QString&, const QString&) {}

void VaroBaseApiObject::processNotification(const QString&, const QJsonObject&) {}

bool VaroBaseApiObject::waitForRequestFinished(qint64 ms)
{
    // With nothing active no signal would come, and the loop would run until the timer ended it.
    if (!isRequestActive())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The signal also marks the start of activity, hence the check. Having the loop as context
    // ends the connection together with it.
    connect(this, &VaroBaseApiObject::isRequestActiveChanged, &loop, [this, &loop] {
        if (!isRequestActive())
            loop.quit();
    });
    // The timer takes an int: a negative wait becomes 0, and one above 2147483647 is held there
    // instead of wrapping round.
    timer.start(int(qBound<qint64>(0, ms, qint64(std::numeric_limits<int>::max()))));
    // The reply is processed in here: a request that ends while the loop runs quits it from processReply's
    // caller, after the reply has been handled.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Asked afresh, because the timer may have ended the loop, or processReply() may have started
    // another request; both give false.
    return !isRequestActive();
}

void VaroBaseApiObject::setLastError(const QString& lastError)
{
    varo::setProperty(this, m_lastError, lastError, &VaroBaseApiObject::lastErrorChanged);
}

void VaroBaseApiObject::setRequestTimeout(int ms)
{
    m_requestTimeout = ms;
}

void VaroBaseApiObject::subscribeToNotification(const QString& name)
{
    if (name.isEmpty() || m_notifications.contains(name))
        return;
    m_notifications.insert(name);
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    // One connection serves all the names. Connecting again for each name would run
    // onNotification() several times for one notification.
    if (!m_isNotificationConnected) {
        m_isNotificationConnected = true;
        connect(connection, &VaroWebSocketConnection::notification, this, &VaroBaseApiObject::onNotification);
    }
    connection->subscribeNotification({name});
}

void VaroBaseApiObject::onNotification(const QString& name, const QJsonObject& data)
{
    // The connection is shared by the whole process, so names that others subscribed to can arrive
    // here too.
    if (m_notifications.contains(name))
        processNotification(name, data);
}

int VaroBaseApiObject::defaultTimeout()
{
    return ApiHttpClient::timeout(ApiHttpClient::Read);
}

void VaroBaseApiObject::setDefaultTimeout(int ms)
{
    ApiHttpClient::setReadTimeout(ms);
    ApiHttpClient::setWriteTimeout(ms);
}

std::tuple<bool, QJsonValue, QString, QString>
VaroBaseApiObject::getApiResult(const QStringList& path, const QHash<QString, QVariant>& params)
{
    const ApiCallResult result = callApi(path, params, ApiHttpClient::Read);
    return {result.isError, result.value, result.message, result.description};
}

VaroBaseApiObject::ApiCallResult VaroBaseApiObject::callApi(const QStringList& path,
                                                            const QHash<QString, QVariant>& params,
                                                            ApiHttpClient::Kind kind)
{
    QJsonObject paramsObject;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        paramsObject.insert(it.key(), JsonRpcMessage::variantToJsonValue(it.value()));
    // The path serves twice: {"a", "b"} gives the JSON-RPC method a/b here and the URL path
    // /api/1.0/a/b/ below. Each call gets an id of its own.
    JsonRpcRequest request(path.join(QLatin1Char('/')), QUuid::createUuid());
    request.setParams(paramsObject);

    const QUrl url = createApiUrl(path, {});
    const int timeout = ApiHttpClient::timeout(kind);
    // The guarded pointer becomes null if the reply is deleted while the loop below is running.
    QPointer<QNetworkReply> reply = ApiHttpClient::instance()->post(url, request.jsonData(), kind, timeout);
    // Reported as an error but not as unanswered: nothing was sent, so a write cannot have taken
    // place.
    if (!reply)
        return {true, false, QJsonValue(), QStringLiteral("No reply"), tr("Запрос не был отправлен")};
    ApiReplyReader reader;
    bool isRead = false;
    // Read while the reply is there: it is released right after its finished signal.
    connect(reply, &QNetworkReply::finished, reply, [&reader, &isRead, reply] {
        reader = ApiReplyReader::fromReply(reply);
        isRead = true;
    });
    if (!isRead) {
        QEventLoop loop;
        QTimer guard;
        guard.setSingleShot(true);
        // The transfer timeout ends a silent server; the guard ends anything that slips past it.
        connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
        // Connected after the reading handler, and slots run in the order of connection, so the
        // reader is filled before the loop is told to quit.
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The extra second lets the transfer timeout act first: a bound of 10000 ms puts the guard
        // at 11000 ms. abort() makes the reply emit finished, so this ending is read like the
        // others and also quits the loop.
        guard.start(timeout + 1000);
        // Clicks and keys are held back while waiting, so the user cannot start another action in
        // the middle of this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (reader.isError()) {
        qWarning().noquote() << "API request failed:" << loggableUrl(url)
                             << LogText::maskedCards(reader.message())
                             << LogText::maskedCards(reader.description());
        return {true, reader.isUnanswered(), QJsonValue(), reader.message(), reader.description()};
    }
    return {false, false, reader.payload(), QString(), QString()};
}
