/*
 * Sends HTTP requests to the application server through one shared client and builds the URLs they
 * go to. A request passes from get() or post(), which refuse a bad URL with a null reply, through
 * createRequest() to started(), which bounds the body, logs writes and schedules the reply's
 * deletion. Timeouts and the body bound come from process-wide overrides when these are above
 * zero, else from the settings or the default. A body above the bound aborts its reply and marks
 * it, so that a caller can tell this from a network failure.
 */
#include "apihttpclient.h"

#include "applicationserversettings.h"
#include "jsonrpcrequest.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <atomic>

namespace {
const QString apiPrefix = QStringLiteral("/api/1.0/");
// Zero in any of the three overrides means that none is set.
std::atomic<int> readTimeoutOverride{0};
std::atomic<int> writeTimeoutOverride{0};
std::atomic<qint64> maxBodyOverride{0};
const char* const bodyTooLargeProperty = "varoBodyTooLarge";
// Turns null by itself when the application object deletes the client as its child, so instance()
// cannot hand out a dangling pointer.
QPointer<ApiHttpClient> theInstance;

// Dropped addresses: once for each kind (scheme and host), for at most a few kinds, so that a list of a
// thousand rows writes a line, not a thousand.
void logDroppedAddress(const QUrl& url)
{
    static QSet<QString> kinds;
    static bool isToldMore = false;
    constexpr int maxKinds = 20;
    const QString kind = url.scheme().toLower() + QStringLiteral("://") + url.host().toLower();
    if (kinds.contains(kind))
        return;
    // The 21st kind writes the closing line and is not inserted, so the set stops growing at 20.
    if (kinds.size() >= maxKinds) {
        if (!isToldMore)
            qWarning() << "further kinds of photo or icon addresses dropped are not logged";
        isToldMore = true;
        return;
    }
    kinds.insert(kind);
    qWarning().noquote() << QStringLiteral(
                                "photo or icon address dropped: not http(s) on the application server: %1")
                                .arg(ApiHttpClient::loggableUrl(url));
}
} // namespace

ApiHttpClient::ApiHttpClient(QObject* parent)
    : QObject(parent)
{}

ApiHttpClient* ApiHttpClient::instance()
{
    if (!theInstance)
        theInstance = new ApiHttpClient(QCoreApplication::instance());
    return theInstance;
}

void ApiHttpClient::shutdown()
{
    // Deleting clears theInstance and takes the network manager along as a child. A later
    // instance() call would create a new client.
    delete theInstance.data();
}

QUrl ApiHttpClient::serverUrl(const QString& path)
{
    const QUrl base = JsonRpcRequest::globalApplicationServiceHttpUrl();
    QUrl url;
    url.setScheme(base.scheme());
    url.setHost(base.host());
    url.setPort(base.port());
    // TolerantMode keeps percent-encoding already in the path; the default mode would turn %20
    // into %2520.
    if (!path.isEmpty())
        url.setPath(path, QUrl::TolerantMode);
    return url;
}

QUrl ApiHttpClient::apiUrl(const QString& method, const QUrlQuery& query)
{
    QUrl url = serverUrl(apiPrefix + method + QLatin1Char('/'));
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

// An empty result means the address was empty or refused; get() turns such a URL away without
// sending.
QUrl ApiHttpClient::resourceUrl(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return QUrl();
    const QUrl url(text);
    if (!url.isValid()) {
        logDroppedAddress(url);
        return QUrl();
    }
    const QUrl server = serverUrl(QStringLiteral("/"));
    // "img/a.png" resolves to /img/a.png on the server. "//other/a.png" is relative too but names
    // a host, so it goes on to the check below, where its empty scheme gets it dropped.
    if (url.isRelative() && url.host().isEmpty()) {
        const QUrl resolved = server.resolved(url);
        if (resolved.host() == server.host() && resolved.scheme() == server.scheme())
            return resolved;
        logDroppedAddress(url);
        return QUrl();
    }
    const QString scheme = url.scheme().toLower();
    const bool isWeb = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // Without a configured server host nothing absolute passes; otherwise an address with an empty
    // host would match it. The port is not compared.
    if (!isWeb || server.host().isEmpty() || url.host().compare(server.host(), Qt::CaseInsensitive) != 0 ||
        !url.userInfo().isEmpty()) {
        logDroppedAddress(url);
        return QUrl();
    }
    return url;
}

qint64 ApiHttpClient::maxBodyBytes()
{
    const qint64 bytes = maxBodyOverride;
    return bytes > 0 ? bytes : defaultMaxBodyBytes;
}

void ApiHttpClient::setMaxBodyBytes(qint64 bytes)
{
    maxBodyOverride = qMax<qint64>(0, bytes);
}

bool ApiHttpClient::isBodyTooLarge(const QNetworkReply* reply)
{
    return reply && reply->property(bodyTooLargeProperty).toBool();
}

void ApiHttpClient::boundBody(QNetworkReply* reply)
{
    // Read once and captured below: a later setMaxBodyBytes() applies to new replies, not to this
    // one.
    const qint64 bound = maxBodyBytes();
    // The network stack reads no further than this ahead of us: a body without a length stops coming once
    // it passed the bound, instead of piling up in memory before we see that it did. The margin lets it
    // pass the bound for certain (the stack stops reading once its buffer holds this much, not at a byte).
    reply->setReadBufferSize(bound + 64 * 1024);
    const auto refuse = [reply, bound](qint64 bytes) {
        if (reply->property(bodyTooLargeProperty).toBool())
            return;
        // Marked before abort(), which emits finished(): handlers run from there already see
        // isBodyTooLarge() as true, and a repeated call returns early.
        reply->setProperty(bodyTooLargeProperty, true);
        qWarning().noquote() << QStringLiteral("HTTP %1: body of %2 bytes or more is above the bound of %3: "
                                               "not read")
                                    .arg(loggableUrl(reply->url()))
                                    .arg(bytes)
                                    .arg(bound);
        reply->abort();
    };
    // A declared length above the bound is refused before the body is read. Without the header
    // isNumber stays false, and the progress check below decides.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, bound, refuse] {
        bool isNumber = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&isNumber);
        if (isNumber && length > bound)
            refuse(length);
    });
    // A body of exactly the bound passes; one byte more is refused.
    connect(reply, &QNetworkReply::downloadProgress, reply, [bound, refuse](qint64 received, qint64) {
        if (received > bound)
            refuse(received);
    });
}

