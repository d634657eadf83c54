/*
 * Adds rows to a store that already holds the seed's clients, cards and visit purposes, all of
 * them for the building keyed "building/b". One path writes a small fixed set of groups, journal
 * events, memos and passes once, guarded by a marker in the store's meta data; the other writes as
 * many random rows as the caller asks for. Each path opens one transaction and rolls it back on
 * failure, so a half-written set does not stay. The bulk helpers open no transaction of their own
 * and report failure by returning false, which makes their caller roll back. They share the store
 * and one random generator, so the order in which they run affects the values drawn.
 */
#include "modelseeder.h"

#include "demonames.h"
#include "demoseeder.h"
#include "store.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QSqlQuery>

namespace {
const QString extrasKey = QStringLiteral("model_extras");

// Gives the moment that many seconds before now as ISO text. Qt writes no offset for a plain local
// time, hence the conversion to a fixed offset. The offset is that of now, even for a moment
// before a clock change, so times written under one offset also sort correctly as text.
QString timeAgo(qint64 seconds)
{
    const QDateTime now = QDateTime::currentDateTime();
    return now.addSecs(-seconds).toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate);
}

// Turns a seed name such as "check_point/b/4" into its row id. The rows made here refer to seeded
// rows this way, so the names must match the seed's letter for letter.
QString key(const char* text)
{
    return DemoSeeder::id(QString::fromLatin1(text));
}
} // namespace

// The fixed seed makes a new object draw the same sequence on each run, which keeps benchmark data
// comparable.
ModelSeeder::ModelSeeder(Store* store)
    : store_(store)
    , random_(0x6d0de15u)
{}

// The query must name its column "id", take no values and have no LIMIT, since one is appended
// here with its value bound. The order of the result is that of the query.
QStringList ModelSeeder::ids(const QString& sql, int limit) const
{
    QStringList result;
    const QJsonArray rows = store_->all(sql + QStringLiteral(" LIMIT ?"), {limit});
    for (const QJsonValue& row : rows)
        result.append(row.toObject().value(QLatin1String("id")).toString());
    return result;
}

// People already named as responsible for some visit purpose. The sort makes the same store give
// the same people at the same positions, which the fixed groups rely on.
QStringList ModelSeeder::responsibleIds(int limit) const
{
    return ids(QStringLiteral(
                   "SELECT DISTINCT client_id AS id FROM guest_visit_purpose_responsible ORDER BY client_id"),
               limit);
}

QStringList ModelSeeder::purposeIds() const
{
    return ids(QStringLiteral("SELECT id FROM guest_visit_purpose ORDER BY id"), 100);
}

// An empty list gives a null string and draws nothing from the generator, because there is no
// valid index to draw.
QString ModelSeeder::pick(const QStringList& list)
{
    return list.isEmpty() ? QString() : list.at(random_.bounded(int(list.size())));
}

