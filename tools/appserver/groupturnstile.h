#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;
class Store;
class WebSocketHub;

// The group gate's turnstile while a guest group passes: once an entry or exit has started, one member passes
// every interval (a journal row with "guest_group_id" and the group's rising "guest_group_real_count", and
// "guest_groups_changed" so that the counts follow), until the group is through: the announced head count
// inward, everyone who came in outward. Then whenFull() is called, which ends the entry or exit.
// A stopped or ended passage stops its turnstile. With automatic passing off, members pass only when a test
// reports them (POST /control/passage with "guest_group_id").
class GroupTurnstile : public QObject
{
    Q_OBJECT
public:
    using FullHandler = std::function<void(const QString& groupId, bool inward)>;

    GroupTurnstile(Store* store, WebSocketHub* hub, QObject* parent = nullptr);

    void setWhenFull(FullHandler handler) { whenFull_ = std::move(handler); }

    void start(const QString& groupId, bool inward);
    void stop(const QString& groupId);
    bool isRunning(const QString& groupId) const { return timers_.contains(groupId); }
    QStringList runningGroups() const { return timers_.keys(); }

    int intervalMs() const { return intervalMs_; }
    void setIntervalMs(int ms);
    bool isAutomatic() const { return automatic_; }
    void setAutomatic(bool automatic);

    // How many must pass in that direction for the group to be through.
    int target(const QString& groupId, bool inward) const;

private:
    void step(const QString& groupId, bool inward);

    Store* store_;
    WebSocketHub* hub_;
    FullHandler whenFull_;
    QHash<QString, QTimer*> timers_;
    int intervalMs_ = 800;
    bool automatic_ = true;
};
