/*
 * Tests the checkpoint opener over real HTTP and WebSocket traffic with a separate server process.
 * initTestCase() starts that server, reads its demo data and signs one guard in; the test
 * functions share the server, the allowed ids and the guard's id. init() lifts faults and asks the
 * server to clear its checkpoint state before each function and data row, so one does not lean on
 * another. A typical test makes an opening and compares the return value and the checkPointError
 * signals with what /control/check_point recorded.
 */
#include "apihttpclient.h"
#include "appserverprocess.h"
#include "checkpointopenobject.h"
#include "codifierapimodel.h"
#include "jsonrpcrequest.h"
#include "testtimeout.h"
#include "varobaseapiobject.h"
#include "varowebsocketconnection.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace {
// Keeps one entry per array element: text that is no UUID becomes a null id instead of being
// dropped.
QList<QUuid> uuids(const QJsonArray& array)
{
    QList<QUuid> list;
    for (const QJsonValue& value : array)
        list.append(QUuid::fromString(value.toString()));
    return list;
}

// The opener's own refusal texts, compared word for word, so a rewording in the opener has to be
// repeated here.
const QString emptyListText = QStringLiteral("Список проходных доступных к управлению пуст");
const QString noCheckPointText = QStringLiteral("Не указана проходная");
const QString notAllowedText = QStringLiteral("Проходной нет в списке разрешенных к управлению");
} // namespace

// The checkpoint opener against the stand-in server: its refusals, what it sends, how it reports the server's
// errors, and its checkpoint list model.
class TestCheckPointOpenObject : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void refusals_data();
    void refusals();
    void openSendsOnlyKnownIds_data();
    void openSendsOnlyKnownIds();
    void serverErrorTexts_data();
    void serverErrorTexts();
    void serverRefusesGuardWithoutSession();
    void silentServerEndsWithinBound();
    void slowServerIsWaitedFor();
    void checkPointList();

private:
    QJsonObject checkPointControl(const QJsonObject& body = {});
    QUuid signIn();

    AppServerProcess m_server;
    QJsonObject m_demo;
    // Holds at least two ids, checked in initTestCase(); tests index it without checking again.
    QList<QUuid> m_allowed;
    QUuid m_guardId;
    // Set only once the server runs and its demo data has been checked; init() skips the tests
    // without it.
    bool m_hasServer = false;
};

void TestCheckPointOpenObject::initTestCase()
{
    VARO_REQUIRE_APPSERVER();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_demo = m_server.demo();
    QVERIFY(!m_demo.isEmpty());
    m_allowed = uuids(m_demo.value(QLatin1String("check_point_id_list")).toArray());
    // refusals() needs one id to leave out of the opener's list and another to keep in it, and
    // checkPointList() shows two.
    QVERIFY(m_allowed.size() >= 2);
    m_hasServer = true;
    // Process-wide, so it must be set before an opener sends anything. signIn() does not depend on
    // it, as it posts through m_server directly.
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(m_server.httpUrl());
    m_guardId = signIn();
    QVERIFY(!m_guardId.isNull());
}

void TestCheckPointOpenObject::init()
{
    if (!m_hasServer)
        QSKIP("build/bin/appserver is missing");
    // A failed check returns from its test at once and skips that test's own resume(), so a fault
    // could otherwise reach the next test.
    m_server.resume();
    checkPointControl({{"clear", true}});
    // Undoes the 1000 that silentServerEndsWithinBound() sets for the whole process.
    VaroBaseApiObject::setDefaultTimeout(5000);
}

void TestCheckPointOpenObject::cleanupTestCase()
{
    // Only openSendsOnlyKnownIds() starts the connection, so it may not be running here. It is
    // stopped before the server it talks to.
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    if (connection->isRunning())
        connection->stop();
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(QUrl());
    VaroBaseApiObject::setDefaultTimeout(5000);
    m_server.stop();
}

QJsonObject TestCheckPointOpenObject::checkPointControl(const QJsonObject& body)
{
    // An empty body makes the last argument false, the form used to read the counters and the last
    // parameters; a body with keys changes the server's state.
    return m_server.control(QStringLiteral("/control/check_point"), body, !body.isEmpty());
}

