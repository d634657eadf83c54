#pragma once

#include <QCoreApplication>
#include <QJsonValue>
#include <QString>

class QNetworkReply;

// Reads one finished reply of the application server's HTTP API: every object that calls the API reads its
// replies here, so that all of them report the same failure the same way.
//
// - A body that is not JSON: "Ошибка разбора ответа: %1 (позиция %2)" (parser text, offset).
// - The payload is the value under "result" when present, else the whole document (object or bare array).
// - An "error" member (of the document, or of the object under "result") makes the reply an error: its
//   "message" is the first text, its "description" the second, both as the server gave them (a caller may
//   have its own text for an error without any);
//   errorText() is the description, else the message, else "Неизвестная ошибка".
// - A network failure or an HTTP error status without an "error" member is an error with the transport's text
//   first and a text for a person second.
// - A body above ApiHttpClient's bound, stopped unread: "Ответ сервера приложений больше %1 МБ и не
//   прочитан".
// - isUnanswered(): the request went out and no answer came (its bound passed, or the connection closed
//   before any status, or the body was stopped unread); for a write the server may have done it all the
//   same.
class ApiReplyReader
{
    Q_DECLARE_TR_FUNCTIONS(ApiReplyReader)
public:
    ApiReplyReader() = default;

    static ApiReplyReader fromReply(QNetworkReply* reply);
    static ApiReplyReader fromBody(const QByteArray& body);

    bool isError() const { return m_isError; }
    // The whole reply document; null when the body was not JSON.
    QJsonValue document() const { return m_document; }
    QJsonValue payload() const;
    QString message() const { return m_message; }
    QString description() const { return m_description; }
    QString errorText() const;
    // 0 when no HTTP status arrived.
    int httpStatus() const { return m_httpStatus; }
    bool isUnanswered() const { return m_isUnanswered; }

private:
    void readBody(const QByteArray& body);
    void setError(const QString& message, const QString& description);

    bool m_isError = false;
    QJsonValue m_document;
    QString m_message;
    QString m_description;
    int m_httpStatus = 0;
    bool m_isUnanswered = false;
};
