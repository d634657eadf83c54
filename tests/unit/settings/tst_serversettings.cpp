// Service settings and global settings against the stand-in server over real sockets: loaded within the
// start-up wait, later server-side changes arriving as change signals (only for values that changed), values
// of a wrong type kept out, defaults for what the server does not hold, and a retry while the server is away.

#include "appserverprocess.h"
#include "freeport.h"
#include "jsonrpcrequest.h"
#include "replywatcher.h"
#include "varoapiglobalsettings.h"
#include "varovezudedeapisettings.h"
#include "varowebsocketconnection.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {
// Turns a JSON array of uuid strings into a list in the same order, so it can be compared directly
// with the lists the settings object returns. A value that is not an array gives an empty list. An
// item that is not a valid uuid stays in the list as a null uuid, so the length still matches the
// array.
QList<QUuid> uuidList(const QJsonValue& value)
{
    QList<QUuid> ids;
    for (const QJsonValue& item : value.toArray())
        ids.append(QUuid::fromString(item.toString()));
    return ids;
}
} // namespace

// One server process and one global WebSocket connection serve all the tests, while each test
// builds its own settings object. Settings are loaded by HTTP request and later changes come as
// notifications over the socket. Qt Test runs the slots in the order they are declared, and what a
// test stores on the server is still there for the next one.
class TestServerSettings : public QObject
{
    Q_OBJECT

private:
    // Plays two parts: it answers the settings objects, and through control() and notify() the
    // tests change its data or make it send a notification.
    AppServerProcess server_;
    // Identifiers of the server's demo data, read once after the start and used as expected
    // values.
    QJsonObject demo_;
    // The service whose settings most tests load; taken from demo_ in initTestCase().
    QUuid serviceUuid_;

