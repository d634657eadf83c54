// A burst of server notifications against the occupancy statistics object: how many HTTP requests the object
// sends for it and how long until its counts have settled. The stand-in server pushes the notifications over
// the real WebSocket; the object asks the real HTTP API.
//
//   bench_statistic_burst [count=10000] [duration_ms=1000] [runs=3]

#include "appserverprocess.h"
#include "jsonrpcrequest.h"
#include "varoclientlocationstatistic.h"
#include "varowebsocketconnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTest>
#include <cstdio>

namespace {
// Both flags have to be down: an object between two requests has none under way but may still owe
// one, and a wait that looked only at the first flag could end too early.
bool isIdle(const VaroClientLocationStatistic& statistic)
{
    return !statistic.isRequestActive() && !statistic.isNeedSendUpdate();
}

QJsonObject item(const QString& name, const QJsonObject& data)
{
    return {{"name", name}, {"data", data}};
}

// What a busy entrance sends: card passages with their visit rows, remote openings, client and group changes.
QJsonArray burstItems(const QJsonObject& demo)
{
    // A missing or empty guards list does not stop here: first() then gives an undefined value and
    // client becomes an empty string.
    const QJsonArray guards = demo.value(QLatin1String("guards")).toArray();
    const QString client = guards.first().toObject().value(QLatin1String("client_id")).toString();
    // The id is made once per call, and main calls this once before its loop, so the same passage
    // id is used in each run.
    const QJsonObject passage{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                              {"check_point_event_type_id", 1},
                              {"identity_type_id", 1},
                              {"is_confirmed", true},
                              {"client_id", client}};
    // Eight items under six names: the two "changed" names of the journal and the visit history
    // come twice with different data, such as is_last_row false and then true.
    return {
        item(QStringLiteral("check_point_journal_changed"), passage),
        item(QStringLiteral("client_visit_history_changed"), {{"client_id", client}, {"is_last_row", false}}),
        item(QStringLiteral("client_visit_history_changed"), {{"client_id", client}, {"is_last_row", true}}),
        item(QStringLiteral("check_point_journal_changed"),
             {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"check_point_event_type_id", 4}}),
        item(QStringLiteral("client_changed"), {{"id", client}}),
        item(QStringLiteral("guest_groups_changed"), {}),
        item(QStringLiteral("client_visit_history_removed"), {{"client_id", client}, {"is_last_row", true}}),
        item(QStringLiteral("check_point_journal_removed"), {})};
}

// Ten counts are compared and one difference is enough for false; the caller learns that the
// objects differ, not in which count.
bool countsEqual(const VaroClientLocationStatistic& a, const VaroClientLocationStatistic& b)
{
    return a.allClient() == b.allClient() && a.studentCount() == b.studentCount() &&
           a.stuffCount() == b.stuffCount() && a.anotherCount() == b.anotherCount() &&
           a.allGuestCount() == b.allGuestCount() && a.guestGroupCount() == b.guestGroupCount() &&
           a.tempGuestCardsCount() == b.tempGuestCardsCount() && a.allStuffCount() == b.allStuffCount() &&
           a.allStudentCount() == b.allStudentCount() && a.lastClearCount() == b.lastClearCount();
}

