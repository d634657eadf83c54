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
#include <atomic>

namespace {
const QString apiPrefix = QStringLiteral("/api/1.0/");
std::atomic<int> readTimeoutOverride{0};
std::atomic<int> writeTimeoutOverride{0};
QPointer<ApiHttpClient> theInstance;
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
    delete theInstance.data();
}

QUrl ApiHttpClient::serverUrl(const QString& path)
{
    const QUrl base = JsonRpcRequest::globalApplicationServiceHttpUrl();
    QUrl url;
    url.setScheme(base.scheme());
    url.setHost(base.host());
    url.setPort(base.port());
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
    const int bound = timeout >= 0 ? timeout : ApiHttpClient::timeout(kind);
    return started(manager()->get(createRequest(url, bound)), kind, bound);
}

QNetworkReply* ApiHttpClient::post(const QUrl& url, const QJsonValue& body, Kind kind, int timeout)
{
    if (!url.isValid() || url.isEmpty()) {
        qWarning() << "POST not sent: invalid URL" << loggableUrl(url);
        return nullptr;
    }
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
    // Reads come every few seconds (statistics, lists) and stay out of the log; a write is worth a line when
    // it goes and when it ends. Only the path is logged: queries carry document data.
    if (kind == Write) {
        const QString url = loggableUrl(reply->url());
        qInfo().noquote() << QStringLiteral("HTTP write %1 sent, bound %2 ms").arg(url).arg(timeout);
        QElapsedTimer clock;
        clock.start();
        connect(reply, &QNetworkReply::finished, reply, [reply, url, clock] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            qInfo().noquote() << QStringLiteral("HTTP write %1 ended after %2 ms: %3")
                                     .arg(url)
                                     .arg(clock.elapsed())
                                     .arg(status ? QStringLiteral("HTTP %1").arg(status)
                                                 : reply->errorString());
        });
    }
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    return reply;
}
