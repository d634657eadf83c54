#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QString>

class Store;
class WebSocketHub;

// Announces changes of clients and guest groups to the workstations ("client_changed", "client_removed",
// "guest_groups_changed", "guest_groups_removed"). Every handler that changes a client or a guest group in
// the store calls it after the change, so that statistics and lists on the workstations follow.
//
// The control handlers change the store the way an administrator's tool would and announce the change:
//   changeClient:     {"client_id", "is_active"?, "client_type_id"?, "surname"?, "name"?, "patromic"?}
//   changeGuestGroup: {"guest_group_id", "real_count"?, "real_exit_count"?, "guest_count"?,
//                     "check_point_event_type_id"?, "guest_visit_purpose_id"?, "client_responsible_group_id"?,
//                     "vezudede_id"?}; without "guest_group_id" a new group that came in through
//                     {"check_point_id"} is created; the answer is the group's row
class ChangeNotifier
{
public:
    ChangeNotifier(Store* store, WebSocketHub* hub);

    void clientChanged(const QString& clientId);
    void clientRemoved(const QString& clientId);
    void guestGroupChanged(const QString& groupId);
    void guestGroupRemoved(const QString& groupId);

    ApiResult changeClient(const ApiCall& call);
    ApiResult changeGuestGroup(const ApiCall& call);

private:
    QJsonObject clientRow(const QString& clientId) const;
    QJsonObject groupRow(const QString& groupId) const;

    Store* store_;
    WebSocketHub* hub_;
};
