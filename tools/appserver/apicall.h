#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

// One call to the server as its handlers see it, whichever way it came: an HTTP GET (parameters in the
// query), an HTTP POST (a JSON-RPC request whose "params" object is merged over the query) or a JSON-RPC
// request over the WebSocket. Handlers read parameters through the typed accessors, which accept the text
// forms that clients send (numbers as text in a query, UUIDs with or without braces).
class ApiCall
{
public:
    QString method;     // JSON-RPC method, or the API path's name for HTTP
    QString path;       // HTTP path, empty for WebSocket calls
    QString pathTail;   // the part of the path after a prefix route, e.g. the entity of "codifier/<entity>/"
    QJsonObject params; // merged query and JSON-RPC params
    QJsonValue id;      // JSON-RPC id, null when the call carried none
    QHostAddress peer;
    QString connectionId; // which WebSocket the call came from, empty for HTTP

    bool has(const QString& key) const;
    QString text(const QString& key) const;
    QUuid uuid(const QString& key) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    bool flag(const QString& key) const;
    QJsonObject object(const QString& key) const;
};