// Opens an operator session for the first demo guard, as the workstation's sign-in does.
QUuid TestCheckPointOpenObject::signIn()
{
    // The same guard is later named as vezudede_id in the openings, so the session and the
    // openings belong to one person.
    const QJsonObject guard = m_demo.value(QLatin1String("guards")).toArray().first().toObject();
    const QJsonObject request{
        {"jsonrpc", "2.0"},
        {"method", "register_client_session"},
        {"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {"params", QJsonObject{{"identity_type", 1},
                               {"card_type", 1},
                               {"card_uid", guard.value(QLatin1String("card_uid"))},
                               {"arm_service_id", m_demo.value(QLatin1String("service_uuid"))}}}};
    const AppServerProcess::HttpReply reply =
        m_server.http("POST", QStringLiteral("/api/1.0/register_client_session/"),
                      QJsonDocument(request).toJson(QJsonDocument::Compact));
    const QJsonObject result =
        QJsonDocument::fromJson(reply.body).object().value(QLatin1String("result")).toObject();
    // An error reply, a body that is no JSON and a missing result all end as an empty session_id
    // here, and the null id returned then fails initTestCase().
    if (result.value(QLatin1String("session_id")).toString().isEmpty())
        return QUuid();
    // Returns the guard's client_id, not the session's id, because the opener is given the person.
    return QUuid::fromString(guard.value(QLatin1String("client_id")).toString());
}

void TestCheckPointOpenObject::refusals_data()
{
    QTest::addColumn<bool>("hasList");
    QTest::addColumn<QString>("checkPoint"); // "null", "allowed", "other"
    QTest::addColumn<QString>("error");

    // Both rows with an empty list expect the same text: the empty list is reported before the id
    // is looked at, even when the id is null.
    QTest::newRow("empty list, null id") << false << "null" << emptyListText;
    QTest::newRow("empty list, allowed id") << false << "allowed" << emptyListText;
    QTest::newRow("null id (first row)") << true << "null" << noCheckPointText;
    QTest::newRow("id not in the list") << true << "other" << notAllowedText;
}

void TestCheckPointOpenObject::refusals()
{
    QFETCH(bool, hasList);
    QFETCH(QString, checkPoint);
    QFETCH(QString, error);

    CheckPointOpenObject opener;
    opener.setVezudedeId(m_guardId);
    // Leaves out the first id, so m_allowed.first() is a checkpoint the server offers but this
    // opener was not given. Without this call the opener's list stays empty.
    if (hasList)
        opener.setCheckPointIdList(m_allowed.mid(1));
    QCOMPARE(opener.hasCheckPointToOpen(), hasList);
    const QUuid id = checkPoint == QLatin1String("null")      ? QUuid()
                     : checkPoint == QLatin1String("allowed") ? m_allowed.at(1)
                                                              : m_allowed.first();
    // Taken before the attempts and compared afterwards: an unchanged count shows that the
    // refusals were made locally and no opening reached the server.
    const int callsBefore = checkPointControl().value(QLatin1String("calls")).toInt();

    QSignalSpy errors(&opener, &CheckPointOpenObject::checkPointError);
    // Both directions must refuse alike, which is why two errors with the same text are expected
    // below.
    QVERIFY(!opener.openEnterCheckPoint(id));
    QVERIFY(!opener.openExitCheckPoint(id));
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.at(0).at(0).toString(), error);
    QCOMPARE(errors.at(1).at(0).toString(), error);
    QCOMPARE(checkPointControl().value(QLatin1String("calls")).toInt(), callsBefore);

    // Closing returns false as well but reports nothing, so the error count stays at 2.
    QVERIFY(!opener.closeCheckPoint(id));
    QCOMPARE(errors.count(), 2);
}

void TestCheckPointOpenObject::openSendsOnlyKnownIds_data()
{
    QTest::addColumn<bool>("inward");
    QTest::addColumn<bool>("withClient");

    QTest::newRow("enter with a person") << true << true;
    QTest::newRow("enter, nobody known") << true << false;
    QTest::newRow("exit with a person") << false << true;
}

