#include "apilatestrequest.h"

#include "jsonrpcrequest.h"
#include "varobaseapiobject.h"

#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

ApiLatestRequest::ApiLatestRequest(QObject* parent)
    : QObject(parent)
    , timeout_(VaroBaseApiObject::defaultTimeout())
{}

// Replies still under way end with the manager, a child.
ApiLatestRequest::~ApiLatestRequest() = default;

QNetworkAccessManager* ApiLatestRequest::manager()
{
    if (!manager_) {
        manager_ = new QNetworkAccessManager(this);
        connect(manager_, &QNetworkAccessManager::sslErrors, this, &ApiLatestRequest::sslErrors);
    }
    return manager_;
}

bool ApiLatestRequest::get(const QUrl& url)
{
    if (!url.isValid() || url.isEmpty()) {
        qWarning() << "GET not sent: invalid URL" << VaroBaseApiObject::loggableUrl(url);
        return false;
    }
    return start(manager()->get(VaroBaseApiObject::createRequest(url, timeout_)));
}

bool ApiLatestRequest::post(const QUrl& url, const JsonRpcRequest& request)
{
    if (!url.isValid() || url.isEmpty()) {
        qWarning() << "POST not sent: invalid URL" << VaroBaseApiObject::loggableUrl(url);
        return false;
    }
    const QByteArray body = QJsonDocument(request.jsonData()).toJson(QJsonDocument::Compact);
    QNetworkRequest networkRequest = VaroBaseApiObject::createRequest(url, timeout_);
    networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    return start(manager()->post(networkRequest, body));
}

bool ApiLatestRequest::start(QNetworkReply* reply)
{
    if (!reply)
        return false;
    // The earlier reply runs to its end and is dropped then: the server may already be acting on it.
    current_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    return true;
}

void ApiLatestRequest::onFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != current_)
        return;
    current_.clear();
    emit finished(reply);
}
