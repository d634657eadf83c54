#include "checkpointgroupsapimodel.h"
#include "checkpointjournalapimodel.h"
#include "clientcodifiersmodel.h"
#include "clientfirstletterapimodel.h"
#include "clientfirstletterfilteredmodel.h"
#include "clientinzonesapimodel.h"
#include "codifierapimodel.h"
#include "guestgroupmodel.h"
#include "guestmemomodel.h"
#include "guesttemporarycardmodel.h"
#include "modelserverfixture.h"
#include "testtimeout.h"
#include "varo.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSet>
#include <QtTest>

#include <functional>

namespace {
// Reads a cell by role name, the way a QML view addresses it, so the names published by
// roleNames() are tested along with the data.
QVariant roleValue(const QAbstractItemModel& model, int row, const QByteArray& role, int column = 0)
{
    // An unknown name becomes role -1 instead of an error here. A misspelt role therefore shows up
    // as an unexpected value in the comparison that uses it.
    return model.data(model.index(row, column), model.roleNames().key(role, -1));
}

// Collects the horizontal titles in column order, so one comparison checks their number, text and
// order.
QStringList headers(const QAbstractItemModel& model)
{
    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles.append(model.headerData(column, Qt::Horizontal).toString());
    return titles;
}

// Builds the list form the API takes in a query: ids without braces, joined by commas. An empty
// list gives an empty string.
QString idList(const QList<QUuid>& ids)
{
    QStringList texts;
    for (const QUuid& id : ids)
        texts.append(id.toString(QUuid::WithoutBraces));
    return texts.join(QLatin1Char(','));
}

// Photos are addresses of the server, whatever the server wrote.
bool isServerPhoto(const QVariant& value, quint16 port)
{
    // Looks at the scheme, the port and the path. The host is not compared here;
    // photoAddressesOnlyFromTheServer() covers that.
    const QUrl url = value.toUrl();
    return url.isValid() && url.scheme() == QLatin1String("http") && url.port() == port &&
           url.path().startsWith(QLatin1String("/photo/"));
}
} // namespace

// Each server-backed model against the stand-in server's demo installation: what it asks for, its rows,
// roles, columns and headers, and the filters it passes on.
class TestServerModels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void checkPointGroups();
    void journal();
    // The functions ending in _data supply the rows for the test of the same name, and Qt Test
    // finds them by that suffix.
    void firstLetters_data();
    void firstLetters();
    void clientInZones_data();
    void clientInZones();
    void clientInZonesStates();
    void clientInZonesPaging();
    void clientInZonesFilterInPlace();
    void guestMemos();
    void guestListsPageEverythingIn();
    void pagingStopsAtTheBound();
    void photoAddressesOnlyFromTheServer_data();
    void photoAddressesOnlyFromTheServer();
    void temporaryCards();
    void guestGroups();
    void clientCodifiers();
    void codifier_data();
    void codifier();
    void codifierEmptyRow();
    void unconfiguredModelsAskNothing();
    void failedLoadKeepsRows();

private:
    ModelServerFixture m_fixture;
    // Set by initTestCase() and read by cleanupTestCase(), so that a server which never came up is
    // not stopped.
    bool m_hasServer = false;
};

void TestServerModels::initTestCase()
{
    // On false the skip or failure has already been recorded by startForTest().
    m_hasServer = m_fixture.startForTest();
}

void TestServerModels::cleanupTestCase()
{
    if (m_hasServer)
        m_fixture.stop();
}

// Loads the groups of check points twice, once for each id by which the workstation can be named,
// and expects the same three groups both times.
void TestServerModels::checkPointGroups()
{
    // The settings name the workstation by its service id; its groups belong to its service record.
    for (const char* key : {"service_id", "service_uuid"}) {
        // A new model for each id, so that rows from the first round cannot pass for the result of
        // the second.
        CheckPointGroupsApiModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setServiceId(m_fixture.uuid(key));
        // There is no refresh() call: setting the service id is enough to make the model load.
        QVERIFY(ModelServerFixture::waitLoaded(model));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(roleValue(model, 0, "groupName").toString(), QStringLiteral("Центральный вход"));
        QCOMPARE(roleValue(model, 1, "groupName").toString(), QStringLiteral("Служебный вход"));
        QCOMPARE(roleValue(model, 2, "groupName").toString(), QStringLiteral("Калитка для групп"));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Центральный вход"));
        const QVariantList ids = roleValue(model, 0, "checkPointIdList").toList();
        QCOMPARE(ids.size(), 2);
        const QList<QUuid> allowed = m_fixture.uuidList("check_point_id_list");
        // Each check point of the group must also be in the installation's own list, which ties
        // the nested ids to real records.
        for (const QVariant& id : ids)
            QVERIFY(allowed.contains(QUuid::fromString(id.toString())));
        QCOMPARE(headers(model), QStringList{QStringLiteral("Группа проходных")});
    }
}

// Compares the journal with the server's list event by event, then shortens the limit and expects
// one reload.
void TestServerModels::journal()
{
    const QList<QUuid> checkPoints = m_fixture.uuidList("check_point_id_list");
    CheckPointJournalApiModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setLimit(12);
    model.setCheckPointIdList(QVariant::fromValue(checkPoints));
    QVERIFY(ModelServerFixture::waitLoaded(model));
    QCOMPARE(model.rowCount(), 12);
    // The limit is the whole journal, not a page size: with 12 rows loaded there is nothing
    // further to fetch.
    QVERIFY(!model.canFetchMore(QModelIndex()));

    // The same check points and the same limit are asked for directly, so row n of the model must
    // be event n of this reply.
    const QJsonArray expected = m_fixture.rows(
        QStringLiteral("check_point_journal/?check_point_id=%1&limit=12").arg(idList(checkPoints)));
    QCOMPARE(expected.size(), 12);
    bool sawPerson = false;
    bool sawGroup = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QJsonObject event = expected.at(row).toObject();
        QCOMPARE(roleValue(model, row, "eventId").toString(), event.value(QLatin1String("id")).toString());
        // Newest first; equal times are allowed, since two events can share a timestamp.
        if (row > 0)
            QVERIFY(roleValue(model, row - 1, "eventTime").toDateTime() >=
                    roleValue(model, row, "eventTime").toDateTime());
        QVERIFY(
            roleValue(model, row, "fullShortText").toString().contains(event.value("event_name").toString()));
        QVERIFY(roleValue(model, row, "footerDetailText")
                    .toString()
                    .startsWith(event.value("event_name").toString()));
        QCOMPARE(roleValue(model, row, "descColor").toString(), event.value("desc_color").toString());
        QCOMPARE(roleValue(model, row, "isConfirmed").toBool(), event.value("is_confirmed").toBool());
        QCOMPARE(roleValue(model, row, "isTemporaryCard").toBool(),
                 event.value("is_temporary_card").toBool());
        QCOMPARE(roleValue(model, row, "isCanMoveTangible").toBool(),
                 event.value("is_can_move_tangible").toBool());
        const QString detail = roleValue(model, row, "photoDetailText").toString();
        // An event belongs to a person, to a group of guests or to nobody, and the detail text
        // follows that choice. The surname is tested first, so an event with both counts as a
        // person's.
        if (!event.value("surname").toString().isEmpty()) {
            sawPerson = true;
            QVERIFY(detail.startsWith(event.value("surname").toString() + QLatin1Char(' ')));
            QVERIFY(isServerPhoto(roleValue(model, row, "photoUrl"), m_fixture.server().httpPort()));
        } else if (!event.value("guest_group_id").toString().isEmpty()) {
            sawGroup = true;
            QVERIFY(detail.startsWith(QStringLiteral("Группа гостей")));
        } else {
            // Without a person and without a group there is nobody to describe, so the text must
            // be empty and not a leftover label.
            QVERIFY(detail.isEmpty());
        }
    }
    // Guards against a journal in which every event took the last branch, leaving the texts for
    // people and groups unchecked.
    QVERIFY(sawGroup || sawPerson);

    // A new limit is a new journal.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setLimit(3);
    QVERIFY(ModelServerFixture::waitLoaded(model));
    QCOMPARE(model.rowCount(), 3);
    // Going from 12 rows to 3 is a single reset: the old rows are replaced together, not removed
    // one by one.
    QCOMPARE(reset.count(), 1);
}

