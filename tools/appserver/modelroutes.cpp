/*
 * Serves check point, people and guest lists from the SQL store, and takes control calls that
 * change guest records and announce the change over the WebSocket hub. install prepares the store,
 * creates one ModelRoutes and registers its methods with HttpApi. The list methods build SQL text
 * with ? marks next to a list of values, and the values must be appended in the order in which
 * their marks stand in the text. The helpers oneRow and paging therefore return a fragment and
 * append its values in the same step. Parameters from a request are bound as values and not pasted
 * into the SQL.
 */
#include "modelroutes.h"

#include "httpapi.h"
#include "modelseeder.h"
#include "passagesimulator.h"
#include "store.h"
#include "websockethub.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QSet>
#include <QUuid>

namespace {
const QString apiPrefix = QStringLiteral("/api/1.0/");
// A person who left the building's zones less than this long ago "left recently".
constexpr int recentExitMinutes = 60;
// Lists of the guests page: what is still open, and what ended in the last days.
constexpr int listDays = 7;

ApiResult invalid(const QString& message, const QString& description)
{
    return ApiResult::failure(JsonRpcMessage::InvalidParams, message, description);
}

// Three gives "?,?,?". The callers make sure that the list is not empty before they build an IN
// clause, and append one value for each mark.
QString marks(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("?"));
    return list.join(QLatin1Char(','));
}

// The store compares ids as text, so a UUID typed with braces or capitals is brought to the one
// form without braces, in lower case. Other text is only trimmed, which lets plain numbers such as
// the client type "7" pass.
QString uuidText(const QString& text)
{
    const QUuid id = QUuid::fromString(text.trimmed());
    return id.isNull() ? text.trimmed() : id.toString(QUuid::WithoutBraces);
}

// Local time with its UTC offset, the given number of seconds back: at 12:00:00+03:00,
// isoNow(3600) gives 11:00:00+03:00 on the same day. The result is compared with stored times as
// text, which follows the order of time only between values in the same format and offset.
QString isoNow(qint64 secondsAgo)
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.addSecs(-secondsAgo).toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

// Case forms of a typed surname prefix as they can stand at the start of a stored surname: the store
// compares text by code point, which knows no letter case beyond ASCII.
QStringList prefixForms(const QString& typed)
{
    // Typing "иВ" gives "иВ", "ив", "ИВ" and "Ив". For "Ив" the typed and the capitalised form
    // coincide, so three remain and no range is searched twice.
    const QString lower = typed.toLower();
    QStringList forms{typed, lower, typed.toUpper(), lower.left(1).toUpper() + lower.mid(1)};
    forms.removeDuplicates();
    return forms;
}

// The responsible employee of a row, as the tables show it.
const char* const responsibleColumns =
    "r.surname AS responsible_surname, r.name AS responsible_name, r.patromic AS responsible_patromic,"
    " r.staff_department_name AS responsible_department_name,"
    " CASE WHEN r.has_photo = 1 THEN '/photo/' || r.id || '.png' END AS responsible_photo";

const char* const turnstileSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
    "<rect x=\"8\" y=\"10\" width=\"14\" height=\"46\" rx=\"3\" fill=\"#455a64\"/>"
    "<rect x=\"42\" y=\"10\" width=\"14\" height=\"46\" rx=\"3\" fill=\"#455a64\"/>"
    "<rect x=\"22\" y=\"28\" width=\"20\" height=\"5\" rx=\"2\" fill=\"#26a69a\"/>"
    "<circle cx=\"15\" cy=\"18\" r=\"3\" fill=\"#66bb6a\"/></svg>";
const char* const gateSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
    "<rect x=\"6\" y=\"8\" width=\"8\" height=\"50\" rx=\"2\" fill=\"#5d4037\"/>"
    "<rect x=\"50\" y=\"8\" width=\"8\" height=\"50\" rx=\"2\" fill=\"#5d4037\"/>"
    "<path d=\"M14 18h36M14 30h36M14 42h36\" stroke=\"#8d6e63\" stroke-width=\"4\"/>"
    "<path d=\"M22 18v24M32 18v24M42 18v24\" stroke=\"#8d6e63\" stroke-width=\"3\"/></svg>";
} // namespace

