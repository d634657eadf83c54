#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The one way to the application server's HTTP API: its base address (from the server settings), one network
// access manager, the request headers, the bound of each request by its kind, and the log line of a request.
//
// A read (details, lists, reference lists, checks) waits readTimeout(), a write (a step that changes
// something on the server) writeTimeout(); both come from [application_server] of the local settings unless a
// test set them. Every reply is released after its finished() signal: a caller reads it there
// (ApiReplyReader). Replies are never aborted here, so a write the server took is never cut short by us. GUI
// thread only; the manager is a child of the application object.
//
// What the server sends is bounded too: a body above maxBodyBytes() (32 MB unless a test set another) is not
// read whole. A Content-Length above it stops the reply at its headers; a body without one is stopped once
// that much has arrived. The reply is then aborted and marked (isBodyTooLarge()), and ApiReplyReader reports
// it. Addresses the server gives for the program to load (photos, icons) go through resourceUrl().
class ApiHttpClient : public QObject
{
    Q_OBJECT
public:
    enum Kind
    {
        Read,
        Write
    };
    Q_ENUM(Kind)

    static ApiHttpClient* instance();
    // Deletes the client, its manager and every reply still under way, while the application object is whole
    // (destroyed with it, after its event loop, the manager left the bookkeeping of unfinished requests
    // behind). The program calls it once the scene has gone; a later request would make a new client.
    static void shutdown();

    // "/api/1.0/<method>/" on the scheme, host and port of the server's HTTP address.
    static QUrl apiUrl(const QString& method, const QUrlQuery& query = QUrlQuery());
    // The scheme, host and port of the server's HTTP address, with the path given.
    static QUrl serverUrl(const QString& path);

    // A photo or icon address of the server's: a path is taken on the server's own scheme, host and port; a
    // whole address only as http(s) on the server's own host. Anything else (a "file:" address, another
    // host) is dropped, with a log line: a null URL.
    static QUrl resourceUrl(const QString& address);

    static constexpr qint64 defaultMaxBodyBytes = 32 * 1024 * 1024;
    static qint64 maxBodyBytes();
    // A bound set here wins over the default; 0 returns to it.
    static void setMaxBodyBytes(qint64 bytes);
    // The reply was stopped because its body is above the bound.
    static bool isBodyTooLarge(const QNetworkReply* reply);

    static int timeout(Kind kind);
    // A bound set here wins over the settings; 0 returns to the settings.
    static void setReadTimeout(int ms);
    static void setWriteTimeout(int ms);

    // JSON content type and the transfer time-out given.
    static QNetworkRequest createRequest(const QUrl& url, int timeout);
    // The URL as it may be logged: without user info, query or fragment.
    static QString loggableUrl(const QUrl& url);

    // A negative timeout means the bound of the kind. Null when the URL is unusable.
    QNetworkReply* get(const QUrl& url, Kind kind = Read, int timeout = -1);
    // Compact JSON of an object or array with its Content-Length; null for another JSON value.
    QNetworkReply* post(const QUrl& url, const QJsonValue& body, Kind kind, int timeout = -1);

    QNetworkAccessManager* manager();

private:
    explicit ApiHttpClient(QObject* parent);
    QNetworkReply* started(QNetworkReply* reply, Kind kind, int timeout);
    static void boundBody(QNetworkReply* reply);

    QNetworkAccessManager* manager_ = nullptr;
};