// The rows combine the type filter with the choice between all clients and current ones, since
// each choice reads a different list of the letter.
void TestServerModels::firstLetters_data()
{
    QTest::addColumn<QVariantList>("types");
    QTest::addColumn<bool>("onlyActual");
    QTest::newRow("everybody") << QVariantList{} << false;
    QTest::newRow("everybody current") << QVariantList{} << true;
    QTest::newRow("staff") << QVariantList{7} << false;
    QTest::newRow("guests, current only") << QVariantList{33} << true;
    QTest::newRow("guests") << QVariantList{33} << false;
    QTest::newRow("students and others") << QVariantList{8, 11, 12, 13} << true;
    // A type that no client has must leave the filtered list empty instead of being treated as no
    // filter.
    QTest::newRow("a type nobody has") << QVariantList{99} << false;
}

// Works out from the server's list which letters should pass the filter, and compares them with
// what the proxy model shows on top of the source model.
void TestServerModels::firstLetters()
{
    QFETCH(QVariantList, types);
    QFETCH(bool, onlyActual);

    ClientFirstLetterApiModel source;
    ClientFirstLetterFilteredModel filtered;
    QAbstractItemModelTester sourceTester(&source, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester tester(&filtered, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The proxy is configured before the source has rows, so it must filter rows that arrive later
    // as well.
    filtered.setSourceModel(&source);
    filtered.setIsOnlyActual(onlyActual);
    filtered.setClientTypeIdList(types);
    QVERIFY(ModelServerFixture::load(source));

    const QJsonArray letters = m_fixture.rows(QStringLiteral("client_first_letters/"));
    // The source model holds every letter; leaving some out is the work of the proxy alone.
    QCOMPARE(source.rowCount(), letters.size());
    QStringList expected;
    for (const QJsonValue& value : letters) {
        const QJsonObject letter = value.toObject();
        // The proxy's onlyActual setting decides which of the two type lists counts. A letter can
        // therefore pass for all clients and fail for current ones.
        const QJsonArray letterTypes =
            letter.value(onlyActual ? "actual_client_type_id_list" : "client_type_id_list").toArray();
        // With no types chosen, a letter passes if its list has any type at all. With types {8,
        // 33}, a letter with [7, 33] passes because of 33, and one with [7] does not.
        bool matches = types.isEmpty() ? !letterTypes.isEmpty() : false;
        for (const QVariant& type : types)
            matches = matches || letterTypes.contains(type.toInt());
        if (matches)
            expected.append(letter.value("first_letter").toString());
    }
    QStringList shown;
    for (int row = 0; row < filtered.rowCount(); ++row)
        shown.append(
            filtered.data(filtered.index(row, 0), ClientFirstLetterApiModel::FirstLetterRole).toString());
    // Order counts too: the proxy must keep the order in which the server sent the letters.
    QCOMPARE(shown, expected);
    // Only the unfiltered case is checked for sorting and for a known letter, because a filtered
    // list may rightly lack that letter or be empty.
    if (types.isEmpty() && !onlyActual) {
        QStringList sorted = shown;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(shown, sorted);
        QVERIFY(shown.contains(QStringLiteral("А")));
    }
}

// The letter-case pairs and the prefix with spaces cover how a surname is typed: upper or lower
// case and surrounding blanks must not matter.
void TestServerModels::clientInZones_data()
{
    QTest::addColumn<bool>("onlyInBuilding");
    QTest::addColumn<QVariantList>("types");
    QTest::addColumn<QString>("filter");
    QTest::newRow("inside, everybody") << true << QVariantList{} << QString();
    QTest::newRow("inside, staff") << true << QVariantList{7} << QString();
    QTest::newRow("inside, students and guests") << true << QVariantList{8, 33} << QString();
    QTest::newRow("inside, capital letter") << true << QVariantList{} << QStringLiteral("К");
    QTest::newRow("inside, small letter") << true << QVariantList{} << QStringLiteral("к");
    QTest::newRow("all staff, upper case prefix") << false << QVariantList{7} << QStringLiteral("КО");
    QTest::newRow("all staff, lower case prefix") << false << QVariantList{7} << QStringLiteral("ко");
    QTest::newRow("all, prefix with spaces") << false << QVariantList{} << QStringLiteral("  Ан ");
    // A prefix that fits nobody has to give an empty list, not an error and not the whole list.
    QTest::newRow("nobody has it") << false << QVariantList{} << QStringLiteral("Щщщ");
}

// Filters the server's list by surname here in the test and expects the model, which passes the
// filter on and loads page by page, to arrive at the same ids in the same order.
void TestServerModels::clientInZones()
{
    QFETCH(bool, onlyInBuilding);
    QFETCH(QVariantList, types);
    QFETCH(QString, filter);
    const QList<QUuid> zones = m_fixture.uuidList("statistic_zone_id_list");

    // What the filters must keep, worked out here from the server's unfiltered list.
    QStringList typeTexts;
    for (const QVariant& type : types)
        typeTexts.append(type.toString());
    // The surname filter is left out of this request on purpose; asking the server to filter would
    // only compare its filter with itself.
    QString query =
        QStringLiteral("client_in_zones/?statistic_zone_id_list=%1&is_load_only_in_building=%2")
            .arg(idList(zones), onlyInBuilding ? QStringLiteral("true") : QStringLiteral("false"));
    if (!types.isEmpty())
        query += QStringLiteral("&client_type_id=") + typeTexts.join(QLatin1Char(','));
    QStringList expected;
    for (const QJsonValue& value : m_fixture.rows(query)) {
        const QJsonObject person = value.toObject();
        // The typed text is trimmed and compared without regard to case. "  Ан " therefore matches
        // as "Ан", and an empty filter matches everybody.
        if (person.value("surname").toString().startsWith(filter.trimmed(), Qt::CaseInsensitive))
            expected.append(person.value("id").toString());
        // Verifies the reference list as well: a server that ignored the type filter would
        // otherwise go unnoticed on both sides.
        if (!types.isEmpty())
            QVERIFY(types.contains(person.value("client_type_id").toInt()));
    }

    ClientInZonesApiModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setStatisticZoneIdList(QVariant::fromValue(zones));
    model.setIsLoadOnlyInBuilding(onlyInBuilding);
    model.setClientTypeId(types);
    model.setSurnameFilter(filter);
    // Pages of 15 are small enough for longer lists to be put together from several replies.
    model.setPageSize(15);
    QVERIFY(ModelServerFixture::load(model));
    // Loading brings the first page; the comparison needs the whole list.
    QVERIFY(ModelServerFixture::fetchAll(model));
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.get(row).value("clientId").toString());
    // An exact list comparison finds missing, extra, repeated and misplaced people at once.
    QCOMPARE(shown, expected);

    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(headers(model),
             (QStringList{QStringLiteral("ФИО"), QStringLiteral("Категория"),
                          QStringLiteral("Подразделение, должность"), QStringLiteral("Где находится")}));
    // Five rows are enough for the checks of cells and photos, and qMin() keeps short or empty
    // results within range.
    for (int row = 0; row < qMin(model.rowCount(), 5); ++row) {
        for (int column = 0; column < 4; ++column)
            QCOMPARE(roleValue(model, row, "name", column), model.data(model.index(row, column)));
        QVERIFY(isServerPhoto(roleValue(model, row, "photoUrl"), m_fixture.server().httpPort()));
        if (onlyInBuilding)
            QCOMPARE(roleValue(model, row, "clientStateType").toInt(),
                     int(ClientInZonesApiModel::ClientInBuilding));
    }
}

// Checks that the state shown for each person agrees with the server's list of people inside, and
// that the place text agrees with the state.
void TestServerModels::clientInZonesStates()
{
    const QList<QUuid> zones = m_fixture.uuidList("statistic_zone_id_list");
    // The reference set comes from a request without is_load_only_in_building, which is taken as
    // the list of people inside.
    QSet<QString> insideIds;
    for (const QJsonValue& person :
         m_fixture.rows(QStringLiteral("client_in_zones/?statistic_zone_id_list=") + idList(zones)))
        insideIds.insert(person.toObject().value("id").toString());
    // With an empty reference set, nobody inside on either side would count as agreement.
    QVERIFY(!insideIds.isEmpty());

    ClientInZonesApiModel all;
    all.setStatisticZoneIdList(QVariant::fromValue(zones));
    all.setIsLoadOnlyInBuilding(false);
    all.setPageSize(0);
    QVERIFY(ModelServerFixture::load(all));
    QSet<int> states;
    for (int row = 0; row < all.rowCount(); ++row) {
        const int state = all.get(row).value("clientStateType").toInt();
        states.insert(state);
        // Compares two truths, so it fails both for a person shown inside who is not and for one
        // inside who is shown elsewhere.
        QCOMPARE(state == ClientInZonesApiModel::ClientInBuilding,
                 insideIds.contains(all.get(row).value("clientId").toString()));
        // Column 3 carries the place as text. The two states tested below have fixed texts that
        // can be compared whole.
        const QString place = all.data(all.index(row, 3)).toString();
        if (state == ClientInZonesApiModel::ClientNotInBuilding)
            QCOMPARE(place, QStringLiteral("Нет в здании"));
        if (state == ClientInZonesApiModel::ClientInAnotherBuilding)
            QCOMPARE(place, QStringLiteral("Главный корпус"));
    }
    // The demo has people inside, at home and in the other building.
    QVERIFY(states.contains(ClientInZonesApiModel::ClientInBuilding));
    QVERIFY(states.contains(ClientInZonesApiModel::ClientNotInBuilding));
    QVERIFY(states.contains(ClientInZonesApiModel::ClientInAnotherBuilding));
}

// Follows paging step by step: a first page of 25, one more page on request, then the rest,
// without a reset and without repeated people.
void TestServerModels::clientInZonesPaging()
{
    // No item model tester here: it asks for more after every change, as a view at the end of its list would,
    // and would page everything in. The other tests of this model run it.
    ClientInZonesApiModel model;
    model.setStatisticZoneIdList(QVariant::fromValue(m_fixture.uuidList("statistic_zone_id_list")));
    model.setIsLoadOnlyInBuilding(false);
    model.setPageSize(25);
    QVERIFY(ModelServerFixture::load(model));
    const int loaded = model.rowCount();
    QCOMPARE(loaded, 25);
    // There must be more than one page, or the rest of the test would have nothing to fetch.
    QVERIFY(model.canFetchMore(QModelIndex()));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.fetchMore(QModelIndex());
    // One page at a time: a second call while the page is under way asks for nothing.
    QVERIFY(!model.canFetchMore(QModelIndex()));
    // 25 rows become 50 after exactly one page.
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), loaded + 25, 5000);
    QCOMPARE(inserted.count(), 1);
    // The second argument of rowsInserted is the first new row. It must be 25, right after the
    // loaded rows, so the page is appended.
    QCOMPARE(inserted.first().at(1).toInt(), loaded);
    QVERIFY(ModelServerFixture::fetchAll(model));
    // The spy was attached after the first load, so any reset counted here would come from paging.
    QCOMPARE(reset.count(), 0);
    QSet<QString> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.insert(model.get(row).value("clientId").toString());
    // A set drops duplicates, so equal sizes mean that no person came in two pages.
    QCOMPARE(ids.size(), model.rowCount());
    // Together with the check above this shows that no one fell between two pages either.
    QCOMPARE(ids.size(),
             m_fixture.rows(QStringLiteral("client_in_zones/?is_load_only_in_building=false")).size());
}