// Returns the exit code so that main can report and leave in one statement; stderr keeps the
// message out of the table on stdout.
int fail(const QString& text)
{
    std::fprintf(stderr, "bench_statistic_burst: %s\n", qPrintable(text));
    return 1;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The object logs each request it cannot send yet at debug level; the figures are what matters here.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    const QStringList args = app.arguments();
    // Argument 0 is the program's name, hence size() > 1 for the first option. Text that is no
    // number reads as 0, and with runs at 0 only the header is printed.
    const int count = args.size() > 1 ? args.at(1).toInt() : 10000;
    const int durationMs = args.size() > 2 ? args.at(2).toInt() : 1000;
    const int runs = args.size() > 3 ? args.at(3).toInt() : 3;

    AppServerProcess server;
    if (!server.start())
        return fail(server.errorString());
    const QJsonObject demo = server.demo();
    // Both addresses exist only once the server has started, and they are set before the statistic
    // object is created, so that it has somewhere to send its requests.
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(server.httpUrl());
    VaroWebSocketConnection* connection = VaroWebSocketConnection::globalInstance();
    connection->setUrl(server.wsUrl());
    connection->start();

    QList<QUuid> zones;
    for (const QJsonValue& zone : demo.value(QLatin1String("statistic_zone_id_list")).toArray())
        zones.append(QUuid::fromString(zone.toString()));
    const QUuid building = QUuid::fromString(demo.value(QLatin1String("building_id")).toString());

    VaroClientLocationStatistic statistic;
    int requests = 0;
    // The signal reports both edges of the flag, so only the change to active is counted. Requests
    // that overlap under one active period count as one here, while the server's own figure is
    // printed beside it.
    QObject::connect(&statistic, &VaroBaseApiObject::isRequestActiveChanged, &statistic, [&] {
        if (statistic.isRequestActive())
            ++requests;
    });
    // Queued after the object's own delivery: when this has run, the object has handled the notification.
    int handled = 0;
    // Keep this connect below the construction of statistic: Qt calls the slots of a signal in the
    // order they were connected, and this counter must not run ahead of the object.
    QObject::connect(connection, &VaroWebSocketConnection::notification, &statistic,
                     [&handled] { ++handled; });

    // Polls the server's view until one client holds at least eight subscriptions. A burst sent
    // earlier could miss the object, and handled would then never reach count.
    const bool subscribed = QTest::qWaitFor(
        [&] {
            for (const QJsonValue& client : server.state().value(QLatin1String("ws_clients")).toArray()) {
                if (client.toObject().value(QLatin1String("subscriptions")).toArray().size() >= 8)
                    return true;
            }
            return false;
        },
        15000);
    if (!subscribed)
        return fail(QStringLiteral("the object's notifications were not subscribed"));

    // These values start the first refresh. It has to finish before the loop, or its requests
    // would be counted in the first run.
    statistic.setCurrentBuildingId(building);
    statistic.setStatisticZoneIdList(zones);
    if (!QTest::qWaitFor([&] { return isIdle(statistic); }, 15000))
        return fail(QStringLiteral("the first refresh did not settle"));

    std::printf("statistic burst: %d notifications over %d ms, %d runs\n", count, durationMs, runs);
    std::printf("%-4s %-10s %-9s %-9s %-12s %-12s %-10s %s\n", "run", "handled", "requests", "server",
                "last note ms", "settle ms", "same", "per statistic (server)");
    const QJsonArray items = burstItems(demo);
    for (int run = 1; run <= runs; ++run) {
        // Zeroes the server's counters together with the local ones. This also removes the
        // requests that the previous run's fresh object made after the counters were read.
        server.control(QStringLiteral("/control/statistic"), {{"reset_counts", true}});
        requests = 0;
        handled = 0;
        QElapsedTimer elapsed;
        // Started before the command is sent, so both times include the round trip that launches
        // the burst.
        elapsed.start();
        const QJsonObject started =
            server.control(QStringLiteral("/control/notify_burst"),
                           {{"items", items}, {"count", count}, {"duration_ms", durationMs}});
        if (started.isEmpty())
            return fail(server.errorString());
        if (!QTest::qWaitFor([&] { return handled >= count; }, 60000))
            return fail(QStringLiteral("only %1 of %2 notifications arrived").arg(handled).arg(count));
        const qint64 lastNotification = elapsed.elapsed();
        if (!QTest::qWaitFor([&] { return isIdle(statistic); }, 30000))
            return fail(QStringLiteral("the counts did not settle"));
        // Measured from the same start as lastNotification; the table shows the difference. With
        // the last notification at 1040 and settling at 1290, the settle column reads 250.
        const qint64 settled = elapsed.elapsed();

        // Read before the fresh object below exists, because its requests reach the same server
        // and would raise these counts.
        const QJsonObject counts = server.control(QStringLiteral("/control/statistic"), {}, false);
        const QJsonObject perStatistic = counts.value(QLatin1String("requests")).toObject();
        int serverRequests = 0;
        QStringList parts;
        // The total and the breakdown come from the same entries: a=2 and b=3 give 5 and "a=2
        // b=3". QJsonObject iterates in key order, so the column keeps its order between runs.
        for (auto it = perStatistic.constBegin(); it != perStatistic.constEnd(); ++it) {
            serverRequests += it.value().toInt();
            parts.append(QStringLiteral("%1=%2").arg(it.key()).arg(it.value().toInt()));
        }

        // A fresh object asked once must see the same counts.
        VaroClientLocationStatistic fresh;
        fresh.setCurrentBuildingId(building);
        fresh.setStatisticZoneIdList(zones);
        if (!QTest::qWaitFor([&] { return isIdle(fresh); }, 15000))
            return fail(QStringLiteral("a fresh object did not settle"));

        // A "NO" is only shown in the row; the remaining runs go on and the exit code stays 0.
        std::printf("%-4d %-10d %-9d %-9d %-12lld %-12lld %-10s %s\n", run, handled, requests, serverRequests,
                    lastNotification, settled - lastNotification,
                    countsEqual(statistic, fresh) ? "yes" : "NO", qPrintable(parts.join(QLatin1Char(' '))));
        // Shows each finished row at once when stdout is a pipe or a file, ahead of any later
        // failure message on stderr.
        std::fflush(stdout);
    }
    connection->stop();
    server.stop();
    return 0;
}
