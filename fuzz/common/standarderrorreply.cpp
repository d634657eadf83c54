/*
 * Judges whether a JSON object is a well-formed JSON-RPC error reply and, if asked, whether it is
 * the expected one. Both checks return the first deviation as text and an empty string when there
 * is none. mismatch runs problem first and only then compares values through the accessors, which
 * by themselves do not report a missing or mistyped member.
 */
#include "standarderrorreply.h"

#include "fuzzexpect.h"

#include <QSet>
#include <QStringList>

namespace {
const QSet<int> standardCodes{-32700, -32600, -32601, -32602, -32603, -32000};

QJsonObject errorOf(const QJsonObject& reply)
{
    // An "error" that is absent or no object gives an empty object, so the accessors built on this
    // return 0 or an empty string.
    return reply.value(QStringLiteral("error")).toObject();
}
} // namespace

QString StandardErrorReply::problem(const QJsonObject& reply)
{
    QStringList keys = reply.keys();
    keys.sort();
    // Comparing the whole sorted list catches missing and surplus members alike, so the lines
    // below can rely on all three being present.
    if (keys != QStringList{QStringLiteral("error"), QStringLiteral("id"), QStringLiteral("jsonrpc")})
        return QStringLiteral("members %1 instead of error, id, jsonrpc").arg(keys.join(QLatin1Char(',')));
    if (reply.value(QStringLiteral("jsonrpc")) != QJsonValue(QStringLiteral("2.0")))
        return QStringLiteral("jsonrpc %1").arg(FuzzExpect::show(reply.value(QStringLiteral("jsonrpc"))));
    const QJsonValue id = reply.value(QStringLiteral("id"));
    if (!id.isNull() && !id.isString() && !id.isDouble())
        return QStringLiteral("id %1").arg(FuzzExpect::show(id));
    const QJsonValue error = reply.value(QStringLiteral("error"));
    if (!error.isObject())
        return QStringLiteral("error %1 is no object").arg(FuzzExpect::show(error));
    const QJsonObject object = error.toObject();
    for (const QString& key : object.keys()) {
        if (key != QStringLiteral("code") && key != QStringLiteral("message") &&
            key != QStringLiteral("description"))
            return QStringLiteral("error member %1").arg(key);
    }
    const QJsonValue code = object.value(QStringLiteral("code"));
    // JSON numbers are doubles, so a fraction has to be ruled out: for -32600.5 toInt() falls back
    // to 0, which differs from the double, and the code is refused.
    if (!code.isDouble() || code.toDouble() != double(code.toInt()) || !standardCodes.contains(code.toInt()))
        return QStringLiteral("error code %1").arg(FuzzExpect::show(code));
    const QJsonValue message = object.value(QStringLiteral("message"));
    if (!message.isString() || message.toString().isEmpty())
        return QStringLiteral("error message %1").arg(FuzzExpect::show(message));
    const QJsonValue description = object.value(QStringLiteral("description"));
    // Absent is fine, but a description that is there has to be a text with content; null is
    // refused.
    if (!description.isUndefined() && (!description.isString() || description.toString().isEmpty()))
        return QStringLiteral("error description %1").arg(FuzzExpect::show(description));
    return QString();
}

QString StandardErrorReply::mismatch(const QJsonObject& reply, int code, const QString& message,
                                     const QJsonValue& id, const QString& descriptionStart)
{
    const QString shape = problem(reply);
    if (!shape.isEmpty())
        return shape;
    // The class name is needed because the parameters code and message hide the functions of the
    // same name.
    if (StandardErrorReply::code(reply) != code || StandardErrorReply::message(reply) != message) {
        return QStringLiteral("error %1 \"%2\" instead of %3 \"%4\"")
            .arg(QString::number(StandardErrorReply::code(reply)), StandardErrorReply::message(reply),
                 QString::number(code), message);
    }
    // The comparison includes the type: the number 1 and the text "1" are different ids.
    if (reply.value(QStringLiteral("id")) != id) {
        return QStringLiteral("id %1 instead of %2")
            .arg(FuzzExpect::show(reply.value(QStringLiteral("id"))), FuzzExpect::show(id));
    }
    // An empty descriptionStart skips this check, so the caller then learns nothing about the
    // description beyond its shape.
    if (!descriptionStart.isEmpty() && !description(reply).startsWith(descriptionStart)) {
        return QStringLiteral("description \"%1\" does not start with \"%2\"")
            .arg(description(reply), descriptionStart);
    }
    return QString();
}

int StandardErrorReply::code(const QJsonObject& reply)
{
    return errorOf(reply).value(QStringLiteral("code")).toInt();
}

QString StandardErrorReply::message(const QJsonObject& reply)
{
    return errorOf(reply).value(QStringLiteral("message")).toString();
}

QString StandardErrorReply::description(const QJsonObject& reply)
{
    return errorOf(reply).value(QStringLiteral("description")).toString();
}
