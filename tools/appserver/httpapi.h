#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class FaultSwitch;
class QHttpServerResponder;
class QTcpSocket;

// The HTTP side of the stand-in server: a table from path to handler. A path ending in "*" is a prefix route
// and hands the rest of the path to its handler (ApiCall::pathTail). API routes obey the fault switch;
// control routes never do and answer only peers on the loopback interface. One log line per request, without
// query values or bodies.
class HttpApi : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<ApiResult(const ApiCall&)>;
    enum class Access
    {
        Api,
        Control
    };

    HttpApi(FaultSwitch* faults, QObject* parent = nullptr);
    ~HttpApi() override;

    void addRoute(const QString& path, Handler handler, Access access = Access::Api);

    quint16 port() const { return port_; }
    bool start(const QHostAddress& address, quint16 port);

    // Requests held unanswered by the silent fault; they are released by this: the connections closed, or
    // with `answer` sent the replies built when the requests came (a reply that took long on the way).
    int releaseHeld(bool answer = false);

    // What a server that was tampered with, or badly configured, could send: every photo and icon address of
    // the API's replies ("photo", "responsible_photo", "icon_url", a path of this server) with `prefix`
    // before it ("file://", "http://elsewhere.example"). Empty: the addresses as they are.
    void setPhotoAddressPrefix(const QString& prefix) { photoPrefix_ = prefix; }
    QString photoAddressPrefix() const { return photoPrefix_; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route
    {
        QString path;
        Handler handler;
        Access access = Access::Api;
    };
    struct HeldReply
    {
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
        ApiResult result;
        QJsonValue id;
    };

    const Route* findRoute(const QString& path, QString* tail) const;
    static void write(QHttpServerResponder& responder, const ApiResult& result, const QJsonValue& id,
                      int statusOverride = 0);

    FaultSwitch* faults_;
    quint16 port_ = 0;
    QString photoPrefix_;
    QHash<QString, Route> exact_;
    QList<Route> prefixes_;
    QList<HeldReply> held_;
};
