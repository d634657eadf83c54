#pragma once

#include <QHash>

#include "apicall.h"
#include "apiresult.h"

#include <QObject>

class GroupTurnstile;
class HttpApi;
class Store;
class WebSocketHub;

// The passage of an organised guest group, as the group dialog of the workstation drives it:
//
//   "guest_group" (GET, "id")              the group's record with its last event type
//   "start_enter_guest_group"              creates the group on its first start (the workstation makes the
//                                          id), records event 17 and starts the group gate's turnstile
//   "stop_enter_guest_group"               event 19 (the guard ends the entry)
//   "start_exit_guest_group"               event 18, the turnstile counts the members out
//   "stop_exit_guest_group"                event 20
//
// POST params are the group object: "id" (required), "vezudede_id", "building_id",
// "client_responsible_group_id", "check_point_id", "guest_visit_purpose_id", "guest_count", "group_created",
// "enter_event_time", "exit_event_time". Each event is written to the checkpoint journal and announced with
// "check_point_journal_changed" (with "guest_group_id") and "guest_groups_changed". When the turnstile has
// let the whole group through it ends the entry (19) or exit (20) by itself. Every answer is the group's
// record; a step the group's state does not allow is -32000 with the guard's text, missing params -32602.
//
// Control: POST /control/group_turnstile {"interval_ms"?, "automatic"?} paces the turnstile (automatic false:
// members pass only through POST /control/passage); answers {"interval_ms", "automatic", "running": [ids]}.
class GuestGroupRoutes : public QObject
{
    Q_OBJECT
public:
    GuestGroupRoutes(Store* store, WebSocketHub* hub, QObject* parent = nullptr);

    void install(HttpApi* http, WebSocketHub* hub);

    ApiResult guestGroup(const ApiCall& call);
    ApiResult startEnter(const ApiCall& call);
    ApiResult stopEnter(const ApiCall& call);
    ApiResult startExit(const ApiCall& call);
    ApiResult stopExit(const ApiCall& call);
    ApiResult control(const ApiCall& call);

private:
    QJsonObject record(const QString& groupId) const;
    // Writes the group's event to the journal, keeps it as the group's last event and announces both.
    void recordEvent(const QString& groupId, int eventType);
    ApiResult stop(const ApiCall& call, bool inward);

    Store* store_;
    WebSocketHub* hub_;
    GroupTurnstile* turnstile_;
    QHash<QString, int> calls_;
};
