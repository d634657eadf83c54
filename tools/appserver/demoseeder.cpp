/*
 * Fills an empty store with a demo installation and describes it to clients of the control paths.
 * seed() resets the generator and the clock, prepares the frequent inserts, and runs the stages in
 * one transaction: reference tables, places, people, guests with their memos, journal, evacuation.
 * Later stages read what earlier ones stored, or rebuild its ids, because id() turns a text key
 * into the same UUID each time. Thanks to that, the static fixture() needs no seeder object: it
 * combines the constant tables here with queries on the store.
 */
#include "demoseeder.h"

#include "demodocuments.h"
#include "demonames.h"
#include "pinhasher.h"
#include "store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

// Each post has two identifiers that are easy to mix up. This one goes into arm_service.id, and it
// is also what service_right.service_id and check_point_group.service_id hold.
const QUuid DemoSeeder::workstationServiceUuid =
    QUuid(QStringLiteral("3f2a7c1e-5b8d-4e6f-9a0b-1c2d3e4f5a6b"));
// Goes into arm_service.service_id, into the service_id of the post's settings and into the
// evacuation record, but not into the rights or the checkpoint groups.
const QUuid DemoSeeder::workstationServiceId = QUuid(QStringLiteral("a7d4e2f1-6c3b-4a59-8e70-2b1c0d9f8e7a"));
const QUuid DemoSeeder::mainBuildingServiceUuid =
    QUuid(QStringLiteral("8e1f0a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"));