ModelRoutes::ModelRoutes(Store* store, WebSocketHub* hub, QObject* parent)
    : QObject(parent)
    , store_(store)
    , hub_(hub)
{}

void ModelRoutes::install(Store* store, HttpApi* http, WebSocketHub* hub)
{
    // Runs before the routes below are registered, so none of them can be called on a store that
    // is not yet prepared.
    ModelSeeder(store).seedDemoExtras();
    // The people table pages through the clients in name order and asks each one's last exit: both must be
    // index look-ups on a campus of fifty thousand.
    store->exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS model_client_name ON client (surname, name, patromic, id)"));
    // IF NOT EXISTS lets install run again on a store file that already has the index.
    store->exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS model_history_client ON client_visit_history (client_id)"));
    // The hub is passed twice, as the object to notify and as the parent that deletes the routes.
    // The handlers keep a bare pointer to this object, so they must not be called after the hub is
    // gone.
    auto* routes = new ModelRoutes(store, hub, hub);
    // Holds the handlers that share one signature: const methods that take just the call. The
    // others are registered one by one below.
    const struct
    {
        const char* path;
        ApiResult (ModelRoutes::*handler)(const ApiCall&) const;
    } lists[] = {
        {"check_point_groups", &ModelRoutes::checkPointGroups},
        {"check_point_journal", &ModelRoutes::checkPointJournal},
        {"client_first_letters", &ModelRoutes::clientFirstLetters},
        {"client_in_zones", &ModelRoutes::clientInZones},
        {"guest_memos", &ModelRoutes::guestMemos},
        {"guest_temporary_cards", &ModelRoutes::guestTemporaryCards},
        {"guest_groups", &ModelRoutes::guestGroups},
    };
    for (const auto& list : lists) {
        // The lambda takes its own copy of the member pointer, since it outlives this local table.
        const auto handler = list.handler;
        http->addRoute(apiPrefix + QLatin1String(list.path),
                       [routes, handler](const ApiCall& call) { return (routes->*handler)(call); });
    }
    // The rest of the path names the list: "client_codifier/client_with_admin" arrives with the
    // tail "client_with_admin".
    http->addRoute(apiPrefix + QStringLiteral("client_codifier/*"),
                   [routes](const ApiCall& call) { return routes->clientCodifier(call.pathTail, call); });
    // These addresses lie outside the API prefix but have the default API access, so the fault
    // switch applies to images as well.
    http->addRoute(QStringLiteral("/images/*"),
                   [routes](const ApiCall& call) { return routes->image(call); });
    http->addRoute(
        QStringLiteral("/control/guest_memo"),
        [routes](const ApiCall& call) { return routes->changeGuestMemo(call); }, HttpApi::Access::Control);
    http->addRoute(
        QStringLiteral("/control/guest_temporary_card"),
        [routes](const ApiCall& call) { return routes->changeTemporaryCard(call); },
        HttpApi::Access::Control);
    http->addRoute(
        QStringLiteral("/control/model_bulk"), [routes](const ApiCall& call) { return routes->bulk(call); },
        HttpApi::Access::Control);
}

// Accepts both ways a list can arrive: a JSON array from a request body, or comma-separated text
// from a query. A single id in text form is a list of one.
QStringList ModelRoutes::listParam(const ApiCall& call, const QString& key)
{
    QStringList values;
    const QJsonValue value = call.params.value(key);
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // Numbers are written with 17 significant digits, enough for a whole number that a double
        // holds exactly to keep all its digits without an exponent: 7 becomes "7".
        for (const QJsonValue& item : array)
            values.append(
                uuidText(item.isString() ? item.toString() : QString::number(item.toDouble(), 'g', 17)));
    } else {
        const QStringList parts = call.text(key).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& part : parts)
            values.append(uuidText(part));
    }
    // A part made only of spaces is empty after trimming and would otherwise be searched for as an
    // id.
    values.removeAll(QString());
    return values;
}

// Call it last: its two marks stand at the end of the statement, so the values of all the
// conditions must already be in the list. A missing, zero or negative limit means no paging, and
// the offset is then ignored too.
QString ModelRoutes::paging(const ApiCall& call, QVariantList* values)
{
    const qint64 limit = call.integer(QStringLiteral("limit"), 0);
    if (limit <= 0)
        return QString();
    values->append(limit);
    // A negative offset counts as 0.
    values->append(qMax<qint64>(0, call.integer(QStringLiteral("offset"), 0)));
    return QStringLiteral(" LIMIT ? OFFSET ?");
}

