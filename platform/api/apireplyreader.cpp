/*
 * Turns a finished reply, or a bare body, into either a payload or an error with two texts. The
 * cases are taken in order by fromReply(): no reply, a body stopped at the bound, a body worth
 * parsing, and last the network error code. The JSON is parsed and searched for an error member in
 * readBody(), and setError() marks the failure for all of them. Afterwards payload() and
 * errorText() answer from the stored fields alone.
 */
#include "apireplyreader.h"

#include "apihttpclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkReply>

ApiReplyReader ApiReplyReader::fromBody(const QByteArray& body)
{
    ApiReplyReader reader;
    reader.readBody(body);
    return reader;
}

ApiReplyReader ApiReplyReader::fromReply(QNetworkReply* reply)
{
    ApiReplyReader reader;
    if (!reply) {
        reader.setError(QStringLiteral("No reply"), tr("Запрос не был отправлен"));
        return reader;
    }
    reader.m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Stopped unread: what the server did with a write is not known from it.
    if (ApiHttpClient::isBodyTooLarge(reply)) {
        const qint64 bound = ApiHttpClient::maxBodyBytes();
        // The bound is shown in megabytes with up to four significant digits: 33554432 bytes read
        // as 32, 1572864 as 1.5.
        reader.setError(QStringLiteral("Reply body above %1 bytes").arg(bound),
                        tr("Ответ сервера приложений больше %1 МБ и не прочитан")
                            .arg(double(bound) / (1024 * 1024), 0, 'g', 4));
        // Set whatever the status is, unlike the time-out below: a status may have come with the
        // headers, yet the answer itself was not read.
        reader.m_isUnanswered = true;
        return reader;
    }
    const QNetworkReply::NetworkError networkError = reply->error();
    // readAll() empties the reply, so the body is kept here for both places that may parse it.
    const QByteArray body = reply->readAll();
    // An HTTP error status often carries a JSON-RPC error with the server's own words: prefer them.
    if (reader.m_httpStatus != 0 && !body.isEmpty()) {
        reader.readBody(body);
        // A body that parses but holds no error, under a failed status, is not taken as success:
        // it falls through to the transport's error.
        if (reader.m_isError || networkError == QNetworkReply::NoError)
            return reader;
    }
    // Starts afresh so that the document of the first attempt does not stay beside the transport's
    // error; the status has to be fetched again because the new reader holds 0.
    reader = ApiReplyReader();
    reader.m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (networkError) {
    // Reached with an empty body, or without an HTTP status. An empty body is not JSON, so even a
    // successful status ends as a parse error here.
    case QNetworkReply::NoError:
        reader.readBody(body);
        break;
    // Qt reports a passed transfer time-out as OperationCanceledError, so both codes get the same
    // text.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        reader.setError(reply->errorString(), tr("Сервер приложений не ответил вовремя"));
        // Once a status has arrived the server did answer; only with 0 is the outcome of a write
        // open.
        reader.m_isUnanswered = reader.m_httpStatus == 0;
        break;
    case QNetworkReply::RemoteHostClosedError:
        reader.setError(reply->errorString(), tr("Нет связи с сервером приложений"));
        reader.m_isUnanswered = reader.m_httpStatus == 0;
        break;
    // The unanswered flag stays false for these, so a caller does not treat the request as one the
    // server may have carried out.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        reader.setError(reply->errorString(), tr("Нет связи с сервером приложений"));
        break;
    default:
        // A 404 with an empty body gives "HTTP 404 Not Found" as the message and a text naming 404
        // as the description. Without a status, as after a failed TLS handshake, the transport's
        // own text serves for both.
        if (reader.m_httpStatus != 0) {
            reader.setError(QStringLiteral("HTTP %1 %2")
                                .arg(reader.m_httpStatus)
                                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()),
                            tr("Сервер приложений вернул ошибку HTTP %1").arg(reader.m_httpStatus));
        } else {
            reader.setError(reply->errorString(), tr("Ошибка сети: %1").arg(reply->errorString()));
        }
        break;
    }
    return reader;
}

void ApiReplyReader::readBody(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The text goes into the message and the description stays empty, so errorText() falls
        // back to it; document() stays null.
        setError(
            tr("Ошибка разбора ответа: %1 (позиция %2)").arg(parseError.errorString()).arg(parseError.offset),
            QString());
        return;
    }
    // A bare array has no place for an error member, so it is a success as far as the body goes.
    if (document.isArray()) {
        m_document = document.array();
        return;
    }
    const QJsonObject object = document.object();
    m_document = object;
    QJsonValue error = object.value(QStringLiteral("error"));
    // A server may also put its refusal inside the result: {"result": {"error": {...}}}, with or without an
    // "error": null beside it.
    if (error.isUndefined() || error.isNull())
        error = object.value(QStringLiteral("result")).toObject().value(QStringLiteral("error"));
    if (error.isObject()) {
        const QJsonObject errorObject = error.toObject();
        setError(errorObject.value(QStringLiteral("message")).toString(),
                 errorObject.value(QStringLiteral("description")).toString());
    } else if (error.isString()) {
        setError(error.toString(), QString());
    } else if (!error.isUndefined() && !error.isNull()) {
        // An error of another JSON type, such as a number, still fails the reply but brings no
        // text, so errorText() ends at its last resort.
        setError(QString(), QString());
    }
}

void ApiReplyReader::setError(const QString& message, const QString& description)
{
    m_isError = true;
    m_message = message;
    m_description = description;
}

QJsonValue ApiReplyReader::payload() const
{
    if (m_document.isObject()) {
        const QJsonObject object = m_document.toObject();
        // The member's presence decides, not its value: {"result": null} gives null as the
        // payload, not the whole document.
        const auto result = object.constFind(QStringLiteral("result"));
        if (result != object.constEnd())
            return result.value();
    }
    return m_document;
}

QString ApiReplyReader::errorText() const
{
    if (!m_isError)
        return QString();
    if (!m_description.isEmpty())
        return m_description;
    if (!m_message.isEmpty())
        return m_message;
    return tr("Неизвестная ошибка");
}