// Returns true also when there is nothing to do: the store is not seeded, the marker is set, or
// the rows needed are absent. False means that the transaction could not begin or that writing
// failed.
bool ModelSeeder::seedDemoExtras()
{
    if (!store_->isSeeded() || !store_->meta(extrasKey).isEmpty())
        return true;
    const QString building = key("building/b");
    const QString gate = key("check_point/b/4");
    const QStringList responsible = responsibleIds(12);
    // Takes up to three clients of type 33 who have neither a temporary pass nor a memo. The IS
    // NOT NULL matters: in SQL, NOT IN over a list holding a NULL is never true, so one memo
    // without a client would leave no guests at all.
    const QStringList guests =
        ids(QStringLiteral("SELECT id FROM client WHERE client_type_id = 33 AND id NOT IN"
                           " (SELECT client_id FROM guest_temporary_card) AND id NOT IN"
                           " (SELECT memo_client_id FROM guest_memo WHERE memo_client_id"
                           " IS NOT NULL) ORDER BY rowid"),
            3);
    // The marker is not set on this way out, so a later call tries again once the gate and three
    // responsible people exist.
    if (responsible.size() < 3 ||
        store_->one(QStringLiteral("SELECT id FROM check_point WHERE id = ?"), {gate}).isEmpty())
        return true;
    if (!store_->transaction())
        return false;
    // After the first failure the && chains skip the remaining inserts, though the loops run on;
    // the result is judged once at the end.
    bool ok = true;
    // Groups that are waiting, entering and leaving now, beside the seed's groups inside and gone.
    struct Group
    {
        const char* key;
        const char* purpose;
        // Index into the list of responsible people.
        int responsible;
        int count;
        int real;
        int realExit;
        // This and the next two fields are minutes before now, so a larger number is an earlier
        // moment.
        int createdMinutes;
        // Negative means not yet happened: the time is stored as NULL and no entry events are
        // written.
        int enterMinutes;
        int exitMinutes;
        // Stored as the group's event type; 18 also adds the completed entry and the exit to the
        // journal.
        int state;
    };
    // The third group, for example, was created 200 minutes ago, entered 190 minutes ago with all
    // 10 guests, and began to leave 3 minutes ago with 4 of them out so far.
    const Group groups[] = {{"guest_group/3", "purpose/openday", 2, 8, 0, 0, 20, -1, -1, 0},
                            {"guest_group/4", "purpose/tour", 0, 15, 6, 0, 12, 6, -1, 17},
                            {"guest_group/5", "purpose/exam", 1, 10, 10, 4, 200, 190, 3, 18}};
    for (const Group& group : groups) {
        const QString groupId = key(group.key);
        ok = ok &&
             store_->exec(
                 QStringLiteral("INSERT INTO guest_group (id, vezudede_id, building_id,"
                                " client_responsible_group_id, check_point_id, guest_visit_purpose_id,"
                                " guest_count, real_count, real_exit_count, group_created, enter_event_time,"
                                " exit_event_time, check_point_event_type_id)"
                                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {groupId, key("guard/1"), building, responsible.at(group.responsible % responsible.size()),
                  gate, key(group.purpose), group.count, group.real, group.realExit,
                  timeAgo(60 * group.createdMinutes),
                  group.enterMinutes >= 0 ? QVariant(timeAgo(60 * group.enterMinutes)) : QVariant(),
                  group.exitMinutes >= 0 ? QVariant(timeAgo(60 * group.exitMinutes)) : QVariant(),
                  group.state});
        // The journal tells the group's story at the gate: begun, members one by one (under the group's
        // event), completed.
        QList<QVariantList> events;
        // Each event is type, direction, members counted so far, and seconds before now. Members
        // follow 20 seconds apart: with entry 6 minutes ago, the first is at 340 seconds and the
        // sixth at 240. The entry must lie further back than 20 seconds per member, or the last
        // ones would land in the future.
        if (group.enterMinutes >= 0) {
            events.append({17, 1, 0, group.enterMinutes * 60});
            for (int member = 1; member <= group.real; ++member)
                events.append({17, 1, member, group.enterMinutes * 60 - member * 20});
        }
        // Entry is completed five minutes after it began, which must leave room for the members:
        // ten of them take 200 of the 300 seconds. The exit then begins at 180 seconds ago, and
        // its four members follow at 165, 150, 135 and 120.
        if (group.state == 18) {
            events.append({19, 1, group.real, (group.enterMinutes - 5) * 60});
            events.append({18, 2, 0, group.exitMinutes * 60});
            for (int member = 1; member <= group.realExit; ++member)
                events.append({18, 2, member, group.exitMinutes * 60 - member * 15});
        }
        for (const QVariantList& event : events) {
            ok = ok &&
                 store_->exec(
                     QStringLiteral("INSERT INTO check_point_journal (id, event_time, check_point_id,"
                                    " building_id, identity_type_id, check_point_event_type_id, direction,"
                                    " is_confirmed, guest_group_id, guest_group_real_count)"
                                    " VALUES (?, ?, ?, ?, 1, ?, ?, 1, ?, ?)"),
                     {Store::newId(), timeAgo(event.at(3).toInt()), gate, building, event.at(0), event.at(1),
                      groupId, event.at(2)});
        }
    }
    // Passes issued this morning against approved memos, one of them handed back already.
    const char* const purposes[] = {"purpose/documents", "purpose/delivery", "purpose/interview"};
    // The query's limit of three matches the three purposes, which are indexed by the same
    // counter; raising one needs the other raised too.
    for (int i = 0; i < guests.size(); ++i) {
        const QString memoId = DemoSeeder::id(QStringLiteral("memo/extra/%1").arg(i));
        const QJsonObject guest = store_->one(
            QStringLiteral(
                "SELECT surname, name, patromic, doc_type_id, doc_ser, doc_num FROM client WHERE id = ?"),
            {guests.at(i)});
        // The uid gives both the card's id and its printed texts: 7700020 becomes number
        // "0007700020" and pass №20.
        const qint64 cardUid = 7700020 + i;
        const QString cardId = DemoSeeder::id(QStringLiteral("card/%1").arg(cardUid));
        // The third guest's pass was issued two hours ago and returned 30 minutes ago, so its card
        // has no holder and the issue row is inactive. With fewer than three guests no pass is
        // returned.
        const bool returned = i == 2;
        ok = ok &&
             store_->exec(
                 QStringLiteral("INSERT INTO guest_memo (id, note_num, note_date, building_id,"
                                " guest_memo_state_id, memo_client_id, surname, name, patromic, doc_type_id,"
                                " doc_ser, doc_num, client_responsible_id, guest_visit_purpose_id, date_from,"
                                " date_to, created, issued_at) VALUES (?, ?, ?, ?, 3, ?, ?, ?, ?, ?, ?, ?, ?,"
                                " ?, ?, ?, ?, ?)"),
                 {memoId, QStringLiteral("СЗ-%1/%2").arg(QDate::currentDate().year()).arg(200 + i),
                  QDate::currentDate().addDays(-1).toString(Qt::ISODate), building, guests.at(i),
                  guest.value(QLatin1String("surname")).toString(),
                  guest.value(QLatin1String("name")).toString(),
                  guest.value(QLatin1String("patromic")).toString(),
                  guest.value(QLatin1String("doc_type_id")).toVariant(),
                  guest.value(QLatin1String("doc_ser")).toVariant(),
                  guest.value(QLatin1String("doc_num")).toVariant(), responsible.at(i % responsible.size()),
                  key(purposes[i]), QDate::currentDate().toString(Qt::ISODate),
                  QDate::currentDate().toString(Qt::ISODate), timeAgo(86400), timeAgo(3600 * (4 - i))});
        // An existing card makes this insert do nothing instead of failing, and the update below
        // then sets its holder in either case.
        ok = ok &&
             store_->exec(QStringLiteral("INSERT OR IGNORE INTO card (id, card_uid, card_number, card_type,"
                                         " client_id, is_temporary, is_active, building_id, name)"
                                         " VALUES (?, ?, ?, 1, ?, 1, 1, ?, ?)"),
                          {cardId, cardUid, QStringLiteral("%1").arg(cardUid, 10, 10, QLatin1Char('0')),
                           returned ? QVariant() : QVariant(guests.at(i)), building,
                           QStringLiteral("Гостевой пропуск №%1").arg(cardUid - 7700000)});
        // The demo's pool of temporary cards may hold this card already: it goes to the guest.
        ok = ok && store_->exec(QStringLiteral("UPDATE card SET client_id = ? WHERE id = ?"),
                                {returned ? QVariant() : QVariant(guests.at(i)), cardId});
        ok = ok && store_->exec(
                       QStringLiteral("INSERT INTO guest_temporary_card (id, card_id, client_id, memo_id,"
                                      " building_id, issued_at, returned_at, is_active, vezudede_id)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {DemoSeeder::id(QStringLiteral("temporary_card/extra/%1").arg(i)), cardId,
                        guests.at(i), memoId, building, timeAgo(3600 * (4 - i)),
                        returned ? QVariant(timeAgo(1800)) : QVariant(), returned ? 0 : 1, key("guard/2")});
    }
    // Written before the commit, so that the marker belongs to the same transaction as the rows.
    // Only its being non-empty is tested; the time is informative.
    store_->setMeta(extrasKey, QDateTime::currentDateTime().toString(Qt::ISODate));
    if (!ok || !store_->commit()) {
        store_->rollback();
        qWarning("model demo rows could not be added");
        return false;
    }
    return true;
}

// Negative counts are taken as zero. On failure the result is an empty object and the reason is in
// error, which must not be null; on success error is left untouched.
QJsonObject ModelSeeder::seedBulk(int journalEvents, int guestMemos, int temporaryCards, int guestGroups,
                                  QString* error)
{
    if (!store_->transaction()) {
        *error = QStringLiteral("cannot begin a transaction");
        return {};
    }
    // The first helper that fails stops the rest, and the rows of those before it are rolled back
    // with it.
    const bool ok = addJournalEvents(qMax(0, journalEvents)) && addGuestMemos(qMax(0, guestMemos)) &&
                    addTemporaryCards(qMax(0, temporaryCards)) && addGuestGroups(qMax(0, guestGroups));
    if (!ok || !store_->commit()) {
        store_->rollback();
        *error = QStringLiteral("bulk rows could not be added (see the log)");
        return {};
    }
    return QJsonObject{{"journal_events", qMax(0, journalEvents)},
                       {"guest_memos", qMax(0, guestMemos)},
                       {"temporary_cards", qMax(0, temporaryCards)},
                       {"guest_groups", qMax(0, guestGroups)}};
}

bool ModelSeeder::addJournalEvents(int count)
{
    if (count == 0)
        return true;
    const QStringList turnstiles = {key("check_point/b/1"), key("check_point/b/2"), key("check_point/b/3")};
    // Pairs each client with a permanent card, so an event's card belongs to its client. Someone
    // with two cards appears twice and is drawn more often.
    const QJsonArray people = store_->all(QStringLiteral(
        "SELECT c.id AS client_id, k.id AS card_id FROM client c JOIN card k ON k.client_id = c.id"
        " WHERE k.is_temporary = 0 ORDER BY c.rowid LIMIT 20000"));
    // Without card holders there is nobody to record, which fails the whole bulk call and not just
    // this part.
    if (people.isEmpty())
        return false;
    QSqlQuery insert = store_->prepare(QStringLiteral(
        "INSERT INTO check_point_journal (id, event_time, check_point_id, building_id, client_id, card_id,"
        " identity_type_id, check_point_event_type_id, direction, is_confirmed) VALUES (?, ?, ?, ?, ?, ?, 1, "
        "?, ?, ?)"));
    const QString building = key("building/b");
    // Spread over the last month, all older than the demo's own events of today.
    for (int i = 0; i < count; ++i) {
        const QJsonObject person = people.at(random_.bounded(int(people.size()))).toObject();
        // Rolls 0 to 93 give type 1, 94 to 97 type 2, and 98 or 99 type 3. Type 3 carries no
        // client or card, and just type 1 is confirmed.
        const int roll = random_.bounded(100);
        const int type = roll < 94 ? 1 : (roll < 98 ? 2 : 3);
        if (!Store::run(insert,
                        {Store::newId(), timeAgo(6 * 3600 + qint64(random_.bounded(30 * 86400))),
                         turnstiles.at(random_.bounded(int(turnstiles.size()))), building,
                         type == 3 ? QVariant() : person.value(QLatin1String("client_id")).toVariant(),
                         type == 3 ? QVariant() : person.value(QLatin1String("card_id")).toVariant(), type,
                         1 + random_.bounded(2), type == 1 ? 1 : 0}))
            return false;
    }
    return true;
}

bool ModelSeeder::addGuestMemos(int count)
{
    if (count == 0)
        return true;
    const QStringList purposes = purposeIds();
    const QStringList responsible = responsibleIds(100);
    if (purposes.isEmpty() || responsible.isEmpty())
        return false;
    QSqlQuery insert = store_->prepare(
        QStringLiteral("INSERT INTO guest_memo (id, note_num, note_date, building_id, guest_memo_state_id, "
                       "surname, name, patromic,"
                       " birthdate, doc_type_id, doc_ser, doc_num, client_responsible_id, "
                       "guest_visit_purpose_id, date_from, date_to,"
                       " created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)"));
    const QString building = key("building/b");
    const QDate today = QDate::currentDate();
    for (int i = 0; i < count; ++i) {
        const DemoNames::Person person = DemoNames::person(random_);
        // The visit starts between three days ago and three days ahead and lasts one to three
        // days, so the list mixes past, current and coming memos. The note is dated two days
        // before the visit.
        const QDate from = today.addDays(random_.bounded(7) - 3);
        if (!Store::run(insert, {Store::newId(), QStringLiteral("СЗ-Б/%1").arg(10000 + i),
                                 from.addDays(-2).toString(Qt::ISODate), building, 1 + random_.bounded(6),
                                 person.surname, person.name, person.patromic,
                                 today.addDays(-7000 - random_.bounded(15000)).toString(Qt::ISODate),
                                 QString::number(4500 + random_.bounded(600)),
                                 QString::number(100000 + random_.bounded(899999)), pick(responsible),
                                 pick(purposes), from.toString(Qt::ISODate),
                                 from.addDays(random_.bounded(3)).toString(Qt::ISODate), timeAgo(86400 * 3)}))
            return false;
    }
    return true;
}

bool ModelSeeder::addTemporaryCards(int count)
{
    if (count == 0)
        return true;
    const QStringList clients = ids(QStringLiteral("SELECT id FROM client ORDER BY rowid"), 20000);
    if (clients.isEmpty())
        return false;
    // New uids continue after the highest one in use, so they cannot meet an existing card. With
    // no cards the maximum is NULL, which reads as 0, and numbering starts at 1.
    const qint64 firstUid = store_->one(QStringLiteral("SELECT MAX(card_uid) AS n FROM card"))
                                .value(QLatin1String("n"))
                                .toInteger() +
                            1;
    QSqlQuery card = store_->prepare(QStringLiteral(
        "INSERT INTO card (id, card_uid, card_number, card_type, client_id, is_temporary, is_active,"
        " building_id, name) VALUES (?, ?, ?, 1, ?, 1, 1, ?, ?)"));
    QSqlQuery issue = store_->prepare(QStringLiteral(
        "INSERT INTO guest_temporary_card (id, card_id, client_id, building_id, issued_at, returned_at,"
        " is_active) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    const QString building = key("building/b");
    for (int i = 0; i < count; ++i) {
        const QString cardId = Store::newId();
        const QString client = pick(clients);
        // About 80 in 100 passes are still out. A returned one came back halfway between issue and
        // now: issued 7200 seconds ago, returned 3600 seconds ago.
        const bool active = random_.bounded(100) < 80;
        const qint64 issuedAgo = 600 + random_.bounded(20 * 3600);
        // The card goes in first because the issue row refers to its id.
        if (!Store::run(card, {cardId, firstUid + i,
                               QStringLiteral("%1").arg(firstUid + i, 10, 10, QLatin1Char('0')), client,
                               building, QStringLiteral("Гостевой пропуск №%1").arg(1000 + i)}) ||
            !Store::run(issue, {Store::newId(), cardId, client, building, timeAgo(issuedAgo),
                                active ? QVariant() : QVariant(timeAgo(issuedAgo / 2)), active ? 1 : 0}))
            return false;
    }
    return true;
}

bool ModelSeeder::addGuestGroups(int count)
{
    if (count == 0)
        return true;
    const QStringList purposes = purposeIds();
    const QStringList responsible = responsibleIds(100);
    if (purposes.isEmpty() || responsible.isEmpty())
        return false;
    QSqlQuery insert = store_->prepare(QStringLiteral(
        "INSERT INTO guest_group (id, building_id, client_responsible_group_id, check_point_id,"
        " guest_visit_purpose_id, guest_count, real_count, real_exit_count, group_created,"
        " enter_event_time, exit_event_time, check_point_event_type_id)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const int states[] = {0, 17, 18, 19, 20};
    const QString building = key("building/b");
    for (int i = 0; i < count; ++i) {
        const int state = states[random_.bounded(5)];
        const int guests = 5 + random_.bounded(30);
        // The minimum of 600 seconds keeps the times in order. Entry is 300 seconds after creation
        // and exit halfway to now, so at 600 both fall 300 seconds ago, and for any larger value
        // the exit is later than the entry.
        const qint64 created = 600 + random_.bounded(3 * 86400);
        // State 0 has nobody inside and no entry time; in the other states the whole group has
        // entered.
        const bool entered = state != 0;
        // State 20 has everyone out, state 18 half of them rounded down, so 11 guests give 5. The
        // remaining states have no exit count or time.
        const bool leaving = state == 18 || state == 20;
        if (!Store::run(insert,
                        {Store::newId(), building, pick(responsible), key("check_point/b/4"), pick(purposes),
                         guests, entered ? guests : 0, state == 20 ? guests : (leaving ? guests / 2 : 0),
                         timeAgo(created), entered ? QVariant(timeAgo(created - 300)) : QVariant(),
                         leaving ? QVariant(timeAgo(created / 2)) : QVariant(), state}))
            return false;
    }
    return true;
}
