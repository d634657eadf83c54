/*
 * Drives a signed-in workstation through kills and restarts of the server and records times,
 * memory and request outcomes. start() must succeed first: it fills the guard, the session id and
 * the journal list that later steps read. From then on a timer sends requests and onResponce()
 * books the replies while the event loop runs, mostly inside the waits of the other methods.
 * cycle() and changeWhileAway() both go through killAndRestart(), and finish() drains what is
 * still pending.
 */
#include "serverrestartsoak.h"

#include "checkpointjournalapimodel.h"
#include "findclientrequest.h"
#include "scenedriver.h"
#include "sceneprogram.h"
#include "securityqmlapp.h"
#include "testtimeout.h"
#include "varoclientlocationstatistic.h"
#include "varowebsocketconnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QMetaProperty>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <malloc.h>

namespace {
constexpr int pumpIntervalMs = 100;
constexpr int journalColumns = 3;
// Bound of the last wait for pumped requests: the link's own request time-out and some room.
constexpr int requestsSettleMs = 35000;
} // namespace

ServerRestartSoak::ServerRestartSoak(SceneProgram& program, QObject* parent)
    : QObject(parent)
    , program_(program)
{
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::serverResponce, this,
            &ServerRestartSoak::onResponce);
}

// Defined here, where SceneDriver is a complete type: the unique_ptr needs that to delete it, and
// the header only forward-declares it.
ServerRestartSoak::~ServerRestartSoak() = default;

int ServerRestartSoak::plannedDownMs(int index)
{
    // Back at once, after the first reconnect attempt, after the second, after the third or fourth.
    static const int downMs[] = {0, 300, 900, 100, 1700};
    return downMs[index % 5];
}

// Shifts the up times by one place every five cycles, so a down time meets another up time in the
// next round: index 0 gives 800 ms, and index 5, with the same down time of 0, gives (1 + 5) % 5 =
// 1, so 1200 ms.
int ServerRestartSoak::plannedUpMs(int index)
{
    static const int upMs[] = {800, 1200, 600, 1500, 1000};
    return upMs[(index / 5 + index) % 5];
}

// The event loop runs during the wait, so the pump and incoming replies go on. The text left in
// error_ names the bound after testTimeout(), not the one passed in.
bool ServerRestartSoak::waitFor(const std::function<bool()>& condition, int timeoutMs, const QString& what)
{
    const int boundMs = testTimeout(timeoutMs);
    if (QTest::qWaitFor(condition, boundMs))
        return true;
    error_ = QStringLiteral("%1 did not happen within %2 ms").arg(what).arg(boundMs);
    return false;
}

bool ServerRestartSoak::start(double passagesPerSecond)
{
    VezudedeQmlApp* app = program_.app();
    guard_ = program_.guard(1);
    if (!app->isAuthorized()) {
        if (!program_.presentCard(guard_.value(QLatin1String("card_uid")).toInteger())) {
            error_ = QStringLiteral("the device simulator did not present the guard's card");
            return false;
        }
        if (!waitFor([app] { return app->isAuthorized(); }, 10000, QStringLiteral("the card sign-in")))
            return false;
    }
    const QJsonArray sessions = program_.server().state().value(QLatin1String("sessions")).toArray();
    for (const QJsonValue& value : sessions) {
        const QJsonObject session = value.toObject();
        // isNull() holds for an explicit JSON null, not for a missing closed_at. If several
        // sessions match, the last in the list wins.
        if (session.value(QLatin1String("client_id")) == guard_.value(QLatin1String("client_id")) &&
            session.value(QLatin1String("closed_at")).isNull())
            sessionId_ = QUuid::fromString(session.value(QLatin1String("id")).toString());
    }
    if (sessionId_.isNull()) {
        error_ = QStringLiteral("the server lists no open session of the guard");
        return false;
    }
    // Connected after the sign-in, so that start()'s own authorization does not count as an
    // interruption.
    connect(app, &VaroQmlApp::isAuthorizedChanged, this, [this] { ++authorizationChanges_; });
    connect(app, &VaroQmlApp::sessionClosed, this, [this] { ++authorizationChanges_; });

    driver_ = std::make_unique<SceneDriver>(program_.engine());
    driver_->setWindow(program_.window());
    for (int i = 0; i < journalColumns; ++i) {
        QQuickItem* column = driver_->item(QStringLiteral("journalColumnPrefix"), QString::number(i));
        auto* journal =
            column
                ? qobject_cast<CheckPointJournalApiModel*>(column->property("journalModel").value<QObject*>())
                : nullptr;
        if (!journal) {
            error_ = QStringLiteral("journal column %1 is missing").arg(i);
            return false;
        }
        journals_.append(journal);
    }
    if (!waitFor(
            [this] {
                // An empty column counts as not loaded, so the store must hold a passage for each
                // column or start() times out.
                for (const auto& journal : std::as_const(journals_)) {
                    if (journal->count() == 0 || journal->isLoading())
                        return false;
                }
                return true;
            },
            10000, QStringLiteral("the journal columns' first load")))
        return false;

    // Passages through every checkpoint that a column shows.
    QJsonArray checkPoints;
    for (const auto& journal : std::as_const(journals_)) {
        for (const QUuid& id : journal->checkPointIds())
            checkPoints.append(id.toString(QUuid::WithoutBraces));
    }
    const QJsonObject stream = program_.server().control(
        QStringLiteral("/control/passage_stream"),
        {{"rate", passagesPerSecond}, {"count", 0}, {"check_point_id", checkPoints}});
    if (!stream.value(QLatin1String("running")).toBool()) {
        error_ = QStringLiteral("the passage stream did not start: %1").arg(program_.server().errorString());
        return false;
    }
    pump_ = new QTimer(this);
    connect(pump_, &QTimer::timeout, this, &ServerRestartSoak::sendRequest);
    pump_->start(pumpIntervalMs);
    return true;
}

