#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QCache>
#include <QString>

class CodifierCatalog;
class HttpApi;
class OperatorSessions;
class Store;
class WebSocketHub;

// The API that the workstation calls, as one table: each entry names a method, the handler and whether it is
// served over HTTP ("/api/1.0/<method>/"), over the WebSocket, or both. A new feature adds its handler and
// one line to the table in install().
class ApiRoutes
{
public:
    ApiRoutes(Store* store, OperatorSessions* sessions, CodifierCatalog* codifiers);

    void install(HttpApi* http, WebSocketHub* hub);

    ApiResult serviceSettings(const ApiCall& call);
    ApiResult globalSettings(const ApiCall& call);
    ApiResult photo(const ApiCall& call);

private:
    Store* store_;
    OperatorSessions* sessions_;
    CodifierCatalog* codifiers_;
    QCache<QString, QByteArray> photos_;
};
