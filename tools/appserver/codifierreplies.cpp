/*
 * Answers requests for reference lists from a queue of prepared results per entity, and from the
 * catalogue when that queue is empty. script() fills or clears a queue and answer() takes from it;
 * both work on scripted_, which lives in memory only.
 */
#include "codifierreplies.h"

#include "codifiercatalog.h"
#include "httpapi.h"

CodifierReplies::CodifierReplies(CodifierCatalog* codifiers, QObject* parent)
    : QObject(parent)
    , codifiers_(codifiers)
{}

void CodifierReplies::install(HttpApi* http)
{
    const QStringList entities = codifiers_->entities();
    for (const QString& entity : entities) {
        // The entity is captured by value because the loop's reference is gone when a request
        // arrives. The handlers also keep this object's pointer, so it must outlive their use.
        http->addRoute(QStringLiteral("/api/1.0/codifier/") + entity,
                       [this, entity](const ApiCall& call) { return answer(entity, call); });
    }
    http->addRoute(
        QStringLiteral("/control/codifier_reply"), [this](const ApiCall& call) { return script(call); },
        HttpApi::Access::Control);
}

ApiResult CodifierReplies::script(const ApiCall& call)
{
    const QString entity = call.text(QStringLiteral("entity"));
    if (!codifiers_->entities().contains(entity))
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Unknown codifier"),
                                  QStringLiteral("Справочник «%1» не найден").arg(entity));
    if (call.flag(QStringLiteral("clear"))) {
        scripted_.remove(entity);
        return ApiResult::success(true);
    }
    // Keeps the count within 1 to 1000: 0 becomes 1 and 5000 becomes 1000.
    const qint64 count = qBound(qint64(1), call.integer(QStringLiteral("count"), 1), qint64(1000));
    // New results join the end of the queue, so several calls can script a sequence; "queued"
    // reports its whole length.
    QList<QJsonValue>& queue = scripted_[entity];
    for (qint64 i = 0; i < count; ++i)
        queue.append(call.params.value(QLatin1String("result")));
    return ApiResult::success(QJsonObject{{"queued", queue.size()}});
}

ApiResult CodifierReplies::answer(const QString& entity, const ApiCall& call)
{
    auto scripted = scripted_.find(entity);
    // A used-up queue stays in the hash, hence the second test. A scripted result ignores the
    // request's filters and paging.
    if (scripted != scripted_.end() && !scripted->isEmpty())
        return ApiResult::success(scripted->takeFirst());
    return codifiers_->list(entity, call);
}
