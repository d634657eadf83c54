/*
 * Builds a handler's answer in one of three shapes and derives the HTTP status and the JSON-RPC
 * reply object from it; a non-empty content type is what marks a file.
 */
#include "apiresult.h"

ApiResult ApiResult::success(const QJsonValue& result)
{
    ApiResult reply;
    reply.result_ = result;
    return reply;
}

ApiResult ApiResult::failure(int code, const QString& message, const QString& description)
{
    ApiResult reply;
    reply.isError_ = true;
    reply.code_ = code;
    reply.message_ = message;
    reply.description_ = description;
    return reply;
}

ApiResult ApiResult::file(const QByteArray& body, const QByteArray& contentType)
{
    ApiResult reply;
    reply.body_ = body;
    reply.contentType_ = contentType;
    return reply;
}

int ApiResult::httpStatus() const
{
    if (!isError_)
        return 200;
    switch (code_) {
    case JsonRpcMessage::ParseError:
    case JsonRpcMessage::InvalidRequest:
    case JsonRpcMessage::InvalidParams:
        return 400;
    // The photo route answers with this code too when it finds no picture, which gives that
    // request its 404.
    case JsonRpcMessage::MethodNotFound:
        return 404;
    case JsonRpcMessage::InternalError:
        return 500;
    default:
        return 200;
    }
}

QJsonObject ApiResult::toReply(const QJsonValue& id) const
{
    if (isError_)
        return JsonRpcMessage::makeErrorResponce(code_, message_, description_, id);
    // Only result_ goes in here, so the bytes of a file answer have to be fetched through body().
    return JsonRpcMessage::makeResultResponce(result_, id);
}