// Walks one model through a series of surname filters and after each compares it with the server's
// reply and with a model loaded from scratch.
void TestServerModels::clientInZonesFilterInPlace()
{
    // The people page reloads on every letter typed: the rows change in place, never by a reset, so the table
    // keeps its cells, and the rows that stay are the same rows.
    const QVariant zones = QVariant::fromValue(m_fixture.uuidList("statistic_zone_id_list"));
    // Gives the ids in row order, so comparing two results checks the order of the rows as well.
    const auto idsOf = [](const ClientInZonesApiModel& model) {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.get(row).value("clientId").toString());
        return ids;
    };
    ClientInZonesApiModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setStatisticZoneIdList(zones);
    model.setIsLoadOnlyInBuilding(false);
    // One page: the tester asks for the next page after each change, as a view at the end of its list would.
    model.setPageSize(0);
    QVERIFY(ModelServerFixture::load(model));
    const int everybody = model.rowCount();
    // The list must be long enough for row 5 to exist and for a filter to remove a real part of
    // it.
    QVERIFY(everybody > 20);
    // The full name begins with the surname, so the part before the first space is used as a
    // filter certain to match somebody.
    const QString surname = model.get(5).value("fullName").toString().section(QLatin1Char(' '), 0, 0);
    QVERIFY(!surname.isEmpty());

    // Narrower, wider again, nobody, everybody from nothing, and a list with no row of the one before.
    const QStringList filters{surname.left(2).toLower(), QString(), QStringLiteral("Ъъъ"), QString(), surname,
                              QStringLiteral("Я"),       QString()};
    // Attached after the first load, whose reset is expected; from here on none is allowed.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    for (const QString& filter : filters) {
        const QString kept = model.rowCount() > 0 ? model.get(0).value("clientId").toString() : QString();
        // A persistent index follows its row through insertions, moves and removals. On an empty
        // model index(0, 0) is invalid, and so is the persistent index made from it.
        QPersistentModelIndex keptIndex = model.index(0, 0);
        model.setSurnameFilter(filter);
        QVERIFY(ModelServerFixture::load(model));

        // A new model has no earlier rows to merge with, so a difference from it points to the
        // in-place update.
        ClientInZonesApiModel fresh;
        fresh.setStatisticZoneIdList(zones);
        fresh.setIsLoadOnlyInBuilding(false);
        fresh.setPageSize(0);
        fresh.setSurnameFilter(filter);
        QVERIFY(ModelServerFixture::load(fresh));
        QStringList listed;
        QString query =
            QStringLiteral("client_in_zones/?is_load_only_in_building=false&statistic_zone_id_list=") +
            idList(m_fixture.uuidList("statistic_zone_id_list"));
        // The surname is Cyrillic and has to be percent-encoded in a query. A blank filter is left
        // out altogether.
        if (!filter.trimmed().isEmpty())
            query += QStringLiteral("&surname_filter=") +
                     QString::fromUtf8(QUrl::toPercentEncoding(filter.trimmed()));
        for (const QJsonValue& person : m_fixture.rows(query))
            listed.append(person.toObject().value("id").toString());
        QCOMPARE(idsOf(model), listed);
        // The rows changed in place hold what a list loaded anew holds.
        QCOMPARE(idsOf(fresh), listed);
        // Whole rows are compared, not just ids: a row that stayed must also have taken over its
        // current values.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.get(row), fresh.get(row));
        // A row that is still listed is the same row, wherever it now stands.
        if (!kept.isEmpty() && listed.contains(kept)) {
            // The index must still be valid and lead to the same person, even if other rows now
            // stand before it.
            QVERIFY(keptIndex.isValid());
            QCOMPARE(model.get(keptIndex.row()).value("clientId").toString(), kept);
        } else {
            // The person is no longer listed, or there was none to follow. An index that stayed
            // valid would now point at somebody else.
            QVERIFY(!keptIndex.isValid());
        }
    }
    QCOMPARE(reset.count(), 0);
    // The last filter in the series is empty, so the list has to be back at its full length.
    QCOMPARE(model.rowCount(), everybody);
}

