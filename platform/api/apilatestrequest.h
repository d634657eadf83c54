#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>

class JsonRpcRequest;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// The HTTP requests of a workflow object that only cares for the answer to its latest request: each new
// request makes the one under way stale, and a stale reply is dropped unread. Every request has a transfer
// time-out (VaroBaseApiObject::defaultTimeout() unless set), so each one ends; the latest one's ending is
// finished(), which the receiver reads with ApiReplyReader. The reply is released after finished() returns.
// GUI thread only; the access manager is made on the first request, as a child.
class ApiLatestRequest : public QObject
{
    Q_OBJECT
public:
    explicit ApiLatestRequest(QObject* parent = nullptr);
    ~ApiLatestRequest() override;

    // False when the URL is unusable; no finished() follows then.
    bool get(const QUrl& url);
    // The request's compact JSON text, with Content-Type "application/json" and its Content-Length.
    bool post(const QUrl& url, const JsonRpcRequest& request);

    bool isActive() const { return !current_.isNull(); }
    int timeout() const { return timeout_; }
    void setTimeout(int ms) { timeout_ = ms; }

signals:
    void finished(QNetworkReply* reply);
    // TLS problems are reported, never overridden: the reply then fails as any other.
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    bool start(QNetworkReply* reply);
    void onFinished(QNetworkReply* reply);
    QNetworkAccessManager* manager();

    QNetworkAccessManager* manager_ = nullptr;
    QPointer<QNetworkReply> current_;
    int timeout_;
};
