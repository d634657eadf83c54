/*
 * Keeps one JSON object unparsed and replaces it whole with each applyJson().
 */
#include "varoclientbuildinsettings.h"

#include "propertysetter.h"

VaroClientBuildInSettings::VaroClientBuildInSettings(QObject* parent)
    : QObject(parent)
{}

QVariant VaroClientBuildInSettings::value(const QString& key, const QVariant& defaultValue) const
{
    // A key stored as null counts as present, so the default is not used.
    return values_.contains(key) ? values_.value(key).toVariant() : defaultValue;
}

void VaroClientBuildInSettings::applyJson(const QJsonObject& json)
{
    varo::setProperty(this, values_, json, &VaroClientBuildInSettings::valuesChanged);
}
