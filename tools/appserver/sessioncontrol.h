#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QJsonObject>
#include <QObject>

class HttpApi;
class OperatorSessions;
class Store;
class WebSocketHub;

// Test control of operator sign-in: counts the session requests that reach the WebSocket (so a test can tell
// that a second card read sent nothing, or a second sign-out no second close), and grants or revokes a
// person's right to work at a workstation service.
//
//   GET  /control/session_calls   {"register_client_session": n, "close_client_session": n, "last_register":
//                                 {identity_type, card_type, card_uid, arm_service_id, has_identity_data,
//                                 has_pin_code}}; the PIN and the image themselves are never given back
//   POST /control/service_right   {"client_id", "service_uuid" (default: the demo guard post), "granted":
//   bool}
class SessionControl : public QObject
{
    Q_OBJECT
public:
    SessionControl(Store* store, OperatorSessions* sessions, QObject* parent = nullptr);

    // Wraps the session methods already on the hub; call after the API routes are installed.
    void install(HttpApi* http, WebSocketHub* hub);

    ApiResult sessionCalls(const ApiCall& call);
    ApiResult serviceRight(const ApiCall& call);

private:
    Store* store_;
    OperatorSessions* sessions_;
    int registerCalls_ = 0;
    int closeCalls_ = 0;
    QJsonObject lastRegister_;
};
