/*
 * Each scalar and list reader is a thin call to one template that pairs a C++ type with a field
 * kind and leaves the conversion to castVariant(). The caller's current value is the fallback, so
 * a partial object can be laid over existing settings key by key. Nested objects are fetched
 * separately, without a fallback.
 */
#include "jsonsettingsreader.h"

#include "variantops.h"

#include <QDebug>
#include <QJsonDocument>

namespace {
// T must be the type that castVariant() yields for the given kind: value<T>() at the end returns a
// default T, with no warning, if the variant cannot be turned into it.
template <typename T>
T read(const QJsonObject& json, const QString& key, const T& current, ks::FieldType type)
{
    const auto it = json.constFind(key);
    if (it == json.constEnd())
        return current;
    // Null is settled by kind before any conversion: with null, a current number 5 stays 5, while
    // a current text "abc" becomes empty.
    if (it->isNull()) {
        // An explicit null clears an identifier or a list; a number or a flag keeps its value.
        if (type == ks::UuidField || type == ks::UuidListField || type == ks::StringField)
            return T();
        return current;
    }
    const QVariant value = ks::variantops::castVariant(it->toVariant(), type, false, QString(), QString());
    if (!value.isValid()) {
        // The value is wrapped in an object with its key because a QJsonDocument takes only an
        // object or an array at its root.
        qWarning().noquote()
            << QStringLiteral("settings from the server: \"%1\" = %2 is not of the expected kind; "
                              "the value stays")
                   .arg(key, QString::fromUtf8(
                                 QJsonDocument(QJsonObject{{key, *it}}).toJson(QJsonDocument::Compact)));
        return current;
    }
    return value.value<T>();
}
} // namespace

int JsonSettingsReader::readInt(const QJsonObject& json, const QString& key, int current)
{
    return read<int>(json, key, current, ks::IntegerField);
}

bool JsonSettingsReader::readBool(const QJsonObject& json, const QString& key, bool current)
{
    return read<bool>(json, key, current, ks::FlagField);
}

QString JsonSettingsReader::readString(const QJsonObject& json, const QString& key, const QString& current)
{
    return read<QString>(json, key, current, ks::StringField);
}

QUuid JsonSettingsReader::readUuid(const QJsonObject& json, const QString& key, const QUuid& current)
{
    return read<QUuid>(json, key, current, ks::UuidField);
}

QList<QUuid> JsonSettingsReader::readUuidList(const QJsonObject& json, const QString& key,
                                              const QList<QUuid>& current)
{
    return read<QList<QUuid>>(json, key, current, ks::UuidListField);
}

QJsonObject JsonSettingsReader::readObject(const QJsonObject& json, const QString& key)
{
    // Absent and null are both normal and give an empty object silently; only another type is
    // logged.
    const auto it = json.constFind(key);
    if (it == json.constEnd() || it->isNull())
        return {};
    if (!it->isObject()) {
        qWarning().noquote()
            << QStringLiteral("settings from the server: \"%1\" is not an object; ignored").arg(key);
        return {};
    }
    return it->toObject();
}