// Compares each memo row with the server's record, column by column, and makes sure the demo data
// offers enough different states to mean something.
void TestServerModels::guestMemos()
{
    GuestMemoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    QVERIFY(ModelServerFixture::load(model));
    const QJsonArray memos =
        m_fixture.rows(QStringLiteral("guest_memos/?zone_id=") + m_fixture.zoneOfBuilding());
    QVERIFY(memos.size() >= 10);
    QCOMPARE(model.rowCount(), memos.size());
    QCOMPARE(headers(model), (QStringList{QStringLiteral("Посетитель"), QStringLiteral("Цель визита"),
                                          QStringLiteral("Вход"), QStringLiteral("Выход"),
                                          QStringLiteral("Ответственный"), QStringLiteral("Состояние")}));
    QSet<int> states;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QJsonObject memo = memos.at(row).toObject();
        // The ids are compared first: if the order differed, every later comparison in this row
        // would be between two different memos.
        QCOMPARE(roleValue(model, row, "memoId").toString(), memo.value("id").toString());
        const int state = roleValue(model, row, "guestMemoStateId").toInt();
        states.insert(state);
        QCOMPARE(roleValue(model, row, "guestTableData", 5).toString(),
                 memo.value("guest_memo_state_name").toString());
        QVERIFY(roleValue(model, row, "guestTableData", 0)
                    .toString()
                    .startsWith(memo.value("surname").toString()));
        QCOMPARE(roleValue(model, row, "guestTableData", 1).toString(),
                 memo.value("visit_purpose_name").toString());
        // The server sends ISO dates and the table shows day first: 2024-05-07 has to appear as
        // 07.05.2024.
        QCOMPARE(roleValue(model, row, "guestTableData", 2).toString(),
                 QDate::fromString(memo.value("date_from").toString(), Qt::ISODate).toString("dd.MM.yyyy"));
        QVERIFY(roleValue(model, row, "guestTableData", 4)
                    .toString()
                    .startsWith(memo.value("responsible_surname").toString()));
        // The role name is written exactly as the model publishes it; views look it up by this
        // spelling.
        QVERIFY(isServerPhoto(roleValue(model, row, "resposiblePhotoUrl"), m_fixture.server().httpPort()));
        // A visitor who is a known client has a photo; a new visitor has none yet.
        QCOMPARE(roleValue(model, row, "photoUrl").isValid(),
                 !memo.value("memo_client_id").toString().isEmpty());
        // Ties the number of the enumerator to the server's name for it, so a renumbering on
        // either side is noticed.
        if (state == Varo::PassageIssued)
            QCOMPARE(memo.value("guest_memo_state_name").toString(), QStringLiteral("Пропуск выдан"));
    }
    QVERIFY(states.contains(Varo::PassageIssued));
    // Several states are needed, or the comparison of state names could pass with one fixed text.
    QVERIFY(states.size() >= 4);
    // The display role of a cell is its text; the header comes from headerData.
    QCOMPARE(model.data(model.index(0, 1)), roleValue(model, 0, "guestTableData", 1));
}

// With a small page size the memo list still has to end up complete, by appending pages after a
// single reset.
void TestServerModels::guestListsPageEverythingIn()
{
    // The search of the guests page must see every row: the lists page themselves in after a refresh.
    GuestMemoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    // Four rows a page forces several requests for a list that would otherwise fit into one.
    model.setPageSize(4);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QVERIFY(ModelServerFixture::load(model));
    const int all =
        int(m_fixture.rows(QStringLiteral("guest_memos/?zone_id=") + m_fixture.zoneOfBuilding()).size());
    // More than eight rows means at least three pages, so paging has to continue after the second.
    QVERIFY(all > 8);
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), all, 5000);
    // The row count can be complete while the model is still loading, so the end of loading is
    // awaited separately.
    QTRY_VERIFY_WITH_TIMEOUT(!model.isLoading(), 5000);
    QCOMPARE(reset.count(), 1);
    // The first page comes with the reset and the rest in insertions of up to four rows, rounded
    // up. For 10 memos that is (10 - 4 + 3) / 4 = 2, for the rows 5 to 8 and 9 to 10.
    QCOMPARE(inserted.count(), (all - 4 + 3) / 4);
    QVERIFY(!model.canFetchMore(QModelIndex()));
}

