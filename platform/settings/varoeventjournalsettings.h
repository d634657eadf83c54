#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUuid>

// The journal part of the service settings ("event_journal_settings"): how long a journal event stays
// highlighted (seconds), how many rows the journal holds and whether the statistics view is shown.
class VaroEventJournalSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        int maxEventTimeout READ maxEventTimeout WRITE setMaxEventTimeout NOTIFY maxEventTimeoutChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(
        bool isShowStatistic READ isShowStatistic WRITE setIsShowStatistic NOTIFY isShowStatisticChanged)
public:
    explicit VaroEventJournalSettings(QObject* parent = nullptr);

    int maxEventTimeout() const { return maxEventTimeout_; }
    int limit() const { return limit_; }
    bool isShowStatistic() const { return isShowStatistic_; }

    void setMaxEventTimeout(int value);
    void setLimit(int value);
    void setIsShowStatistic(bool value);

    // Takes the values of a settings object; keys that are absent keep their values, values of a wrong type
    // are logged and ignored.
    void applyJson(const QJsonObject& json);

signals:
    void maxEventTimeoutChanged();
    void limitChanged();
    void isShowStatisticChanged();

private:
    int maxEventTimeout_ = 30;
    int limit_ = 50;
    bool isShowStatistic_ = true;
};
