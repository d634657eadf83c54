#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <functional>
#include <memory>

class CheckPointJournalApiModel;
class QTimer;
class SceneDriver;
class SceneProgram;

// A signed-in session of the real workstation (program objects and scene, in this process) under a stream of
// passages while the stand-in server is killed and started again, cycle after cycle, on the same store.
// Shared by the end-to-end test, which checks what the guard ends up with, and the benchmark, which prints
// the figures of each cycle.
//
// Besides the program's own traffic (journal rows, statistics, settings), a pump sends a "find_client"
// request over the server link every 100 ms and books its answer: the server's reply, or the link's own
// error reply (no connection, connection lost, time-out). Every wait is bounded; a failure leaves a text in
// errorString().
class ServerRestartSoak : public QObject
{
    Q_OBJECT
public:
    // Where the pump's requests went.
    struct Requests
    {
        int sent = 0;
        int server = 0;
        int noConnection = 0;
        int connectionLost = 0;
        int timeout = 0;
        int otherError = 0;
        // Answers to a request already answered: must stay 0.
        int duplicate = 0;
    };
    struct Cycle
    {
        int index = 0;
        bool hardKill = true;
        int downMs = 0;
        // From the kill until the program saw the link down, and until it was up again.
        qint64 lostAfterMs = 0;
        qint64 backAfterMs = 0;
        qint64 residentKiB = 0;
        qint64 heapKiB = 0;
        Requests requests; // this cycle's share
        int journalRows = 0;
        int allClient = 0;
    };

    explicit ServerRestartSoak(SceneProgram& program, QObject* parent = nullptr);
    ~ServerRestartSoak() override;

    // Signs the demo guard in by card, finds the journal columns, starts an endless passage stream (rate per
    // second) and the request pump.
    bool start(double passagesPerSecond);
    // One kill (SIGKILL, or SIGTERM when hardKill is false) and restart after downMs; returns once the
    // program has the link up again. The stream goes on by itself in the restarted server.
    bool cycle(bool hardKill, int downMs, int upMs);
    // Stops the stream, then one more kill and restart: the guard passes a turnstile inward while the link is
    // up, and outward once the server is back but before the program is, so that no notification tells the
    // program of it. False when the program was back first (or anything failed).
    bool changeWhileAway(int downMs);
    // The journal event of that outward passage, and its checkpoint.
    QString awayEventId() const { return awayEventId_; }
    // Stops the stream and the pump and waits until every pumped request is answered and the program's own
    // requests have ended.
    bool finish();

    // The cycle plan of the test and the benchmark: kills with their down times, a few of them gentle.
    static bool plannedHardKill(int index) { return index % 5 != 4; }
    static int plannedDownMs(int index);
    static int plannedUpMs(int index);

    QString errorString() const { return error_; }
    const QList<Cycle>& cycles() const { return cycles_; }
    Requests requests() const { return total_; }
    int pendingRequests() const { return int(pending_.size()); }
    QList<CheckPointJournalApiModel*> journals() const;
    // The server's operator session opened by the sign-in.
    QUuid sessionId() const { return sessionId_; }
    // Signed out or signed in again since start(): must stay false.
    bool isAuthorizationInterrupted() const { return authorizationChanges_ > 0; }
    // The statistics object's published counts by property name.
    static QVariantMap counts(const QObject* statistic);
    // Every row of a journal, newest first, as the scene reads them.
    static QList<QVariantMap> rows(const CheckPointJournalApiModel* journal);
    // Process memory now: resident, and the heap in use (malloc's count).
    static qint64 residentKiB();
    static qint64 heapKiB();

private:
    void sendRequest();
    bool stopStream();
    // No journal row or statistic asked for and not answered yet.
    bool isQuiet() const;
    QJsonObject guardPasses(const QString& direction);
    bool killAndRestart(bool hardKill, int downMs, Cycle& cycle, const std::function<bool()>& whileAway);
    void onResponce(const QUuid& requestId, const QJsonObject& reply);
    bool waitFor(const std::function<bool()>& condition, int timeoutMs, const QString& what);
    void book(Requests& into, const QJsonObject& reply);

    SceneProgram& program_;
    std::unique_ptr<SceneDriver> driver_;
    QList<QPointer<CheckPointJournalApiModel>> journals_;
    QTimer* pump_ = nullptr;
    QJsonObject guard_;
    QUuid sessionId_;
    QString error_;
    QString awayEventId_;
    QSet<QUuid> pending_;
    QSet<QUuid> answered_;
    Requests total_;
    Requests cycleShare_;
    QList<Cycle> cycles_;
    int authorizationChanges_ = 0;
    int reconnects_ = 0;
    int disconnects_ = 0;
};