// Sets a low bound on pages and checks the rows, the warning and the number of requests, first
// after one refresh and then after another.
void TestServerModels::pagingStopsAtTheBound()
{
    // A list that pages itself in stops after its bound of pages, though the server has more, and says so.
    GuestMemoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    model.setPageSize(2);
    // Three pages of two rows give at most six rows.
    model.setMaxPages(3);
    const int all =
        int(m_fixture.rows(QStringLiteral("guest_memos/?zone_id=") + m_fixture.zoneOfBuilding()).size());
    // The server must have more than six, otherwise the list would end by itself and the bound
    // would not be reached.
    QVERIFY(all > 6);
    // Read after the test's own request for the full list, which uses the same path and would be
    // counted too.
    const int before = m_fixture.apiRequests(QStringLiteral("guest_memos"));
    // Has to be announced before the warning is logged. It also makes the test fail if the warning
    // does not come.
    QTest::ignoreMessage(QtWarningMsg,
                         "GuestMemoModel stopped paging after 3 pages (6 rows): the server offers more");
    QVERIFY(ModelServerFixture::load(model));
    // Both conditions are needed: six rows alone could be a stage on the way to more.
    QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() == 6 && !model.isLoading(), testTimeout(5000));
    QVERIFY(!model.canFetchMore(QModelIndex()));
    // Even a direct call must not start a request once the bound is reached, although a view would
    // have asked canFetchMore() first.
    model.fetchMore(QModelIndex());
    QVERIFY(!model.isLoading());
    QCOMPARE(m_fixture.apiRequests(QStringLiteral("guest_memos")) - before, 3);

    // The next refresh pages again, as far as the bound: the server read its three pages and nothing between.
    QTest::ignoreMessage(QtWarningMsg,
                         "GuestMemoModel stopped paging after 3 pages (6 rows): the server offers more");
    QVERIFY(ModelServerFixture::roundTrip(model));
    QTRY_VERIFY_WITH_TIMEOUT(model.rowCount() == 6 && !model.isLoading(), testTimeout(5000));
    // Three pages for each of the two refreshes. Any other number would mean a stray request in
    // between or a bound that was not kept.
    QCOMPARE(m_fixture.apiRequests(QStringLiteral("guest_memos")) - before, 6);
    QCOMPARE(model.rowCount(), 6);
}

// Lists prefixes the server can put before its photo paths, and whether the model should keep the
// resulting address.
void TestServerModels::photoAddressesOnlyFromTheServer_data()
{
    // The host and port are known only when the server runs, so the rows are built from its actual
    // address.
    const QUrl server = m_fixture.server().httpUrl();
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("isTaken");
    // What the server sent each photo path with: taken only as http(s) on the server's own host.
    QTest::newRow("a path of the server") << QString() << true;
    QTest::newRow("a file address") << "file://" << false;
    QTest::newRow("another host") << "http://elsewhere.example" << false;
    // The host is the server's own, but a user name stands before it, and that alone is enough for
    // the address to be dropped.
    QTest::newRow("a user before the server's host")
        << QStringLiteral("http://guard@%1").arg(server.host()) << false;
    // A different port on the same host is accepted: the host decides, not the port.
    QTest::newRow("the server's host, another port")
        << QStringLiteral("http://%1:%2").arg(server.host()).arg(server.port() + 1) << true;
    QTest::newRow("the server's host over TLS") << QStringLiteral("https://%1").arg(server.host()) << true;
}

// Makes the server send photo addresses with the given prefix and checks that the memo model keeps
// or drops them, while the rows themselves stay.
void TestServerModels::photoAddressesOnlyFromTheServer()
{
    QFETCH(QString, prefix);
    QFETCH(bool, isTaken);
    // A failed check leaves the function at once, so the prefix is reset by a guard that runs on
    // every way out. Otherwise later tests would get altered photo addresses.
    const auto restore = qScopeGuard([this] {
        m_fixture.server().control(QStringLiteral("/control/photo_addresses"), {{"prefix", QString()}});
    });
    // The server repeats the prefix in its reply, which confirms that it is in force before the
    // list is requested.
    QCOMPARE(m_fixture.server()
                 .control(QStringLiteral("/control/photo_addresses"), {{"prefix", prefix}})
                 .value("prefix")
                 .toString(),
             prefix);
    const QJsonArray memos =
        m_fixture.rows(QStringLiteral("guest_memos/?zone_id=") + m_fixture.zoneOfBuilding());
    QVERIFY(!memos.isEmpty());
    const QString sent = memos.first().toObject().value("responsible_photo").toString();
    // Makes sure the altered address really is in the data, since a dropped photo could otherwise
    // just be one that was not sent.
    QVERIFY2(sent.startsWith(prefix + QStringLiteral("/photo/")), qPrintable(sent));
    if (!isTaken) {
        // Logged once for each kind of address, not once for each row.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("^photo or icon address dropped: not http\\(s\\) "
                                                            "on the application server: ") +
                                             QRegularExpression::escape(QUrl(prefix).scheme())));
    }

    GuestMemoModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    QVERIFY(ModelServerFixture::load(model));
    // A refused photo must not cost the row: the memo is still listed.
    QCOMPARE(model.rowCount(), memos.size());
    for (int row = 0; row < model.rowCount(); ++row) {
        const QJsonObject memo = memos.at(row).toObject();
        const QVariant responsible = roleValue(model, row, "resposiblePhotoUrl");
        const QVariant photo = roleValue(model, row, "photoUrl");
        if (!isTaken) {
            // Either an invalid value or an empty address counts as dropped; the text is printed
            // when something got through.
            QVERIFY2(!responsible.isValid() || responsible.toUrl().isEmpty(),
                     qPrintable(responsible.toUrl().toString()));
            QVERIFY(!photo.isValid() || photo.toUrl().isEmpty());
            continue;
        }
        // Without a prefix the server sends a bare path, which the model has to complete: /photo/x
        // becomes the server's address followed by /photo/x. With a prefix the address is complete
        // and must stay as sent.
        const QUrl expected =
            prefix.isEmpty()
                ? m_fixture.server().httpUrl().resolved(QUrl(memo.value("responsible_photo").toString()))
                : QUrl(memo.value("responsible_photo").toString());
        QCOMPARE(responsible.toUrl(), expected);
    }
}

