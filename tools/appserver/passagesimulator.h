#pragma once

#include "apicall.h"
#include "apiresult.h"

class Store;
class WebSocketHub;

// A person passing a checkpoint, as the turnstile controller would report it: the journal gets the event, the
// person's place in the building follows a confirmed passage, and the journal and visit-history
// notifications go out. A guest-group passage raises the group's head count instead.
//
// Params: "card_uid" | "card_number" | "client_id" (who; none for a group member), "check_point_id" (default
// the first turnstile of the workstation's building), "direction" "in" | "out" (default "in"),
// "guest_group_id" (a member of that group passes), "is_can_move_tangible" (carries goods). The result is the
// journal row.
class PassageSimulator
{
public:
    PassageSimulator(Store* store, WebSocketHub* hub);

    ApiResult pass(const ApiCall& call);

    // The row of a journal event as the journal and its notification show it.
    QJsonObject journalRow(const QString& eventId) const;
    // The journal row's colour, as a column of a query over the journal `j` and its event type (alias given).
    static QString rowColorColumn(const QString& eventType);

private:
    ApiResult passGroup(const ApiCall& call, const QJsonObject& checkPoint, bool inward);

    Store* store_;
    WebSocketHub* hub_;
};
