// The readers of the application server's JSON-RPC replies on arbitrary messages, read as the connection
// reads them (a JSON object, anything else is dropped before): a reply is an error exactly when it has no
// "result" or a non-null "error"; an error reply never grants, never finds, never opens a session and never
// leaves the guard without a text; the request id is the reply's UUID or null.

#include "fuzzexpect.h"
#include "jsonrpcboolresponce.h"
#include "registerclientsessionresponce.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzExpect::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    FuzzExpect::setInput(data);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (!document.isObject())
        return 0;
    const QJsonObject reply = document.object();

    const QUuid requestId = JsonRpcResponce::requestId(reply);
    const QJsonValue id = reply.value(QStringLiteral("id"));
    FuzzExpect::that(
        requestId.isNull() || (id.isString() && QUuid::fromString(id.toString()) == requestId),
        QStringLiteral("request id %1 from id %2").arg(requestId.toString(), FuzzExpect::show(id)));

    RegisterClientSessionResponce session(requestId);
    session.setJsonData(reply);
    FuzzExpect::that(session.jsonData() == reply && session.requestId() == requestId,
                     QStringLiteral("the reader does not keep the reply as given"));

    const QJsonValue error = reply.value(QStringLiteral("error"));
    const bool expectError =
        !(error.isUndefined() || error.isNull()) || !reply.contains(QStringLiteral("result"));
    FuzzExpect::that(session.isError() == expectError,
                     QStringLiteral("isError %1 for error %2 and result %3")
                         .arg(session.isError() ? QStringLiteral("true") : QStringLiteral("false"),
                              FuzzExpect::show(error),
                              FuzzExpect::show(reply.value(QStringLiteral("result")))));
    FuzzExpect::that(session.isError() == (session.errorCode() != JsonRpcMessage::NoError),
                     QStringLiteral("isError disagrees with errorCode %1").arg(session.errorCode()));

    if (session.isError()) {
        FuzzExpect::that(!session.isHasRule() && !session.isClientFinded() && session.sessionId().isNull(),
                         QStringLiteral("an error reply grants, finds or opens a session"));
        FuzzExpect::that(!session.ruleMessage().isEmpty(),
                         QStringLiteral("an error reply refuses without a text for the guard"));
    } else {
        FuzzExpect::that(session.errorMessage().isEmpty() && session.errorDescription().isEmpty(),
                         QStringLiteral("a result with an error text"));
        FuzzExpect::that(session.result() == reply.value(QStringLiteral("result")),
                         QStringLiteral("the result is not the reply's"));
    }
    // Whatever else the reply holds: these are read without harm.
    (void)session.clientId();
    (void)session.surname();
    (void)session.name();
    (void)session.patromic();
    (void)session.errorDescription();

    JsonRpcBoolResponce yesNo(requestId);
    yesNo.setJsonData(reply);
    FuzzExpect::that(yesNo.isError() == session.isError(),
                     QStringLiteral("two readers disagree on the error"));
    FuzzExpect::that(!(yesNo.isOk() && yesNo.isError()), QStringLiteral("an error reply says yes"));
    return 0;
}
