#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>

class PassageSimulator;
class QTimer;
class Store;

// A stream of passages at the turnstiles of the demo post's building, evenly spread at a chosen rate, for the
// demo and for load tests of the journal: people outside come in, people inside go out, now and then a card
// is refused, a visitor passes on a temporary card or somebody carries goods out. Each passage goes through
// PassageSimulator, so the journal, the places and the notifications are those of a real one.
//
// Control path: {"rate" (passages per second, default 2, at most 200), "count" (0 = until stopped, default
// 0), "check_point_id" (a list; default the building's turnstiles), "stop": true (ends the stream)}. One
// stream runs at a time; a new one replaces it. Answers the stream's state: {"running", "rate", "count",
// "sent", "refused", "temporary", "tangible"}.
//
// A stream without end is kept in the store: a server restarted on the same store goes on with it, as the
// turnstiles of a real building keep being passed while their server restarts.
class PassageStream : public QObject
{
    Q_OBJECT
public:
    PassageStream(Store* store, PassageSimulator* passages, QObject* parent = nullptr);

    ApiResult control(const ApiCall& call);

private:
    void start(double rate, int count, const QStringList& checkPoints);
    void stop();
    void resume();
    void onTick();
    void passOne();
    QJsonObject state() const;

    Store* store_;
    PassageSimulator* passages_;
    QTimer* timer_;
    QElapsedTimer elapsed_;
    QStringList checkPoints_;
    QStringList people_;
    double rate_ = 0;
    int count_ = 0;
    int sent_ = 0;
    int refused_ = 0;
    int temporary_ = 0;
    int tangible_ = 0;
};
