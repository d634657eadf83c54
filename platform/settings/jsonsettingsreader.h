#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

// Reads typed values out of a settings object sent by the server. A key that is absent leaves the current
// value; a value of the wrong type is logged and leaves it too, so that one bad entry never resets the
// others. Numbers may come as JSON numbers or decimal text, flags as JSON booleans, 0/1 or "true"/"false",
// identifiers as text with or without braces.
class JsonSettingsReader
{
public:
    static int readInt(const QJsonObject& json, const QString& key, int current);
    static bool readBool(const QJsonObject& json, const QString& key, bool current);
    static QString readString(const QJsonObject& json, const QString& key, const QString& current);
    static QUuid readUuid(const QJsonObject& json, const QString& key, const QUuid& current);
    static QList<QUuid> readUuidList(const QJsonObject& json, const QString& key,
                                     const QList<QUuid>& current);
    // The object under key; an empty object when it is absent or not an object (logged).
    static QJsonObject readObject(const QJsonObject& json, const QString& key);
};
