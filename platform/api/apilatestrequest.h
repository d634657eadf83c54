#pragma once

#include "apihttpclient.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>

class JsonRpcRequest;
class QNetworkReply;
class QTimer;
class QUrl;

// The HTTP requests of a workflow object that only cares for the answer to its latest request: each new
// request makes the one under way stale, and a stale reply is logged and dropped unread. Every request goes
// through ApiHttpClient with the bound of its kind (a read, or a write) unless a timeout was set here, so
// each one ends; the latest one's ending is finished(), which the receiver reads with ApiReplyReader. The
// reply is released after finished() returns.
//
// While a request is out isActive() is true and waitText() tells the guard that the server is awaited, and
// from 2 s on for how long (waitTextChanged() each second). A request started from the finished() handler
// (the read that settles a write without an answer) goes on counting the same wait. GUI thread only.
class ApiLatestRequest : public QObject
{
    Q_OBJECT
public:
    explicit ApiLatestRequest(QObject* parent = nullptr);
    ~ApiLatestRequest() override;

    // False when the URL is unusable; no finished() follows then.
    bool get(const QUrl& url);
    // The request's compact JSON text, with Content-Type "application/json" and its Content-Length.
    bool post(const QUrl& url, const JsonRpcRequest& request,
              ApiHttpClient::Kind kind = ApiHttpClient::Write);

    bool isActive() const { return !current_.isNull(); }
    // Negative: the bound of each request's kind.
    int timeout() const { return timeout_; }
    void setTimeout(int ms) { timeout_ = ms; }

    // Whole seconds since the wait began; 0 when nothing is out.
    int waitSeconds() const;
    QString waitText() const;
    // "Waiting for the server", with the seconds from 2 s on.
    static QString waitingText(int seconds);

signals:
    void finished(QNetworkReply* reply);
    void activeChanged();
    void waitTextChanged();
    // TLS problems are reported, never overridden: the reply then fails as any other.
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    bool start(QNetworkReply* reply);
    void onFinished(QNetworkReply* reply);

    QPointer<QNetworkReply> current_;
    int timeout_ = -1;
    bool isInFinished_ = false;
    QElapsedTimer clock_;
    QTimer* ticker_;
};
