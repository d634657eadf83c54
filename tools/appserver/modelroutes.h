#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

class HttpApi;
class Store;
class WebSocketHub;

// The lists that the workstation's tables and choice boxes load, each a GET under "/api/1.0/" answering an
// array of rows in the table's order; "offset" and "limit" page it, "id" asks for one row with the same
// filters (an empty array when that row does not match them, so that the table drops it):
//
//   check_point_groups/        service_id                        checkpoint groups with check_point_id_list
//   check_point_journal/       check_point_id (list)             journal events, newest first
//   client_first_letters/      -                                 first letters of surnames with client types
//   client_in_zones/           statistic_zone_id_list, surname_filter, client_type_id (list),
//                              is_load_only_in_building          people by place, sorted by name
//   guest_memos/               zone_id                           memos of the zone's building
//   guest_temporary_cards/     zone_id                           temporary passes issued there
//   guest_groups/              zone_id                           guest groups of the building
//   client_codifier/<entity>/  filter_field/_value, addition_filter_field/_value, only_in_building,
//                              current_building_id               people to choose from
//
// "/images/<name>.svg" serves the checkpoint icons. Control paths (loopback only) change what the tables
// show and announce it, and fill the store for benchmarks:
//
//   POST /control/guest_memo             {"id", "guest_memo_state_id"}  -> "guest_memo_changed"
//   POST /control/guest_temporary_card   {"id", "is_active"}            -> "guest_temporary_card_changed"
//   POST /control/model_bulk             {"journal_events", "guest_memos", "temporary_cards", "guest_groups"}
//
// A zone id given where a building is meant stands for the zone's building. Every value is bound; column
// names never come from the request.
class ModelRoutes : public QObject
{
    Q_OBJECT
public:
    ModelRoutes(Store* store, WebSocketHub* hub, QObject* parent = nullptr);

    // Adds the demo's extra rows to a seeded store (once) and installs the paths; the object belongs to the
    // hub.
    static void install(Store* store, HttpApi* http, WebSocketHub* hub);

    ApiResult checkPointGroups(const ApiCall& call) const;
    ApiResult checkPointJournal(const ApiCall& call) const;
    ApiResult clientFirstLetters(const ApiCall& call) const;
    ApiResult clientInZones(const ApiCall& call) const;
    ApiResult guestMemos(const ApiCall& call) const;
    ApiResult guestTemporaryCards(const ApiCall& call) const;
    ApiResult guestGroups(const ApiCall& call) const;
    ApiResult clientCodifier(const QString& entity, const ApiCall& call) const;
    ApiResult image(const ApiCall& call) const;

    ApiResult changeGuestMemo(const ApiCall& call);
    ApiResult changeTemporaryCard(const ApiCall& call);
    ApiResult bulk(const ApiCall& call);

    // A list parameter: a JSON array or comma-separated text; ids lose their braces.
    static QStringList listParam(const ApiCall& call, const QString& key);

private:
    // " LIMIT ? OFFSET ?" with its values, when the call pages.
    static QString paging(const ApiCall& call, QVariantList* values);
    // " AND <idColumn> = ?" with its value, when the call asks for one row.
    static QString oneRow(const ApiCall& call, const QString& idColumn, QVariantList* values);
    // A list of the guests page: the rows of `select` for the building of the call's zone (the building and
    // `since` bound to its first two marks), one of them when the call asks for it, in `order`, paged.
    ApiResult guestList(const ApiCall& call, const QString& select, const QVariant& since,
                        const QString& idColumn, const QString& order) const;

    Store* store_;
    WebSocketHub* hub_;
};
