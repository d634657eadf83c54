/*
 * Holds the default checkpoint for guest groups, set directly or from JSON through the same
 * setter.
 */
#include "varoguestsettings.h"

#include "jsonsettingsreader.h"
#include "propertysetter.h"

VaroGuestSettings::VaroGuestSettings(QObject* parent)
    : QObject(parent)
{}

void VaroGuestSettings::setDefaultGroupCheckPointId(const QUuid& value)
{
    varo::setProperty(this, defaultGroupCheckPointId_, value,
                      &VaroGuestSettings::defaultGroupCheckPointIdChanged);
}

void VaroGuestSettings::applyJson(const QJsonObject& json)
{
    // Passing the current ID as the fallback keeps it when the key is absent.
    setDefaultGroupCheckPointId(JsonSettingsReader::readUuid(
        json, QStringLiteral("default_group_check_point_id"), defaultGroupCheckPointId_));
}
