/*
 * Maps the service settings JSON onto the workstation's members. The base class calls
 * applyJsonSettings() for each load answer or notification with settings; it reads key after key
 * and passes each value to the setter that property writes use as well. Three parts of the JSON go
 * to sub-objects, which keep and announce their own values. The members change one after another,
 * so code that needs a consistent set should wait for settingsApplied().
 */
#include "varovezudedeapisettings.h"

#include "jsonsettingsreader.h"
#include "propertysetter.h"

VaroVezudedeApiSettings::VaroVezudedeApiSettings(QObject* parent)
    : VaroBaseApiServiceSettings(parent)
{
    // The sub-objects are children of this object and are deleted with it. They exist before any
    // JSON can arrive, so applyJsonSettings() uses them without a null check.
    guestSettings_ = new VaroGuestSettings(this);
    eventJournalSettings_ = new VaroEventJournalSettings(this);
    clientBuildInSettings_ = new VaroClientBuildInSettings(this);
}

void VaroVezudedeApiSettings::setBuildingId(const QUuid& value)
{
    // This and the setters below change the local value only; nothing is sent to the server, and
    // the next load that carries the key overwrites it.
    varo::setProperty(this, buildingId_, value, &VaroVezudedeApiSettings::buildingIdChanged);
}

void VaroVezudedeApiSettings::setZoneId(const QUuid& value)
{
    varo::setProperty(this, zoneId_, value, &VaroVezudedeApiSettings::zoneIdChanged);
}

void VaroVezudedeApiSettings::setCheckPointIdList(const QList<QUuid>& value)
{
    // The list is replaced as a whole, not merged with the old one.
    varo::setProperty(this, checkPointIdList_, value, &VaroVezudedeApiSettings::checkPointIdListChanged);
}

void VaroVezudedeApiSettings::setStatisticZoneIdList(const QList<QUuid>& value)
{
    varo::setProperty(this, statisticZoneIdList_, value,
                      &VaroVezudedeApiSettings::statisticZoneIdListChanged);
}

void VaroVezudedeApiSettings::setMaxSessionTimeout(int value)
{
    // The number is stored as given, with no range check; the same holds for the other integer
    // setters.
    varo::setProperty(this, maxSessionTimeout_, value, &VaroVezudedeApiSettings::maxSessionTimeoutChanged);
}

void VaroVezudedeApiSettings::setDefaultPageTimeoutMs(int value)
{
    varo::setProperty(this, defaultPageTimeoutMs_, value,
                      &VaroVezudedeApiSettings::defaultPageTimeoutMsChanged);
}

void VaroVezudedeApiSettings::setIsHideCursor(bool value)
{
    varo::setProperty(this, isHideCursor_, value, &VaroVezudedeApiSettings::isHideCursorChanged);
}

void VaroVezudedeApiSettings::setScreen(int value)
{
    varo::setProperty(this, screen_, value, &VaroVezudedeApiSettings::screenChanged);
}

void VaroVezudedeApiSettings::setIsFullScreen(bool value)
{
    varo::setProperty(this, isFullScreen_, value, &VaroVezudedeApiSettings::isFullScreenChanged);
}

void VaroVezudedeApiSettings::setDefaultPageIndex(int value)
{
    varo::setProperty(this, defaultPageIndex_, value, &VaroVezudedeApiSettings::defaultPageIndexChanged);
}

void VaroVezudedeApiSettings::setIsAcceptClose(bool value)
{
    varo::setProperty(this, isAcceptClose_, value, &VaroVezudedeApiSettings::isAcceptCloseChanged);
}

void VaroVezudedeApiSettings::setHasReaders(bool value)
{
    varo::setProperty(this, hasReaders_, value, &VaroVezudedeApiSettings::hasReadersChanged);
}

void VaroVezudedeApiSettings::setButton1Disabled(bool value)
{
    varo::setProperty(this, button1Disabled_, value, &VaroVezudedeApiSettings::button1DisabledChanged);
}

void VaroVezudedeApiSettings::setButton2Disabled(bool value)
{
    varo::setProperty(this, button2Disabled_, value, &VaroVezudedeApiSettings::button2DisabledChanged);
}

void VaroVezudedeApiSettings::setButton3Disabled(bool value)
{
    varo::setProperty(this, button3Disabled_, value, &VaroVezudedeApiSettings::button3DisabledChanged);
}

void VaroVezudedeApiSettings::setButton4Disabled(bool value)
{
    varo::setProperty(this, button4Disabled_, value, &VaroVezudedeApiSettings::button4DisabledChanged);
}