// Checks the rows of the card list against each other rather than against the server: the flag,
// the state text and the exit column must tell the same story.
void TestServerModels::temporaryCards()
{
    GuestTemporaryCardModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    QVERIFY(ModelServerFixture::load(model));
    QVERIFY(model.rowCount() >= 3);
    QCOMPARE(model.columnCount(), 6);
    bool sawActive = false;
    bool sawReturned = false;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Two role names lead to the same id, and views may use either.
        QCOMPARE(roleValue(model, row, "cardId"), roleValue(model, row, "modelId"));
        QVERIFY(!QUuid::fromString(roleValue(model, row, "cardId").toString()).isNull());
        const bool active = roleValue(model, row, "isCardActive").toBool();
        sawActive = sawActive || active;
        sawReturned = sawReturned || !active;
        QCOMPARE(roleValue(model, row, "cardData", 5).toString(),
                 active ? QStringLiteral("Пропуск у посетителя") : QStringLiteral("Пропуск сдан"));
        // The column is empty exactly while the card is active, so a returned card without a time
        // fails as well as an active card with one.
        QCOMPARE(roleValue(model, row, "cardData", 3).toString().isEmpty(), active);
        QVERIFY(roleValue(model, row, "cardData", 0).toString().contains(QStringLiteral("Гостевой пропуск")));
        QVERIFY(isServerPhoto(roleValue(model, row, "photoUrl"), m_fixture.server().httpPort()));
    }
    // Both kinds must occur, or one half of each comparison above would never have been tried.
    QVERIFY(sawActive);
    QVERIFY(sawReturned);
}

// Checks headers, ids, photos and texts of the guest groups, and that the demo data contains each
// of the five expected states.
void TestServerModels::guestGroups()
{
    GuestGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    QVERIFY(ModelServerFixture::load(model));
    QCOMPARE(headers(model), (QStringList{QStringLiteral("Ответственный"), QStringLiteral("Количество"),
                                          QStringLiteral("Цель визита"), QStringLiteral("Вход"),
                                          QStringLiteral("Выход"), QStringLiteral("Состояние")}));
    QSet<int> states;
    for (int row = 0; row < model.rowCount(); ++row) {
        const int state = roleValue(model, row, "groupStateId").toInt();
        states.insert(state);
        QVERIFY(!QUuid::fromString(roleValue(model, row, "groupId").toString()).isNull());
        QVERIFY(isServerPhoto(roleValue(model, row, "responsiblePhotoUrl"), m_fixture.server().httpPort()));
        // The text starts with the number from the guestCount role; for 12 guests it begins with
        // "12 чел.".
        QVERIFY(roleValue(model, row, "guestGroupData", 1)
                    .toString()
                    .startsWith(QStringLiteral("%1 чел.").arg(roleValue(model, row, "guestCount").toInt())));
        // Column 3 holds the entry. It is empty in state 0, where the group has not come yet, and
        // filled in every other state.
        QCOMPARE(roleValue(model, row, "guestGroupData", 3).toString().isEmpty(), state == 0);
    }
    // Waiting, entering, leaving, inside and gone: every state the group table acts on.
    QCOMPARE(states, (QSet<int>{0, 17, 18, 19, 20}));
}

// Takes the list of responsible people through its filters: the building first, then one visit
// purpose, then only those inside now. It ends with an entity the server does not know.
void TestServerModels::clientCodifiers()
{
    const QString zone = m_fixture.zoneOfBuilding();
    ClientCodifiersModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setEntityName(QStringLiteral("client_with_admin"));
    model.setFilterField(QStringLiteral("building_id"));
    model.setFilterValue(QUuid::fromString(zone));
    // Adds a row of the model's own in front of the server's. It has a text but no id and no
    // photo, and real people start at row 1.
    model.setIsNeedAddFirstEmptyRow(true);
    model.setFirstEmptyRowText(QStringLiteral("Выбирайте"));
    QVERIFY(ModelServerFixture::load(model));
    QVERIFY(model.rowCount() > 3);
    QCOMPARE(roleValue(model, 0, "clientInfo").toString(), QStringLiteral("Выбирайте"));
    QCOMPARE(roleValue(model, 0, "clientId").toString(), QString());
    QVERIFY(!model.data(model.index(0, 0), ClientCodifiersModel::ClientPhotoUrlRole).isValid());
    QVERIFY(isServerPhoto(model.data(model.index(1, 0), ClientCodifiersModel::ClientPhotoUrlRole),
                          m_fixture.server().httpPort()));
    // Counts the added row too, as do the later row counts it is compared with.
    const int all = model.rowCount();

    // Only those responsible for one purpose.
    const QJsonArray purposes = m_fixture.rows(QStringLiteral("codifier/guest_visit_purpose_vezudede/"));
    QVERIFY(!purposes.isEmpty());
    // Created after the first load, so the waits below see only the reloads caused by new filter
    // values.
    QSignalSpy reloaded(&model, &VaroBaseApiTableModel::refreshed);
    // The field and its value are set one after the other, and the test waits for the reload that
    // follows.
    model.setAdditionFilterField(QStringLiteral("guest_visit_purpose_id"));
    model.setAdditionFilterValue(purposes.first().toObject().value("id").toString());
    QVERIFY(reloaded.wait(5000));
    QVERIFY(model.rowCount() > 1);
    // Together with the check above: the filter must leave somebody and must exclude somebody.
    QVERIFY(model.rowCount() < all);
    QCOMPARE(roleValue(model, 0, "clientInfo").toString(), QStringLiteral("Выбирайте"));

    // Only those inside the building now: every one of them is listed among the people inside.
    ClientInZonesApiModel inside;
    inside.setStatisticZoneIdList(QVariant::fromValue(m_fixture.uuidList("statistic_zone_id_list")));
    inside.setPageSize(0);
    QVERIFY(ModelServerFixture::load(inside));
    // An invalid value lifts the purpose filter, so the next reload is limited by presence in the
    // building alone.
    model.setAdditionFilterValue(QVariant());
    model.setCurrentBuildingId(m_fixture.uuid("building_id"));
    model.setOnlyInBuilding(true);
    QVERIFY(reloaded.wait(5000));
    // Starts at 1 because the added first row has no client id to look up.
    for (int row = 1; row < model.rowCount(); ++row)
        QVERIFY(inside.indexOfKey(QUuid::fromString(roleValue(model, row, "clientId").toString())) >= 0);

    ClientCodifiersModel unknown;
    QSignalSpy failed(&unknown, &VaroBaseApiTableModel::loadFailed);
    unknown.setEntityName(QStringLiteral("no_such_entity"));
    unknown.refresh();
    // The server's refusal must end as a failed load, and the error text has to name the entity so
    // that the cause can be found.
    QVERIFY(failed.wait(5000));
    QVERIFY(unknown.lastError().contains(QStringLiteral("no_such_entity")));
}

