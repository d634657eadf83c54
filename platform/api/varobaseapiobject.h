#pragma once

#include "apihttpclient.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <tuple>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Base of the objects that call the application server's HTTP API.
//
// A request is started with sendGetRequest() / sendPostRequest(); its finished reply reaches
// processReply(QNetworkReply*), which reads it (ApiReplyReader) and hands the outcome to the second
// processReply(). isRequestActive() is already false when that runs, so a derived class may send its next
// request from there. Every request ends, at the latest after requestTimeout(), and every ending reaches
// processReply() exactly once; requests go through ApiHttpClient, a read bounded by its read bound unless the
// object sets its own (setRequestTimeout). lastError() holds the outcome's error text (empty after a success)
// before processReply() is called. All of this happens in the object's own (GUI) thread.
//
// Server notifications subscribed with subscribeToNotification() arrive in processNotification().
class VaroBaseApiObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isRequestActive READ isRequestActive NOTIFY isRequestActiveChanged)
public:
    explicit VaroBaseApiObject(QObject* parent = nullptr);
    ~VaroBaseApiObject() override;

    // "/api/1.0/<segments>/" on the HTTP API base, with the query given.
    static QUrl createApiUrl(const QStringList& path, const QHash<QString, QVariant>& query);
    static QUrl createApiUrl(const QString& method, const QUrlQuery& query);

    // False when the request could not be started; no reply follows then. A POST is a read (a question put in
    // a body) unless told otherwise.
    bool sendGetRequest(const QUrl& url);
    bool sendPostRequest(const QUrl& url, const QJsonValue& body,
                         ApiHttpClient::Kind kind = ApiHttpClient::Read);

    bool isRequestActive() const { return !m_activeReplies.isEmpty(); }
    // Processes events until no request of this object is active or ms milliseconds have passed; true when
    // none is active any more.
    bool waitForRequestFinished(qint64 ms);

    QString lastError() const { return m_lastError; }

    void subscribeToNotification(const QString& name);

    int requestTimeout() const
    {
        return m_requestTimeout >= 0 ? m_requestTimeout : ApiHttpClient::timeout(ApiHttpClient::Read);
    }
    void setRequestTimeout(int ms);

    // (error flag, result value, first error text, second error text). POSTs a JSON-RPC request whose params
    // are the given map to the path and waits for the reply, at most the read bound; the second text is the
    // one meant for a person.
    static std::tuple<bool, QJsonValue, QString, QString>
    getApiResult(const QStringList& path, const QHash<QString, QVariant>& params);

    struct ApiCallResult
    {
        bool isError = false;
        // No answer came within the bound: a write may have been done all the same.
        bool isUnanswered = false;
        QJsonValue value;
        QString message;
        QString description;
    };
    // getApiResult() with the bound of the kind given, telling an unanswered call apart.
    static ApiCallResult callApi(const QStringList& path, const QHash<QString, QVariant>& params,
                                 ApiHttpClient::Kind kind);

    // The read bound; setting it sets both bounds of ApiHttpClient (tests: 0 returns to the settings).
    static int defaultTimeout();
    static void setDefaultTimeout(int ms);

    // A request of the API: JSON content type and the transfer time-out given.
    static QNetworkRequest createRequest(const QUrl& url, int timeout);
    // The URL as it may be logged: without user info, query or fragment.
    static QString loggableUrl(const QUrl& url);

signals:
    void lastErrorChanged();
    void isRequestActiveChanged();

protected:
    virtual void processReply(QNetworkReply* reply);
    virtual void processReply(const QJsonValue& reply, bool isError, const QString& text1,
                              const QString& text2);
    virtual void processNotification(const QString& name, const QJsonObject& data);

    void setLastError(const QString& lastError);

private:
    bool startRequest(QNetworkReply* reply);
    void onReplyFinished(QNetworkReply* reply);
    void onNotification(const QString& name, const QJsonObject& data);
    QSet<QNetworkReply*> m_activeReplies;
    QString m_lastError;
    QSet<QString> m_notifications;
    bool m_isNotificationConnected = false;
    // Negative: the bound of the request's kind.
    int m_requestTimeout = -1;
};