void ServerRestartSoak::sendRequest()
{
    FindClientRequest request;
    const QUuid id = QUuid::createUuid();
    request.setRequestId(id);
    request.setIdentityType(Varo::CardIdentity);
    request.setCardType(Varo::EmMarineCard);
    request.setCardUid(guard_.value(QLatin1String("card_uid")).toInteger());
    // Noted before sending, so that an answer arriving during the send call would still be
    // recognized.
    pending_.insert(id);
    ++total_.sent;
    ++cycleShare_.sent;
    VaroWebSocketConnection::globalInstance()->sendJsonRequest(request.jsonData());
}

// Sorts a reply by its error text. A reply without an error object, "error": null included, counts
// as the server's answer; an error with any other text than these three lands in otherError.
void ServerRestartSoak::book(Requests& into, const QJsonObject& reply)
{
    const QJsonValue error = reply.value(QLatin1String("error"));
    if (!error.isObject()) {
        ++into.server;
        return;
    }
    const QString message = error.toObject().value(QLatin1String("message")).toString();
    if (message == QLatin1String("No connection"))
        ++into.noConnection;
    else if (message == QLatin1String("Connection lost"))
        ++into.connectionLost;
    else if (message == QLatin1String("Timeout"))
        ++into.timeout;
    else
        ++into.otherError;
}

void ServerRestartSoak::onResponce(const QUuid& requestId, const QJsonObject& reply)
{
    // The first reply moves an id from pending_ to answered_, so a second one is found even cycles
    // later; ids in neither set are not the pump's and are ignored. A reply counts in the cycle
    // where it arrives: a request sent in cycle 3 and answered in cycle 4 adds to sent of 3 and to
    // an answer count of 4, so one cycle's figures need not add up.
    if (pending_.remove(requestId)) {
        answered_.insert(requestId);
        book(total_, reply);
        book(cycleShare_, reply);
    } else if (answered_.contains(requestId)) {
        ++total_.duplicate;
        ++cycleShare_.duplicate;
    }
}

// whileAway may be empty; otherwise it runs between the restart and the wait for the link, and
// must set error_ itself before returning false. A cycle that fails midway is not added to
// cycles_.
bool ServerRestartSoak::killAndRestart(bool hardKill, int downMs, Cycle& cycle,
                                       const std::function<bool()>& whileAway)
{
    VezudedeQmlApp* app = program_.app();
    cycle.index = int(cycles_.size());
    cycle.hardKill = hardKill;
    cycle.downMs = downMs;
    QElapsedTimer sinceKill;
    sinceKill.start();
    if (hardKill)
        program_.server().kill();
    else
        program_.server().stop();
    // Without this wait a quick restart could find isServerConnected() still true from the old
    // link, and the wait for the reconnection would pass at once.
    if (!waitFor([app] { return !app->isServerConnected(); }, 10000, QStringLiteral("the link loss")))
        return false;
    cycle.lostAfterMs = sinceKill.elapsed();
    // The server stays away this long, whatever the program does meanwhile.
    const qint64 left = downMs - sinceKill.elapsed();
    // The down time counts from the kill: with downMs 900 and the loss seen after 40 ms, 860 ms
    // remain; with downMs 0 nothing remains and the restart follows at once.
    if (left > 0)
        QTest::qWait(int(left));
    if (!program_.server().restart()) {
        error_ = QStringLiteral("restart %1: %2").arg(cycle.index).arg(program_.server().errorString());
        return false;
    }
    if (whileAway && !whileAway())
        return false;
    if (!waitFor([app] { return app->isServerConnected(); }, 15000, QStringLiteral("the reconnection")))
        return false;
    cycle.backAfterMs = sinceKill.elapsed();

    cycle.residentKiB = residentKiB();
    cycle.heapKiB = heapKiB();
    // A snapshot taken once the link is back; answers still pending are booked later and do not
    // change this record.
    cycle.requests = cycleShare_;
    cycle.journalRows = 0;
    for (const auto& journal : std::as_const(journals_))
        cycle.journalRows += journal ? journal->count() : 0;
    cycle.allClient = program_.statistic()->allClient();
    cycles_.append(cycle);
    return true;
}

