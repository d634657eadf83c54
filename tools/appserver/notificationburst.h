#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QObject>

class QTimer;
class WebSocketHub;

// A burst of server notifications spread evenly over a time span, for load tests of the workstation's
// notification handling. Control path: {"items": [{"name", "data"}...] | "name" + "data", "count" (default
// 10000), "duration_ms" (default 1000)}; the items are sent in turn. The answer comes at once; the burst runs
// on the event loop and ends by itself. It logs how many notifications went out and how long that took.
class NotificationBurst : public QObject
{
    Q_OBJECT
public:
    static ApiResult start(WebSocketHub* hub, const ApiCall& call);

private:
    NotificationBurst(WebSocketHub* hub, const QJsonArray& items, int count, int durationMs);
    void onTick();

    WebSocketHub* hub_;
    QJsonArray items_;
    int count_;
    int durationMs_;
    int sent_ = 0;
    int delivered_ = 0;
    QElapsedTimer elapsed_;
    QTimer* timer_;
};