namespace {
// Namespace for the name-based UUIDs of id(). Changing it changes every id derived from a key, so
// a store seeded before would no longer match what fixture() reports.
const QUuid idNamespace(QStringLiteral("6c0e5a4d-2b1f-4f3e-9d8c-7b6a5f4e3d2c"));

// These numbers are the ids that seedReference() writes to client_type. fixture() repeats
// StaffType as a literal 7 in its SQL, so a change here has to be made there too.
enum ClientTypeId
{
    StaffType = 7,
    StudentType = 8,
    ContractorType = 11,
    TenantType = 12,
    CourseType = 13,
    GuestType = 33
};

// Flags to be combined with |: a guard holding both has 1 | 2 = 3, and each bit is tested by
// itself when the rights are written.
enum RightBits
{
    RightBuildingB = 1,
    RightBuildingA = 2
};

// One row per security guard, read twice: seedPeople() stores it, and fixture() reports it with
// values that the store holds no longer, such as the PIN before hashing.
struct DemoGuard
{
    // Gives the client id through id(); with the slash removed, "guard/1" becomes "guard1", the
    // prefix of the fingerprint names.
    const char* key;
    const char* surname;
    const char* name;
    const char* patromic;
    bool female;
    qint64 cardUid;
    // Kept as a number, so leading zeros are lost here and put back by fixture(): 7 is reported as
    // "0007".
    int pin;
    const char* post;
    int rights;
    // False makes both the client and the card inactive, and fixture() then reports no right
    // whatever the rights field says.
    bool active;
    bool fingers;
};

// The rows differ so that each sign-in case has somebody: guard/1 may use both posts, guard/4 has
// no fingerprints, guard/5 has a right in building A alone, and guard/6 is inactive in spite of a
// right. seedJournal() and seedPlaces' successors refer to some of these keys directly, so keep
// them when editing.
const DemoGuard demoGuards[] = {
    {"guard/1", "Смирнов", "Алексей", "Петрович", false, 4512345, 2580, "Старший смены",
     RightBuildingB | RightBuildingA, true, true},
    {"guard/2", "Кузнецова", "Марина", "Викторовна", true, 4512346, 42, "Охранник", RightBuildingB, true,
     true},
    {"guard/3", "Волков", "Дмитрий", "Сергеевич", false, 4512347, 1357, "Охранник", RightBuildingB, true,
     true},
    {"guard/4", "Соколова", "Ирина", "Андреевна", true, 4512348, 8642, "Охранник", RightBuildingB, true,
     false},
    {"guard/5", "Морозов", "Игорь", "Николаевич", false, 4512349, 9753, "Охранник", RightBuildingA, true,
     true},
    {"guard/6", "Павлов", "Сергей", "Иванович", false, 4512350, 4826, "Охранник", RightBuildingB, false,
     false},
};
// Fingers enrolled for demo people: left thumb (5) and right thumb (0).
const int enrolledFingers[] = {5, 0};
// The counter is raised before use, so the first card is 4600001. The guards' cards lie below this
// range and the temporary ones start at 7700001, which leaves room for 3100000 personal cards
// before the numbers would meet.
constexpr qint64 firstClientCardUid = 4600000;
// With a count of 30 the temporary cards run from 7700001 to 7700030. The offset from this first
// number also gives the number printed in the card's name.
constexpr qint64 firstTemporaryCardUid = 7700001;
constexpr int temporaryCardCount = 30;
// Reported by fixture() as a card nobody holds. It must stay outside the ranges above, since no
// insert here checks for it.
constexpr qint64 unknownCardUid = 9999999;

const char* const departments[] = {"Кафедра высшей математики",
                                   "Кафедра экономической теории",
                                   "Бухгалтерия",
                                   "Отдел кадров",
                                   "Научная библиотека",
                                   "Деканат экономического факультета",
                                   "Хозяйственный отдел",
                                   "Кафедра информатики",
                                   "Учебный отдел",
                                   "Приёмная комиссия"};
const char* const posts[] = {
    "Доцент",     "Профессор", "Старший преподаватель", "Ассистент", "Бухгалтер",
    "Специалист", "Инженер",   "Библиотекарь",          "Методист",  "Заведующий кафедрой"};
const char* const studentGroups[] = {"ЭК-21-1", "ЭК-22-2", "ИТ-21-1", "ИТ-23-1", "МН-22-1", "ФН-24-2"};

// Type, department and post belong together here and are drawn as one row, whereas staff get
// department and post from two independent draws.
struct OtherKind
{
    int type;
    const char* department;
    const char* post;
};
const OtherKind otherKinds[] = {{ContractorType, "ООО «СтройМонтаж»", "Монтажник"},
                                {TenantType, "Кафе «Перемена»", "Бариста"},
                                {CourseType, "Курсы повышения квалификации", "Слушатель"}};

// The seed's "now", taken once: asking the clock and the time zone for every row costs more than the insert.
struct SeedClock
{
    QDate today;
    // The offset is the same for every time made by minutesAgo(), so those ISO texts also sort in
    // the order of time, which seedJournal() needs when it sorts by entered_at.
    QDateTime now; // with a fixed offset, so that arithmetic and text need no time-zone look-up
};

// One instance shared by the free helpers below. It starts with null dates, so seed() has to fill
// it before dateIn(), minutesAgo() or randomBirthdate() is called.
SeedClock& seedClock()
{
    static SeedClock clock;
    return clock;
}

// Negative values lie in the past: dateIn(-30) is the date thirty days before the seed's today.
QString dateIn(int days)
{
    return seedClock().today.addDays(days).toString(Qt::ISODate);
}

// The factor is widened to 64 bits before the multiplication. For minutesAgo(90) the shift is -60
// * 90 = -5400 seconds.
QString minutesAgo(int minutes)
{
    return seedClock().now.addSecs(-60 * qint64(minutes)).toString(Qt::ISODate);
}

// NOT NULL text columns: a null QString would be bound as NULL.
QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The opposite of nonNull(): for columns where a missing value must be NULL and not an empty text,
// such as a document without an expiry date.
QVariant nullIfEmpty(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Pads to ten digits in base 10, so 4512345 becomes "0004512345". The inserts and fixture() share
// it, which keeps the reported number equal to the stored one.
QString cardNumber(qint64 uid)
{
    return QStringLiteral("%1").arg(uid, 10, 10, QLatin1Char('0'));
}
} // namespace

DemoSeeder::DemoSeeder(Store* store)
    : store_(store)
{}

// A version 5 UUID is computed from the namespace and the name, so equal keys give equal ids in
// any run. Rows are linked by repeating the key instead of looking the id up; renaming a key in
// one place breaks the links to it without any error here.
QString DemoSeeder::id(const QString& key)
{
    return QUuid::createUuidV5(idNamespace, key).toString(QUuid::WithoutBraces);
}

// Returns false with a text in *error, which must therefore point to a string. A client count of
// zero or less selects defaultClients.
bool DemoSeeder::seed(int clients, quint32 seed, QString* error)
{
    // Resetting the generator and the counter makes a second run on the same object start afresh.
    // The clock and Store::newId() still vary, so two runs with one seed differ in dates and in
    // the ids of journal and history rows.
    random_.seed(seed);
    clientCounter_ = 0;
    const QDateTime now = QDateTime::currentDateTime();
    // The shared clock has to be set before createdAt_ and before any stage runs, since all
    // relative dates are counted from it.
    seedClock().today = now.date();
    // Replaces the local time zone by the offset valid now; the moment stays the same, but later
    // arithmetic needs no daylight-saving rules.
    seedClock().now = now.toOffsetFromUtc(now.offsetFromUtc());
    createdAt_ = seedClock().now.toString(Qt::ISODate);
    // Twelve values are bound in the order used by insertClient(). is_active and has_photo are
    // fixed at 1 in the statement, and whoever needs an inactive client updates the row
    // afterwards.
    clientInsert_ = store_->prepare(QStringLiteral(
        "INSERT INTO client (id, surname, name, patromic, client_type_id, birthdate, is_active,"
        " date_begin, date_end, staff_department_name, staff_post_name, photo_seed, has_photo,"
        " created) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, 1, ?)"));
    // On a key conflict the new location takes the place of the old one, while the history
    // statement below just adds rows.
    locationInsert_ = store_->prepare(QStringLiteral(
        "INSERT OR REPLACE INTO client_location (client_id, visit_zone_id, building_id, entered_at,"
        " is_temporary_card) VALUES (?, ?, ?, ?, ?)"));
    historyInsert_ = store_->prepare(QStringLiteral(
        "INSERT INTO client_visit_history (id, client_id, visit_zone_id, entered_at) VALUES (?, ?, ?, ?)"));
    if (clients <= 0)
        clients = defaultClients;
    // One transaction spans all the stages, so a failure halfway leaves no partly filled
    // installation behind.
    if (!store_->transaction()) {
        *error = QStringLiteral("cannot begin a transaction");
        return false;
    }
    // The order is fixed by what each stage reads: places fill zoneBuilding_ for placing people,
    // guests pick responsible employees and earlier visitors from the people, and the journal is
    // built from the stored locations. The && stops at the first stage that fails.
    const bool ok = seedReference() && seedPlaces() && seedPeople(clients) && seedGuests() && seedJournal() &&
                    seedEvacuation();
    if (!ok) {
        store_->rollback();
        *error = QStringLiteral("seeding failed (see the log)");
        return false;
    }
    // Written before the commit, so the seed's mark is stored together with the data and cannot
    // appear without it.
    store_->setMeta(QStringLiteral("seed"), QString::number(seed));
    store_->setMeta(QStringLiteral("seeded_at"), QDateTime::currentDateTime().toString(Qt::ISODate));
    if (!store_->commit()) {
        *error = QStringLiteral("cannot commit the seed");
        return false;
    }
    return true;
}

// Ids are given explicitly instead of being left to the database, because the later stages write
// the same numbers as literals, for example memo state 3 or event type 19.
bool DemoSeeder::seedReference()
{
    const QList<QVariantList> clientTypes = {
        {StaffType, "Сотрудник", "staff"},  {StudentType, "Студент", "student"},
        {GuestType, "Посетитель", "guest"}, {ContractorType, "Подрядчик", "other"},
        {TenantType, "Арендатор", "other"}, {CourseType, "Слушатель курсов", "other"}};
    for (const QVariantList& row : clientTypes) {
        if (!store_->exec(QStringLiteral("INSERT INTO client_type (id, name, type_group) VALUES (?, ?, ?)"),
                          row))
            return false;
    }
    // Values of the document reader's document types.
    const QList<QVariantList> docTypes = {{1, "Паспорт гражданина РФ"},
                                          {2, "Заграничный паспорт гражданина РФ"},
                                          {3, "Водительское удостоверение"},
                                          {4, "Военный билет"},
                                          {5, "Паспорт иностранного гражданина"},
                                          {6, "Вид на жительство"},
                                          {7, "Разрешение на временное проживание"},
                                          {8, "Удостоверение беженца"},
                                          {9, "Свидетельство о рождении"}};
    // Type 1, the training alarm, is the one that seedEvacuation() records.
    const QList<QVariantList> evacuationTypes = {{1, "Учебная тревога"},
                                                 {2, "Пожарная тревога"},
                                                 {3, "Сообщение о минировании"},
                                                 {4, "Техническая неисправность"},
                                                 {5, "Иная причина"}};
    // seedGuests() uses all six states. State 2 is an approved memo, and state 3, a pass issued,
    // also leads to a temporary card for the visitor.
    const QList<QVariantList> memoStates = {{1, "На согласовании"}, {2, "Утверждена"}, {3, "Пропуск выдан"},
                                            {4, "Отклонена"},       {5, "Просрочена"}, {6, "Закрыта"}};
    // Values of Varo::CheckPointEventType.
    const QList<QVariantList> eventTypes = {{1, "Вход по пропуску", 1, "#ffffff"},
                                            {2, "Выход по пропуску", 1, "#ffffff"},
                                            {3, "Проход запрещён", 0, "#f8d7da"},
                                            {4, "Проходная открыта охранником", 1, "#fff3cd"},
                                            {5, "Временный пропуск изъят", 1, "#d1ecf1"},
                                            {6, "Эвакуация: присутствующие сброшены", 1, "#e2e3e5"},
                                            {17, "Начат вход группы гостей", 1, "#d4edda"},
                                            {18, "Начат выход группы гостей", 1, "#d4edda"},
                                            {19, "Вход группы гостей завершён", 1, "#d4edda"},
                                            {20, "Выход группы гостей завершён", 1, "#d4edda"}};
    for (const QVariantList& row : docTypes) {
        if (!store_->exec(QStringLiteral("INSERT INTO doc_type (id, name) VALUES (?, ?)"), row))
            return false;
    }
    for (const QVariantList& row : evacuationTypes) {
        if (!store_->exec(QStringLiteral("INSERT INTO evacuation_type (id, name) VALUES (?, ?)"), row))
            return false;
    }
    for (const QVariantList& row : memoStates) {
        if (!store_->exec(QStringLiteral("INSERT INTO guest_memo_state (id, name) VALUES (?, ?)"), row))
            return false;
    }
    // The third value of each row is is_confirmed, which is 0 for type 3, the refused passage, and
    // 1 for the others. The journal uses types 1, 2, 3, 17 and 19; type 20 appears in the finished
    // guest group.
    for (const QVariantList& row : eventTypes) {
        if (!store_->exec(
                QStringLiteral("INSERT INTO check_point_event_type (id, name, is_confirmed, desc_color)"
                               " VALUES (?, ?, ?, ?)"),
                row))
            return false;
    }
    const QList<QVariantList> settings = {{"finger", "template_plugin_name", "sonda"},
                                          {"finger", "minimum_quality", "20"},
                                          {"finger", "template_type", "1"}};
    for (const QVariantList& row : settings) {
        if (!store_->exec(QStringLiteral("INSERT INTO global_setting (section, key, value) VALUES (?, ?, ?)"),
                          row))
            return false;
    }
    return true;
}

// Stores both buildings with their zones, checkpoints, security posts and journal columns. It also
// fills zoneBuilding_, without which placeInside() would write an empty building.
bool DemoSeeder::seedPlaces()
{
    const QString buildingA = id(QStringLiteral("building/a"));
    const QString buildingB = id(QStringLiteral("building/b"));
    // A building is itself a zone, of type 1, with no parent and with its own id as building_id.
    // The two buildings come first, so that each parent exists before the zones of type 2 that
    // point to it.
    const QList<QVariantList> zones = {
        {buildingA, "Главный корпус", 1, QVariant(), buildingA, "ул. Университетская, 1"},
        {buildingB, "Учебный корпус Б", 1, QVariant(), buildingB, "ул. Университетская, 3"},
        {id("zone/a/hall"), "Вестибюль главного корпуса", 2, buildingA, buildingA, QVariant()},
        {id("zone/a/rooms"), "Главный корпус, аудитории", 2, buildingA, buildingA, QVariant()},
        {id("zone/b/hall"), "Вестибюль корпуса Б", 2, buildingB, buildingB, QVariant()},
        {id("zone/b/floor1"), "Корпус Б, 1 этаж", 2, buildingB, buildingB, QVariant()},
        {id("zone/b/upper"), "Корпус Б, 2–4 этажи", 2, buildingB, buildingB, QVariant()},
        {id("zone/b/library"), "Корпус Б, читальный зал", 2, buildingB, buildingB, QVariant()},
    };
    for (const QVariantList& row : zones) {
        if (!store_->exec(
                QStringLiteral("INSERT INTO zone (id, name, zone_type_id, parent_id, building_id, address)"
                               " VALUES (?, ?, ?, ?, ?, ?)"),
                row))
            return false;
    }
    // Positions 0 and 4 are the zone's id and its building, so reordering the columns above means
    // changing them here as well. The map spares a query for every person placed.
    for (const QVariantList& row : zones)
        zoneBuilding_.insert(row.at(0).toString(), row.at(4).toString());
    const QString hallB = id(QStringLiteral("zone/b/hall"));
    const QString floorB = id(QStringLiteral("zone/b/floor1"));
    // The two zones are where an entering person comes from and goes to: each checkpoint leads
    // from a hall into the rooms behind it. The type is 1 for turnstiles and 2 for the group gate.
    const QList<QVariantList> checkPoints = {
        {id("check_point/b/1"), "Турникет 1 (центральный вход)", buildingB, hallB, floorB, 1,
         "/images/turnstile.svg"},
        {id("check_point/b/2"), "Турникет 2 (центральный вход)", buildingB, hallB, floorB, 1,
         "/images/turnstile.svg"},
        {id("check_point/b/3"), "Турникет 3 (служебный вход)", buildingB, hallB, floorB, 1,
         "/images/turnstile.svg"},
        {id("check_point/b/4"), "Калитка для групп", buildingB, hallB, floorB, 2, "/images/gate.svg"},
        {id("check_point/a/1"), "Турникет А1", buildingA, id("zone/a/hall"), id("zone/a/rooms"), 1,
         "/images/turnstile.svg"},
        {id("check_point/a/2"), "Турникет А2", buildingA, id("zone/a/hall"), id("zone/a/rooms"), 1,
         "/images/turnstile.svg"},
    };
    for (const QVariantList& row : checkPoints) {
        if (!store_->exec(
                QStringLiteral("INSERT INTO check_point (id, name, building_id, zone_from_id, zone_to_id,"
                               " check_point_type_id, icon_url) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                row))
            return false;
    }

    // These are the arm_service.id values. The service_id inside the settings just below is the
    // post's other identifier.
    const QString serviceB = workstationServiceUuid.toString(QUuid::WithoutBraces);
    const QString serviceA = mainBuildingServiceUuid.toString(QUuid::WithoutBraces);
    const QJsonArray checkPointsB{id("check_point/b/1"), id("check_point/b/2"), id("check_point/b/3"),
                                  id("check_point/b/4")};
    // Stored as compact JSON text in arm_service.settings. The ids in it are built from the same
    // keys as the rows above, so the lists have to follow when a zone or checkpoint is added.
    const QJsonObject settingsB{
        {"service_id", workstationServiceId.toString(QUuid::WithoutBraces)},
        {"title", "Пост охраны учебного корпуса Б"},
        {"building_id", buildingB},
        {"zone_id", hallB},
        {"check_point_id_list", checkPointsB},
        {"statistic_zone_id_list", QJsonArray{hallB, floorB, id("zone/b/upper"), id("zone/b/library")}},
        {"max_session_timeout", 300},
        {"default_page_timeout_ms", 300000},
        {"is_hide_cursor", false},
        {"screen", 0},
        {"is_full_screen", true},
        {"default_page_index", 0},
        {"is_accept_close", true},
        {"has_readers", true},
        {"button1_disabled", false},
        {"button2_disabled", false},
        {"button3_disabled", false},
        {"button4_disabled", false},
        {"default_check_point_id", id("check_point/b/1")},
        {"can_open_check_point_by_pin_code", false},
        {"guest_settings", QJsonObject{{"default_group_check_point_id", id("check_point/b/4")}}},
        {"event_journal_settings",
         QJsonObject{{"max_event_timeout", 30}, {"limit", 50}, {"is_show_statistic", true}}},
        {"client_build_in_settings", QJsonObject{}}};
    // Starts as a copy of post B, and the lines below replace what depends on the place. A new
    // setting that names a zone, checkpoint or building needs its own line here, or post A gets
    // the value of post B.
    QJsonObject settingsA = settingsB;
    settingsA.insert("service_id", id(QStringLiteral("service/a")));
    settingsA.insert("title", "Пост охраны главного корпуса");
    settingsA.insert("building_id", buildingA);
    settingsA.insert("zone_id", id(QStringLiteral("zone/a/hall")));
    settingsA.insert("check_point_id_list", QJsonArray{id("check_point/a/1"), id("check_point/a/2")});
    settingsA.insert("statistic_zone_id_list", QJsonArray{id("zone/a/hall"), id("zone/a/rooms")});
    settingsA.insert("default_check_point_id", id("check_point/a/1"));
    // Replaces the whole nested object, so anything else added to guest_settings for post B has to
    // be repeated here.
    settingsA.insert("guest_settings", QJsonObject{{"default_group_check_point_id", id("check_point/a/2")}});

    // The salt is drawn from the seeded generator, so adding or removing a draw here shifts all
    // the random values that follow. Post B gets this hash; post A is stored with NULL for both
    // hash and salt.
    const PinHasher::Hashed servicePinHash =
        PinHasher::hash(servicePin, QByteArray::number(random_.generate64()));
    const QList<QVariantList> services = {
        {serviceB, workstationServiceId.toString(QUuid::WithoutBraces), "Пост охраны учебного корпуса Б",
         buildingB, hallB, servicePinHash.hash, servicePinHash.salt,
         QString::fromUtf8(QJsonDocument(settingsB).toJson(QJsonDocument::Compact))},
        {serviceA, id("service/a"), "Пост охраны главного корпуса", buildingA, id("zone/a/hall"), QVariant(),
         QVariant(), QString::fromUtf8(QJsonDocument(settingsA).toJson(QJsonDocument::Compact))},
    };
    // The row is bound by position: the post's own id first, then service_id, and the settings
    // text last.
    for (const QVariantList& row : services) {
        if (!store_->exec(
                QStringLiteral("INSERT INTO arm_service (id, service_id, name, building_id, zone_id,"
                               " pin_hash, pin_salt, settings) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                row))
            return false;
    }

    // Three journal columns at post B: the main turnstiles, the staff turnstile, the group gate.
    const QList<QVariantList> groups = {{id("group/b/main"), serviceB, "Центральный вход", 1},
                                        {id("group/b/service"), serviceB, "Служебный вход", 2},
                                        {id("group/b/gate"), serviceB, "Калитка для групп", 3},
                                        {id("group/a/main"), serviceA, "Главный вход", 1}};
    // sort_order counts from 1 within each post, so post A starts again at 1.
    for (const QVariantList& row : groups) {
        if (!store_->exec(QStringLiteral("INSERT INTO check_point_group (id, service_id, name, sort_order)"
                                         " VALUES (?, ?, ?, ?)"),
                          row))
            return false;
    }
    // Puts each of the six checkpoints into exactly one group. A checkpoint added above needs an
    // entry here to belong to a journal column.
    const QList<QVariantList> items = {
        {id("group/b/main"), id("check_point/b/1")},    {id("group/b/main"), id("check_point/b/2")},
        {id("group/b/service"), id("check_point/b/3")}, {id("group/b/gate"), id("check_point/b/4")},
        {id("group/a/main"), id("check_point/a/1")},    {id("group/a/main"), id("check_point/a/2")}};
    for (const QVariantList& row : items) {
        if (!store_->exec(
                QStringLiteral("INSERT INTO check_point_group_item (group_id, check_point_id) VALUES (?, ?)"),
                row))
            return false;
    }
    return true;
}

// Ages are turned into days at 365 a year, without leap days. For ages 17 to 26 that is 6205 plus
// a draw of 0 to 3284, so 9489 days at most. maxAge must be greater than minAge, or there is no
// range to draw from.
QString DemoSeeder::randomBirthdate(int minAge, int maxAge)
{
    const int days = 365 * minAge + random_.bounded(365 * (maxAge - minAge));
    return seedClock().today.addDays(-days).toString(Qt::ISODate);
}

// Inserts an active client and returns the id, or a null string when the insert fails, which
// callers detect with isEmpty(). The id comes from the key, so a key may be used once per
// installation.
QString DemoSeeder::insertClient(const QString& key, int clientType, const QString& surname,
                                 const QString& name, const QString& patromic, bool female,
                                 const QString& department, const QString& post)
{
    const QString clientId = id(key);
    // Students are drawn from 17 to 26 years, everybody else from 22 to 66.
    const int minAge = clientType == StudentType ? 17 : 22;
    const int maxAge = clientType == StudentType ? 26 : 66;
    // Portraits tell men from women by the photo seed's lowest bit.
    const quint32 photoSeed = (random_.generate() & ~1u) | (female ? 1u : 0u);
    // The pass starts 400 to 1899 days ago and ends 200 to 1099 days ahead, so a new client is
    // valid today; callers move date_end back for visitors whose pass has ended. Elements in
    // braces are evaluated from left to right, which fixes the order of the draws.
    if (!Store::run(clientInsert_,
                    {clientId, surname, name, nonNull(patromic), clientType, randomBirthdate(minAge, maxAge),
                     dateIn(-400 - random_.bounded(1500)), dateIn(200 + random_.bounded(900)),
                     nonNull(department), nonNull(post), photoSeed, createdAt_}))
        return QString();
    ++clientCounter_;
    return clientId;
}

// An empty clientId stores a card without a holder, ready to be handed out. Temporary cards are
// also tied to building B and numbered by their offset: 7700001 is number 1, 7700030 is number 30.
// The id follows from the card number, so other stages can find the card without a query.
bool DemoSeeder::insertCard(const QString& clientId, qint64 cardUid, bool temporary, bool active)
{
    return store_->exec(
        QStringLiteral("INSERT INTO card (id, card_uid, card_number, card_type, client_id,"
                       " is_temporary, is_active, building_id, name) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?)"),
        {id(QStringLiteral("card/%1").arg(cardUid)), cardUid, cardNumber(cardUid),
         clientId.isEmpty() ? QVariant() : clientId, temporary ? 1 : 0, active ? 1 : 0,
         temporary ? id(QStringLiteral("building/b")) : QVariant(),
         temporary ? QStringLiteral("Гостевой пропуск №%1").arg(cardUid - firstTemporaryCardUid + 1)
                   : QVariant()});
}

// The row id combines client and finger, so each finger is enrolled once per person. The quality
// is drawn between 60 and 94, well above the minimum of 20 set in seedReference().
bool DemoSeeder::enrolFinger(const QString& clientId, const QString& person, int finger)
{
    // Only the name is stored here: FingerprintEnroller renders the image (as the device simulator does, byte
    // for byte, take 0) in the background.
    return store_->exec(QStringLiteral("INSERT INTO fingerprint (id, client_id, num_finger, source_name,"
                                       " template_type, quality) VALUES (?, ?, ?, ?, 1, ?)"),
                        {id(QStringLiteral("finger/%1/%2").arg(clientId).arg(finger)), clientId, finger,
                         fingerName(person, finger), 60 + random_.bounded(35)});
}

// Tells just two fingers apart: 5 is the left thumb and any other number gives the right one, so
// enrolling further fingers needs more names here. For "guard1" and 5 the result is
// "guard1-left-thumb".
QString DemoSeeder::fingerName(const QString& person, int finger)
{
    return QStringLiteral("%1-%2-thumb")
        .arg(person, finger == 5 ? QStringLiteral("left") : QStringLiteral("right"));
}

// Writes the current location and the matching history row with one and the same time. The zone
// has to be among those of seedPlaces(), since the building is taken from the map made there.
void DemoSeeder::placeInside(const QString& clientId, const QString& zoneId, int minutes, bool temporaryCard)
{
    const QString entered = minutesAgo(minutes);
    Store::run(locationInsert_,
               {clientId, zoneId, zoneBuilding_.value(zoneId), entered, temporaryCard ? 1 : 0});
    Store::run(historyInsert_, {Store::newId(), clientId, zoneId, entered});
}

// Creates guards, staff, students, others and earlier guests, and then the stock of temporary
// cards. The order matters beyond the draws: seedGuests() picks the first staff and guests by
// rowid, that is, in the order of insertion.
bool DemoSeeder::seedPeople(int clients)
{
    const QString serviceB = workstationServiceUuid.toString(QUuid::WithoutBraces);
    const QString serviceA = mainBuildingServiceUuid.toString(QUuid::WithoutBraces);
    for (const DemoGuard& guard : demoGuards) {
        const QString clientId =
            insertClient(QString::fromLatin1(guard.key), StaffType, QString::fromUtf8(guard.surname),
                         QString::fromUtf8(guard.name), QString::fromUtf8(guard.patromic), guard.female,
                         QStringLiteral("Служба охраны"), QString::fromUtf8(guard.post));
        if (clientId.isEmpty())
            return false;
        // Each guard gets a salt of his own, so equal PINs would still be stored as different
        // hashes.
        const PinHasher::Hashed pin = PinHasher::hash(guard.pin, QByteArray::number(random_.generate64()));
        // insertClient() always stores an active client, so this update is what makes guard/6
        // inactive, along with adding the PIN.
        store_->exec(
            QStringLiteral("UPDATE client SET pin_hash = ?, pin_salt = ?, is_active = ? WHERE id = ?"),
            {pin.hash, pin.salt, guard.active ? 1 : 0, clientId});
        if (!insertCard(clientId, guard.cardUid, false, guard.active))
            return false;
        // The bits are tested separately, so that a guard with the value 3 gets a row for each
        // post.
        if (guard.rights & RightBuildingB)
            store_->exec(QStringLiteral("INSERT INTO service_right (service_id, client_id) VALUES (?, ?)"),
                         {serviceB, clientId});
        if (guard.rights & RightBuildingA)
            store_->exec(QStringLiteral("INSERT INTO service_right (service_id, client_id) VALUES (?, ?)"),
                         {serviceA, clientId});
        if (guard.fingers) {
            for (int finger : enrolledFingers) {
                if (!enrolFinger(clientId, QString::fromLatin1(guard.key).remove(QLatin1Char('/')), finger))
                    return false;
            }
        }
    }
    // The first two guards are on duty in the hall of building B. Their entry times, 180 and 175
    // minutes ago, also put them among the people that seedJournal() considers for its entries.
    placeInside(id(QStringLiteral("guard/1")), id(QStringLiteral("zone/b/hall")), 180);
    placeInside(id(QStringLiteral("guard/2")), id(QStringLiteral("zone/b/hall")), 175);

    // The guards count towards the requested total, and the result is kept from going below zero
    // when fewer than six clients are asked for.
    const int rest = qMax(0, clients - int(std::size(demoGuards)));
    // The shares are rounded down and others takes the remainder, so the sum always equals rest. A
    // total of 1006 leaves 1000: 250 staff, 580 students, 90 guests and 80 others. With a rest of
    // 10 it is 2, 5, 0 and 3.
    const int staff = rest * 25 / 100;
    const int students = rest * 58 / 100;
    const int guests = rest * 9 / 100;
    const int others = rest - staff - students - guests;
    // The upper floors are listed twice, so they receive half of the people placed in building B
    // and the other two zones a quarter each.
    const QStringList zonesB = {id("zone/b/floor1"), id("zone/b/upper"), id("zone/b/upper"),
                                id("zone/b/library")};
    const QStringList zonesA = {id("zone/a/rooms"), id("zone/a/hall")};
    qint64 cardUid = firstClientCardUid;

    // Prepared once, since it runs for almost every client. It has no columns for building and
    // name, which only temporary cards fill.
    QSqlQuery cardQuery = store_->prepare(QStringLiteral(
        "INSERT INTO card (id, card_uid, card_number, card_type, client_id, is_temporary, is_active)"
        " VALUES (?, ?, ?, 1, ?, 0, 1)"));
    // Adds a client with a personal card and perhaps a place inside. An empty result means that
    // the client was not stored, and the calling loop then gives up.
    auto addPerson = [&](const QString& key, int type, const DemoNames::Person& person,
                         const QString& department, const QString& post, int presentPercent) -> QString {
        const QString clientId = insertClient(key, type, person.surname, person.name, person.patromic,
                                              person.female, department, post);
        if (clientId.isEmpty())
            return clientId;
        ++cardUid;
        Store::run(cardQuery,
                   {id(QStringLiteral("card/%1").arg(cardUid)), cardUid, cardNumber(cardUid), clientId});
        const int roll = random_.bounded(100);
        // The roll from 0 to 99 is split in three: with presentPercent 55, values 0 to 54 put the
        // person in building B, 55 to 64 in building A, and 65 to 99 leave him outside. The share
        // of building A is ten percent for every kind of client.
        if (roll < presentPercent)
            placeInside(clientId, zonesB.at(random_.bounded(zonesB.size())), 10 + random_.bounded(300));
        else if (roll < presentPercent + 10)
            placeInside(clientId, zonesA.at(random_.bounded(zonesA.size())), 10 + random_.bounded(300));
        return clientId;
    };

    for (int i = 0; i < staff; ++i) {
        // A 55 percent chance of being in building B, against 35 for students and 30 for the
        // others.
        const QString clientId =
            addPerson(QStringLiteral("staff/%1").arg(i), StaffType, DemoNames::person(random_),
                      QString::fromUtf8(departments[random_.bounded(int(std::size(departments)))]),
                      QString::fromUtf8(posts[random_.bounded(int(std::size(posts)))]), 55);
        if (clientId.isEmpty())
            return false;
        // A few employees enrolled their thumbs at the pass office: enrolment must find them.
        if (i < 3) {
            // The client keys count from 0 but the fingerprint names from 1, so "staff/0" is
            // enrolled as "staff1-left-thumb" and "staff1-right-thumb".
            for (int finger : enrolledFingers)
                enrolFinger(clientId, QStringLiteral("staff%1").arg(i + 1), finger);
        }
    }
    for (int i = 0; i < students; ++i) {
        const int course = 1 + random_.bounded(4);
        if (addPerson(
                QStringLiteral("student/%1").arg(i), StudentType, DemoNames::person(random_),
                QStringLiteral("Группа %1")
                    .arg(QString::fromUtf8(studentGroups[random_.bounded(int(std::size(studentGroups)))])),
                QStringLiteral("Студент %1 курса").arg(course), 35)
                .isEmpty())
            return false;
    }
    for (int i = 0; i < others; ++i) {
        const OtherKind& kind = otherKinds[random_.bounded(int(std::size(otherKinds)))];
        if (addPerson(QStringLiteral("other/%1").arg(i), kind.type, DemoNames::person(random_),
                      QString::fromUtf8(kind.department), QString::fromUtf8(kind.post), 30)
                .isEmpty())
            return false;
    }
    // Guests are clients from earlier visits: no card of their own, a document on file, passes that ended.
    for (int i = 0; i < guests; ++i) {
        // Every seventh guest is a foreigner: those with i equal to 6, 13, 20 and so on.
        const DemoNames::Person person =
            i % 7 == 6 ? DemoNames::foreigner(random_) : DemoNames::person(random_);
        const QString clientId =
            insertClient(QStringLiteral("guest/%1").arg(i), GuestType, person.surname, person.name,
                         person.patromic, person.female, QString(), QString());
        if (clientId.isEmpty())
            return false;
        // Adds the document and moves date_end to between 30 and 329 days ago. A missing
        // patronymic marks the foreigner and selects document type 5 instead of 1. The consent
        // flags follow i, so that the guests differ in them: 0, 1, 2 and 3 give private data 0, 1,
        // 0, 1 and biometrics 1, 0, 0, 0.
        store_->exec(
            QStringLiteral("UPDATE client SET doc_type_id = ?, doc_ser = ?, doc_num = ?, doc_date = ?,"
                           " name_vp = ?, doc_podr = ?, date_end = ?, has_private_data_consent = ?,"
                           " has_biometric_data_consent = ? WHERE id = ?"),
            {person.patromic.isEmpty() ? 5 : 1, QString::number(4500 + random_.bounded(600)),
             QStringLiteral("%1").arg(100000 + random_.bounded(899999)),
             dateIn(-1000 - random_.bounded(3000)), QStringLiteral("ГУ МВД России по г. Москве"),
             QStringLiteral("770-0%1").arg(10 + random_.bounded(89)), dateIn(-30 - random_.bounded(300)),
             i % 2, i % 4 == 0 ? 1 : 0, clientId});
    }
    // Stored without a holder. seedGuests() later assigns the first of them to visitors with an
    // issued pass, so they must exist before it runs.
    for (int i = 0; i < temporaryCardCount; ++i) {
        if (!insertCard(QString(), firstTemporaryCardUid + i, true, true))
            return false;
    }
    return true;
}

// Creates visit purposes with responsible employees, then the memos, and at last two guest groups.
// Visitors are first gathered into a list of plans, whether they come from documents, from stored
// guests or from the name tables, and a single loop then writes them all.
bool DemoSeeder::seedGuests()
{
    const QString buildingB = id(QStringLiteral("building/b"));
    const QList<QVariantList> purposeGroups = {{id("purpose_group/business"), "Деловая встреча"},
                                               {id("purpose_group/study"), "Учебный процесс"},
                                               {id("purpose_group/works"), "Хозяйственные работы"},
                                               {id("purpose_group/event"), "Мероприятие"}};
    for (const QVariantList& row : purposeGroups) {
        if (!store_->exec(QStringLiteral("INSERT INTO guest_visit_purpose_group (id, name) VALUES (?, ?)"),
                          row))
            return false;
    }
    struct Purpose
    {
        // The last part of the key "purpose/<key>". Memos and guest groups name their purpose by
        // it, so it must stay in step with them.
        const char* key;
        const char* name;
        // The last part of a "purpose_group/" key from the list above.
        const char* group;
    };
    const Purpose purposes[] = {
        {"interview", "Собеседование", "business"},       {"talks", "Переговоры", "business"},
        {"documents", "Доставка документов", "business"}, {"exam", "Вступительное испытание", "study"},
        {"olympiad", "Олимпиада школьников", "study"},    {"repair", "Ремонтные работы", "works"},
        {"delivery", "Доставка оборудования", "works"},   {"tour", "Экскурсия", "event"},
        {"openday", "День открытых дверей", "event"}};
    // Responsible employees: the first staff members, a few per purpose.
    const QJsonArray staff =
        store_->all(QStringLiteral("SELECT id FROM client WHERE client_type_id = ? AND"
                                   " staff_department_name <> 'Служба охраны' ORDER BY rowid"
                                   " LIMIT 12"),
                    {StaffType});
    int purposeIndex = 0;
    for (const Purpose& purpose : purposes) {
        const QString purposeId = id(QStringLiteral("purpose/%1").arg(QString::fromLatin1(purpose.key)));
        if (!store_->exec(QStringLiteral("INSERT INTO guest_visit_purpose (id, name, group_id, building_id,"
                                         " is_for_vezudede) VALUES (?, ?, ?, ?, 1)"),
                          {purposeId, QString::fromUtf8(purpose.name),
                           id(QStringLiteral("purpose_group/%1").arg(QString::fromLatin1(purpose.group))),
                           buildingB}))
            return false;
        // Takes three neighbours from the staff list and wraps around at its end. Purpose 0 gets
        // employees 0, 1, 2 and purpose 1 gets 2, 3, 4; with twelve employees purpose 8 gets 4, 5,
        // 6. With fewer than three employees the same person comes up again, which OR IGNORE
        // allows for.
        for (int k = 0; k < 3 && !staff.isEmpty(); ++k) {
            const QString responsible =
                staff.at((purposeIndex * 2 + k) % staff.size()).toObject().value("id").toString();
            store_->exec(
                QStringLiteral("INSERT OR IGNORE INTO guest_visit_purpose_responsible (purpose_id, client_id)"
                               " VALUES (?, ?)"),
                {purposeId, responsible});
        }
        ++purposeIndex;
    }
    // Memos and groups need a responsible employee, so a very small installation goes without
    // them, and that is no failure. It happens below ten clients: nine leave a rest of 3 after the
    // guards, and 3 * 25 / 100 is 0.
    if (staff.isEmpty())
        return true;

    struct Memo
    {
        // An id from guest_memo_state: 2 is approved, 3 has a pass issued.
        int state;
        // Validity is given in days relative to today, both ends included in the row: -1 and 2
        // mean from yesterday to the day after tomorrow.
        int fromDays;
        int toDays;
        const char* purpose;
        // Asks for a visitor who is already a client. When no stored guest is left, the memo falls
        // back to an invented person without a client record.
        bool existingGuest;
    };
    // Today's approved memos are the ones a guard can issue passes for; the others show every other state.
    const Memo memos[] = {
        {2, 0, 0, "interview", false}, {2, 0, 1, "talks", false},    {2, 0, 0, "exam", false},
        {2, -1, 2, "repair", false},   {2, 0, 0, "documents", true}, {3, 0, 0, "talks", true},
        {3, 0, 0, "delivery", true},   {1, 1, 1, "tour", false},     {1, 2, 2, "openday", false},
        {4, 0, 0, "talks", false},     {5, -3, -1, "repair", false}, {6, -7, -7, "interview", true}};
    // Read before the demo visitors are added below. They are stored with the same client type, so
    // a later query would return them too and could give one of them a second memo.
    const QJsonArray guests =
        store_->all(QStringLiteral("SELECT id, surname, name, patromic, birthdate, doc_type_id,"
                                   " doc_ser, doc_num, doc_date, name_vp, doc_podr FROM client"
                                   " WHERE client_type_id = ? ORDER BY rowid"),
                    {GuestType});
    // A memo with the person it is for. clientId stays empty for somebody who has no client record
    // yet, and memo_client_id is then stored as NULL.
    struct MemoPlan
    {
        Memo memo;
        QJsonObject visitor;
        QString clientId;
    };
    QList<MemoPlan> plans;

    // The device simulator's demo visitors: a document scanned at the workstation finds their memo.
    struct VisitorMemo
    {
        // The name under which DemoDocuments keeps the visitor's document.
        const char* visitor;
        Memo memo;
        bool knownClient; // came before: a guest client with an ended pass and consents on file
    };
    const VisitorMemo visitorMemos[] = {{"ivanov", {2, 0, 0, "interview", false}, false},
                                        {"petrova", {2, 0, 1, "talks", true}, true},
                                        {"smith", {2, 0, 0, "tour", false}, false},
                                        {"kuznetsova", {3, 0, 0, "documents", true}, true}};
    int visitorIndex = 0;
    for (const VisitorMemo& entry : visitorMemos) {
        // A visitor without a document is left out, and the memos after it move up by one number.
        const QJsonObject document = DemoDocuments::document(QString::fromLatin1(entry.visitor));
        if (document.isEmpty())
            continue;
        QString clientId;
        if (entry.knownClient) {
            // female is passed as true for every known visitor, which fits the two marked so,
            // petrova and kuznetsova. Marking another visitor as known means deciding this per
            // entry, since it selects the portrait.
            clientId =
                insertClient(QStringLiteral("visitor/%1").arg(QString::fromLatin1(entry.visitor)), GuestType,
                             document.value("surname").toString(), document.value("name").toString(),
                             document.value("patromic").toString(), true, QString(), QString());
            // Overwrites the random birth date from insertClient() with the one in the document,
            // so that the client, the memo and the scan agree. The pass ended 40 + 30 *
            // visitorIndex days ago: 70 days for index 1, 130 for index 3.
            store_->exec(
                QStringLiteral("UPDATE client SET birthdate = ?, doc_type_id = ?, doc_ser = ?, doc_num = ?,"
                               " doc_date = ?, name_vp = ?, doc_podr = ?, date_end = ?,"
                               " has_private_data_consent = 1, has_biometric_data_consent = ? WHERE id = ?"),
                {document.value("birthdate").toString(), document.value("doc_type_id").toInt(),
                 document.value("doc_ser").toString(), document.value("doc_num").toString(),
                 document.value("doc_date").toString(), document.value("name_vp").toString(),
                 document.value("doc_podr").toString(), dateIn(-40 - 30 * visitorIndex), visitorIndex % 2,
                 clientId});
            // Their photo on file is the one of the document they show.
            if (document.contains("doc_photo"))
                store_->exec(
                    QStringLiteral("INSERT INTO client_photo (client_id, png) VALUES (?, ?)"),
                    {clientId, QByteArray::fromBase64(document.value("doc_photo").toString().toLatin1())});
        }
        plans.append({entry.memo, document, clientId});
        ++visitorIndex;
    }

    int guestIndex = 0;
    for (const Memo& memo : memos) {
        QJsonObject visitor;
        QString clientId;
        // Each stored guest is used for one memo at most, because the index moves on with every
        // use. Four memos ask for one, so the list is exhausted early when there are fewer than
        // four guests.
        if (memo.existingGuest && guestIndex < guests.size()) {
            visitor = guests.at(guestIndex++).toObject();
            clientId = visitor.value("id").toString();
        } else {
            // The invented person uses the same field names as the rows read from the store and
            // the documents, so the insert below can treat the three sources alike.
            const DemoNames::Person person = DemoNames::person(random_);
            visitor = QJsonObject{{"surname", person.surname},
                                  {"name", person.name},
                                  {"patromic", person.patromic},
                                  {"birthdate", randomBirthdate(20, 70)},
                                  {"doc_type_id", 1},
                                  {"doc_ser", QString::number(4500 + random_.bounded(600))},
                                  {"doc_num", QString::number(100000 + random_.bounded(899999))},
                                  {"doc_date", dateIn(-1000 - random_.bounded(3000))},
                                  {"name_vp", QStringLiteral("ОУФМС России по Московской обл.")},
                                  {"doc_podr", QStringLiteral("500-0%1").arg(10 + random_.bounded(89))}};
        }
        plans.append({memo, visitor, clientId});
    }

    // Memo numbers run upwards from here, with the document visitors first. When all four have
    // documents, the 16 memos take 117 to 132. The number is also the key of the memo's id.
    int number = 117;
    // Counts the cards handed out so far; it selects the next card and spaces the times of the
    // visits.
    int temporaryCard = 0;
    for (const MemoPlan& plan : std::as_const(plans)) {
        const Memo& memo = plan.memo;
        const QJsonObject& visitor = plan.visitor;
        const QString& clientId = plan.clientId;
        const QString memoId = id(QStringLiteral("memo/%1").arg(number));
        const QString purposeId = id(QStringLiteral("purpose/%1").arg(QString::fromLatin1(memo.purpose)));
        // A purpose may have several responsible employees; ordering by id makes the choice the
        // same on each run.
        const QString responsible =
            store_
                ->one(QStringLiteral(
                          "SELECT client_id FROM guest_visit_purpose_responsible WHERE purpose_id = ?"
                          " ORDER BY client_id LIMIT 1"),
                      {purposeId})
                .value("client_id")
                .toString();
        const QVariant none;
        // The memo is dated two days before its validity begins. An issue time is stored for state
        // 3 alone, and the optional values are bound as NULL through an empty QVariant.
        if (!store_->exec(
                QStringLiteral(
                    "INSERT INTO guest_memo (id, note_num, note_date, building_id, guest_memo_state_id,"
                    " memo_client_id, surname, name, patromic, birthdate, doc_type_id, doc_ser, doc_num,"
                    " doc_date, doc_exp, name_vp, doc_podr, client_responsible_id, guest_visit_purpose_id,"
                    " date_from, date_to, created, issued_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                    "?,"
                    " ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {memoId,
                 QStringLiteral("СЗ-%1/%2").arg(QDate::currentDate().year()).arg(number),
                 dateIn(memo.fromDays - 2),
                 buildingB,
                 memo.state,
                 clientId.isEmpty() ? none : clientId,
                 visitor.value("surname").toString(),
                 visitor.value("name").toString(),
                 visitor.value("patromic").toString(),
                 visitor.value("birthdate").toVariant(),
                 visitor.value("doc_type_id").toVariant(),
                 visitor.value("doc_ser").toVariant(),
                 visitor.value("doc_num").toVariant(),
                 visitor.value("doc_date").toVariant(),
                 nullIfEmpty(visitor.value("doc_exp").toString()),
                 visitor.value("name_vp").toVariant(),
                 visitor.value("doc_podr").toVariant(),
                 responsible,
                 purposeId,
                 dateIn(memo.fromDays),
                 dateIn(memo.toDays),
                 minutesAgo(60 * 24 * 3),
                 memo.state == 3 ? QVariant(minutesAgo(40 + temporaryCard * 25)) : none}))
            return false;
        if (memo.state == 3 && !clientId.isEmpty()) {
            // Pass issued today: the visitor holds a temporary card and is inside.
            const qint64 cardUid = firstTemporaryCardUid + temporaryCard++;
            // Finds the card by rebuilding the id that insertCard() gave it, so the key format
            // must be the same in both places.
            const QString cardId = id(QStringLiteral("card/%1").arg(cardUid));
            // Makes the visitor the card's holder, which lets the journal find the card by client.
            store_->exec(QStringLiteral("UPDATE card SET client_id = ? WHERE id = ?"), {clientId, cardId});
            store_->exec(QStringLiteral(
                             "INSERT INTO guest_temporary_card (id, card_id, client_id, memo_id, building_id,"
                             " issued_at, is_active, vezudede_id) VALUES (?, ?, ?, ?, ?, ?, 1, ?)"),
                         {Store::newId(), cardId, clientId, memoId, buildingB,
                          minutesAgo(40 + temporaryCard * 25), id(QStringLiteral("guard/1"))});
            // The counter has already moved on, so the first visitor has the card issued 40 + 25 =
            // 65 minutes ago and enters 35 + 25 = 60 minutes ago, five minutes after receiving it.
            placeInside(clientId, id(QStringLiteral("zone/b/upper")), 35 + temporaryCard * 25, true);
        }
        ++number;
    }

    // The first group is still inside: 24 came in, nobody has left, there is no exit time, and the
    // last event is 19, entry finished. The second is complete: 12 in and 12 out, 26 hours ago to
    // 24 hours ago, with event 20. The 1 % staff.size() falls back to the first employee when
    // there is just one.
    const QList<QVariantList> groups = {
        {id("guest_group/1"), id("guard/1"), buildingB, staff.at(0).toObject().value("id").toString(),
         id("check_point/b/4"), id("purpose/olympiad"), 24, 24, 0, minutesAgo(95), minutesAgo(90), QVariant(),
         19},
        {id("guest_group/2"), id("guard/2"), buildingB,
         staff.at(1 % staff.size()).toObject().value("id").toString(), id("check_point/b/4"),
         id("purpose/tour"), 12, 12, 12, minutesAgo(60 * 26), minutesAgo(60 * 26 - 5), minutesAgo(60 * 24),
         20}};
    for (const QVariantList& row : groups) {
        if (!store_->exec(
                QStringLiteral("INSERT INTO guest_group (id, vezudede_id, building_id,"
                               " client_responsible_group_id, check_point_id, guest_visit_purpose_id,"
                               " guest_count, real_count, real_exit_count, group_created, enter_event_time,"
                               " exit_event_time, check_point_event_type_id)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                row))
            return false;
    }
    return true;
}

// Builds the journal of building B from what is already stored, so that its entries agree with the
// people inside. It adds some special cases: refused passages, the group that is still inside, and
// two people leaving with equipment.
bool DemoSeeder::seedJournal()
{
    const QString buildingB = id(QStringLiteral("building/b"));
    // The group gate is left out, since single visitors come through the turnstiles.
    const QStringList turnstiles = {id("check_point/b/1"), id("check_point/b/2"), id("check_point/b/3")};
    // Entries of the last people who came in, newest last, as the turnstiles logged them.
    const QJsonArray inside = store_->all(
        QStringLiteral(
            "SELECT l.client_id, l.entered_at, l.is_temporary_card, c.id AS card_id FROM client_location l"
            " LEFT JOIN card c ON c.client_id = l.client_id AND c.is_active = 1"
            " WHERE l.building_id = ? ORDER BY l.entered_at DESC LIMIT 40"),
        {buildingB});
    // Used for the entries and the special cases alike. identity_type_id is fixed at 1, and the
    // other twelve values are bound in the order of the columns.
    QSqlQuery insert = store_->prepare(QStringLiteral(
        "INSERT INTO check_point_journal (id, event_time, check_point_id, building_id, client_id, card_id,"
        " identity_type_id, check_point_event_type_id, direction, is_confirmed, is_temporary_card,"
        " guest_group_id, guest_group_real_count) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"));
    // At most 40 people, taken from the latest entry backwards. The left join keeps somebody who
    // has no active card, with an empty card_id. The event time is the stored entry time, so
    // journal and location match.
    for (const QJsonValue& value : inside) {
        const QJsonObject row = value.toObject();
        const bool temporary = row.value("is_temporary_card").toBool();
        if (!Store::run(insert, {Store::newId(), row.value("entered_at").toString(),
                                 turnstiles.at(random_.bounded(turnstiles.size())), buildingB,
                                 row.value("client_id").toString(), row.value("card_id").toVariant(), 1, 1, 1,
                                 temporary ? 1 : 0, QVariant(), QVariant()}))
            return false;
    }
    const QVariant none;
    // First an unknown person refused, then the inactive guard/6 refused; both are event 3 and
    // unconfirmed. The 4512350 must equal that guard's card number in demoGuards. The last two
    // rows show guest_group/1 starting its entry with a count of 0 and finishing with 24, at the
    // same 95 and 90 minutes as in its own row.
    const QList<QVariantList> extra = {
        {Store::newId(), minutesAgo(50), turnstiles.at(0), buildingB, none, none, 3, 1, 0, 0, none, none},
        {Store::newId(), minutesAgo(33), turnstiles.at(1), buildingB, id("guard/6"),
         id(QStringLiteral("card/%1").arg(4512350)), 3, 1, 0, 0, none, none},
        {Store::newId(), minutesAgo(95), id("check_point/b/4"), buildingB, none, none, 17, 1, 1, 0,
         id("guest_group/1"), 0},
        {Store::newId(), minutesAgo(90), id("check_point/b/4"), buildingB, none, none, 19, 1, 1, 0,
         id("guest_group/1"), 24}};
    for (const QVariantList& row : extra) {
        if (!Store::run(insert, row))
            return false;
    }
    // Two employees who left through the staff turnstile carrying equipment, which the guard must notice.
    const QJsonArray carriers = store_->all(
        QStringLiteral("SELECT c.id, k.id AS card_id FROM client c JOIN card k ON k.client_id = c.id"
                       " WHERE c.client_type_id = ? AND c.staff_department_name <> 'Служба охраны'"
                       " AND c.id NOT IN (SELECT client_id FROM client_location) ORDER BY c.rowid LIMIT 2"),
        {StaffType});
    // The two exits lie 21 and 8 minutes back. The query is limited to two rows; a third step of
    // 13 would give -5, a time in the future.
    int minutes = 21;
    for (const QJsonValue& value : carriers) {
        const QJsonObject carrier = value.toObject();
        // Event 2 with direction 2 is an exit, and is_can_move_tangible marks the equipment. The
        // query above picks people without a current location, so nobody is shown as leaving while
        // still counted inside.
        if (!store_->exec(
                QStringLiteral(
                    "INSERT INTO check_point_journal (id, event_time, check_point_id, building_id,"
                    " client_id, card_id, identity_type_id, check_point_event_type_id, direction,"
                    " is_confirmed, is_can_move_tangible) VALUES (?, ?, ?, ?, ?, ?, 1, 2, 2, 1, 1)"),
                {Store::newId(), minutesAgo(minutes), id("check_point/b/3"), buildingB,
                 carrier.value("id").toString(), carrier.value("card_id").toString()}))
            return false;
        minutes -= 13;
    }
    return true;
}

bool DemoSeeder::seedEvacuation()
{
    // A fixed time of day, 10:15 three days ago, in local time. It is converted with the offset
    // valid on that date, so the stored text has the same form as the other times.
    const QDateTime drill(QDate::currentDate().addDays(-3), QTime(10, 15));
    // Here service_id holds workstationServiceId, not the arm_service.id used for rights. The head
    // count is drawn between 112 and 311.
    return store_->exec(
        QStringLiteral("INSERT INTO evacuation (id, zone_id, event_date, evacuation_type_id,"
                       " vezudede_id, vezudede_fio, service_id, last_client_count, last_groups_count,"
                       " last_groups_client_count) VALUES (?, ?, ?, 1, ?, ?, ?, ?, 1, 18)"),
        {id(QStringLiteral("evacuation/1")), id(QStringLiteral("building/b")),
         drill.toOffsetFromUtc(drill.offsetFromUtc()).toString(Qt::ISODate), id("guard/1"),
         QStringLiteral("Смирнов А.П."), workstationServiceId.toString(QUuid::WithoutBraces),
         112 + random_.bounded(200)});
}

// Describes the installation for tests and the demo. It needs nothing from an earlier seed() call
// but the data in the store: ids are recomputed from the keys and the guards are read from the
// constant table.
QJsonObject DemoSeeder::fixture(Store* store)
{
    QJsonArray guards;
    for (const DemoGuard& guard : demoGuards) {
        const QString clientId = id(QString::fromLatin1(guard.key));
        QJsonArray fingers;
        if (guard.fingers) {
            for (int finger : enrolledFingers)
                fingers.append(QJsonObject{
                    {"num_finger", finger},
                    {"name", fingerName(QString::fromLatin1(guard.key).remove(QLatin1Char('/')), finger)}});
        }
        // The PIN can come only from the table, because the store keeps a hash. has_right refers
        // to post B: it is false for guard/5, who has a right in building A, and for the inactive
        // guard/6.
        guards.append(QJsonObject{{"client_id", clientId},
                                  {"surname", QString::fromUtf8(guard.surname)},
                                  {"name", QString::fromUtf8(guard.name)},
                                  {"patromic", QString::fromUtf8(guard.patromic)},
                                  {"card_uid", guard.cardUid},
                                  {"card_number", cardNumber(guard.cardUid)},
                                  {"pin", QStringLiteral("%1").arg(guard.pin, 4, 10, QLatin1Char('0'))},
                                  {"fingers", fingers},
                                  {"is_active", guard.active},
                                  {"has_right", guard.active && (guard.rights & RightBuildingB) != 0}});
    }
    // An employee outside the security department has no row in service_right, which makes the one
    // with the lowest card number a stable example of a valid card without access.
    const QJsonObject noRight = store->one(
        QStringLiteral("SELECT c.id AS client_id, c.surname, c.name, c.patromic, k.card_uid, k.card_number"
                       " FROM client c JOIN card k ON k.client_id = c.id WHERE c.client_type_id = 7"
                       " AND c.staff_department_name <> 'Служба охраны' ORDER BY k.card_uid LIMIT 1"));
    // The same case for fingerprints: beyond the guards, the seeder enrols the first three
    // employees, and one of them is reported here.
    const QJsonObject fingerNoRight = store->one(
        QStringLiteral("SELECT f.client_id FROM fingerprint f JOIN client c ON c.id = f.client_id"
                       " WHERE c.staff_department_name <> 'Служба охраны' ORDER BY f.client_id LIMIT 1"));
    // Some values follow data kept elsewhere: the document numbers in the visitor_memos query have
    // to match those of DemoDocuments, or the list comes back empty. temporary_card_uids holds the
    // first and the last number of the range, 7700001 and 7700030, not every card.
    return QJsonObject{
        {"service_uuid", workstationServiceUuid.toString(QUuid::WithoutBraces)},
        {"service_id", workstationServiceId.toString(QUuid::WithoutBraces)},
        {"other_service_uuid", mainBuildingServiceUuid.toString(QUuid::WithoutBraces)},
        {"service_pin", QString::number(servicePin)},
        {"building_id", id(QStringLiteral("building/b"))},
        {"other_building_id", id(QStringLiteral("building/a"))},
        {"entrance_zone_id", id(QStringLiteral("zone/b/hall"))},
        {"statistic_zone_id_list",
         QJsonArray{id("zone/b/hall"), id("zone/b/floor1"), id("zone/b/upper"), id("zone/b/library")}},
        {"check_point_id_list", QJsonArray{id("check_point/b/1"), id("check_point/b/2"),
                                           id("check_point/b/3"), id("check_point/b/4")}},
        {"guards", guards},
        {"no_right_client", noRight},
        {"no_right_finger_client_id", fingerNoRight.value("client_id")},
        {"visitor_memos",
         store->all(QStringLiteral(
             "SELECT m.id AS memo_id, m.note_num, m.guest_memo_state_id, m.surname, m.doc_num,"
             " m.memo_client_id FROM guest_memo m WHERE m.doc_num IN ('123456', '654321',"
             " '533112233', '007788') AND m.guest_memo_state_id IN (2, 3) ORDER BY m.note_num"))},
        {"unknown_card_uid", unknownCardUid},
        {"unknown_card_number", cardNumber(unknownCardUid)},
        {"temporary_card_uids",
         QJsonArray{firstTemporaryCardUid, firstTemporaryCardUid + temporaryCardCount - 1}},
        // The building's single visit purposes (the group dialog's list offers their groups) and its staff
        // who may be responsible for guests.
        {"visit_purposes",
         store->all(
             QStringLiteral("SELECT id, name FROM guest_visit_purpose WHERE building_id = ? ORDER BY name"),
             {id(QStringLiteral("building/b"))})},
        {"responsible_people",
         store->all(QStringLiteral("SELECT r.purpose_id, c.id, c.surname, c.name, c.patromic FROM client c"
                                   " JOIN guest_visit_purpose_responsible r ON r.client_id = c.id"
                                   " ORDER BY c.surname, c.id"))},
        {"guest_groups",
         store->all(QStringLiteral(
             "SELECT g.id, g.check_point_event_type_id, g.guest_visit_purpose_id,"
             " p.name AS visit_purpose_name, g.client_responsible_group_id"
             " FROM guest_group g JOIN guest_visit_purpose p ON p.id = g.guest_visit_purpose_id"
             " ORDER BY g.group_created"))}};
}