    // Sends just the given keys for the test service and returns the server's reply. An empty
    // reply is treated as a failure by the callers that check it, with the reason in
    // server_.errorString().
    QJsonObject changeServiceSettings(const QJsonObject& settings)
    {
        return server_.control(
            QStringLiteral("/control/service_settings"),
            {{"service_uuid", serviceUuid_.toString(QUuid::WithoutBraces)}, {"settings", settings}});
    }

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_APPSERVER();
        server_.setClients(10);
        QVERIFY2(server_.start(), qPrintable(server_.errorString()));
        demo_ = server_.demo();
        serviceUuid_ = QUuid::fromString(demo_.value("service_uuid").toString());
        // A missing or malformed identifier would give a null uuid, and then no settings object
        // would ask for anything. Failing here keeps the test functions from running at all.
        QVERIFY(!serviceUuid_.isNull());
        // This address is global to all requests. serverAwayThenBack() points it elsewhere for a
        // while and has to set it again.
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(server_.httpUrl());
        VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
        connection->setUrl(server_.wsUrl());
        connection->start();
        // Notifications travel over this connection, so the tests begin only when it is up.
        QTRY_VERIFY_WITH_TIMEOUT(connection->isConnected(), 10000);
    }

    void cleanupTestCase()
    {
        // The client end is stopped first, while the server process is still running.
        VaroWebSocketConnection::globalInstance()->stop();
        server_.stop();
    }

    // These built-in values are also what a settings object must keep when loading fails:
    // serverAwayThenBack() and unknownServiceKeepsDefaults() rely on the same 30 for the session
    // timeout. The page timeout of 300000 ms is five minutes.
    void defaultsBeforeLoading()
    {
        VaroVezudedeApiSettings settings;
        QCOMPARE(settings.maxSessionTimeout(), 30);
        QCOMPARE(settings.defaultPageTimeoutMs(), 300000);
        QVERIFY(settings.zoneId().isNull());
        QVERIFY(settings.checkPointIdList().isEmpty());
        QCOMPARE(settings.isHideCursor(), false);
        QCOMPARE(settings.eventJournalSettings()->limit(), 50);
        QCOMPARE(settings.eventJournalSettings()->maxEventTimeout(), 30);
        QVERIFY(settings.guestSettings()->defaultGroupCheckPointId().isNull());
        QVERIFY(!settings.isLoaded());
        // Without a service identity nothing is asked for.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no service identity")));
        // The result tells whether a request was begun, not whether it succeeded: with a service
        // uuid set it is true even when the server cannot be reached, as serverAwayThenBack()
        // shows.
        QVERIFY(!settings.loadLastJsonSettings());
        QVERIFY(!settings.isRequestActive());
    }

    void loadedWithinStartupWait()
    {
        VaroVezudedeApiSettings settings;
        // Created before the load, so that it counts the signal the load itself causes. The zone
        // goes from null to the stored one, which must give exactly one signal.
        QSignalSpy zone(&settings, &VaroVezudedeApiSettings::zoneIdChanged);
        settings.setServiceUuid(serviceUuid_);
        QVERIFY(settings.loadLastJsonSettings());
        // The start-up wait ends with the reply: true only when the request is no longer under way.
        QVERIFY(settings.waitForRequestFinished(2000));
        QVERIFY(settings.isLoaded());

        // An empty settings object changes no value, so the reply is simply what the server holds
        // for this service. It gives expected values that did not pass through the class under
        // test.
        const QJsonObject stored = server_.control(
            QStringLiteral("/control/service_settings"),
            {{"service_uuid", serviceUuid_.toString(QUuid::WithoutBraces)}, {"settings", QJsonObject()}});
        QVERIFY2(!stored.isEmpty(), qPrintable(server_.errorString()));
        QCOMPARE(settings.serviceId(), QUuid::fromString(demo_.value("service_id").toString()));
        QCOMPARE(settings.buildingId(), QUuid::fromString(demo_.value("building_id").toString()));
        QCOMPARE(settings.zoneId(), QUuid::fromString(stored.value("zone_id").toString()));
        QCOMPARE(zone.size(), 1);
        // List comparison includes the order, so the identifiers must come out in the order the
        // server lists them.
        QCOMPARE(settings.checkPointIdList(), uuidList(demo_.value("check_point_id_list")));
        QCOMPARE(settings.statisticZoneIdList(), uuidList(demo_.value("statistic_zone_id_list")));
        QCOMPARE(settings.title(), stored.value("title").toString());
        QCOMPARE(settings.maxSessionTimeout(), stored.value("max_session_timeout").toInt());
        QCOMPARE(settings.defaultPageTimeoutMs(), stored.value("default_page_timeout_ms").toInt());
        QCOMPARE(settings.isFullScreen(), stored.value("is_full_screen").toBool());
        QCOMPARE(settings.hasReaders(), stored.value("has_readers").toBool());
        QCOMPARE(settings.defaultCheckPointId(),
                 QUuid::fromString(stored.value("default_check_point_id").toString()));
        // Nested JSON objects are applied to child objects of the settings, so a few of their
        // fields are checked separately.
        const QJsonObject journal = stored.value("event_journal_settings").toObject();
        QCOMPARE(settings.eventJournalSettings()->limit(), journal.value("limit").toInt());
        QCOMPARE(settings.eventJournalSettings()->isShowStatistic(),
                 journal.value("is_show_statistic").toBool());
        QCOMPARE(
            settings.guestSettings()->defaultGroupCheckPointId(),
            QUuid::fromString(
                stored.value("guest_settings").toObject().value("default_group_check_point_id").toString()));
        // The JSON is kept as received, including keys without a property of their own. Other
        // tests take their baseline and their restore values from it.
        QCOMPARE(settings.lastJsonSettings(), stored);
    }

    // Changes several values in one request and counts signals for each property. A signal must
    // come once for a value that differs and not at all for one that is sent again unchanged.
    void serverChangeArrivesAsChangeSignal()
    {
        VaroVezudedeApiSettings settings;
        settings.setServiceUuid(serviceUuid_);
        QVERIFY(settings.loadLastJsonSettings());
        QVERIFY(settings.waitForRequestFinished(2000));
        // A change made before the server knows of the subscription would have no receiver, and
        // the signals awaited below would not come.
        QTRY_VERIFY_WITH_TIMEOUT(server_.hasSubscriber({VaroBaseApiServiceSettings::changeNotification}),
                                 5000);

        // What this test changes on the server goes back as it was, also when a check fails.
        const auto restore = qScopeGuard([this, stored = settings.lastJsonSettings()] {
            // The stored settings were copied into the guard before any change. Only the keys this
            // test gives new values are sent back; building_id is missing from the list because it
            // is sent with the value it already has.
            QJsonObject changed;
            for (const char* key : {"max_session_timeout", "statistic_zone_id_list", "event_journal_settings",
                                    "is_hide_cursor"})
                changed.insert(QLatin1String(key), stored.value(QLatin1String(key)));
            changeServiceSettings(changed);
        });
        QSignalSpy timeout(&settings, &VaroVezudedeApiSettings::maxSessionTimeoutChanged);
        QSignalSpy zones(&settings, &VaroVezudedeApiSettings::statisticZoneIdListChanged);
        QSignalSpy building(&settings, &VaroVezudedeApiSettings::buildingIdChanged);
        // This spy is attached to the nested object, so the change has to be applied to that same
        // object. If it were replaced by a new one, the count would stay at 0.
        QSignalSpy limit(settings.eventJournalSettings(), &VaroEventJournalSettings::limitChanged);
        QSignalSpy cursor(&settings, &VaroVezudedeApiSettings::isHideCursorChanged);
        // Derived from the loaded value so that it differs whatever the server holds: a stored 40
        // becomes 57, and subtracting 17 at the end gives 40 again.
        const int newTimeout = settings.maxSessionTimeout() + 17;
        const QList<QUuid> newZones{QUuid::fromString(demo_.value("entrance_zone_id").toString())};
        // The nested object is sent whole under its key, so it starts as a copy of the loaded one
        // and only the limit is replaced.
        QJsonObject journal = settings.lastJsonSettings().value("event_journal_settings").toObject();
        journal.insert("limit", 7);
        // Three keys carry new values, while building_id repeats the current one. That tells a
        // comparison by value from one that signals for each key present in the change.
        const QJsonObject changed = changeServiceSettings(
            {{"max_session_timeout", newTimeout},
             {"statistic_zone_id_list", QJsonArray{newZones.first().toString(QUuid::WithoutBraces)}},
             {"building_id", settings.buildingId().toString(QUuid::WithoutBraces)},
             {"event_journal_settings", journal}});
        QVERIFY2(!changed.isEmpty(), qPrintable(server_.errorString()));

        QTRY_COMPARE_WITH_TIMEOUT(timeout.size(), 1, 5000);
        QCOMPARE(settings.maxSessionTimeout(), newTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(zones.size(), 1, 5000);
        QCOMPARE(settings.statisticZoneIdList(), newZones);
        QTRY_COMPARE_WITH_TIMEOUT(limit.size(), 1, 5000);
        QCOMPARE(settings.eventJournalSettings()->limit(), 7);
        // Values the change did not touch announce nothing.
        QCOMPARE(building.size(), 0);
        QCOMPARE(cursor.size(), 0);

        // Two sub-objects of one settings object follow one change each.
        QSignalSpy applied(&settings, &VaroBaseApiServiceSettings::settingsApplied);
        // The cursor flag alone changes here, so the timeout count has to stay at the 1 reached
        // before.
        changeServiceSettings({{"is_hide_cursor", true}});
        QTRY_COMPARE_WITH_TIMEOUT(cursor.size(), 1, 5000);
        QVERIFY(settings.isHideCursor());
        QCOMPARE(timeout.size(), 1);
        // Both values return in one request, so each spy goes from 1 to 2. Waiting for the cursor
        // signal covers the timeout as well, which is why the latter is compared without a wait.
        changeServiceSettings({{"is_hide_cursor", false}, {"max_session_timeout", newTimeout - 17}});
        QTRY_COMPARE_WITH_TIMEOUT(cursor.size(), 2, 5000);
        QCOMPARE(timeout.size(), 2);
        // Only a lower bound: two requests must have been applied, and the exact number of applied
        // signals is left open.
        QVERIFY(applied.size() >= 2);
    }

    // Each row replaces one key of otherwise valid settings. Accepted rows hold a value of another
    // JSON type with a clear meaning, such as the text "2" for the number 2 or the number 1 for
    // true. The other rows must leave the previous value in place.
    void wrongTypesAreKeptOut_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("number as text") << "screen" << QJsonValue("2") << true;
        QTest::newRow("flag as number") << "is_hide_cursor" << QJsonValue(1) << true;
        QTest::newRow("flag as text") << "button3_disabled" << QJsonValue("true") << true;
        QTest::newRow("number garbage") << "max_session_timeout" << QJsonValue("soon") << false;
        // A fraction is neither cut to 1 nor rounded to 2; the whole value is refused.
        QTest::newRow("fraction for int") << "default_page_index" << QJsonValue(1.5) << false;
        QTest::newRow("flag garbage") << "is_full_screen" << QJsonValue("maybe") << false;
        QTest::newRow("uuid garbage") << "zone_id" << QJsonValue("not-a-uuid") << false;
        // One bad item is enough to refuse the list; the property must not become empty or hold a
        // null uuid.
        QTest::newRow("list of garbage") << "check_point_id_list" << QJsonValue(QJsonArray{"x"}) << false;
        QTest::newRow("object for number") << "screen" << QJsonValue(QJsonObject{{"a", 1}}) << false;
    }

    // Runs once for each row with a freshly loaded object, so a value accepted in one row cannot
    // hide a failure in the next.
    void wrongTypesAreKeptOut()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        VaroVezudedeApiSettings settings;
        settings.setServiceUuid(serviceUuid_);
        QVERIFY(settings.loadLastJsonSettings());
        QVERIFY(settings.waitForRequestFinished(2000));
        // Serves as the base for the altered settings and as the expected state when the value is
        // refused.
        const QJsonObject before = settings.lastJsonSettings();
        QJsonObject json = before;
        json.insert(key, value);
        // The message has to be announced before the notification is processed. Qt Test also fails
        // the row if an announced message does not come, so the warning itself is checked too.
        if (!accepted)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(QStringLiteral("\"%1\" = .* is not of the expected kind").arg(key)));
        // A server change with new settings in the notification takes this way.
        QSignalSpy applied(&settings, &VaroBaseApiServiceSettings::settingsApplied);
        server_.notify(VaroBaseApiServiceSettings::changeNotification,
                       {{"service_uuid", serviceUuid_.toString(QUuid::WithoutBraces)}, {"settings", json}});
        // The applied signal is expected in refused rows as well: one bad value does not stop the
        // rest of the settings from being taken.
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 5000);
        if (accepted) {
            // Maps the JSON key to the property name and the expected value. The last branch
            // stands for button3_disabled, so a further accepted row needs its own branch here.
            QCOMPARE(settings.property(key == "screen"           ? "screen"
                                       : key == "is_hide_cursor" ? "isHideCursor"
                                                                 : "button3Disabled"),
                     key == "screen" ? QVariant(2) : QVariant(true));
        } else {
            // Covers the key of each refused row, and all are compared in each of those rows. A
            // bad value must therefore leave its own property alone and its neighbours too.
            QCOMPARE(settings.maxSessionTimeout(), before.value("max_session_timeout").toInt());
            QCOMPARE(settings.defaultPageIndex(), before.value("default_page_index").toInt());
            QCOMPARE(settings.isFullScreen(), before.value("is_full_screen").toBool());
            QCOMPARE(settings.zoneId(), QUuid::fromString(before.value("zone_id").toString()));
            QCOMPARE(settings.checkPointIdList(), uuidList(before.value("check_point_id_list")));
            QCOMPARE(settings.screen(), before.value("screen").toInt());
        }
    }

    // Both changes go to the same client, and the uuid in the notification must decide which one
    // is applied.
    void otherServicesChangesAreIgnored()
    {
        VaroVezudedeApiSettings settings;
        settings.setServiceUuid(serviceUuid_);
        QVERIFY(settings.loadLastJsonSettings());
        QVERIFY(settings.waitForRequestFinished(2000));
        QSignalSpy applied(&settings, &VaroBaseApiServiceSettings::settingsApplied);
        const QString other = demo_.value("other_service_uuid").toString();
        // Calls control() directly because changeServiceSettings() fills in the uuid of the test
        // service.
        QVERIFY(
            !server_
                 .control(QStringLiteral("/control/service_settings"),
                          {{"service_uuid", other}, {"settings", QJsonObject{{"max_session_timeout", 1}}}})
                 .isEmpty());
        // Ours follows right after on the same socket; when it arrived, the other one was passed over.
        changeServiceSettings({{"screen", 0}});
        QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 5000);
        // A round trip through the same connection: the other service's change, had it been taken, is in by
        // now.
        QVERIFY(ReplyWatcher::roundTrip());
        QCOMPARE(applied.size(), 1);
        // The value 1 was given to the other service only, so finding it here would mean the wrong
        // change was applied.
        QVERIFY(settings.maxSessionTimeout() != 1);
    }

    // Follows the retry from a failed first request to a successful load without a second call of
    // loadLastJsonSettings().
    void serverAwayThenBack()
    {
        const FreePort held;
        const quint16 closedPort = held.port();
        QVERIFY(closedPort != 0);
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(
            QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort)));
        VaroVezudedeApiSettings settings;
        settings.setServiceUuid(serviceUuid_);
        // Short enough for many attempts within the 5000 ms wait below, about 25 at 200 ms each.
        settings.setRetryIntervalMs(200);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("API request failed")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "service settings: not loaded.*trying again in 200 ms")));
        // Still true, since a request is begun; the failure shows up only when it ends.
        QVERIFY(settings.loadLastJsonSettings());
        // The start-up wait ends with the failed request, not with the bound.
        QVERIFY(settings.waitForRequestFinished(2000));
        QVERIFY(!settings.isLoaded());
        QCOMPARE(settings.maxSessionTimeout(), 30);

        // The server is reachable again: the next retry loads the settings.
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(server_.httpUrl());
        // No events are processed between the address change and this line, so the retry cannot
        // load the settings before the spy is in place.
        QSignalSpy timeout(&settings, &VaroVezudedeApiSettings::maxSessionTimeoutChanged);
        QTRY_VERIFY_WITH_TIMEOUT(settings.isLoaded(), 5000);
        // One signal for the step from the default 30 to the server's value; the failed attempt
        // must not have added another.
        QCOMPARE(timeout.size(), 1);
    }

    // Here the server is reachable but does not know the random uuid. An error reply has to be
    // treated like a failed connection: nothing loaded, defaults kept, and the reason available
    // from lastError().
    void unknownServiceKeepsDefaults()
    {
        VaroVezudedeApiSettings settings;
        settings.setServiceUuid(QUuid::createUuid());
        // A minute is far longer than this test takes, so no retry comes in between with further
        // warnings.
        settings.setRetryIntervalMs(60000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("API request failed")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("service settings: not loaded")));
        QVERIFY(settings.loadLastJsonSettings());
        QVERIFY(settings.waitForRequestFinished(2000));
        QVERIFY(!settings.isLoaded());
        QVERIFY(!settings.lastError().isEmpty());
        QCOMPARE(settings.maxSessionTimeout(), 30);
    }

    // Walks one key through its states on the server: present, changed, of an unsuitable type, and
    // removed. Values are kept as received and converted at each read to the type of the caller's
    // default, so the same stored value can suit one caller and not another.
    void globalSettings()
    {
        VaroApiGlobalSettings settings;
        // Not loaded yet: the caller's defaults.
        QCOMPARE(settings.value("finger", "template_plugin_name", "sonda").toString(),
                 QStringLiteral("sonda"));
        QCOMPARE(settings.value("finger", "minimum_quality", 20).toInt(), 20);
        QVERIFY(settings.load());
        QVERIFY(settings.waitForRequestFinished(2000));
        QVERIFY(settings.isLoaded());
        QCOMPARE(settings.value("finger", "template_plugin_name", QString()).toString(),
                 QStringLiteral("sonda"));
        // The default 99 differs from the expected 1, so the result can only come from the loaded
        // settings.
        QCOMPARE(settings.value("finger", "template_type", 99).toInt(), 1);
        // Absent section or key: the default, whatever it is.
        QCOMPARE(settings.value("finger", "no_such_key", 42), QVariant(42));
        QCOMPARE(settings.value("no_such_section", "minimum_quality", "x"), QVariant("x"));
        // An invalid default comes back as an invalid value and is not replaced by an empty text
        // or a zero.
        QCOMPARE(settings.value("finger", "no_such_key", QVariant()), QVariant());

        // As with service settings, the subscription must be in place before the server changes
        // anything.
        QTRY_VERIFY_WITH_TIMEOUT(server_.hasSubscriber({VaroApiGlobalSettings::changeNotification}), 5000);
        QSignalSpy changed(&settings, &VaroApiGlobalSettings::valuesChanged);
        QVERIFY(!server_
                     .control(QStringLiteral("/control/global_settings"),
                              {{"section", "finger"}, {"key", "minimum_quality"}, {"value", 35}})
                     .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 5000);
        QCOMPARE(settings.value("finger", "minimum_quality", 20).toInt(), 35);

        QVERIFY(!server_
                     .control(QStringLiteral("/control/global_settings"),
                              {{"section", "finger"}, {"key", "minimum_quality"}, {"value", "many"}})
                     .isEmpty());
        // The signal comes although the text does not suit a number, because the stored value did
        // change. Nothing is converted yet at this point.
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 2, 5000);
        // Announced only after the change has arrived, because the warning comes from the read
        // below. With a default of 20 the text "many" cannot be converted and 20 is returned; with
        // a text default the next read returns "many" itself.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "\\[finger\\] minimum_quality = many does not fit")));
        QCOMPARE(settings.value("finger", "minimum_quality", 20).toInt(), 20);
        QCOMPARE(settings.value("finger", "minimum_quality", QString()).toString(), QStringLiteral("many"));

        // Removed on the server: the default again.
        QVERIFY(!server_
                     .control(QStringLiteral("/control/global_settings"),
                              {{"section", "finger"}, {"key", "minimum_quality"}, {"value", QJsonValue()}})
                     .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 3, 5000);
        QCOMPARE(settings.value("finger", "minimum_quality", 20).toInt(), 20);

        // A fresh load agrees with what the notifications built.
        VaroApiGlobalSettings fresh;
        QVERIFY(fresh.load());
        QVERIFY(fresh.waitForRequestFinished(2000));
        // Compares all sections and keys, so a removed key that lingered in the updated object
        // would show up here.
        QCOMPARE(fresh.allValues(), settings.allValues());
        // The key was removed above, so it is stored again with 20.
        server_.control(QStringLiteral("/control/global_settings"),
                        {{"section", "finger"}, {"key", "minimum_quality"}, {"value", 20}});
    }
};

// Runs the tests with a QCoreApplication: sockets, timers and the QTRY waits need an event loop
// but no display. The moc file is included below because the class with Q_OBJECT is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestServerSettings)
#include "tst_serversettings.moc"
