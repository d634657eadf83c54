/*
 * Holds three journal options, each with its own change signal. Both outside callers and
 * applyJson() go through the setters, so a change is announced the same way whichever side it
 * comes from.
 */
#include "varoeventjournalsettings.h"

#include "jsonsettingsreader.h"
#include "propertysetter.h"

VaroEventJournalSettings::VaroEventJournalSettings(QObject* parent)
    : QObject(parent)
{}

void VaroEventJournalSettings::setMaxEventTimeout(int value)
{
    varo::setProperty(this, maxEventTimeout_, value, &VaroEventJournalSettings::maxEventTimeoutChanged);
}

void VaroEventJournalSettings::setLimit(int value)
{
    varo::setProperty(this, limit_, value, &VaroEventJournalSettings::limitChanged);
}

void VaroEventJournalSettings::setIsShowStatistic(bool value)
{
    varo::setProperty(this, isShowStatistic_, value, &VaroEventJournalSettings::isShowStatisticChanged);
}

void VaroEventJournalSettings::applyJson(const QJsonObject& json)
{
    // Each read falls back to the current member: {"limit": 100} sets the limit and leaves the
    // other two alone.
    setMaxEventTimeout(
        JsonSettingsReader::readInt(json, QStringLiteral("max_event_timeout"), maxEventTimeout_));
    setLimit(JsonSettingsReader::readInt(json, QStringLiteral("limit"), limit_));
    setIsShowStatistic(
        JsonSettingsReader::readBool(json, QStringLiteral("is_show_statistic"), isShowStatistic_));
}
