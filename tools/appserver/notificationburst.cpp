/*
 * Sends a paced series of notifications through the hub from the Qt event loop. start() validates
 * and clamps the request, creates the object on the heap and answers; from then on a timer drives
 * onTick(), which catches up with a schedule computed from elapsed time. The object is a child of
 * the hub, so it cannot outlive it, and it deletes itself after the last notification.
 */
#include "notificationburst.h"

#include "websockethub.h"

#include <QJsonObject>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int tickMs = 5;
constexpr int maxCount = 1000000;
} // namespace

ApiResult NotificationBurst::start(WebSocketHub* hub, const ApiCall& call)
{
    QJsonArray items = call.params.value(QLatin1String("items")).toArray();
    // The single name and data pair counts only when items is absent or empty.
    if (items.isEmpty() && call.has(QStringLiteral("name")))
        items.append(QJsonObject{{"name", call.text(QStringLiteral("name"))},
                                 {"data", call.object(QStringLiteral("data"))}});
    for (const QJsonValue& item : std::as_const(items)) {
        if (item.toObject().value(QLatin1String("name")).toString().isEmpty())
            return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                      QStringLiteral("У каждого уведомления должно быть имя (name)"));
    }
    if (items.isEmpty())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("Не указаны уведомления (items или name)"));
    const int count = int(std::clamp<qint64>(call.integer(QStringLiteral("count"), 10000), 1, maxCount));
    const int durationMs =
        int(std::clamp<qint64>(call.integer(QStringLiteral("duration_ms"), 1000), 0, 600000));
    new NotificationBurst(hub, items, count, durationMs);
    return ApiResult::success(QJsonObject{{"count", count}, {"duration_ms", durationMs}});
}

NotificationBurst::NotificationBurst(WebSocketHub* hub, const QJsonArray& items, int count, int durationMs)
    : QObject(hub)
    , hub_(hub)
    , items_(items)
    , count_(count)
    , durationMs_(durationMs)
    , timer_(new QTimer(this))
{
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &NotificationBurst::onTick);
    elapsed_.start();
    timer_->start(tickMs);
    // The first tick runs inside the constructor, so with a duration of 0 the whole burst leaves
    // before start() returns; deleteLater() merely queues the deletion, which keeps the object
    // valid until then.
    onTick();
}

void NotificationBurst::onTick()
{
    // Late ticks lose nothing, because the target comes from the clock: 10000 over 1000 ms gives
    // 10000 * 5 / 1000 + 1 = 51 due at 5 ms. Zero duration is split off to avoid dividing by it.
    const qint64 due =
        durationMs_ == 0 ? count_ : std::min<qint64>(count_, count_ * elapsed_.elapsed() / durationMs_ + 1);
    while (sent_ < due) {
        const QJsonObject item = items_.at(sent_ % items_.size()).toObject();
        delivered_ += hub_->notify(item.value(QLatin1String("name")).toString(),
                                   item.value(QLatin1String("data")).toObject());
        ++sent_;
    }
    if (sent_ >= count_) {
        timer_->stop();
        qInfo().noquote() << QStringLiteral("notification burst: %1 sent, %2 delivered in %3 ms")
                                 .arg(sent_)
                                 .arg(delivered_)
                                 .arg(elapsed_.elapsed());
        deleteLater();
    }
}