// Covers the ways a filter can be given: none, a list of ids, a single id in three notations,
// another field, and a null id.
void TestServerModels::codifier_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("filterField");
    QTest::addColumn<QVariant>("filterValue");
    QTest::addColumn<QList<QUuid>>("uuidList");
    QTest::addColumn<QStringList>("expectedIds"); // empty: every record of the entity

    const QList<QUuid> checkPoints = m_fixture.uuidList("check_point_id_list");
    // value(0) gives a null id when the list is empty, where at(0) would abort while the rows are
    // still being built.
    const QUuid first = checkPoints.value(0);
    const QString building = m_fixture.demo().value("building_id").toString();
    QTest::newRow("evacuation reasons") << "evacuation_type" << QString() << QVariant() << QList<QUuid>{}
                                        << QStringList{"1", "2", "3", "4", "5"};
    QTest::newRow("checkpoints of a list")
        << "check_point"
        << "id" << QVariant() << checkPoints.mid(0, 2) << idList(checkPoints.mid(0, 2)).split(',');
    // This row and the next two give the same id as plain text, as text in braces and as a QUuid.
    // All three must find the same single record.
    QTest::newRow("checkpoint id without braces")
        << "check_point"
        << "id" << QVariant(first.toString(QUuid::WithoutBraces)) << QList<QUuid>{}
        << QStringList{first.toString(QUuid::WithoutBraces)};
    QTest::newRow("checkpoint id in braces") << "check_point"
                                             << "id" << QVariant(first.toString()) << QList<QUuid>{}
                                             << QStringList{first.toString(QUuid::WithoutBraces)};
    QTest::newRow("checkpoint id as a QUuid")
        << "check_point"
        << "id" << QVariant(first) << QList<QUuid>{} << QStringList{first.toString(QUuid::WithoutBraces)};
    QTest::newRow("purposes of the building")
        << "guest_visit_purpose_vezudede"
        << "building_id" << QVariant(building) << QList<QUuid>{} << QStringList{};
    // A null QUuid stands for no choice, so all five records are expected and not an empty list.
    QTest::newRow("a null id filters nothing")
        << "evacuation_type"
        << "id" << QVariant(QUuid()) << QList<QUuid>{} << QStringList{"1", "2", "3", "4", "5"};
}

// Loads one entity with the filter of the data row and compares the ids, names, icons and the
// lookup by id.
void TestServerModels::codifier()
{
    QFETCH(QString, entity);
    QFETCH(QString, filterField);
    QFETCH(QVariant, filterValue);
    QFETCH(QList<QUuid>, uuidList);
    QFETCH(QStringList, expectedIds);

    CodifierApiModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setEntityName(entity);
    model.setFilterField(filterField);
    model.setFilterValue(filterValue);
    // The list is set only when the row has one. A list that is set but empty means that nothing
    // is allowed, as codifierEmptyRow() shows.
    if (!uuidList.isEmpty())
        model.setUuidFilterValueList(uuidList);
    model.setIsNeedAddFirstEmptyRow(true);
    model.setFirstEmptyRowText(QStringLiteral("Выберите причину эвакуации: "));
    QVERIFY(ModelServerFixture::load(model));

    // Rows without expected ids are compared with the unfiltered list of the entity, read directly
    // from the server.
    if (expectedIds.isEmpty()) {
        for (const QJsonValue& row : m_fixture.rows(QStringLiteral("codifier/%1/").arg(entity)))
            expectedIds.append(row.toObject().value("id").toVariant().toString());
    }
    // One more than the expected ids, for the empty row in front.
    QCOMPARE(model.rowCount(), expectedIds.size() + 1);
    QCOMPARE(model.data(model.index(0, 0), CodifierApiModel::CodifierNameRole).toString(),
             QStringLiteral("Выберите причину эвакуации: "));
    QStringList ids;
    for (int row = 1; row < model.rowCount(); ++row) {
        ids.append(model.data(model.index(row, 0), CodifierApiModel::CodifierIdRole).toString());
        QVERIFY(!model.data(model.index(row, 0), CodifierApiModel::CodifierNameRole).toString().isEmpty());
        const QUrl icon = model.data(model.index(row, 0), CodifierApiModel::IconUrlRole).toUrl();
        // In these data rows only the check points carry icons, and a relative icon path must have
        // become an address on the server.
        if (entity == QLatin1String("check_point")) {
            QVERIFY(icon.toString().startsWith(m_fixture.server().httpUrl().toString() +
                                               QStringLiteral("images/")));
            QVERIFY(icon.path().endsWith(QLatin1String(".svg")));
        } else {
            QVERIFY(icon.isEmpty());
        }
    }
    // Both lists are sorted because this test is about which records come back, not about their
    // order.
    std::sort(ids.begin(), ids.end());
    std::sort(expectedIds.begin(), expectedIds.end());
    QCOMPARE(ids, expectedIds);
    // An id is found whether it comes with braces or without.
    const QString firstId = model.data(model.index(1, 0), CodifierApiModel::CodifierIdRole).toString();
    // Index 1, not 0: the lookup has to allow for the empty row in front.
    QCOMPARE(model.indexOfCodifierId(firstId), 1);
    const QUuid asUuid = QUuid::fromString(firstId);
    // Ids such as "1" are not UUIDs and give a null QUuid here, so the two UUID notations are
    // tried only for entities that use them.
    if (!asUuid.isNull()) {
        QCOMPARE(model.indexOfCodifierId(asUuid.toString()), 1);
        QCOMPARE(model.indexOfCodifierId(QVariant(asUuid)), 1);
    }
    // A freshly made id cannot be in the list, so the lookup must answer -1 and not fall back to
    // the empty row.
    QCOMPARE(model.indexOfCodifierId(QUuid::createUuid()), -1);
}

