#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QJsonArray>

class Store;

// The occupancy statistics of the HTTP API, computed from the store at each call
// ("/api/1.0/statistic/<name>/"):
//
//   client_type                 registered clients by type and activity:  client_type_id, is_active (0/1),
//   cnt_client client_in_building          people in each zone by type (group members excluded):
//   client_type_id,
//                               visit_zone_id, cnt_client
//   group_client_in_building    members of guest groups inside, by the zone behind the group's checkpoint:
//                               building_id (that zone, else the group's building), cnt_client
//   temporary_card_in_building  people inside on temporary cards, by zone: visit_zone_id, cnt_client
//   last_evacuation             the latest evacuation of each building: zone_id, event_date,
//   evacuation_type_id,
//                               addition_data {last_client_count, last_groups_count,
//                               last_groups_client_count}
//
// Tests can make a statistic answer given rows instead, as a JSON-RPC reply or as a bare array, and read how
// many times each statistic was asked for (control path "/control/statistic"). Both live in the store's meta
// table, so that handlers stay stateless.
class StatisticRoutes
{
public:
    explicit StatisticRoutes(Store* store);

    // Route "statistic/*": the statistic named by the path tail.
    ApiResult handle(const ApiCall& call);

    // Control: {"path", "rows", "shape": "result" | "bare"} answers the statistic with the rows until
    // {"path"} without rows (or {"clear": true} for all) restores the computed answer; {"reset_counts": true}
    // zeroes the request counts. Always answers {"requests": {<name>: count}, "sequence": [<names in the
    // order asked>], "canned": [<names>]}.
    ApiResult control(const ApiCall& call);

    static const QStringList& names();

    QJsonArray clientType() const;
    QJsonArray clientInBuilding() const;
    QJsonArray groupClientInBuilding() const;
    QJsonArray temporaryCardInBuilding() const;
    QJsonArray lastEvacuation() const;

private:
    Store* store_;
};
