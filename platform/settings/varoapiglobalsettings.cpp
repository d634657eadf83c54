/*
 * Holds the server's settings as one JSON object, where each section is itself an object of keys,
 * and answers typed lookups from it. A load replaces the whole object through
 * applyLoadedSettings(); a notification replaces it, edits one key, or starts a load. All these
 * paths end in setValues(), the one place that writes values_ and names valuesChanged(). Only a
 * finished load calls setLoaded(), so a notification leaves isLoaded() and a pending retry as they
 * were.
 */
#include "varoapiglobalsettings.h"

#include "propertysetter.h"

#include <QDebug>
#include <QTimer>
#include <QUrlQuery>

const QString VaroApiGlobalSettings::changeNotification = QStringLiteral("global_settings_changed");

VaroApiGlobalSettings::VaroApiGlobalSettings(QObject* parent)
    : VaroBaseApiSettings(QStringLiteral("global settings"), QStringLiteral("an object of sections"), parent)
{
    subscribeToNotification(changeNotification);
}

VaroApiGlobalSettings* VaroApiGlobalSettings::globalInstance()
{
    static VaroApiGlobalSettings* settings = [] {
        // Created without a parent and not deleted here, so the shared object lives until the
        // process ends.
        auto* created = new VaroApiGlobalSettings();
        // The first load waits for the event loop, so that creating the object never blocks.
        QTimer::singleShot(0, created, [created] { created->load(); });
        return created;
    }();
    return settings;
}

QVariant VaroApiGlobalSettings::value(const QString& section, const QString& key,
                                      const QVariant& defaultValue) const
{
    // A missing section reads as an empty object, so it ends in the default just like a missing
    // key.
    const QJsonValue stored = values_.value(section).toObject().value(key);
    if (stored.isUndefined() || stored.isNull())
        return defaultValue;
    QVariant result = stored.toVariant();
    if (!defaultValue.isValid())
        return result;
    if (result.metaType() != defaultValue.metaType()) {
        // convert() changes the variant in place, even when it fails; working on a copy keeps the
        // stored value for the warning below.
        QVariant converted = result;
        // Text to a number must be all digits; QVariant's own conversion would turn "abc" into 0.
        bool ok = converted.convert(defaultValue.metaType());
        if (ok && result.metaType().id() == QMetaType::QString &&
            (defaultValue.metaType().id() == QMetaType::Int ||
             defaultValue.metaType().id() == QMetaType::LongLong ||
             defaultValue.metaType().id() == QMetaType::Double))
            result.toString().trimmed().toDouble(&ok);
        if (!ok) {
            qWarning().noquote()
                << QStringLiteral("global settings: [%1] %2 = %3 does not fit the expected %4; using %5")
                       .arg(section, key, result.toString(), QString::fromLatin1(defaultValue.typeName()),
                            defaultValue.toString());
            return defaultValue;
        }
        return converted;
    }
    return result;
}

bool VaroApiGlobalSettings::load()
{
    return sendLoadRequest(createApiUrl(QStringLiteral("global_settings"), QUrlQuery()));
}

void VaroApiGlobalSettings::applyLoadedSettings(const QJsonObject& settings)
{
    // The values go in before setLoaded(), so a handler of isLoadedChanged() already reads the new
    // ones.
    setValues(settings);
    setLoaded();
}

void VaroApiGlobalSettings::processNotification(const QString& name, const QJsonObject& data)
{
    if (name != changeNotification)
        return;
    if (data.value(QStringLiteral("settings")).isObject()) {
        setValues(data.value(QStringLiteral("settings")).toObject());
        return;
    }
    const QString section = data.value(QStringLiteral("section")).toString();
    const QString key = data.value(QStringLiteral("key")).toString();
    // Without both names there is no telling which entry changed, so everything is fetched again.
    if (section.isEmpty() || key.isEmpty()) {
        load();
        return;
    }
    // The change is made on a copy, which leaves values_ as the old state for setValues() to set
    // against the new one.
    QJsonObject values = values_;
    QJsonObject entries = values.value(section).toObject();
    const QJsonValue value = data.value(QStringLiteral("value"));
    // Null or absent means the key is gone, and value() falls back to the caller's default again.
    if (value.isUndefined() || value.isNull())
        entries.remove(key);
    else
        entries.insert(key, value);
    // entries is a copy of the section, so it must be put back; this also creates a section that
    // did not exist yet.
    values.insert(section, entries);
    setValues(values);
}

void VaroApiGlobalSettings::setValues(const QJsonObject& values)
{
    varo::setProperty(this, values_, values, &VaroApiGlobalSettings::valuesChanged);
}