void VaroVezudedeApiSettings::setDefaultCheckPointId(const QUuid& value)
{
    varo::setProperty(this, defaultCheckPointId_, value,
                      &VaroVezudedeApiSettings::defaultCheckPointIdChanged);
}

void VaroVezudedeApiSettings::setCanOpenCheckPointByPinCode(bool value)
{
    varo::setProperty(this, canOpenCheckPointByPinCode_, value,
                      &VaroVezudedeApiSettings::canOpenCheckPointByPinCodeChanged);
}

void VaroVezudedeApiSettings::applyJsonSettings(const QJsonObject& json)
{
    // The base class takes "service_id" and "title"; without this call they would no longer follow
    // the server.
    VaroBaseApiServiceSettings::applyJsonSettings(json);
    // Each read gets the current member as its fallback. With {"screen": 1}, screen_ becomes 1
    // while buildingId_, zoneId_ and the rest are set to the values they already have.
    setBuildingId(JsonSettingsReader::readUuid(json, QStringLiteral("building_id"), buildingId_));
    setZoneId(JsonSettingsReader::readUuid(json, QStringLiteral("zone_id"), zoneId_));
    // The server has to send the full list: a list with one new ID drops the IDs held before.
    setCheckPointIdList(
        JsonSettingsReader::readUuidList(json, QStringLiteral("check_point_id_list"), checkPointIdList_));
    setStatisticZoneIdList(JsonSettingsReader::readUuidList(json, QStringLiteral("statistic_zone_id_list"),
                                                            statisticZoneIdList_));
    setMaxSessionTimeout(
        JsonSettingsReader::readInt(json, QStringLiteral("max_session_timeout"), maxSessionTimeout_));
    setDefaultPageTimeoutMs(
        JsonSettingsReader::readInt(json, QStringLiteral("default_page_timeout_ms"), defaultPageTimeoutMs_));
    setIsHideCursor(JsonSettingsReader::readBool(json, QStringLiteral("is_hide_cursor"), isHideCursor_));
    setScreen(JsonSettingsReader::readInt(json, QStringLiteral("screen"), screen_));
    setIsFullScreen(JsonSettingsReader::readBool(json, QStringLiteral("is_full_screen"), isFullScreen_));
    setDefaultPageIndex(
        JsonSettingsReader::readInt(json, QStringLiteral("default_page_index"), defaultPageIndex_));
    setIsAcceptClose(JsonSettingsReader::readBool(json, QStringLiteral("is_accept_close"), isAcceptClose_));
    setHasReaders(JsonSettingsReader::readBool(json, QStringLiteral("has_readers"), hasReaders_));
    // Each button has its own key, so the server can change one without touching the other three.
    setButton1Disabled(
        JsonSettingsReader::readBool(json, QStringLiteral("button1_disabled"), button1Disabled_));
    setButton2Disabled(
        JsonSettingsReader::readBool(json, QStringLiteral("button2_disabled"), button2Disabled_));
    setButton3Disabled(
        JsonSettingsReader::readBool(json, QStringLiteral("button3_disabled"), button3Disabled_));
    setButton4Disabled(
        JsonSettingsReader::readBool(json, QStringLiteral("button4_disabled"), button4Disabled_));
    setDefaultCheckPointId(
        JsonSettingsReader::readUuid(json, QStringLiteral("default_check_point_id"), defaultCheckPointId_));
    setCanOpenCheckPointByPinCode(JsonSettingsReader::readBool(
        json, QStringLiteral("can_open_check_point_by_pin_code"), canOpenCheckPointByPinCode_));
    // This sub-object keeps its value for an absent key, so an empty object changes nothing and no
    // check for "guest_settings" is needed.
    guestSettings_->applyJson(JsonSettingsReader::readObject(json, QStringLiteral("guest_settings")));
    // Its applyJson() also falls back to current values, so it too can be called without a check.
    eventJournalSettings_->applyJson(
        JsonSettingsReader::readObject(json, QStringLiteral("event_journal_settings")));
    // Unlike the two above, this sub-object replaces all its values with what it is given. Without
    // the check, settings that lack this key could clear them; an empty object sent on purpose
    // still does.
    if (json.contains(QStringLiteral("client_build_in_settings")))
        clientBuildInSettings_->applyJson(
            JsonSettingsReader::readObject(json, QStringLiteral("client_build_in_settings")));
}