// Narrows a list to one record while its other conditions stay in force, so a record outside the
// list's building or period is still not returned. The fragment begins with AND and needs a WHERE
// before it. The column name becomes part of the SQL text, so it must come from the code and not
// from a request.
QString ModelRoutes::oneRow(const ApiCall& call, const QString& idColumn, QVariantList* values)
{
    if (!call.has(QStringLiteral("id")))
        return QString();
    values->append(call.uuid(QStringLiteral("id")).toString(QUuid::WithoutBraces));
    return QStringLiteral(" AND %1 = ?").arg(idColumn);
}

ApiResult ModelRoutes::checkPointGroups(const ApiCall& call) const
{
    const QString service = call.uuid(QStringLiteral("service_id")).toString(QUuid::WithoutBraces);
    if (call.uuid(QStringLiteral("service_id")).isNull())
        return invalid(QStringLiteral("Invalid params"), QStringLiteral("Не указана служба (service_id)"));
    // Either id of the workstation names it: its service record or its service identity.
    QJsonArray groups = store_->all(
        QStringLiteral("SELECT g.id, g.name, g.sort_order FROM check_point_group g WHERE g.service_id = ?"
                       " OR g.service_id IN (SELECT id FROM arm_service WHERE service_id = ?)"
                       " ORDER BY g.sort_order, g.name"),
        {service, service});
    // Runs one further query for each group. A group without check points keeps an empty array.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        QJsonObject group = groups.at(i).toObject();
        const QJsonArray items = store_->all(
            QStringLiteral("SELECT i.check_point_id AS id FROM check_point_group_item i JOIN check_point p"
                           " ON p.id = i.check_point_id WHERE i.group_id = ? ORDER BY p.name"),
            {group.value(QLatin1String("id")).toString()});
        // The rows come as objects with an id member; the reply carries the bare ids.
        QJsonArray ids;
        for (const QJsonValue& item : items)
            ids.append(item.toObject().value(QLatin1String("id")));
        group.insert(QStringLiteral("check_point_id_list"), ids);
        // The object was a copy of the array's element, so without this the added list would be
        // lost.
        groups.replace(i, group);
    }
    return ApiResult::success(groups);
}

ApiResult ModelRoutes::checkPointJournal(const ApiCall& call) const
{
    const QStringList checkPoints = listParam(call, QStringLiteral("check_point_id"));
    // No check points asked for means an empty journal, not an error, and it keeps an empty IN
    // list out of the SQL.
    if (checkPoints.isEmpty())
        return ApiResult::success(QJsonArray());
    QVariantList values;
    for (const QString& id : checkPoints)
        values.append(id);
    // The three fragments are filled in by number, not by position: %3 stands first in the text
    // but is the last argument. Only the check point is an inner join, so an event without a
    // client, card, event type or guest group still appears, with nulls in those columns.
    QString sql =
        QStringLiteral(
            "SELECT j.id, j.event_time, j.check_point_id, p.name AS check_point_name, j.client_id,"
            " c.surname, c.name, c.patromic, t.name AS client_type_name, c.staff_department_name,"
            " c.staff_post_name, CASE WHEN c.has_photo = 1 THEN '/photo/' || c.id || '.png' END AS photo,"
            " k.card_number, j.check_point_event_type_id, e.name AS event_name, %3,"
            " j.direction, j.is_confirmed, j.is_temporary_card, j.is_can_move_tangible,"
            " j.guest_group_id, j.guest_group_real_count, %1"
            " FROM check_point_journal j JOIN check_point p ON p.id = j.check_point_id"
            " LEFT JOIN client c ON c.id = j.client_id LEFT JOIN client_type t ON t.id = c.client_type_id"
            " LEFT JOIN card k ON k.id = j.card_id"
            " LEFT JOIN check_point_event_type e ON e.id = j.check_point_event_type_id"
            " LEFT JOIN guest_group g ON g.id = j.guest_group_id"
            " LEFT JOIN client r ON r.id = g.client_responsible_group_id"
            " WHERE j.check_point_id IN (%2)")
            .arg(QLatin1String(responsibleColumns), marks(int(checkPoints.size())),
                 PassageSimulator::rowColorColumn(QStringLiteral("e")));
    sql += oneRow(call, QStringLiteral("j.id"), &values);
    // Events may share a time, and the id settles their order; without it a row could turn up on
    // two pages or on none.
    sql += QStringLiteral(" ORDER BY j.event_time DESC, j.id DESC");
    sql += paging(call, &values);
    return ApiResult::success(store_->all(sql, values));
}

