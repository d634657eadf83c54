#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QObject>

class HttpApi;
class Store;
class WebSocketHub;

// "remove_guest_temporary_card": a guest hands the temporary pass back at the guard post.
//
// Params: "temporary_card_id" (the issue record, required), "card_uid" (the card held to the reader or its
// printed number, required; leading zeros do not matter), "vezudede_id" and "building_id" (recorded when
// given). The card must be the one issued on that record and the pass still held; then the pass is closed
// (returned_at now), the card is free to be issued again, a guest still inside on it is counted out of the
// building, and "guest_temporary_card_changed" (with "client_visit_history_changed" when someone left) goes
// out. Result {"is_ok": true, "id", "card_id"}; a refusal is -32000 with the guard's text.
//
// Control: POST /control/temporary_card_reply {"result", "count" (default 1)} makes the next `count`
// withdrawals answer that result without touching the store (a "no", an error inside the result...);
// {"clear": true} ends it. Answers {"calls", "canned"}.
class TemporaryCardRoutes : public QObject
{
    Q_OBJECT
public:
    TemporaryCardRoutes(Store* store, WebSocketHub* hub, QObject* parent = nullptr);

    void install(HttpApi* http, WebSocketHub* hub);

    ApiResult removeGuestTemporaryCard(const ApiCall& call);
    ApiResult control(const ApiCall& call);

private:
    Store* store_;
    WebSocketHub* hub_;
};