void TestCheckPointOpenObject::openSendsOnlyKnownIds()
{
    QFETCH(bool, inward);
    QFETCH(bool, withClient);

    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    // The address and the subscription are given before the first start. Later rows find the
    // shared connection already running and do not start it again.
    connection->setUrl(m_server.wsUrl());
    connection->subscribeNotification({QStringLiteral("check_point_journal_changed")});
    if (!connection->isRunning())
        connection->start();
    QTRY_VERIFY_WITH_TIMEOUT(connection->isConnected(), 10000);
    // Being connected does not prove that the subscription is in place, so the notice is repeated
    // until the server returns a count above zero. Without this the journal notice of the opening
    // could be missed.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.notify(QStringLiteral("check_point_journal_changed"), {}) > 0, 10000);
    // Heard on this thread: the connection emits from its own thread, where a QSignalSpy would fill its list
    // while the check below reads it.
    const auto notifications = std::make_shared<QList<QJsonObject>>();
    // With this object as context the lambda runs on the test's thread, when its event loop turns.
    // The lambda holds its own share of the list, so the list outlives a late call.
    const QMetaObject::Connection heard =
        connect(connection, &VaroWebSocketConnection::notification, this,
                [notifications](const QString&, const QJsonObject& data) { notifications->append(data); });
    // The connection object outlives the test, so the listener has to go on an early return too;
    // otherwise each row would add another one.
    const auto stopHearing = qScopeGuard([heard] { QObject::disconnect(heard); });

    // The second guard, not the one signed in, so a mix-up of client_id and vezudede_id would show
    // in the parameters.
    const QJsonObject someone = m_demo.value(QLatin1String("guards")).toArray().at(1).toObject();
    const QUuid clientId =
        withClient ? QUuid::fromString(someone.value(QLatin1String("client_id")).toString()) : QUuid();
    CheckPointOpenObject opener;
    opener.setCheckPointIdList(m_allowed);
    opener.setVezudedeId(m_guardId);
    opener.setClientId(clientId);
    QSignalSpy errors(&opener, &CheckPointOpenObject::checkPointError);

    const QUuid checkPoint = m_allowed.at(1);
    const bool opened =
        inward ? opener.openEnterCheckPoint(checkPoint) : opener.openExitCheckPoint(checkPoint);
    // The spy may be empty when the message is built, so first() is used only if an error exists.
    QVERIFY2(opened, qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));
    QVERIFY(errors.isEmpty());

    const QJsonObject params = checkPointControl().value(QLatin1String("last_params")).toObject();
    QCOMPARE(QUuid::fromString(params.value(QLatin1String("check_point_id")).toString()), checkPoint);
    QCOMPARE(QUuid::fromString(params.value(QLatin1String("vezudede_id")).toString()), m_guardId);
    // The key itself must be missing when nobody is known; a client_id sent as null would fail
    // this check.
    QCOMPARE(params.contains(QLatin1String("client_id")), withClient);
    if (withClient)
        QCOMPARE(QUuid::fromString(params.value(QLatin1String("client_id")).toString()), clientId);

    // The server wrote the opening to the journal and told its subscribers.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The whole lambda runs again on each try, while the event loop between tries delivers
            // further notices. The notice from the subscription probe may be among them; having no
            // event type it reads as 0 and is passed over.
            for (const QJsonObject& row : std::as_const(*notifications)) {
                if (row.value(QLatin1String("check_point_event_type_id")).toInt() == 4 &&
                    QUuid::fromString(row.value(QLatin1String("check_point_id")).toString()) == checkPoint)
                    return row.value(QLatin1String("direction")).toInt() == (inward ? 1 : 2) &&
                           QUuid::fromString(row.value(QLatin1String("client_id")).toString()) == clientId;
            }
            return false;
        }(),
        5000);
}

void TestCheckPointOpenObject::serverErrorTexts_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shown");

    // The three rows fix the order of choice: the description, then the message, then a fixed text
    // when both are empty.
    QTest::newRow("description first") << "Door jammed"
                                       << "Турникет заблокирован"
                                       << "Турникет заблокирован";
    QTest::newRow("message when no description") << "Door jammed"
                                                 << ""
                                                 << "Door jammed";
    QTest::newRow("both empty") << ""
                                << ""
                                << "Не известная ошибка";
}

void TestCheckPointOpenObject::serverErrorTexts()
{
    QFETCH(QString, message);
    QFETCH(QString, description);
    QFETCH(QString, shown);

    // The error is handed to the server before the opening that should receive it; an empty reply
    // would mean the control request itself failed.
    QVERIFY(!checkPointControl({{"message", message}, {"description", description}, {"count", 1}}).isEmpty());
    CheckPointOpenObject opener;
    opener.setCheckPointIdList(m_allowed);
    opener.setVezudedeId(m_guardId);
    QSignalSpy errors(&opener, &CheckPointOpenObject::checkPointError);
    // The id is in the list and the guard is set, so the opener's local checks pass and the one
    // error comes from the server's answer.
    QVERIFY(!opener.openExitCheckPoint(m_allowed.first()));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(), shown);
}

void TestCheckPointOpenObject::serverRefusesGuardWithoutSession()
{
    // setVezudedeId() is left out on purpose: the checkpoint is allowed, so only the guard is
    // missing.
    CheckPointOpenObject opener;
    opener.setCheckPointIdList(m_allowed);
    QSignalSpy errors(&opener, &CheckPointOpenObject::checkPointError);
    QVERIFY(!opener.openEnterCheckPoint(m_allowed.first()));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Открыть проходную может только охранник, вошедший в систему"));
    QVERIFY(!checkPointControl()
                 .value(QLatin1String("last_params"))
                 .toObject()
                 .contains(QLatin1String("vezudede_id")));
}