ApiResult ModelRoutes::clientFirstLetters(const ApiCall&) const
{
    // One row for each pair of first letter and client type. The MAX over a true-or-false
    // expression is 1 when at least one person of the pair is active and not past the end date; an
    // end date of today still counts.
    const QJsonArray rows = store_->all(
        QStringLiteral(
            "SELECT substr(surname, 1, 1) AS letter, client_type_id,"
            " MAX(is_active = 1 AND (date_end IS NULL OR date_end >= ?)) AS actual FROM client"
            " WHERE surname <> '' GROUP BY letter, client_type_id ORDER BY letter, client_type_id"),
        {QDate::currentDate().toString(Qt::ISODate)});
    // The store groups "и" and "И" apart, so the rows are merged here under the capital letter.
    // The map also gives the reply its order by letter.
    QMap<QString, QPair<QJsonArray, QJsonArray>> letters;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString letter = row.value(QLatin1String("letter")).toString().toUpper();
        auto& entry = letters[letter];
        const int type = row.value(QLatin1String("client_type_id")).toInt();
        // Merging can bring the same type twice. The rows (И, 7, actual 0) and (и, 7, actual 1)
        // become one entry for И with the types [7] and the actual types [7].
        if (!entry.first.contains(type))
            entry.first.append(type);
        if (row.value(QLatin1String("actual")).toInt() != 0 && !entry.second.contains(type))
            entry.second.append(type);
    }
    QJsonArray result;
    for (auto it = letters.constBegin(); it != letters.constEnd(); ++it)
        result.append(QJsonObject{{"first_letter", it.key()},
                                  {"client_type_id_list", it.value().first},
                                  {"actual_client_type_id_list", it.value().second}});
    return ApiResult::success(result);
}