int ApiHttpClient::timeout(Kind kind)
{
    if (kind == Write) {
        const int ms = writeTimeoutOverride;
        return ms > 0 ? ms : ApplicationServerSettings::writeTimeoutMs();
    }
    const int ms = readTimeoutOverride;
    return ms > 0 ? ms : ApplicationServerSettings::readTimeoutMs();
}

void ApiHttpClient::setReadTimeout(int ms)
{
    readTimeoutOverride = qMax(0, ms);
}

void ApiHttpClient::setWriteTimeout(int ms)
{
    writeTimeoutOverride = qMax(0, ms);
}

QNetworkRequest ApiHttpClient::createRequest(const QUrl& url, int timeout)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Limits the time without any progress, not the whole transfer; zero switches the limit off.
    request.setTransferTimeout(timeout);
    // https:// is checked against the system's authorities and the installation's own (ca_file).
    request.setSslConfiguration(ApplicationServerSettings::sslConfiguration());
    return request;
}

QString ApiHttpClient::loggableUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QNetworkAccessManager* ApiHttpClient::manager()
{
    if (!manager_)
        manager_ = new QNetworkAccessManager(this);
    return manager_;
}

QNetworkReply* ApiHttpClient::get(const QUrl& url, Kind kind, int timeout)
{
    if (!url.isValid() || url.isEmpty()) {
        qWarning() << "GET not sent: invalid URL" << loggableUrl(url);
        return nullptr;
    }
    // A negative timeout picks the configured one for this kind. Zero counts as the caller's own
    // value, unlike in the setters, where it removes the override.
    const int bound = timeout >= 0 ? timeout : ApiHttpClient::timeout(kind);
    return started(manager()->get(createRequest(url, bound)), kind, bound);
}

QNetworkReply* ApiHttpClient::post(const QUrl& url, const QJsonValue& body, Kind kind, int timeout)
{
    if (!url.isValid() || url.isEmpty()) {
        qWarning() << "POST not sent: invalid URL" << loggableUrl(url);
        return nullptr;
    }
    // Stays empty for a null or undefined body, which is posted with length 0; an empty object is
    // posted as "{}".
    QByteArray data;
    if (body.isObject())
        data = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    else if (body.isArray())
        data = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    else if (!body.isUndefined() && !body.isNull()) {
        qWarning() << "POST not sent: the body must be a JSON object or array" << loggableUrl(url);
        return nullptr;
    }
    const int bound = timeout >= 0 ? timeout : ApiHttpClient::timeout(kind);
    QNetworkRequest request = createRequest(url, bound);
    request.setHeader(QNetworkRequest::ContentLengthHeader, data.size());
    return started(manager()->post(request, data), kind, bound);
}

QNetworkReply* ApiHttpClient::started(QNetworkReply* reply, Kind kind, int timeout)
{
    if (!reply)
        return nullptr;
    boundBody(reply);
    // Reads come every few seconds (statistics, lists) and stay out of the log; a write is worth a line when
    // it goes and when it ends. Only the path is logged: queries carry document data.
    if (kind == Write) {
        // Copied now because a redirect can change the reply's URL; both log lines then name the
        // same address.
        const QString url = loggableUrl(reply->url());
        qInfo().noquote() << QStringLiteral("HTTP write %1 sent, bound %2 ms").arg(url).arg(timeout);
        QElapsedTimer clock;
        clock.start();
        connect(reply, &QNetworkReply::finished, reply, [reply, url, clock] {
            // The status is 0 when no HTTP answer came, as after a refused connection; the error
            // text is logged instead.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            qInfo().noquote() << QStringLiteral("HTTP write %1 ended after %2 ms: %3")
                                     .arg(url)
                                     .arg(clock.elapsed())
                                     .arg(status ? QStringLiteral("HTTP %1").arg(status)
                                                 : reply->errorString());
        });
    }
    // Callers must read the reply in their finished() handlers and not keep the pointer: it is
    // deleted once control is back in the event loop.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}