void TestCheckPointOpenObject::silentServerEndsWithinBound()
{
    const int timeout = 1000;
    // Shortened before the opener is created, so the unanswered request ends soon.
    VaroBaseApiObject::setDefaultTimeout(timeout);
    // Every HTTP request stays unanswered, the model's loading of its list as well, until resume().
    QVERIFY(m_server.setFault(AppServerProcess::Fault::Silent, 0, AppServerProcess::Channel::Http));
    CheckPointOpenObject opener;
    opener.setCheckPointIdList(m_allowed);
    opener.setVezudedeId(m_guardId);
    QSignalSpy errors(&opener, &CheckPointOpenObject::checkPointError);

    // The request ends by its own bound, with an error said before the call returns; a hang is caught by the
    // test's limit.
    QVERIFY(!opener.openEnterCheckPoint(m_allowed.first()));
    // Checked without turning the event loop, so the error must have been emitted inside the call.
    QCOMPARE(errors.count(), 1);
    // An opening leaves nothing to read back: the guard is told the outcome is unknown and what to check.
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Сервер приложений не ответил вовремя, и открылась ли проходная, неизвестно.\n"
                            "Посмотрите на проходную, прежде чем открывать её ещё раз."));
    QVERIFY(m_server.resume());
}

void TestCheckPointOpenObject::slowServerIsWaitedFor()
{
    // The bound must exceed the 1500 given to the slow fault below, or the opening would end as
    // unanswered instead of succeeding.
    ApiHttpClient::setWriteTimeout(testTimeout(5000));
    QVERIFY(m_server.setFault(AppServerProcess::Fault::Slow, 0, AppServerProcess::Channel::Http, 1500));
    const int callsBefore = checkPointControl().value(QLatin1String("calls")).toInt();
    CheckPointOpenObject opener;
    opener.setCheckPointIdList(m_allowed);
    opener.setVezudedeId(m_guardId);
    QSignalSpy errors(&opener, &CheckPointOpenObject::checkPointError);
    QList<bool> busy;
    // Reads the state at each change, so the list records the order of values and not just the
    // number of signals.
    connect(&opener, &CheckPointOpenObject::busyChanged, this, [&] { busy.append(opener.isBusy()); });
    QVERIFY2(opener.openEnterCheckPoint(m_allowed.first()),
             qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));
    // Compared straight after the call, so the opener must turn busy and idle again before it
    // returns, with no extra change between.
    QCOMPARE(busy, (QList<bool>{true, false}));
    // The call returned with the server's answer: the opening was received once.
    QCOMPARE(checkPointControl().value(QLatin1String("calls")).toInt(), callsBefore + 1);
    QVERIFY(m_server.resume());
}

void TestCheckPointOpenObject::checkPointList()
{
    CheckPointOpenObject opener;
    CodifierApiModel* model = opener.checkPointModel();
    QVERIFY(model);
    // Checks the model's signals and indexes through every change until the function ends,
    // including the emptying of the list.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy listChanged(&opener, &CheckPointOpenObject::checkPointIdListChanged);
    QSignalSpy hasChanged(&opener, &CheckPointOpenObject::hasCheckPointToOpenChanged);

    // Only two ids are used, so when the server offers more, the model must show just the ones it
    // was given.
    const QList<QUuid> allowed = m_allowed.mid(0, 2);
    opener.setCheckPointIdList(allowed);
    QCOMPARE(listChanged.count(), 1);
    QCOMPARE(hasChanged.count(), 1);
    QVERIFY(opener.hasCheckPointToOpen());
    // The rows arrive after a request to the server, hence the wait. Two ids give 1 + 2 = 3 rows,
    // since row 0 is the prompt.
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1 + allowed.size(), 5000);
    QCOMPARE(model->data(model->index(0, 0), CodifierApiModel::CodifierNameRole).toString(),
             QStringLiteral("Выберите проходную для пропуска гостя"));
    QList<QUuid> listed;
    // Starts at 1 to leave out the prompt row, which stands for no checkpoint.
    for (int row = 1; row < model->rowCount(); ++row)
        listed.append(QUuid::fromString(
            model->data(model->index(row, 0), CodifierApiModel::CodifierIdRole).toString()));
    // Sorting both sides keeps the row order out of the comparison, while a missing, foreign or
    // repeated id still fails it.
    std::sort(listed.begin(), listed.end());
    QList<QUuid> expected = allowed;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(listed, expected);

    // Setting an equal list again must emit neither signal, so both counts stay at 1.
    opener.setCheckPointIdList(allowed);
    QCOMPARE(listChanged.count(), 1);
    QCOMPARE(hasChanged.count(), 1);

    // Emptying the list changes both the list and the answer of hasCheckPointToOpen(), so each
    // signal comes once more.
    opener.setCheckPointIdList({});
    QCOMPARE(listChanged.count(), 2);
    QCOMPARE(hasChanged.count(), 2);
    QVERIFY(!opener.hasCheckPointToOpen());
}

// Runs under a QCoreApplication, which provides the event loop without a display. The moc include
// after it is needed because the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestCheckPointOpenObject)
#include "tst_checkpointopenobject.moc"
