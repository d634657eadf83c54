/*
 * Converts values to JSON and assembles the envelopes of requests and replies.
 * variantToJsonValue() chooses the written form by the variant's exact type, and the request
 * classes use it for their parameters. The make functions add the protocol version and keep the
 * members that a reply must have, even when the caller has no value for them.
 */
#include "jsonrpcmessage.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

const QString JsonRpcMessage::protocolVersion = QStringLiteral("2.0");

namespace {
// Largest integer that a JSON number (an IEEE double) carries without loss.
constexpr qint64 maxExactJsonInteger = Q_INT64_C(9007199254740992);
} // namespace

QJsonValue JsonRpcMessage::variantToJsonValue(const QVariant& value)
{
    if (!value.isValid())
        return QJsonValue::Null;
    // Types listed here need a fixed form or a range check; the rest take Qt's own conversion in
    // the default branch.
    switch (value.metaType().id()) {
    case QMetaType::QUuid: {
        const QUuid id = value.toUuid();
        return id.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(uuidToString(id));
    }
    case QMetaType::QDate: {
        const QDate date = value.toDate();
        return date.isValid() ? QJsonValue(date.toString(QStringLiteral("yyyy-MM-dd")))
                              : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        return time.isValid() ? QJsonValue(time.toString(QStringLiteral("HH:mm:ss")))
                              : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return QJsonValue::Null;
        // A local time written without its offset would be read as another moment by a server elsewhere.
        return dateTime.toOffsetFromUtc(dateTime.offsetFromUtc()).toString(Qt::ISODate);
    }
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        const qint64 number = value.toLongLong();
        // Above the limit neighbouring integers share one double: 9007199254740993 would arrive as
        // 9007199254740992, so it is sent as text, while 9007199254740992 itself stays a number.
        if (number > maxExactJsonInteger || number < -maxExactJsonInteger)
            return QString::number(number);
        return QJsonValue(number);
    }
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const quint64 number = value.toULongLong();
        // Compared while still unsigned, since a large value cast to qint64 first would turn
        // negative and slip past the limit.
        if (number > quint64(maxExactJsonInteger))
            return QString::number(number);
        return QJsonValue(qint64(number));
    }
    case QMetaType::QByteArray:
        // JSON strings hold text, not raw bytes. An empty array gives an empty string, not null.
        return QString::fromLatin1(value.toByteArray().toBase64());
    default:
        return QJsonValue::fromVariant(value);
    }
}

QString JsonRpcMessage::uuidToString(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

QUuid JsonRpcMessage::uuidFromJsonValue(const QJsonValue& value)
{
    if (!value.isString())
        return QUuid();
    return QUuid::fromString(value.toString());
}

QJsonObject JsonRpcMessage::makeErrorResponce(int code, const QString& message, const QString& description,
                                              const QJsonValue& id)
{
    QJsonObject error{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
    if (!description.isEmpty())
        error.insert(QStringLiteral("description"), description);
    // An undefined value would make QJsonObject drop the key, so a missing id is written as null.
    return QJsonObject{{QStringLiteral("jsonrpc"), protocolVersion},
                       {QStringLiteral("error"), error},
                       {QStringLiteral("id"), id.isUndefined() ? QJsonValue(QJsonValue::Null) : id}};
}

QJsonObject JsonRpcMessage::makeResultResponce(const QJsonValue& result, const QJsonValue& id)
{
    return QJsonObject{
        {QStringLiteral("jsonrpc"), protocolVersion},
        {QStringLiteral("result"), result.isUndefined() ? QJsonValue(QJsonValue::Null) : result},
        {QStringLiteral("id"), id.isUndefined() ? QJsonValue(QJsonValue::Null) : id}};
}

// Also the base of JsonRpcRequest::jsonData(), which adds the id. Null params are left out, but an
// empty object is written.
QJsonObject JsonRpcMessage::makeNotification(const QString& method, const QJsonValue& params)
{
    QJsonObject message{{QStringLiteral("jsonrpc"), protocolVersion}, {QStringLiteral("method"), method}};
    if (!params.isUndefined() && !params.isNull())
        message.insert(QStringLiteral("params"), params);
    return message;
}