// Follows the optional first row and the filters of one model, counting signals and requests to
// show what is done locally and what needs the server.
void TestServerModels::codifierEmptyRow()
{
    CodifierApiModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setEntityName(QStringLiteral("evacuation_type"));
    QVERIFY(ModelServerFixture::load(model));
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.data(model.index(0, 0), CodifierApiModel::CodifierIdRole).toInt(), 1);

    // The first empty row comes and goes without a reload.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // There is no empty row yet, so this text is only stored and no dataChanged is emitted; the
    // count of 1 further down depends on that.
    model.setFirstEmptyRowText(QStringLiteral("Выберите"));
    model.setIsNeedAddFirstEmptyRow(true);
    // 5 records and the empty row make 6, without a request.
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.data(model.index(0, 0), CodifierApiModel::CodifierNameRole).toString(),
             QStringLiteral("Выберите"));
    QCOMPARE(model.data(model.index(0, 0), CodifierApiModel::CodifierIdRole).toString(), QString());
    model.setFirstEmptyRowText(QStringLiteral("Выберите причину"));
    // Now the row is visible, so a new text is announced as a change of row 0.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("Выберите причину"));
    model.setIsNeedAddFirstEmptyRow(false);
    QCOMPARE(model.rowCount(), 5);
    // Adding, renaming and removing the row must all have worked without a reset, which would make
    // a view lose its position.
    QCOMPARE(reset.count(), 0);

    // A new filter on a loaded model reloads it, once for several changes: the server reads one request
    // before the model's next one.
    const QString path = QStringLiteral("/codifier/evacuation_type");
    const int asked = m_fixture.apiRequests(path);
    QSignalSpy refreshed(&model, &VaroBaseApiTableModel::refreshed);
    // Two settings follow each other without a return to the event loop, so the model can combine
    // them into one reload.
    model.setFilterField(QStringLiteral("id"));
    model.setFilterValue(2);
    QVERIFY(refreshed.wait(testTimeout(5000)));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0, 0), CodifierApiModel::CodifierIdRole).toInt(), 2);
    // A further refresh marks the end: any second request caused by the two settings would have
    // been read by the server before it.
    QVERIFY(ModelServerFixture::roundTrip(model));
    // Waits for more than asked + 1, which is asked + 2: one reload for the two settings and one
    // for the round trip. The exact count is compared next.
    QVERIFY(m_fixture.waitApiRequests(asked + 1, path));
    QCOMPARE(m_fixture.apiRequests(path), asked + 2);

    // An allowed list that is set and empty allows nothing: only the empty row, and no request (the server
    // reads the model's next request, with a list, as the first of that model).
    const int checkPointRequests = m_fixture.apiRequests(QStringLiteral("/codifier/check_point"));
    CodifierApiModel checkPoints;
    QAbstractItemModelTester checkPointsTester(&checkPoints,
                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
    checkPoints.setEntityName(QStringLiteral("check_point"));
    checkPoints.setFilterField(QStringLiteral("id"));
    checkPoints.setIsNeedAddFirstEmptyRow(true);
    checkPoints.setFirstEmptyRowText(QStringLiteral("Выберите проходную для пропуска гостя"));
    // An explicitly empty list is different from a list that was never set, which would show all
    // check points.
    checkPoints.setUuidFilterValueList({});
    checkPoints.refresh();
    // Nothing is under way directly after refresh(), so the model settled the matter without
    // asking the server.
    QVERIFY(!checkPoints.isLoading());
    QCOMPARE(checkPoints.rowCount(), 1);
    QCOMPARE(checkPoints.data(checkPoints.index(0, 0)).toString(),
             QStringLiteral("Выберите проходную для пропуска гостя"));
    // Setting a filled list starts the load by itself; no refresh() follows.
    checkPoints.setUuidFilterValueList(m_fixture.uuidList("check_point_id_list"));
    QTRY_COMPARE_WITH_TIMEOUT(checkPoints.rowCount(),
                              int(m_fixture.uuidList("check_point_id_list").size()) + 1, testTimeout(5000));
    QVERIFY(m_fixture.waitApiRequests(checkPointRequests, QStringLiteral("/codifier/check_point")));
    // One request in total. If the empty list had caused one as well, the server would have read
    // it first and the number would be 2.
    QCOMPARE(m_fixture.apiRequests(QStringLiteral("/codifier/check_point")), checkPointRequests + 1);
}

// Takes four models through the same steps: refresh without the needed setting, prove that nothing
// was asked, then set it and load.
void TestServerModels::unconfiguredModelsAskNothing()
{
    // Without the setting that names their rows the models stay empty and ask nothing: the server reads a
    // later request of this program (another model's load) and none before it. Given the setting, each loads.
    GuestMemoModel memos;
    CheckPointJournalApiModel journal;
    ClientInZonesApiModel people;
    CodifierApiModel codifier;
    CodifierApiModel barrier;
    barrier.setEntityName(QStringLiteral("evacuation_type"));
    const QString barrierPath = QStringLiteral("/codifier/evacuation_type");
    const QList<QUuid> checkPoints = m_fixture.uuidList("check_point_id_list");
    const QList<QUuid> zones = m_fixture.uuidList("statistic_zone_id_list");
    // Pairs a model with the step that gives it its missing setting, so that one loop can serve
    // models with different setters.
    struct Case
    {
        VaroBaseApiTableModel* model;
        std::function<void()> configure;
    };
    // The lambdas capture by reference and run inside this function, while the models and lists
    // they use still exist.
    const QList<Case> cases{{&memos,
                             [&] {
                                 memos.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
                             }},
                            {&journal,
                             [&] {
                                 journal.setCheckPointIdList(QVariant::fromValue(checkPoints));
                             }},
                            {&people,
                             [&] {
                                 people.setStatisticZoneIdList(QVariant::fromValue(zones));
                             }},
                            {&codifier, [&] {
                                 codifier.setEntityName(QStringLiteral("check_point"));
                             }}};
    for (const Case& item : cases) {
        // The total is taken before the refresh, across all paths, so a request to an unexpected
        // address is noticed too.
        const int asked = m_fixture.apiRequests();
        const int barrierAsked = m_fixture.apiRequests(barrierPath);
        item.model->refresh();
        QVERIFY(!item.model->isLoading());
        QCOMPARE(item.model->rowCount(), 0);
        QVERIFY(!item.model->canFetchMore(QModelIndex()));
        // The barrier model's request is made after the refresh under test. Once the server has
        // read it, an earlier request would be in the log as well.
        QVERIFY(ModelServerFixture::load(barrier));
        QVERIFY(m_fixture.waitApiRequests(barrierAsked, barrierPath));
        // Exactly one more request, the barrier's own, so the unconfigured model sent none.
        QCOMPARE(m_fixture.apiRequests(), asked + 1);

        item.configure();
        // Shows that the missing setting was the reason for the silence, and not a model that can
        // never load.
        QVERIFY(ModelServerFixture::load(*item.model));
        QVERIFY(item.model->rowCount() > 0);
    }
}

// A refresh that the server answers with an error must report the failure and leave the rows
// already shown untouched.
void TestServerModels::failedLoadKeepsRows()
{
    GuestGroupModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCurrentZoneId(QUuid::fromString(m_fixture.zoneOfBuilding()));
    QVERIFY(ModelServerFixture::load(model));
    const int rows = model.rowCount();
    QVERIFY(rows > 0);

    // Set after the successful load, so the error meets the refresh and not the first request.
    QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Error, 1, AppServerProcess::Channel::Http));
    QSignalSpy failed(&model, &VaroBaseApiTableModel::loadFailed);
    // Rows that were cleared and filled again would have the same count, so the absence of a reset
    // is checked as well.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.refresh();
    // The request is under way; nothing waited for it.
    QVERIFY(model.isLoading());
    QVERIFY(failed.wait(5000));
    QVERIFY(!model.lastError().isEmpty());
    QCOMPARE(model.rowCount(), rows);
    QCOMPARE(reset.count(), 0);
    // Ends the fault before the next load and for the tests after this one.
    m_fixture.server().resume();

    // The next refresh clears the error.
    QVERIFY(ModelServerFixture::load(model));
    QVERIFY(model.lastError().isEmpty());
}

// Supplies main() for this test program. The moc file follows because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(TestServerModels)
#include "tst_servermodels.moc"