ApiResult ModelRoutes::clientInZones(const ApiCall& call) const
{
    const QStringList zones = listParam(call, QStringLiteral("statistic_zone_id_list"));
    const QStringList types = listParam(call, QStringLiteral("client_type_id"));
    // Leaving the parameter out means true; only an explicit false widens the list to people who
    // are elsewhere.
    const bool onlyInBuilding = !call.has(QStringLiteral("is_load_only_in_building")) ||
                                call.flag(QStringLiteral("is_load_only_in_building"));
    const QString surname = call.text(QStringLiteral("surname_filter")).trimmed();
    // With no zones named, nobody can be in them, so the store is not asked.
    if (onlyInBuilding && zones.isEmpty())
        return ApiResult::success(QJsonArray());

    // First the page of ids in name order, then the columns of those rows only: the people of a large
    // installation are sorted by the index, never with their places and histories attached.
    QStringList conditions;
    QVariantList values;
    if (onlyInBuilding) {
        // Correlated, so that the store walks the name index and stops at the end of the page.
        conditions.append(QStringLiteral("EXISTS (SELECT 1 FROM client_location l WHERE l.client_id = c.id"
                                         " AND l.visit_zone_id IN (%1))")
                              .arg(marks(int(zones.size()))));
        for (const QString& zone : zones)
            values.append(zone);
    } else {
        // The wider list leaves out inactive people. Those standing in a requested zone are listed
        // above whether active or not.
        conditions.append(QStringLiteral("c.is_active = 1"));
    }
    if (!types.isEmpty()) {
        conditions.append(QStringLiteral("c.client_type_id IN (%1)").arg(marks(int(types.size()))));
        for (const QString& type : types)
            values.append(type.toInt());
    }
    if (!surname.isEmpty()) {
        QStringList ranges;
        for (const QString& form : prefixForms(surname)) {
            ranges.append(QStringLiteral("(c.surname >= ? AND c.surname < ?)"));
            values.append(form);
            // A half-open range stands for "begins with": "Иванов" lies between "Ив" and "Ив"
            // followed by U+FFFF. Unlike a function applied to the column, a range on the surname
            // can be answered from the name index.
            values.append(form + QChar(0xFFFF));
        }
        conditions.append(QLatin1Char('(') + ranges.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    if (call.has(QStringLiteral("id"))) {
        conditions.append(QStringLiteral("c.id = ?"));
        values.append(call.uuid(QStringLiteral("id")).toString(QUuid::WithoutBraces));
    }
    // The same columns in the same order as the index model_client_name. The id at the end makes
    // the order unique, so that pages neither overlap nor skip people with equal names.
    QString sql = QStringLiteral("SELECT c.id FROM client c WHERE ") +
                  conditions.join(QStringLiteral(" AND ")) +
                  QStringLiteral(" ORDER BY c.surname, c.name, c.patromic, c.id");
    sql += paging(call, &values);
    const QJsonArray page = store_->all(sql, values);
    if (page.isEmpty())
        return ApiResult::success(QJsonArray());

    // These values serve two queries below, the details and the last exits.
    QVariantList detailValues;
    for (const QJsonValue& row : page)
        detailValues.append(row.toObject().value(QLatin1String("id")).toString());
    const QJsonArray details = store_->all(
        QStringLiteral(
            "SELECT c.id, c.surname, c.name, c.patromic, c.client_type_id, t.name AS client_type_name,"
            " c.staff_department_name, c.staff_post_name,"
            " CASE WHEN c.has_photo = 1 THEN '/photo/' || c.id || '.png' END AS photo,"
            " l.visit_zone_id, z.name AS zone_name, b.name AS building_name, l.entered_at"
            " FROM client c LEFT JOIN client_type t ON t.id = c.client_type_id"
            " LEFT JOIN client_location l ON l.client_id = c.id LEFT JOIN zone z ON z.id = l.visit_zone_id"
            " LEFT JOIN zone b ON b.id = z.building_id WHERE c.id IN (%1)")
            .arg(marks(int(detailValues.size()))),
        detailValues);
    // An IN list returns its rows in no promised order, so they are keyed by id here and put back
    // into page order at the end.
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue& value : details) {
        const QJsonObject row = value.toObject();
        byId.insert(row.value(QLatin1String("id")).toString(), row);
    }
    const QSet<QString> zoneSet(zones.cbegin(), zones.cend());
    // The last exit from the zones of everybody on the page who is nowhere now, in one look-up.
    QHash<QString, QString> lastExit;
    // Without zones there is no exit to look for, so nobody gets state 2 below.
    if (!zones.isEmpty()) {
        // People first, then zones, as the two IN lists stand in the query.
        QVariantList exitValues = detailValues;
        for (const QString& zone : zones)
            exitValues.append(zone);
        const QJsonArray exits = store_->all(
            QStringLiteral(
                "SELECT client_id, MAX(exited_at) AS t FROM client_visit_history WHERE client_id IN (%1)"
                " AND visit_zone_id IN (%2) GROUP BY client_id")
                .arg(marks(int(detailValues.size())), marks(int(zones.size()))),
            exitValues);
        for (const QJsonValue& value : exits) {
            const QJsonObject exit = value.toObject();
            lastExit.insert(exit.value(QLatin1String("client_id")).toString(),
                            exit.value(QLatin1String("t")).toString());
        }
    }
    // 60 minutes become 3600 seconds.
    const QString recent = isoNow(60 * recentExitMinutes);
    QJsonArray result;
    for (const QJsonValue& value : page) {
        QJsonObject row = byId.value(value.toObject().value(QLatin1String("id")).toString());
        const QString zone = row.value(QLatin1String("visit_zone_id")).toString();
        // State 0 is a person who is in no zone, 1 one who is in a requested zone, 2 one who is in
        // no zone but left a requested one within the last hour, and 3 one who is in some other
        // zone.
        int state = 0;
        if (!zone.isEmpty()) {
            state = zoneSet.contains(zone) ? 1 : 3;
        } else {
            const QString exited = lastExit.value(row.value(QLatin1String("id")).toString());
            // Both times are compared as text. At 12:00 the limit is 11:00: an exit at 11:20 gives
            // state 2, and one at 10:50 leaves state 0.
            if (!exited.isEmpty() && exited >= recent) {
                state = 2;
                // Only people in state 2 carry the exit time.
                row.insert(QStringLiteral("exited_at"), exited);
            }
        }
        row.insert(QStringLiteral("client_state_type"), state);
        result.append(row);
    }
    return ApiResult::success(result);
}

// The common frame of the three guest lists. The select text must end in an open WHERE clause and
// hold exactly two marks, the building first and the cut-off time second, because the values start
// in that order. The optional id, the sort order and the page are added after it.
ApiResult ModelRoutes::guestList(const ApiCall& call, const QString& select, const QVariant& since,
                                 const QString& idColumn, const QString& order) const
{
    const QString building =
        store_->buildingOf(call.uuid(QStringLiteral("zone_id")).toString(QUuid::WithoutBraces));
    // A zone that leads to no building gives an empty list, not an error.
    if (building.isEmpty())
        return ApiResult::success(QJsonArray());
    QVariantList values{building, since};
    QString sql = select;
    sql += oneRow(call, idColumn, &values);
    sql += order;
    sql += paging(call, &values);
    return ApiResult::success(store_->all(sql, values));
}

ApiResult ModelRoutes::guestMemos(const ApiCall& call) const
{
    // A memo is listed while it has no end date or ended at most seven days ago: on the 10th the
    // cut-off is the 3rd, and a memo that ended on the 3rd is still shown. The cut-off is a date
    // without a time. Memos without a start date sort last.
    return guestList(
        call,
        QStringLiteral("SELECT m.id, m.note_num, m.surname, m.name, m.patromic, m.date_from, m.date_to,"
                       " m.guest_memo_state_id, s.name AS guest_memo_state_name, m.memo_client_id,"
                       " CASE WHEN v.has_photo = 1 THEN '/photo/' || v.id || '.png' END AS photo,"
                       " m.guest_visit_purpose_id, p.name AS visit_purpose_name, m.client_responsible_id, %1"
                       " FROM guest_memo m LEFT JOIN guest_memo_state s ON s.id = m.guest_memo_state_id"
                       " LEFT JOIN client v ON v.id = m.memo_client_id"
                       " LEFT JOIN guest_visit_purpose p ON p.id = m.guest_visit_purpose_id"
                       " LEFT JOIN client r ON r.id = m.client_responsible_id"
                       " WHERE m.building_id = ? AND (m.date_to IS NULL OR m.date_to >= ?)")
            .arg(QLatin1String(responsibleColumns)),
        QDate::currentDate().addDays(-listDays).toString(Qt::ISODate), QStringLiteral("m.id"),
        QStringLiteral(" ORDER BY COALESCE(m.date_from, '') DESC, m.id"));
}

ApiResult ModelRoutes::guestTemporaryCards(const ApiCall& call) const
{
    // An active card is listed however old it is, a returned one for 24 hours after its return.
    // The purpose and the responsible employee are reached through the memo, so a card issued
    // without a memo has nulls there. The client and the card itself are inner joins and must
    // exist.
    return guestList(
        call,
        QStringLiteral(
            "SELECT t.id, t.card_id, t.issued_at, t.returned_at, t.is_active, t.client_id, t.memo_id,"
            " c.surname, c.name, c.patromic,"
            " CASE WHEN c.has_photo = 1 THEN '/photo/' || c.id || '.png' END AS photo,"
            " k.card_number, k.card_uid, k.name AS card_name, p.name AS visit_purpose_name, %1"
            " FROM guest_temporary_card t JOIN client c ON c.id = t.client_id"
            " JOIN card k ON k.id = t.card_id LEFT JOIN guest_memo m ON m.id = t.memo_id"
            " LEFT JOIN guest_visit_purpose p ON p.id = m.guest_visit_purpose_id"
            " LEFT JOIN client r ON r.id = m.client_responsible_id"
            " WHERE t.building_id = ? AND (t.is_active = 1 OR t.returned_at >= ?)")
            .arg(QLatin1String(responsibleColumns)),
        isoNow(24 * 3600), QStringLiteral("t.id"), QStringLiteral(" ORDER BY t.issued_at DESC, t.id"));
}

ApiResult ModelRoutes::guestGroups(const ApiCall& call) const
{
    // A group whose event type is other than 20 is listed whatever its age; one of type 20 only
    // when it was created in the last seven days. A null type also depends on the date, since NULL
    // <> 20 is not true in SQL. The purpose id may name a single purpose or a group of purposes,
    // and COALESCE takes the name from whichever table has it.
    return guestList(
        call,
        QStringLiteral(
            "SELECT g.id, g.guest_count, g.real_count, g.real_exit_count, g.group_created,"
            " g.enter_event_time, g.exit_event_time, g.check_point_event_type_id, g.check_point_id,"
            " g.client_responsible_group_id, g.guest_visit_purpose_id,"
            " COALESCE(p.name, pg.name) AS visit_purpose_name, %1"
            " FROM guest_group g LEFT JOIN guest_visit_purpose p ON p.id = g.guest_visit_purpose_id"
            " LEFT JOIN guest_visit_purpose_group pg ON pg.id = g.guest_visit_purpose_id"
            " LEFT JOIN client r ON r.id = g.client_responsible_group_id"
            " WHERE g.building_id = ? AND (g.check_point_event_type_id <> 20"
            " OR COALESCE(g.group_created, '') >= ?)")
            .arg(QLatin1String(responsibleColumns)),
        isoNow(qint64(listDays) * 24 * 3600), QStringLiteral("g.id"),
        QStringLiteral(" ORDER BY COALESCE(g.group_created, '') DESC, g.id"));
}

ApiResult ModelRoutes::clientCodifier(const QString& entity, const ApiCall& call) const
{
    // Both names give the same list of employees; anything else is refused.
    if (entity != QLatin1String("client_with_admin") && entity != QLatin1String("client_with_admin_group"))
        return invalid(QStringLiteral("Unknown client codifier"),
                       QStringLiteral("Справочник «%1» не найден").arg(entity));
    // Employees who may answer for visitors.
    QStringList conditions{QStringLiteral("c.is_active = 1"), QStringLiteral("c.client_type_id = 7")};
    QVariantList values;
    // Two optional filters of the same kind. When both are given, a person must satisfy both, as
    // the conditions are joined with AND.
    const QPair<QString, QString> filters[] = {
        {call.text(QStringLiteral("filter_field")), call.text(QStringLiteral("filter_value"))},
        {call.text(QStringLiteral("addition_filter_field")),
         call.text(QStringLiteral("addition_filter_value"))}};
    for (const auto& filter : filters) {
        const QString value = uuidText(filter.second);
        // A filter without a field or without a value is treated as not given, so the list stays
        // unfiltered.
        if (filter.first.isEmpty() || value.isEmpty())
            continue;
        if (filter.first == QLatin1String("building_id")) {
            conditions.append(QStringLiteral(
                "c.id IN (SELECT r.client_id FROM guest_visit_purpose_responsible r"
                " JOIN guest_visit_purpose p ON p.id = r.purpose_id WHERE p.building_id = ?)"));
            // The value goes through the same look-up as zone_id does in guestList, and the
            // building it yields is bound.
            values.append(store_->buildingOf(value));
        } else if (filter.first == QLatin1String("guest_visit_purpose_id")) {
            // A purpose, or a group of purposes (the guest group dialog offers those).
            conditions.append(QStringLiteral(
                "c.id IN (SELECT r.client_id FROM guest_visit_purpose_responsible r"
                " JOIN guest_visit_purpose p ON p.id = r.purpose_id WHERE p.id = ? OR p.group_id = ?)"));
            // The one value is bound twice, once for each mark in the condition.
            values.append(value);
            values.append(value);
        } else if (filter.first == QLatin1String("id")) {
            conditions.append(QStringLiteral("c.id = ?"));
            values.append(value);
        } else {
            // An unknown field is an error and not skipped, since the caller would otherwise take
            // the full list for a filtered one.
            return invalid(QStringLiteral("Unknown filter field"),
                           QStringLiteral("В справочнике «%1» нет поля «%2»").arg(entity, filter.first));
        }
    }
    // A further condition on top of the filters: the person must have a location in the current
    // building at this moment.
    if (call.flag(QStringLiteral("only_in_building"))) {
        const QString building = store_->buildingOf(
            call.uuid(QStringLiteral("current_building_id")).toString(QUuid::WithoutBraces));
        conditions.append(
            QStringLiteral("c.id IN (SELECT client_id FROM client_location WHERE building_id = ?)"));
        values.append(building);
    }
    // This list is not paged: it returns every match in name order.
    return ApiResult::success(store_->all(
        QStringLiteral(
            "SELECT c.id, c.surname, c.name, c.patromic, c.staff_department_name, c.staff_post_name,"
            " CASE WHEN c.has_photo = 1 THEN '/photo/' || c.id || '.png' END AS photo FROM client c"
            " WHERE ") +
            conditions.join(QStringLiteral(" AND ")) +
            QStringLiteral(" ORDER BY c.surname, c.name, c.patromic, c.id"),
        values));
}

// The pictures are compiled in and chosen by the rest of the path. They go out as files without a
// JSON-RPC envelope, while an unknown name gets an ordinary JSON error.
ApiResult ModelRoutes::image(const ApiCall& call) const
{
    if (call.pathTail == QLatin1String("turnstile.svg"))
        return ApiResult::file(QByteArray(turnstileSvg), QByteArrayLiteral("image/svg+xml"));
    if (call.pathTail == QLatin1String("gate.svg"))
        return ApiResult::file(QByteArray(gateSvg), QByteArrayLiteral("image/svg+xml"));
    return ApiResult::failure(JsonRpcMessage::MethodNotFound, QStringLiteral("Not found"),
                              QStringLiteral("Изображение не найдено"));
}

ApiResult ModelRoutes::changeGuestMemo(const ApiCall& call)
{
    const QString id = call.uuid(QStringLiteral("id")).toString(QUuid::WithoutBraces);
    // An UPDATE that matches no row is no error in SQL, so the record is looked up first to tell
    // the caller that the id is unknown.
    if (store_->one(QStringLiteral("SELECT id FROM guest_memo WHERE id = ?"), {id}).isEmpty())
        return invalid(QStringLiteral("Not found"), QStringLiteral("Заявка не найдена"));
    // The new state is optional. Without it nothing is written and the call only sends the
    // notification, which lets a test make clients reload.
    if (call.has(QStringLiteral("guest_memo_state_id")))
        store_->exec(QStringLiteral("UPDATE guest_memo SET guest_memo_state_id = ? WHERE id = ?"),
                     {call.integer(QStringLiteral("guest_memo_state_id")), id});
    const QJsonObject data{{"id", id}};
    // Sent after the write, so a client that reads the memo again on this message finds the new
    // state. The message carries the id only.
    hub_->notify(QStringLiteral("guest_memo_changed"), data);
    return ApiResult::success(data);
}

ApiResult ModelRoutes::changeTemporaryCard(const ApiCall& call)
{
    const QString id = call.uuid(QStringLiteral("id")).toString(QUuid::WithoutBraces);
    if (store_->one(QStringLiteral("SELECT id FROM guest_temporary_card WHERE id = ?"), {id}).isEmpty())
        return invalid(QStringLiteral("Not found"), QStringLiteral("Временный пропуск не найден"));
    if (call.has(QStringLiteral("is_active"))) {
        const bool active = call.flag(QStringLiteral("is_active"));
        // The flag and the return time change together: closing a card stamps the present time,
        // and reopening it sets returned_at back to NULL. That time is what guestTemporaryCards
        // measures its 24 hours from.
        store_->exec(
            QStringLiteral("UPDATE guest_temporary_card SET is_active = ?, returned_at = ? WHERE id = ?"),
            {active ? 1 : 0, active ? QVariant() : QVariant(isoNow(0)), id});
    }
    const QJsonObject data{{"id", id}};
    hub_->notify(QStringLiteral("guest_temporary_card_changed"), data);
    return ApiResult::success(data);
}

ApiResult ModelRoutes::bulk(const ApiCall& call)
{
    ModelSeeder seeder(store_);
    QString error;
    // A count that is left out is 0. The seeder reports failure through the error text, so the
    // counts are returned only when that text is empty. Unlike the two changes above, this method
    // itself sends no notification.
    const QJsonObject counts = seeder.seedBulk(int(call.integer(QStringLiteral("journal_events"), 0)),
                                               int(call.integer(QStringLiteral("guest_memos"), 0)),
                                               int(call.integer(QStringLiteral("temporary_cards"), 0)),
                                               int(call.integer(QStringLiteral("guest_groups"), 0)), &error);
    if (!error.isEmpty())
        return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Bulk seed failed"), error);
    return ApiResult::success(counts);
}