bool ServerRestartSoak::cycle(bool hardKill, int downMs, int upMs)
{
    cycleShare_ = Requests();
    // The guard is at work: a touch now and then, as the scene reports every action.
    program_.app()->updateSessionTime();
    QTest::qWait(upMs);
    Cycle cycle;
    return killAndRestart(hardKill, downMs, cycle, {});
}

bool ServerRestartSoak::stopStream()
{
    const QJsonObject stream =
        program_.server().control(QStringLiteral("/control/passage_stream"), {{"stop", true}});
    // A reply without "running" counts as still running here, while start() reads the same gap as
    // not started, so a failed call is an error in both.
    if (stream.value(QLatin1String("running")).toBool(true)) {
        error_ = QStringLiteral("the passage stream did not stop: %1").arg(program_.server().errorString());
        return false;
    }
    return true;
}

QJsonObject ServerRestartSoak::guardPasses(const QString& direction)
{
    // The first checkpoint of the first column, so that the event appears in the journal that
    // changeWhileAway() searches. Needs the list filled by start().
    const QList<QUuid> checkPoints = journals_.first()->checkPointIds();
    return program_.server().control(
        QStringLiteral("/control/passage"),
        {{"client_id", guard_.value(QLatin1String("client_id"))},
         {"check_point_id",
          checkPoints.isEmpty() ? QString() : checkPoints.first().toString(QUuid::WithoutBraces)},
         {"direction", direction}});
}

bool ServerRestartSoak::changeWhileAway(int downMs)
{
    // A passage streamed after the reconnection could notify the program and bring the hidden one
    // along, so the stream must end before the kill.
    if (!stopStream())
        return false;
    const QString inward = guardPasses(QStringLiteral("in")).value(QLatin1String("id")).toString();
    if (inward.isEmpty()) {
        error_ = QStringLiteral("inward passage: %1").arg(program_.server().errorString());
        return false;
    }
    // Everything up to here has reached the program before the server goes.
    if (!waitFor([this, inward] { return journals_.first()->indexOfKey(inward) >= 0; }, 10000,
                 QStringLiteral("the inward passage in the journal")) ||
        !waitFor([this] { return isQuiet(); }, 10000, QStringLiteral("the quiet after the inward passage")))
        return false;
    cycleShare_ = Requests();
    VezudedeQmlApp* app = program_.app();
    Cycle cycle;
    return killAndRestart(true, downMs, cycle, [this, app] {
        const QJsonObject row = guardPasses(QStringLiteral("out"));
        awayEventId_ = row.value(QLatin1String("id")).toString();
        if (awayEventId_.isEmpty()) {
            error_ = QStringLiteral("outward passage: %1").arg(program_.server().errorString());
            return false;
        }
        // Asked after the passage is recorded: a link already up could have carried its
        // notification.
        if (app->isServerConnected()) {
            error_ = QStringLiteral("the program was back before the passage");
            return false;
        }
        return true;
    });
}

bool ServerRestartSoak::finish()
{
    if (!stopStream())
        return false;
    // The pump stops before the wait, or new ids would keep entering pending_. It is null when
    // start() failed before creating it.
    if (pump_)
        pump_->stop();
    if (!waitFor([this] { return pending_.isEmpty(); }, requestsSettleMs,
                 QStringLiteral("an answer to every pumped request")))
        return false;
    return waitFor([this] { return isQuiet(); }, 15000,
                   QStringLiteral("the end of the program's own requests"));
}

bool ServerRestartSoak::isQuiet() const
{
    for (const auto& journal : std::as_const(journals_)) {
        if (journal->isLoading() || journal->pendingRowRequests() > 0)
            return false;
    }
    // An update due but not yet sent counts as activity too, or the gap before its request would
    // pass for quiet.
    const VaroClientLocationStatistic* statistic = program_.statistic();
    return !statistic->isRequestActive() && !statistic->isNeedSendUpdate();
}

QList<CheckPointJournalApiModel*> ServerRestartSoak::journals() const
{
    QList<CheckPointJournalApiModel*> list;
    for (const auto& journal : journals_)
        list.append(journal.data());
    return list;
}

QVariantMap ServerRestartSoak::counts(const QObject* statistic)
{
    QVariantMap values;
    // Starting at propertyOffset() leaves out inherited properties such as objectName, and using
    // the static meta-object gives two instances the same keys to compare.
    const QMetaObject* meta = &VaroClientLocationStatistic::staticMetaObject;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        values.insert(QString::fromLatin1(meta->property(i).name()), meta->property(i).read(statistic));
    return values;
}

QList<QVariantMap> ServerRestartSoak::rows(const CheckPointJournalApiModel* journal)
{
    QList<QVariantMap> list;
    for (int row = 0; row < journal->count(); ++row)
        list.append(journal->get(row));
    return list;
}

qint64 ServerRestartSoak::residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // From "VmRSS:  123456 kB" the six characters of the label are cut, and the first word of
        // the rest gives 123456.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 ServerRestartSoak::heapKiB()
{
    // hblkhd adds the blocks that malloc maps directly, which uordblks leaves out. Dividing after
    // the sum rounds down once: 2,024,288 bytes give 1976.
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}
