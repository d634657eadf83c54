/*
 * Reads one parameter at a time out of the call's JSON params and converts it on demand, so a
 * missing or unusable value becomes an empty, null, false or fallback result instead of an error.
 */
#include "apicall.h"

#include <QJsonArray>

bool ApiCall::has(const QString& key) const
{
    return params.contains(key) && !params.value(key).isNull() && !params.value(key).isUndefined();
}

QString ApiCall::text(const QString& key) const
{
    const QJsonValue value = params.value(key);
    if (value.isString())
        return value.toString();
    // Seventeen significant digits let a double survive the trip through text, and 42 still comes
    // out as "42".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

QUuid ApiCall::uuid(const QString& key) const
{
    return QUuid::fromString(text(key).trimmed());
}

qint64 ApiCall::integer(const QString& key, qint64 fallback) const
{
    const QJsonValue value = params.value(key);
    if (value.isDouble())
        return qint64(value.toDouble());
    bool ok = false;
    // The text "12.5" is not a whole number and yields the fallback, while a JSON 12.5 was already
    // cut to 12 above.
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok ? number : fallback;
}

bool ApiCall::flag(const QString& key) const
{
    const QJsonValue value = params.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    const QString textValue = value.toString().trimmed().toLower();
    return textValue == QLatin1String("true") || textValue == QLatin1String("1");
}

QJsonObject ApiCall::object(const QString& key) const
{
    return params.value(key).toObject();
}
