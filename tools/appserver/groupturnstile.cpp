/*
 * Keeps one repeating timer per passing group, and each tick puts one member through the passage
 * simulator. Progress is kept in the group's counters in the store, not here, so passages reported
 * by other means count towards the target as well. A timer ends when the target is reached, the
 * group disappears, a passage fails or stop() is called.
 */
#include "groupturnstile.h"

#include "changenotifier.h"
#include "passagesimulator.h"
#include "store.h"

#include <QDebug>
#include <QTimer>

GroupTurnstile::GroupTurnstile(Store* store, WebSocketHub* hub, QObject* parent)
    : QObject(parent)
    , store_(store)
    , hub_(hub)
{}

void GroupTurnstile::setIntervalMs(int ms)
{
    // Timers already in the map get the new interval too, not just those started later.
    intervalMs_ = qBound(10, ms, 60000);
    for (QTimer* timer : std::as_const(timers_))
        timer->setInterval(intervalMs_);
}

void GroupTurnstile::setAutomatic(bool automatic)
{
    automatic_ = automatic;
    // Paused timers stay in the map, so isRunning() still holds for their groups and switching
    // back resumes them.
    for (QTimer* timer : std::as_const(timers_)) {
        if (automatic_)
            timer->start();
        else
            timer->stop();
    }
}

// With 20 announced and 15 entered, the target is 20 inward and 15 outward.
int GroupTurnstile::target(const QString& groupId, bool inward) const
{
    const QJsonObject group = store_->one(
        QStringLiteral("SELECT guest_count, real_count FROM guest_group WHERE id = ?"), {groupId});
    const int announced = group.value(QLatin1String("guest_count")).toInt();
    const int entered = group.value(QLatin1String("real_count")).toInt();
    // Outward only those who came in; a group let in without counting leaves with its announced size.
    return inward || entered == 0 ? announced : entered;
}

void GroupTurnstile::start(const QString& groupId, bool inward)
{
    // Starting a group again drops its earlier timer, so it never has two at once.
    stop(groupId);
    auto* timer = new QTimer(this);
    timer->setInterval(intervalMs_);
    connect(timer, &QTimer::timeout, this, [this, groupId, inward] { step(groupId, inward); });
    timers_.insert(groupId, timer);
    if (automatic_)
        timer->start();
}

void GroupTurnstile::stop(const QString& groupId)
{
    // deleteLater() is needed because step() calls this from within the timer's own timeout.
    if (QTimer* timer = timers_.take(groupId))
        timer->deleteLater();
}

void GroupTurnstile::step(const QString& groupId, bool inward)
{
    // The column name cannot be bound as a parameter, so it is inserted as one of two fixed texts.
    const QString counter = inward ? QStringLiteral("real_count") : QStringLiteral("real_exit_count");
    const QJsonObject group = store_->one(
        QStringLiteral("SELECT %1 AS n, check_point_id FROM guest_group WHERE id = ?").arg(counter),
        {groupId});
    if (group.isEmpty()) {
        stop(groupId);
        return;
    }
    const int goal = target(groupId, inward);
    // A group already at its target passes nobody more and goes straight to the completion check.
    if (group.value(QLatin1String("n")).toInt() < goal) {
        ApiCall call;
        call.method = QStringLiteral("passage");
        call.params = QJsonObject{{"guest_group_id", groupId},
                                  {"check_point_id", group.value(QLatin1String("check_point_id"))},
                                  {"direction", inward ? "in" : "out"}};
        const ApiResult result = PassageSimulator(store_, hub_).pass(call);
        if (result.isError()) {
            qWarning().noquote() << "group turnstile stopped:" << result.errorMessage();
            stop(groupId);
            return;
        }
        ChangeNotifier(store_, hub_).guestGroupChanged(groupId);
    }
    const int passed =
        store_->one(QStringLiteral("SELECT %1 AS n FROM guest_group WHERE id = ?").arg(counter), {groupId})
            .value(QLatin1String("n"))
            .toInt();
    if (passed >= goal) {
        // Stopped before the handler runs, so a timer the handler starts for the same group is not
        // removed here.
        stop(groupId);
        if (whenFull_)
            whenFull_(groupId, inward);
    }
}
